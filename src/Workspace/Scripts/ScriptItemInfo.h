#pragma once

#include "Services/ScriptingSupport/DispatchImpl.h"
#include "Workspace/Scripts/ScriptRegistrationProperties.h"

class CWorkspaceItem;

// The common part of the info objects of batches and documents: the registration properties of the item
// and the deleted mark they share with it.
class CScriptItemInfo : public CDispatchImpl
{
public:
    explicit CScriptItemInfo(CWorkspaceItem* item);
    ~CScriptItemInfo() override;

    // The item changed: the registration properties are bound to its parameters again.
    void OnItemModified();
    void MarkDeleted();
    void MarkAlive();

protected:
    void CheckAlive() const;
    CVariant RegistrationProperties() const;

private:
    CPtr<CScriptRegistrationProperties> m_registrationProperties;
    bool m_deleted = false;
};

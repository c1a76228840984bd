#pragma once

#include "Services/Options/RegistrationParam.h"
#include "Workspace/Edits/UndoEvent.h"
#include "Workspace/Items/WorkspaceItemKey.h"

#include "Platform/Objects/UnicodeString.h"

class CBatch;
class CWorkspace;

// The name and name schema a batch had before it was renamed.
class CBatchRenameEvent : public CUndoEvent
{
public:
    explicit CBatchRenameEvent(CBatch* batch);
    void Undo() override;

private:
    CWorkspace& m_workspace;
    CWorkspaceItemKey m_key;
    CUnicodeString m_name;
    CUnicodeString m_nameSchema;
};

// The type a batch had before ChangeType, with its registration values and name schema.
class CBatchChangeTypeEvent : public CUndoEvent
{
public:
    explicit CBatchChangeTypeEvent(CBatch* batch);
    void Undo() override;

private:
    CWorkspace& m_workspace;
    CWorkspaceItemKey m_key;
    CUnicodeString m_typeUID;
    CRegistrationParams m_registrationParameters;
    CUnicodeString m_nameSchema;
};

// The registration values of a batch before an editor replaced them.
class CBatchChangeRegParamsEvent : public CUndoEvent
{
public:
    explicit CBatchChangeRegParamsEvent(CBatch* batch);
    void Undo() override;

private:
    CWorkspace& m_workspace;
    CWorkspaceItemKey m_key;
    CRegistrationParams m_registrationParameters;
};

class CBatchChangePriorityEvent : public CUndoEvent
{
public:
    explicit CBatchChangePriorityEvent(CBatch* batch);
    void Undo() override;

private:
    CWorkspace& m_workspace;
    CWorkspaceItemKey m_key;
    int32_t m_priority;
};

// The batch an event names, found again by its key; a missing item or another kind is an internal error.
CBatch* FindEventBatch(const CWorkspace& workspace, const CWorkspaceItemKey& key);

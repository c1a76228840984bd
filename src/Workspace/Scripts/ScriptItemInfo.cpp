/*
 * Keeps the deleted mark of an item's info object and that of its registration properties in step,
 * so that a script holding either one is refused alike.
 */
#include "Workspace/Scripts/ScriptItemInfo.h"

#include "Platform/Objects/Exceptions.h"
#include "Workspace/Scripts/ScriptArguments.h"

CScriptItemInfo::CScriptItemInfo(CWorkspaceItem* item)
    : m_registrationProperties(MakeObject<CScriptRegistrationProperties>(item))
{
}

CScriptItemInfo::~CScriptItemInfo()
{
    // A script may still hold the properties: they must never reach the item again.
    m_registrationProperties->MarkDeleted();
}

void CScriptItemInfo::OnItemModified()
{
    m_registrationProperties->Resync();
}

void CScriptItemInfo::MarkDeleted()
{
    m_deleted = true;
    // The properties have a mark of their own because a script can use them without coming through
    // this object.
    m_registrationProperties->MarkDeleted();
}

void CScriptItemInfo::MarkAlive()
{
    m_deleted = false;
    m_registrationProperties->MarkAlive();
}

void CScriptItemInfo::CheckAlive() const
{
    CheckNotDeleted(m_deleted);
}

CVariant CScriptItemInfo::RegistrationProperties() const
{
    CheckAlive();
    return CVariant(m_registrationProperties);
}

#pragma once

#include "Platform/Objects/Array.h"
#include "Services/Options/RegistrationParam.h"
#include "Services/Server/ServerSession.h"

#include <QStringList>

// The path of a data-capture server project as the destination keeps it: the server root, "/", the
// project's GUID, "/" and its name. The name is only shown: a ";", "/" or "\" in it becomes "_", so that it
// can neither end the path nor add a folder to the project's key.
CUnicodeString MakeServerProjectPath(const CUnicodeString& root, const CUnicodeString& guid,
                                     const CUnicodeString& name);
// The path with its login: path, ";", user, ";", the password scrambled.
CUnicodeString JoinProjectPathLogin(const CUnicodeString& path, const CUnicodeString& user,
                                    const CUnicodeString& password);
// The path with its user but without a password, as the project history keeps it.
CUnicodeString WithoutPassword(const CUnicodeString& projectPath);
// How the project history shows an entry: the server root and the project's name; an entry without a
// server root as it is.
CUnicodeString GetProjectDisplayText(const CUnicodeString& entry);

// The project history ("Shell/Projects_List"/"ProjectStrs"), newest first; entries without passwords.
QStringList LoadProjectHistory();
void SaveProjectHistory(const QStringList& history);

// An entry of the server batch-type list: the default type (identifier 0) or a type of the server, with
// the parameters of its property definitions and the values the options saved for them.
struct CServerBatchTypeEntry
{
    CUnicodeString name;
    int32_t id = 0;
    CRegistrationParams params;
};
// The parameters of a server batch type's property definitions (name, required flag), each with the value
// and read-only flag saved under its name.
CRegistrationParams MakeServerBatchTypeParams(const CBatchTypeInfo& type, const CRegistrationParams& savedValues);
// The default type first when the user may use it, then the server's types by name, ignoring case.
CArray<CServerBatchTypeEntry> MakeServerBatchTypeEntries(CArray<CBatchTypeInfo> types, bool defaultAllowed,
                                                         const CRegistrationParams& savedValues);

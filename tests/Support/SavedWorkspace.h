#pragma once

#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Text/XmlSerialize.h"
#include "Workspace/Storage/WorkspaceJournal.h"

#include <QString>

// The workspace as the next start reads it (the workspace file with the journal of the saves after it),
// as a whole write puts it in the file; empty when there is no readable file.
inline QString SavedWorkspaceText()
{
    const CXmlDocumentPtr document = CreateXmlDocument();
    const QString path = FileSystem::MergePath(GetApplicationDataPath(), WorkspaceFileName);
    return CWorkspaceJournal::LoadWithJournal(document, path) ? QString::fromUtf8(XmlDocumentBytes(document))
                                                              : QString();
}

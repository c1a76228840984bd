#pragma once

#include "Platform/Objects/FileSystem.h"
#include "Shared/AppFolders.h"
#include "Shared/SharedDefs.h"
#include "Shared/XmlSerialize.h"
#include "Workspace/WorkspaceJournal.h"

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

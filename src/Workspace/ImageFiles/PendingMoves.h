#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"
#include "Services/Text/XmlSerialize.h"
#include "Workspace/ImageFiles/ImageFileSource.h"

#include <QByteArray>

// The originals that an import which moves its files has taken in whole and still has to remove. They are
// part of the workspace file: a file is recorded together with its last page, in the same save, and
// forgotten once it is removed or found changed. So after a crash in between, the next pass can tell the
// file it took in from a new one and complete the move instead of importing the file again.
class CPendingMoves
{
public:
    struct CRecord
    {
        CUnicodeString Path;
        CFileIdentity Identity;
        // GetFileDigest of the content that was copied in: a file is unchanged only with this content.
        QByteArray Digest;
    };

    // Replaces a record of the same path.
    void Add(const CRecord& record);
    // False when there was no record of the path.
    bool Forget(const CUnicodeString& path);
    const CRecord* Find(const CUnicodeString& path) const;
    // Forgets the records whose files are gone; false when none was.
    bool ForgetMissingFiles();

    // The element "PendingMoves" of the workspace file, with one "File" per record; written only when there
    // is a record. Records that cannot be read, or have no digest, are skipped (their files are imported anew).
    void Serialize(CXmlElement root, bool reading);

private:
    CArray<CRecord> m_records;
};

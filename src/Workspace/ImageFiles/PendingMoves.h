#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"
#include "Services/Text/XmlSerialize.h"
#include "Workspace/ImageFiles/ImageFileSource.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>

// The originals that an import which moves its files has taken in and still has to remove, and those that a
// pass stopped inside (Abort, cancel) after some of their pages went in. They are part of the workspace
// file: a file's record goes into the workspace with each of its pages, in the same save, and is forgotten
// once the file is removed or found changed. So after a crash, or after a pass that stopped inside a file,
// the next pass can tell the file it took in from a new one: it completes the move, or goes on from the
// first page not taken, instead of importing the file again. While a page is handed on to go into the
// workspace (which runs event scripts, and a save may come meanwhile), the record it brings is held aside:
// a save writes it only once that page is in the workspace, so that it holds both or neither.
class CPendingMoves
{
public:
    struct CRecord
    {
        CUnicodeString Path;
        CFileIdentity Identity;
        // GetFileDigest of the content that was copied in: a file is unchanged only with this content.
        QByteArray Digest;
        // The first page not taken yet; -1 once every page is (added, left out by the separation rules, or
        // given up by the operator), when the file is to be removed.
        int32_t NextPage = -1;
        // 1 when that page is split in two and its first half is taken.
        int32_t HalvesTaken = 0;
    };

    // Replaces a record of the same path.
    void Add(const CRecord& record);
    // False when there was no record of the path.
    bool Forget(const CUnicodeString& path);
    const CRecord* Find(const CUnicodeString& path) const;
    // Forgets the records whose files are gone; false when none was.
    bool ForgetMissingFiles();

    // The record of the file once the page with the page identifier is taken. The page that comes into the
    // workspace with that identifier (NotePageIn) carries it: until EndHandOver the record stands for the
    // file's record in what is written whenever hasPage (see Serialize) finds that page, whatever becomes of
    // its identifier meanwhile (a page-added script may turn the page, which gives it a new one).
    void BeginHandOver(const CRecord& record, int32_t pageId);
    void NotePageIn(int32_t pageId, int32_t pageItemId);
    void EndHandOver() { m_handOver.reset(); }

    // The element "PendingMoves" of the workspace file, with one "File" per record ("NextPage" and "Halves"
    // only while pages are left); written only when there is a record. Records that cannot be read, or have
    // no digest, are skipped (their files are imported anew). hasPage: whether the page with the item
    // identifier is in the workspace (when written).
    void Serialize(CXmlElement root, bool reading, const std::function<bool(int32_t pageItemId)>& hasPage);

private:
    struct CHandOver
    {
        CRecord Record;
        int32_t PageId;
        // The page that came in with the page identifier; -1 until it did.
        int32_t PageItemId = -1;
    };

    CArray<CRecord> m_records;
    std::optional<CHandOver> m_handOver;
};

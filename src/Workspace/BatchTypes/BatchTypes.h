#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/Map.h"
#include "Platform/Objects/PointerArray.h"
#include "Workspace/BatchTypes/BatchType.h"

class IBatchTypesHost;

// One publication of the list: when, where, by whom and from which computer.
class CPublicationRecord
{
public:
    // Local time in the "%c" form.
    CUnicodeString Time;
    // A file path or a server address.
    CUnicodeString Path;
    CUnicodeString Operator;
    CUnicodeString Station;
};

// The text that stands for "no password": a list whose password differs from it is protected.
extern const CUnicodeString DefaultBatchTypesPassword;

// The workspace's batch types: entry 0 is the built-in unsorted type (empty UID), which the workspace
// keeps in its own file; entries 1 and up are the operator's types, kept in a batch-types file. The same
// class reads and writes imported, exported and temporary batch-types files.
class CBatchTypes
{
public:
    // An empty list with the default password. The host hands out the identifiers of the types' files.
    explicit CBatchTypes(IBatchTypesHost& host);
    CBatchTypes(const CBatchTypes&) = delete;
    CBatchTypes& operator=(const CBatchTypes&) = delete;
    ~CBatchTypes();

    CPointerArray<CBatchType> Types;
    // Oldest first.
    CArray<CPublicationRecord> PublicationRecords;
    // In clear; DefaultBatchTypesPassword when none is set.
    CUnicodeString Password = DefaultBatchTypesPassword;
    // Every type read or added, by its UID. A UID that a file repeats is indexed twice.
    CMap<CUnicodeString, CBatchType*> UIDIndex;
    // The list itself changed since it was last written to its own file.
    bool Modified = false;

    // Reads a batch-types file (empty: the application's) into the empty list. A missing file gives an
    // empty list. A damaged or foreign file is shown as a warning and leaves the list empty; the result is
    // then false and HasLoadFailed tells so until the list is written to that file again.
    bool Load(const CUnicodeString& path);
    // Whether the last Load failed: the file holds batch types this list does not have, so nothing that
    // belongs to them (profiles, bitmaps) may be purged.
    bool HasLoadFailed() const { return m_loadFailed; }

    // Writes the types from index 1 (only those of the selection when one is given) to a batch-types file.
    // An empty path is the application's file, written only when something changed, the file is missing or
    // force is set; that write clears the modified marks. A non-empty password replaces the list's in the
    // file. Errors propagate.
    void Save(const CUnicodeString& path, const CArray<CBatchType*>* selection, const CUnicodeString& password,
              bool force);

    // Appends the type, which the list then owns. It keeps its UID only when keepUID is set and the UID is
    // not empty and not yet in the list.
    void Add(CBatchType* type, bool keepUID);
    // Gives back the identifiers of the type's files (which deletes them), then destroys it.
    void Remove(CBatchType* type);

    // The type of a UID: the empty UID gives entry 0; null when none has it.
    CBatchType* FindByUID(const CUnicodeString& uid) const;
    CBatchType* IndexOfUID(const CUnicodeString& uid) const { return FindByUID(uid); }
    // Entry 0 for the unsorted type's display name, else the first type from index 1 with exactly that
    // name; null when there is none.
    CBatchType* FindByName(const CUnicodeString& name) const;
    bool NameExists(const CUnicodeString& name) const;

    void AddPublicationRecord(const CUnicodeString& path);
    // The list or any type from index 1 changed.
    bool IsModified() const;
    // A UUID text that no type of the list has.
    CUnicodeString NewUID() const;
    CUnicodeString GetPassword() const { return Password; }

    IBatchTypesHost& GetHost() const { return m_host; }

private:
    void Clear();
    void ReadTypes(CXmlElement root, const CUnicodeString& path);
    void RemoveFromIndex(const CBatchType* type);

    IBatchTypesHost& m_host;
    bool m_loadFailed = false;
    // The file whose load failed; it is kept aside before anything replaces it.
    CUnicodeString m_failedPath;
};

// The display name of the unsorted type.
CUnicodeString GetUnsortedBatchTypeName();

// The workspace makes its list the application's while it is open.
void SetApplicationBatchTypes(CBatchTypes* list);
// The application's list; an internal error while no workspace is open.
CBatchTypes& GetBatchTypes();
// False for an empty name and for a name that the application's list already has.
bool IsBatchTypeNameFree(const CUnicodeString& name);
// Whether a type that is now called ownName may take the typed name: trimmed, it is not empty, and it is
// either the type's own name or one that no type of the list has.
bool IsBatchTypeNameAcceptable(const CBatchTypes& list, const CUnicodeString& typed, const CUnicodeString& ownName);

// A new UUID in its 36-character lower-case text form.
CUnicodeString CreateUuidString();

/*
 * Holds batch types in memory and moves them between that list and XML files. Load resolves the
 * path, reads the password and the publication records, and leaves the types to ReadTypes, which
 * fills the owning Types array and the index of plain pointers by UID; the two have to change
 * together. Lookups and Save take entry 0 for the unsorted type, whereas Load puts the first type
 * of a file at index 0, so a list fresh from a file needs that entry put in front before it is
 * searched or saved. The path of a failed Load is remembered so that a later Save moves that file
 * aside instead of overwriting it.
 */
#include "Workspace/BatchTypes/BatchTypes.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Time.h"
#include "Platform/Objects/Warning.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/BatchTypes/BatchTypesHost.h"
#include "Workspace/Items/OperatorName.h"

#include <QUuid>

#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

// Save writes this text as the tag of a list without a password of its own, so with another value
// here the lists already saved that way would read back as protected.
const CUnicodeString DefaultBatchTypesPassword = u"\u00C4q7#L\u00F8-Z\u00E99!m\u00D14%w\u00DF2?k"_s;

namespace
{
// A plain pointer, not owned: the list has to be unset here before it is destroyed.
CBatchTypes* applicationBatchTypes = nullptr;

[[noreturn]] void RaiseBadFile(const CUnicodeString& path)
{
    GenerateCheck(u"ERR_BAD_ARCHIVE"_s, path);
}

// One routine serves both directions, which keeps the names read and written the same; that is why
// the record is a non-const reference even when it is only written.
void SerializePublication(CXmlElement element, bool reading, CPublicationRecord& record)
{
    SerializeStringAttribute(element, reading, record.Time, u"Time"_s);
    XmlSerializeString(element, reading, record.Path, u"Path"_s);
    XmlSerializeString(element, reading, record.Operator, u"Operator"_s);
    XmlSerializeString(element, reading, record.Station, u"Station"_s);
}

// Where an unreadable batch-types file is kept before a write replaces it.
CUnicodeString DamagedFilePath(const CUnicodeString& path)
{
    return path + u".damaged"_s;
}
} // namespace

CBatchTypes::CBatchTypes(IBatchTypesHost& host) : m_host(host)
{
}

CBatchTypes::~CBatchTypes() = default;

// Failures inside the try block, including those raised by ReadTypes halfway through the types,
// end in the one handler, which empties the list again. The caller therefore sees either all the
// types of the file or none.
bool CBatchTypes::Load(const CUnicodeString& requestedPath)
{
    PY_ASSERT(Types.IsEmpty() && UIDIndex.IsEmpty());
    // Declared outside the try block so that the handler can record the resolved path; for an
    // empty request that is the application's path, which Save later compares with its target.
    CUnicodeString path = requestedPath;
    try {
        m_loadFailed = false;
        m_failedPath.clear();
        if (path.isEmpty())
            path = GetBatchTypesPath();
        if (path.isEmpty())
            GenerateCheck(u"ERR_PY_BATCH_TYPES_PATH_EMPTY"_s);
        if (!FileSystem::Exists(path))
            return true;

        const CXmlDocumentPtr document = CreateXmlDocument();
        if (!LoadXmlDocument(document, path))
            RaiseBadFile(path);
        const CXmlElement root = GetDocumentElement(document, true, u"BatchTypes"_s);
        if (!root || std::strcmp(root.name(), "BatchTypes") != 0)
            RaiseBadFile(path);

        CUnicodeString tag;
        // The tag is mandatory: a file without one, or with an empty one, is rejected as damaged
        // before any type is read.
        if (!XmlSerializeString(root, true, tag, u"Tag"_s) || tag.isEmpty())
            RaiseBadFile(path);
        Password = ScrambleServerPassword(tag, false);

        PublicationRecords.FreeBuffer();
        if (const CXmlElement records = GetOrCreateChildElement(root, true, u"PublicationRecords"_s)) {
            for (CXmlElement element : records.children("Publication")) {
                CPublicationRecord record;
                SerializePublication(element, true, record);
                PublicationRecords.Add(std::move(record));
            }
        }
        ReadTypes(root, path);
        return true;
    } catch (const CException& e) {
        Clear();
        m_loadFailed = true;
        m_failedPath = path;
        Warning(e);
        return false;
    }
}

void CBatchTypes::ReadTypes(CXmlElement root, const CUnicodeString& path)
{
    Clear();
    // Types of another file bring their files over into the application's profiles folder, under new
    // identifiers.
    const bool foreign = path != GetBatchTypesPath();
    const CUnicodeString sourceFolder = GetScanProfilesFolder(path);
    const CUnicodeString applicationFolder = GetScanProfilesFolder({});

    for (CXmlElement element : root.children("Type")) {
        auto owned = std::make_unique<CBatchType>();
        CBatchType* type = owned.get();
        // The list owns the type before it is read, so if Serialize throws, the Clear in Load's
        // handler destroys it with the others.
        Types.Add(owned.release());
        type->Serialize(element, true);
        // A type without a name is dropped while it is still the last entry, before files are
        // copied for it or the index learns of it.
        if (type->Name.isEmpty()) {
            Types.DeleteAt(Types.GetSize() - 1);
            continue;
        }
        if (foreign) {
            // -1 means that the type has no profile. Otherwise, if the file says 4 and the host
            // hands out 12, the files of 4 are copied as those of 12 and the type refers to 12
            // from then on, so a present type that uses 4 is not touched.
            if (type->ScanSource.ScanID != -1) {
                const int32_t id = m_host.AllocateScanProfileID();
                CopyScanProfileFiles(applicationFolder, id, sourceFolder, type->ScanSource.ScanID);
                type->ScanSource.ScanID = id;
            }
            if (type->ScriptToolbar.BitmapID != -1) {
                const int32_t id = m_host.AllocateToolbarBitmapID();
                CopyToolbarBitmapFile(applicationFolder, id, sourceFolder, type->ScriptToolbar.BitmapID);
                type->ScriptToolbar.BitmapID = id;
            }
        }
        // The empty UID is reserved for the unsorted type, so a type read without one gets its own
        // here, before it is indexed.
        if (type->UID.isEmpty())
            type->UID = NewUID();
        UIDIndex.Add(type->UID, type);
    }
}

void CBatchTypes::Save(const CUnicodeString& path, const CArray<CBatchType*>* selection, const CUnicodeString& password,
                       bool force)
{
    if (m_host.AreBatchTypesWriteLocked())
        return;
    const bool isDefault = path.isEmpty();
    const CUnicodeString applicationPath = GetBatchTypesPath();
    const CUnicodeString target = isDefault ? applicationPath : path;
    // Only the application's own file can be skipped as unchanged; an export to a named path is
    // written whether or not anything changed.
    if (isDefault && !force && !IsModified() && FileSystem::Exists(target))
        return;
    // A file that could not be read holds types this list lacks: it is left alone until the list has
    // something of its own to write, and then kept aside.
    const bool replacesUnreadable = m_loadFailed && target == m_failedPath && FileSystem::Exists(target);
    // This also holds when force is set: without changes the unreadable file stays where it is.
    if (replacesUnreadable && !IsModified())
        return;

    const CXmlDocumentPtr document = CreateXmlDocument();
    const CXmlElement root = GetDocumentElement(document, false, u"BatchTypes"_s);
    if (!PublicationRecords.IsEmpty()) {
        const CXmlElement records = GetOrCreateChildElement(root, false, u"PublicationRecords"_s);
        for (CPublicationRecord& record : PublicationRecords)
            SerializePublication(GetOrCreateChildElement(records, false, u"Publication"_s), false, record);
    }
    CArray<CBatchType*> written;
    for (int32_t i = 1; i < Types.GetSize(); ++i) {
        CBatchType* type = Types[i];
        if (selection && !selection->Has(type))
            continue;
        type->Serialize(GetOrCreateChildElement(root, false, u"Type"_s), false);
        // Remembered so that the files copied below are just those of the types that went into the
        // document, not of those the selection left out.
        written.Add(type);
    }
    const CUnicodeString stored = password.isEmpty() ? Password : password;
    // The built-in password is no secret: a list without a password of its own says so in clear text, so
    // that it stays unprotected on a station whose password keys differ or are missing. Reading it back
    // through the scrambler gives it unchanged.
    CUnicodeString tag = stored == DefaultBatchTypesPassword ? stored : ScrambleServerPassword(stored, true);
    XmlSerializeString(root, false, tag, u"Tag"_s);

    // Moved only now, when the whole document has been built: an error while serializing leaves
    // the unreadable file in its place.
    if (replacesUnreadable)
        MoveFileSafe(DamagedFilePath(target), target);
    if (const CUnicodeString folder = FileSystem::GetDrivePath(target); !folder.isEmpty())
        FileSystem::CreateFolder(folder);
    SaveXmlDocument(document, target);

    // The types' files already lie in the application's folder, so they are copied only for
    // another target. They keep their identifiers there; ReadTypes assigns new ones when such a
    // file is read back.
    if (target != applicationPath) {
        const CUnicodeString applicationFolder = GetScanProfilesFolder({});
        const CUnicodeString targetFolder = GetScanProfilesFolder(target);
        for (const CBatchType* type : written) {
            if (const int32_t id = type->ScanSource.ScanID; id != -1)
                CopyScanProfileFiles(targetFolder, id, applicationFolder, id);
            if (const int32_t id = type->ScriptToolbar.BitmapID; id != -1)
                CopyToolbarBitmapFile(targetFolder, id, applicationFolder, id);
        }
    }
    // Reached only after a successful write. An export leaves the marks set, since the
    // application's own file still lacks the changes.
    if (isDefault) {
        Modified = false;
        for (CBatchType* type : Types)
            type->Modified = false;
    }
    if (replacesUnreadable) {
        m_loadFailed = false;
        m_failedPath.clear();
    }
}

void CBatchTypes::Add(CBatchType* type, bool keepUID)
{
    PY_ASSERT(type);
    Types.Add(type);
    // An empty UID is replaced even when keepUID is set, which is what gives a copy of the
    // unsorted type an identity of its own. The check has to come before the type is indexed, or
    // it would find itself.
    if (!keepUID || type->UID.isEmpty() || UIDIndex.Has(type->UID))
        type->UID = NewUID();
    UIDIndex.Add(type->UID, type);
    Modified = true;
}

void CBatchTypes::Remove(CBatchType* type)
{
    const int32_t index = Types.Find(type);
    PY_ASSERT(index >= 0);
    // An identifier of -1 is skipped. A caller that wants the files to outlive the type sets it to
    // -1 first, as ReplaceWorkspaceBatchTypes does.
    if (type->ScanSource.ScanID != -1)
        m_host.FreeScanProfileID(type->ScanSource.ScanID);
    if (type->ScriptToolbar.BitmapID != -1)
        m_host.FreeToolbarBitmapID(type->ScriptToolbar.BitmapID);
    // Needs the type's UID, so it has to come before DeleteAt destroys the type.
    RemoveFromIndex(type);
    Modified = true;
    Types.DeleteAt(index);
}

void CBatchTypes::RemoveFromIndex(const CBatchType* type)
{
    // Only this type's entry goes: a UID that a file repeated also indexes another type.
    for (int32_t position = UIDIndex.FindKeyIndex(type->UID); position >= 0;
         position = UIDIndex.FindNextKeyIndex(position)) {
        if (UIDIndex.GetValueAt(position) == type) {
            UIDIndex.DeleteAt(position);
            return;
        }
    }
}

CBatchType* CBatchTypes::FindByUID(const CUnicodeString& uid) const
{
    PY_ASSERT(!Types.IsEmpty());
    if (uid.isEmpty()) {
        PY_ASSERT(Types[0]->UID.isEmpty());
        return Types[0];
    }
    // Stays null when the lookup finds nothing, and that is the result for an unknown UID.
    CBatchType* type = nullptr;
    UIDIndex.Lookup(uid, type);
    return type;
}

CBatchType* CBatchTypes::FindByName(const CUnicodeString& name) const
{
    PY_ASSERT(!Types.IsEmpty());
    if (name == GetUnsortedBatchTypeName())
        return Types[0];
    for (int32_t i = 1; i < Types.GetSize(); ++i) {
        if (Types[i]->Name == name)
            return Types[i];
    }
    return nullptr;
}

// Unlike FindByName, this never touches entry 0 and so also works on an empty list, where only the
// unsorted type's display name counts as taken.
bool CBatchTypes::NameExists(const CUnicodeString& name) const
{
    if (name == GetUnsortedBatchTypeName())
        return true;
    for (int32_t i = 1; i < Types.GetSize(); ++i) {
        if (Types[i]->Name == name)
            return true;
    }
    return false;
}

void CBatchTypes::AddPublicationRecord(const CUnicodeString& path)
{
    CPublicationRecord record;
    record.Time = CTime::GetCurrentTime().Format(u"%c"_s);
    record.Path = path;
    record.Operator = GetMacroOperatorName();
    record.Station = GetComputerName();
    PublicationRecords.Add(std::move(record));
    Modified = true;
}

// Entry 0 is left out because Save does not write it: a change to the unsorted type alone is no
// reason to rewrite the file.
bool CBatchTypes::IsModified() const
{
    if (Modified)
        return true;
    for (int32_t i = 1; i < Types.GetSize(); ++i) {
        if (Types[i]->Modified)
            return true;
    }
    return false;
}

CUnicodeString CBatchTypes::NewUID() const
{
    // Candidates are checked against the index only, so a type has to be indexed before a UID is
    // made for the next one. After 1024 collisions in a row it gives up with an internal error.
    for (int attempt = 0; attempt < 1024; ++attempt) {
        CUnicodeString uid = CreateUuidString();
        if (!UIDIndex.Has(uid))
            return uid;
    }
    PY_INTERNAL_ERROR();
}

void CBatchTypes::Clear()
{
    // The index holds plain pointers to the types destroyed here, so it has to be emptied along
    // with them.
    Types.DeleteAt(0, Types.GetSize());
    UIDIndex.FreeAll();
}

CUnicodeString GetUnsortedBatchTypeName()
{
    return Messages::Text(u"MSG_PY_UNSORTED_BATCH_TYPE_NAME"_s);
}

void SetApplicationBatchTypes(CBatchTypes* list)
{
    applicationBatchTypes = list;
}

CBatchTypes& GetBatchTypes()
{
    PY_ASSERT(applicationBatchTypes && !applicationBatchTypes->Types.IsEmpty());
    return *applicationBatchTypes;
}

bool IsBatchTypeNameFree(const CUnicodeString& name)
{
    return !name.isEmpty() && !GetBatchTypes().NameExists(name);
}

bool IsBatchTypeNameAcceptable(const CBatchTypes& list, const CUnicodeString& typed, const CUnicodeString& ownName)
{
    const CUnicodeString name = typed.trimmed();
    // The own name is tested first because the list already holds it. For a type called "Mail",
    // typing " Mail " is accepted, while "mail" counts as a different name and has to be free.
    return !name.isEmpty() && (name == ownName || !list.NameExists(name));
}

CUnicodeString CreateUuidString()
{
    const CUnicodeString text = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // 32 hexadecimal digits and 4 hyphens.
    PY_ASSERT(text.size() == 36);
    return text;
}

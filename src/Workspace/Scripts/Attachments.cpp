/*
 * Manages the named attachments of an item for scripts, over two stores on the item: a map from
 * names to identifiers, and an array of contents loaded into memory. The identifier gives the path
 * of the attachment's file, which is read when a script first asks for the bytes. Edits happen in
 * the loaded content, so that content takes precedence over the file once it exists. The byte
 * views handed out are remembered here, so that deleting an attachment or marking this object
 * deleted also disables them.
 */
#include "Workspace/Scripts/Attachments.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/SafeFileWrite.h"
#include "Services/ScriptingSupport/EnumVariant.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Scripts/ScriptArguments.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

namespace
{
// Longest attachment name.
constexpr int32_t MaxAttachmentNameLength = 255;

QByteArray ReadWholeFile(const CUnicodeString& path)
{
    CFile file(path, CFile::OpenRead);
    // The buffer can start uninitialized because ReadExact is asked to fill its whole length.
    QByteArray content(qsizetype(file.GetLength()), Qt::Uninitialized);
    file.ReadExact(content.data(), content.size());
    return content;
}

} // namespace

CAttachments::CAttachments(CWorkspaceItem* item) : m_item(item)
{
    PY_ASSERT(item);
}

// Scripts may keep byte views longer than this object, and those views point at the item, so they
// are disabled here.
CAttachments::~CAttachments()
{
    for (const CPtr<CAttachmentByteArray>& bytes : m_byteArrays)
        bytes->MarkDeleted();
}

void CAttachments::MarkDeleted()
{
    m_deleted = true;
    for (const CPtr<CAttachmentByteArray>& bytes : m_byteArrays)
        bytes->MarkDeleted();
}

void CAttachments::MarkAlive()
{
    m_deleted = false;
    // Reaches the views still held here. A view let go when its attachment was deleted is no
    // longer in the list and stays disabled.
    for (const CPtr<CAttachmentByteArray>& bytes : m_byteArrays)
        bytes->MarkAlive();
}

int32_t CAttachments::IdOf(const CUnicodeString& name) const
{
    CheckNotDeleted(m_deleted);
    int32_t id = -1;
    if (!m_item->AttachmentIDs->Lookup(name, id))
        GenerateCheck(u"ERR_PY_ATTACHMENT_ABSENT"_s, name);
    return id;
}

void CAttachments::CheckNewName(const CUnicodeString& name) const
{
    CheckNotDeleted(m_deleted);
    // Trimming serves just to detect blank names; the name is stored with its spaces. A name of
    // 255 characters passes and one of 256 fails.
    if (name.trimmed().isEmpty() || name.size() > MaxAttachmentNameLength || m_item->AttachmentIDs->Has(name))
        GenerateCheck(u"MSG_PY_NAME_IS_BAD"_s);
}

int32_t CAttachments::Register(const CUnicodeString& name)
{
    // Checked before an identifier is allocated, so a rejected name uses none up.
    CheckNewName(name);
    const int32_t id = m_item->GetWorkspace().AllocateAttachmentID();
    m_item->AttachmentIDs.Change([&](CMap<CUnicodeString, int32_t>& ids) { ids.SetAt(name, id); });
    return id;
}

// The pointer leads into the item's array and must not be kept across a change to it.
const CLoadedAttachment* CAttachments::FindLoaded(const CUnicodeString& name) const
{
    for (const CLoadedAttachment& attachment : m_item->LoadedAttachments) {
        if (attachment.Name == name)
            return &attachment;
    }
    return nullptr;
}

CPtr<CAttachmentByteArray> CAttachments::Hold(const CUnicodeString& name)
{
    m_byteArrays.append(MakeObject<CAttachmentByteArray>(m_item, name));
    return m_byteArrays.last();
}

// The view is marked before it is dropped, as a script may still hold it. Without the mark it
// would come back to life if a new attachment took the same name.
void CAttachments::LetGo(const CUnicodeString& name)
{
    for (qsizetype i = 0; i < m_byteArrays.size(); ++i) {
        if (m_byteArrays[i]->GetName() == name) {
            m_byteArrays[i]->MarkDeleted();
            m_byteArrays.removeAt(i);
            return;
        }
    }
}

CVariant CAttachments::Names() const
{
    CheckNotDeleted(m_deleted);
    return NamesOf(m_item->AttachmentIDs.Get());
}

bool CAttachments::IsEmpty() const
{
    CheckNotDeleted(m_deleted);
    return m_item->AttachmentIDs->IsEmpty();
}

bool CAttachments::Has(const CUnicodeString& name) const
{
    CheckNotDeleted(m_deleted);
    return m_item->AttachmentIDs->Has(name);
}

CPtr<CAttachmentByteArray> CAttachments::ByteArray(const CUnicodeString& name)
{
    CheckNotDeleted(m_deleted);
    // Repeated requests for a name return the same object, so a script sees one identity per
    // attachment.
    for (const CPtr<CAttachmentByteArray>& bytes : m_byteArrays) {
        if (bytes->GetName() == name)
            return bytes;
    }
    // Content may be loaded without a view held here; then it is used as it stands, because
    // reading the file again could lose unsaved edits.
    if (!FindLoaded(name)) {
        // A name the item does not have fails in IdOf, before anything is added to the loaded
        // contents.
        const CUnicodeString path = GetAttachmentFilePath(IdOf(name));
        CLoadedAttachment attachment;
        attachment.Name = name;
        attachment.Owner = m_item;
        // An attachment whose file does not exist gets empty content instead of an error.
        if (FileSystem::Exists(path))
            attachment.Data = ReadWholeFile(path);
        m_item->LoadedAttachments.Change(
            [&](CArray<CLoadedAttachment>& attachments) { attachments.Add(std::move(attachment)); });
    }
    return Hold(name);
}

// Creates empty loaded content and writes no file here. The content entry must exist before the
// view is used, since the view looks it up by name.
CPtr<CAttachmentByteArray> CAttachments::AddNew(const CUnicodeString& name)
{
    Register(name);
    CLoadedAttachment attachment;
    attachment.Name = name;
    attachment.Owner = m_item;
    m_item->LoadedAttachments.Change(
        [&](CArray<CLoadedAttachment>& attachments) { attachments.Add(std::move(attachment)); });
    return Hold(name);
}

void CAttachments::AddFromFile(const CUnicodeString& name, const CUnicodeString& path)
{
    // Register checks the name again; checking it here first means a bad name is reported ahead of
    // a missing source file, and neither leaves an identifier allocated.
    CheckNewName(name);
    if (!FileSystem::Exists(path) || FileSystem::IsFolder(path))
        GenerateCheck(u"ERR_PY_FILE_ABSENT"_s, path);
    const int32_t id = Register(name);
    try {
        const CUnicodeString attachmentPath = GetAttachmentFilePath(id);
        // The folder for the attachment's file may not exist yet, and the copy needs it.
        FileSystem::CreateFolder(FileSystem::GetDrivePath(attachmentPath));
        CopyFileKeepWritable(attachmentPath, path);
    } catch (...) {
        // A copy that failed leaves no attachment behind.
        m_item->AttachmentIDs.Change([&](CMap<CUnicodeString, int32_t>& ids) { ids.Delete(name); });
        // The name was taken out of the map first, so the freed identifier is no longer referred
        // to by this item when the error is passed on.
        m_item->GetWorkspace().FreeAttachmentID(id);
        throw;
    }
}

void CAttachments::SaveToFile(const CUnicodeString& name, const CUnicodeString& path)
{
    const CUnicodeString attachmentPath = GetAttachmentFilePath(IdOf(name));
    // Loaded content may hold edits the file lacks, so it is written to the attachment's own file
    // first and the copy below includes them. Content that was never loaded is copied straight
    // from the file.
    if (const CLoadedAttachment* attachment = FindLoaded(name))
        WriteAttachmentFile(attachmentPath, attachment->Data);
    // With neither loaded content nor a file, the target becomes an empty file, in line with
    // ByteArray, which shows such an attachment as having no bytes.
    if (FileSystem::Exists(attachmentPath))
        CopyFileKeepWritable(path, attachmentPath);
    else
        FileSystem::WriteFileSafely(path, QByteArray());
}

void CAttachments::Delete(const CUnicodeString& name)
{
    // Fetched first for two reasons: an unknown name fails before anything changes, and the
    // identifier is still needed after the contents are gone.
    const int32_t id = IdOf(name);
    LetGo(name);
    m_item->LoadedAttachments.Change([&](CArray<CLoadedAttachment>& attachments) {
        for (int32_t i = 0; i < attachments.GetSize(); ++i) {
            if (attachments[i].Name == name) {
                attachments.DeleteAt(i);
                // Names are unique within an item, so one match is enough, and the loop must not
                // go on over an array that has just shifted.
                break;
            }
        }
    });
    m_item->GetWorkspace().FreeAttachmentID(id);
    m_item->AttachmentIDs.Change([&](CMap<CUnicodeString, int32_t>& ids) { ids.Delete(name); });
}

void CAttachments::DeleteAll()
{
    CheckNotDeleted(m_deleted);
    for (const CPtr<CAttachmentByteArray>& bytes : m_byteArrays)
        bytes->MarkDeleted();
    m_byteArrays.clear();
    m_item->LoadedAttachments = CArray<CLoadedAttachment>();
    const CMap<CUnicodeString, int32_t>& ids = m_item->AttachmentIDs;
    // The identifiers have to be freed before the map is emptied below, since the map is where
    // they are read from. A negative position ends the walk.
    for (int32_t pos = ids.GetFirstPosition(); pos >= 0; pos = ids.GetNextPosition(pos))
        m_item->GetWorkspace().FreeAttachmentID(ids.GetValueAt(pos));
    m_item->AttachmentIDs = CMap<CUnicodeString, int32_t>();
}

const CMemberTable& CAttachments::MemberTable()
{
    using Self = CAttachments;
    using Args = std::span<const CVariant>;
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"Names"_s, 0x60020000, [](Self& self) { return self.Names(); })
            .Get(u"IsEmpty"_s, 0x60020001, [](Self& self) { return CVariant(self.IsEmpty()); })
            .Method(u"has"_s, 0x60020002, {{VarType::String}},
                    [](Self& self, Args a) { return CVariant(self.Has(a[0].StringValue())); })
            .Get(u"ByteArray"_s, DISPID_VALUE, {{VarType::String}},
                 [](Self& self, Args a) { return CVariant(self.ByteArray(a[0].StringValue())); })
            .Method(u"AddNew"_s, 0x60020004, {{VarType::String}},
                    [](Self& self, Args a) { return CVariant(self.AddNew(a[0].StringValue())); })
            .Method(u"AddFromFile"_s, 0x60020005, {{VarType::String}, {VarType::String}},
                    [](Self& self, Args a) {
                        self.AddFromFile(a[0].StringValue(), a[1].StringValue());
                        return CVariant();
                    })
            .Method(u"SaveToFile"_s, 0x60020006, {{VarType::String}, {VarType::String}},
                    [](Self& self, Args a) {
                        self.SaveToFile(a[0].StringValue(), a[1].StringValue());
                        return CVariant();
                    })
            .Method(u"Delete"_s, 0x60020007, {{VarType::String}},
                    [](Self& self, Args a) {
                        self.Delete(a[0].StringValue());
                        return CVariant();
                    })
            .Method(u"DeleteAll"_s, 0x60020008, {},
                    [](Self& self, Args) {
                        self.DeleteAll();
                        return CVariant();
                    })
            .Table();
    return table;
}

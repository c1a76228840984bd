/*
 * Gives an export script read access to the attachments of one item through a map from names to
 * ids that belongs to that item. A call on CExportAttachments first checks that the context is
 * still attached, then turns the name into an id and, where contents are wanted, the id into a
 * file path. Byte array objects are cached here and hold their own copy of the bytes, so they take
 * no context and make no such check.
 */
#include "Export/ExportAttachments.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/SafeFileWrite.h"
#include "Services/ScriptingSupport/EnumVariant.h"
#include "Services/Settings/WorkspaceFiles.h"

using namespace Qt::StringLiterals;

CExportAttachmentByteArray::CExportAttachmentByteArray(const CUnicodeString& name, int32_t id) : Name(name)
{
    const CUnicodeString path = GetAttachmentFilePath(id);
    // Leaving here keeps m_bytes empty, so the count is 0 and GetByte refuses each index.
    if (!FileSystem::Exists(path))
        return;
    CFile file(path, CFile::OpenRead);
    // The buffer gets its full size first, because ReadExact writes straight into it and is told
    // to fill all of it.
    m_bytes.resize(file.GetLength());
    file.ReadExact(m_bytes.data(), m_bytes.size());
}

int32_t CExportAttachmentByteArray::GetByte(int32_t index) const
{
    // With three bytes the indexes 0 to 2 pass, while -1 and 3 raise the error.
    if (index < 0 || index >= m_bytes.size())
        GenerateCheck(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s);
    // QByteArray holds char, which may be signed: without the cast a byte of 0xFF could come out
    // as -1 instead of 255.
    return uint8_t(m_bytes[index]);
}

const CMemberTable& CExportAttachmentByteArray::MemberTable()
{
    using Self = CExportAttachmentByteArray;
    static const CMemberTable table =
        CMembers<Self>()
            .Collection([](Self& self) { return CVariant(MakeByteEnum(self.m_bytes)); },
                        [](Self& self, int32_t index) { return CVariant::Integer(VarType::UI1, self.GetByte(index)); },
                        [](Self& self) { return CVariant(int32_t(self.m_bytes.size())); })
            .Get(u"Name"_s, 0x60020003, [](Self& self) { return CVariant(self.Name); })
            .Table();
    return table;
}

CExportAttachments::CExportAttachments(const TExportScriptContext& context,
                                       const CMap<CUnicodeString, int32_t>* attachments)
    : m_context(context), m_attachments(attachments)
{
    // Only the pointer is kept, so the map must stay in place for as long as the context is
    // attached.
    PY_ASSERT(attachments);
}

CVariant CExportAttachments::GetNames() const
{
    m_context->CheckAttached();
    return NamesOf(*m_attachments);
}

bool CExportAttachments::IsEmpty() const
{
    m_context->CheckAttached();
    return m_attachments->IsEmpty();
}

bool CExportAttachments::Has(const CUnicodeString& name) const
{
    m_context->CheckAttached();
    return m_attachments->Has(name);
}

int32_t CExportAttachments::GetId(const CUnicodeString& name) const
{
    m_context->CheckAttached();
    int32_t id = 0;
    if (!m_attachments->Lookup(name, id))
        GenerateCheck(u"ERR_PY_ATTACHMENT_ABSENT"_s, name);
    return id;
}

CPtr<CExportAttachmentByteArray> CExportAttachments::GetByteArray(const CUnicodeString& name)
{
    m_context->CheckAttached();
    // A repeated name gets the cached object, so a later change of the file on disk does not show.
    for (const CPtr<CExportAttachmentByteArray>& bytes : m_byteArrays) {
        if (bytes->Name == name)
            return bytes;
    }
    // GetId runs before the object is made, so an unknown name raises its error and leaves nothing
    // in the cache.
    const CPtr<CExportAttachmentByteArray> bytes = MakeObject<CExportAttachmentByteArray>(name, GetId(name));
    m_byteArrays.append(bytes);
    return bytes;
}

void CExportAttachments::SaveToFile(const CUnicodeString& name, const CUnicodeString& path) const
{
    // GetId checks both the context and the name before the target is touched.
    const CUnicodeString source = GetAttachmentFilePath(GetId(name));
    if (FileSystem::Exists(source))
        FileSystem::CopyFile(path, source);
    else
        FileSystem::WriteFileSafely(path, QByteArray());
}

const CMemberTable& CExportAttachments::MemberTable()
{
    using Self = CExportAttachments;
    using Args = std::span<const CVariant>;
    // Built once, on the first call, and shared by all objects. DISPID_VALUE makes ByteArray the
    // default member, so a script can index the object directly by name.
    static const CMemberTable table =
        CMembers<Self>()
            .Get(u"Names"_s, 0x60020000, [](Self& self) { return self.GetNames(); })
            .Get(u"IsEmpty"_s, 0x60020001, [](Self& self) { return CVariant(self.IsEmpty()); })
            .Method(u"has"_s, 0x60020002, {{VarType::String}},
                    [](Self& self, Args a) { return CVariant(self.Has(a[0].StringValue())); })
            .Get(u"ByteArray"_s, DISPID_VALUE, {{VarType::String}},
                 [](Self& self, Args a) { return CVariant(self.GetByteArray(a[0].StringValue())); })
            .Method(u"SaveToFile"_s, 0x60020004, {{VarType::String}, {VarType::String}},
                    [](Self& self, Args a) {
                        self.SaveToFile(a[0].StringValue(), a[1].StringValue());
                        return CVariant();
                    })
            .Table();
    return table;
}

/*
 * Gives scripts a list of bytes over one loaded attachment, without holding the bytes itself.
 * Reads go through Data and edits through Change, and both search the item's loaded attachments by
 * name, so views of the same content agree and no pointer into that array is kept between calls.
 * The content must have been loaded before a view is used. The item pointer is not owned and must
 * stay valid while the view is not marked deleted.
 */
#include "Workspace/Scripts/AttachmentByteArray.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/EnumVariant.h"
#include "Workspace/Items/WorkspaceItem.h"
#include "Workspace/Scripts/ScriptArguments.h"

using namespace Qt::StringLiterals;

namespace
{
void CheckIndex(bool inRange)
{
    if (!inRange)
        GenerateCheck(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s);
}
} // namespace

CAttachmentByteArray::CAttachmentByteArray(CWorkspaceItem* item, const CUnicodeString& name)
    : m_item(item), m_name(name)
{
    PY_ASSERT(item);
}

const QByteArray& CAttachmentByteArray::Data() const
{
    CheckNotDeleted(m_deleted);
    for (const CLoadedAttachment& attachment : m_item->LoadedAttachments) {
        if (attachment.Name == m_name)
            return attachment.Data;
    }
    // The name is no longer among the loaded attachments, so this raises the same error as a set
    // mark; control does not get past it.
    CheckNotDeleted(true);
    Q_UNREACHABLE();
}

void CAttachmentByteArray::Change(const std::function<void(QByteArray&)>& change)
{
    // Called for its checks alone: a deleted view or a missing attachment fails here, before the
    // item's array is opened for change.
    Data();
    m_item->LoadedAttachments.Change([&](CArray<CLoadedAttachment>& attachments) {
        for (CLoadedAttachment& attachment : attachments) {
            if (attachment.Name == m_name) {
                change(attachment.Data);
                return;
            }
        }
    });
}

const CMemberTable& CAttachmentByteArray::MemberTable()
{
    using Self = CAttachmentByteArray;
    using Args = std::span<const CVariant>;
    static const CMemberTable table =
        CMembers<Self>()
            .Collection([](Self& self) { return CVariant(MakeByteEnum(self.Data())); },
                        [](Self& self, int32_t index) {
                            const QByteArray& data = self.Data();
                            CheckIndex(index >= 0 && index < data.size());
                            // The cast to unsigned keeps bytes above 127 positive: 200 added by a
                            // script is read back as 200, not -56.
                            return CVariant::Integer(VarType::UI1, uint8_t(data.at(qsizetype(index))));
                        },
                        [](Self& self) { return CVariant(int32_t(self.Data().size())); })
            .Get(u"Name"_s, 0x60020003,
                 [](Self& self) {
                     // Checks the mark alone, since the name is held here and needs no loaded
                     // content.
                     CheckNotDeleted(self.m_deleted);
                     return CVariant(self.m_name);
                 })
            .Method(u"Add"_s, 0x60020004, {{VarType::UI1}},
                    [](Self& self, Args a) {
                        self.Change([&](QByteArray& data) { data.append(char(a[0].IntValue())); });
                        return CVariant();
                    })
            .Method(u"InsertAt"_s, 0x60020005, {{VarType::UI1}, {VarType::I4}},
                    [](Self& self, Args a) {
                        self.Change([&](QByteArray& data) {
                            const int64_t position = a[1].IntValue();
                            // The position just past the end is allowed and appends: with three
                            // bytes, 0 to 3 are valid, and 4 raises the check.
                            CheckIndex(position >= 0 && position <= data.size());
                            data.insert(position, char(a[0].IntValue()));
                        });
                        return CVariant();
                    })
            .Method(u"DeleteAt"_s, 0x60020006, {{VarType::I4}},
                    [](Self& self, Args a) {
                        self.Change([&](QByteArray& data) {
                            const int64_t position = a[0].IntValue();
                            // Here a byte must exist at the position, so with three bytes 0 to 2
                            // are valid, and an empty list has no valid position.
                            CheckIndex(position >= 0 && position < data.size());
                            data.remove(position, 1);
                        });
                        return CVariant();
                    })
            .Method(u"DeleteAll"_s, 0x60020007, {},
                    [](Self& self, Args) {
                        self.Change([](QByteArray& data) { data.clear(); });
                        return CVariant();
                    })
            .Table();
    return table;
}

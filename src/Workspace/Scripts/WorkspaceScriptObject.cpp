/*
 * Gives a running script its view of the workspace and keeps that view in step with the item tree.
 * The constructor checks the event data, wraps the event's items and registers with the workspace,
 * whose notifications then mark wrappers deleted or alive and invalidate child collections. All
 * wrappers come from one hash keyed by item, so a script meets the same wrapper on every path to
 * an item. Closing, by the workspace or at the end of the run, marks everything deleted, and the
 * script members then fail at their opening check. Scripts reach the members through a dispatch
 * table built once.
 */
#include "Workspace/Scripts/WorkspaceScriptObject.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Scripting/ScriptWatchdog.h"
#include "Services/ScriptingSupport/ScriptImageSavingOptions.h"
#include "Services/ScriptingSupport/ScriptPageRect.h"
#include "Services/Settings/Setup.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Scripts/EventScriptRunner.h"
#include "Workspace/Scripts/ScriptArguments.h"
#include "Workspace/Scripts/ScriptBarcodeFindingOptions.h"
#include "Workspace/Scripts/ScriptBatchTypes.h"
#include "Workspace/Scripts/ScriptEmptyPageDetectionOptions.h"
#include "Workspace/Scripts/ScriptWorkspaceItem.h"
#include "Workspace/Scripts/ScriptWorkspaceItemContainer.h"
#include "Workspace/Scripts/ScriptWorkspaceItems.h"
#include "Workspace/Workspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

using namespace Qt::StringLiterals;

namespace
{
// Tells whether the number of items fits the event. Events not listed, and runs outside events,
// accept any number.
bool ItemsSuitEvent(int32_t event, int32_t count)
{
    switch (event) {
    case ScriptEvent::OnStationStarted:
    case ScriptEvent::OnStationClosing:
        return count == 0;
    case ScriptEvent::OnPageAdded:
    case ScriptEvent::OnBatchCreated:
    case ScriptEvent::OnBatchExporting:
    case ScriptEvent::OnBatchExported:
        return count == 1;
    case ScriptEvent::OnDocumentCreated:
    case ScriptEvent::OnBatchItemDeleting:
    case ScriptEvent::OnPageTransforming:
    case ScriptEvent::OnPageTransformed:
        return count >= 1;
    default:
        return true;
    }
}

bool IsExportEvent(int32_t event)
{
    return event == ScriptEvent::OnBatchExporting || event == ScriptEvent::OnBatchExported;
}

// Climbs the parent chain from the item, so an item counts as below itself. A null item gives
// false.
bool IsAtOrBelow(const CWorkspaceItem* item, const CWorkspaceItem* top)
{
    for (; item; item = item->Parent()) {
        if (item == top)
            return true;
    }
    return false;
}

// The item and the items below it, parents before their children.
CWorkspaceItemArray Subtree(CWorkspaceItem* item)
{
    // The array serves as its own queue: the size is read again in each round, so children added
    // at the end are visited in turn. A batch B with a document D holding pages P1 and P2,
    // followed by a page P3, gives B, D, P3, P1, P2.
    CWorkspaceItemArray items{item};
    for (int32_t i = 0; i < items.GetSize(); ++i) {
        for (CWorkspaceItem* child = items[i]->First(); child; child = child->Next())
            items.Add(child);
    }
    return items;
}

// A notification that fails leaves the wrappers as they are; the operator is told, the workspace goes on.
template <class F>
void Notified(F&& update)
{
    try {
        // Only CException is caught; an exception of any other type passes through to the
        // workspace.
        update();
    } catch (const CException& e) {
        Warning(e);
    }
}
} // namespace

CWorkspaceScriptObject::CWorkspaceScriptObject(CWorkspace& workspace, int32_t event, const CUnicodeString& info,
                                               const CWorkspaceItemArray& items, const CPtr<IObject>& exportRecord,
                                               const CUnicodeString& exportText)
    : m_workspace(workspace), m_event(event), m_info(info), m_items(items), m_exportRecord(exportRecord),
      m_exportText(exportText), m_result(MakeObject<CScriptResult>())
{
    // OnBatchExported is the highest event accepted, so an event numbered above it needs this
    // bound raised.
    PY_ASSERT(event >= 0 && event <= ScriptEvent::OnBatchExported);
    PY_ASSERT(ItemsSuitEvent(event, items.GetSize()));
    PY_ASSERT((exportRecord != nullptr) == IsExportEvent(event));
    PY_ASSERT(exportText.isEmpty() || IsExportEvent(event));
    for (const CWorkspaceItem* item : items)
        PY_ASSERT(item);
    m_batches = MakeObject<CScriptWorkspaceItems>(&workspace, this);
    m_scriptProperties = MakeObject<CScriptProperties>(workspace.CustomProperties);
    // Read once, so a script sees the same SourceID for its whole run even if the setting changes
    // meanwhile.
    m_sourceId = CSetup<CUnicodeString>(u"Shell"_s, u"StationID"_s, {}).Get();
    m_batchTypes = MakeObject<CScriptBatchTypes>(workspace.BatchTypes);
    m_scriptItems = MakeObject<CScriptWorkspaceItemContainer>();
    // The wrappers come from WrapItem, so an item taken from ScriptItems is the same object that a
    // walk through the tree finds. Deleting an item shortens m_items but not this container, where
    // its wrapper stays, marked deleted.
    for (CWorkspaceItem* item : items)
        m_scriptItems->Append(WrapItem(item));
    // Registration comes last because the notifications use m_batches and m_scriptProperties,
    // which must exist by then.
    m_workspace.RegisterScriptObject(this);
}

// The workspace must outlive this object, because a run not yet ended is unregistered from it
// here.
CWorkspaceScriptObject::~CWorkspaceScriptObject()
{
    EndRun();
}

void CWorkspaceScriptObject::EndRun()
{
    // The flag makes a second call, such as the destructor's after an explicit EndRun, skip the
    // unregistering; only the closing below is repeated.
    if (m_registered) {
        m_registered = false;
        m_workspace.UnregisterScriptObject(this);
    }
    // Scripts may keep wrappers beyond the run (in a unit's variables): they must never reach the tree.
    OnClosing();
}

bool CWorkspaceScriptObject::IsEventBatch(const CBatch* batch) const
{
    // The list shrinks when items are deleted, so it may be empty here even for an event that
    // began with one batch.
    return !m_items.IsEmpty() && m_items[0] == batch;
}

CUnicodeString* CWorkspaceScriptObject::GetResultPath() const
{
    // IObject is a virtual base of the record, which rules out a static_cast. A missing record or
    // one of another class gives null. The returned pointer leads into the record and is valid
    // only as long as the record lives.
    auto* record = dynamic_cast<CExportResultPath*>(m_exportRecord.Get());
    return record ? &record->Path : nullptr;
}

int32_t CWorkspaceScriptObject::GetExportTaskID()
{
    PY_ASSERT(IsExportEvent(m_event));
    // The number is parsed on the first call and kept; -1 means not parsed yet.
    if (m_exportTaskId == -1) {
        const qsizetype blank = m_info.indexOf(u' ');
        bool ok = false;
        // For "Task 42" the blank is at 4 and mid(5) gives "42". Without a blank indexOf returns
        // -1, so mid(0) takes the whole text. Anything but a number after the first blank, as in
        // "Task 42 b", fails the assertion.
        m_exportTaskId = m_info.mid(blank + 1).toInt(&ok);
        PY_ASSERT(ok);
    }
    return m_exportTaskId;
}

CPtr<CScriptBatchType> CWorkspaceScriptObject::GetBatchType(const CUnicodeString& uid) const
{
    return m_batchTypes->ItemByUID(uid);
}

// The hash shares ownership of the wrapper, so the raw pointer returned stays valid until the item
// is deleted or this object goes; callers that keep it longer need a CPtr.
CScriptWorkspaceItem* CWorkspaceScriptObject::WrapItem(CWorkspaceItem* item)
{
    if (!item || item->GetType() == ItemType::Workspace)
        return nullptr;
    // This refers to a slot inside the hash, and another insertion could move it. Creating the
    // wrapper must therefore not lead back into WrapItem.
    CPtr<CScriptWorkspaceItem>& wrapper = m_wrappers[item];
    if (!wrapper) {
        wrapper = MakeObject<CScriptWorkspaceItem>(item, this);
        // A wrapper made after closing starts out deleted, as OnClosing has already passed over
        // the others and would miss it.
        if (m_closing)
            wrapper->MarkDeleted();
    }
    return wrapper.Get();
}

CScriptWorkspaceItems* CWorkspaceScriptObject::ChildrenOf(CWorkspaceItem* parent)
{
    PY_ASSERT(parent);
    if (parent->GetType() == ItemType::Workspace)
        return m_batches.Get();
    // WrapItem cannot return null here, because a null parent and the workspace are both dealt
    // with above.
    return WrapItem(parent)->GetChildren();
}

// Changes only wrappers that exist already and creates none. With no wrappers at all, the walk
// through the subtree is saved.
void CWorkspaceScriptObject::MarkSubtree(CWorkspaceItem* item, bool deleted)
{
    if (m_wrappers.isEmpty())
        return;
    const auto mark = [&](CWorkspaceItem* one) {
        // Looked up with constFind because operator[] would insert an empty entry for each item
        // that no script has reached.
        if (const auto found = m_wrappers.constFind(one); found != m_wrappers.cend())
            deleted ? found.value()->MarkDeleted() : found.value()->MarkAlive();
    };
    // A page has nothing below it, so no subtree list is built for it.
    if (item->GetType() == ItemType::Page) {
        mark(item);
        return;
    }
    for (CWorkspaceItem* one : Subtree(item))
        mark(one);
}

// Must be called while the item still has its parent, whose child collection is invalidated here.
// The wrappers are marked deleted but stay in the hash, so that OnItemAdded can revive them if the
// item is only being moved.
void CWorkspaceScriptObject::OnItemRemoving(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    if (m_closing)
        return;
    Notified([&] {
        MarkSubtree(item, true);
        // A parent without a wrapper has handed no child collection to a script, so there is
        // nothing to invalidate. The workspace never gets a wrapper, which is why its batches have
        // a branch of their own.
        if (const auto parent = m_wrappers.constFind(item->Parent()); parent != m_wrappers.cend()) {
            if (CScriptWorkspaceItems* siblings = parent.value()->GetChildren())
                siblings->Invalidate();
        } else if (item->Parent()->GetType() == ItemType::Workspace) {
            m_batches->Invalidate();
        }
    });
}

// Drops every pointer to the item and its subtree. It must run before they are destroyed, since it
// still reads their parents and children. Unlike the other notifications it also works after
// closing, because m_items must not keep pointers to destroyed items.
void CWorkspaceScriptObject::OnItemDeleted(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    // Items that are only moved stay; those about to be destroyed leave the list with everything below them.
    for (int32_t i = m_items.GetSize() - 1; i >= 0; --i) {
        if (IsAtOrBelow(m_items[i], item))
            m_items.DeleteAt(i);
    }
    if (m_wrappers.isEmpty())
        return;
    for (CWorkspaceItem* gone : Subtree(item)) {
        // The entry is taken out of the hash, not just marked: a new item could later get the same
        // address and would otherwise inherit the old wrapper. A script still holding the wrapper
        // keeps it alive, marked deleted.
        if (const CPtr<CScriptWorkspaceItem> wrapper = m_wrappers.take(gone))
            wrapper->MarkDeleted();
    }
}

// The item must already hang under its new parent, whose child collection is invalidated here.
// Together with OnItemRemoving, a move thus refreshes both the old and the new collection.
void CWorkspaceScriptObject::OnItemAdded(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    if (m_closing)
        return;
    Notified([&] {
        // A wrapper remembered from the item's removal follows it to its new place.
        MarkSubtree(item, false);
        if (const auto parent = m_wrappers.constFind(item->Parent()); parent != m_wrappers.cend()) {
            if (CScriptWorkspaceItems* siblings = parent.value()->GetChildren())
                siblings->Invalidate();
        } else if (item->Parent()->GetType() == ItemType::Workspace) {
            m_batches->Invalidate();
        }
    });
}

void CWorkspaceScriptObject::OnItemModified(CWorkspaceItem* item)
{
    PY_ASSERT(item);
    if (m_closing)
        return;
    Notified([&] {
        // Only the item's own wrapper is told; wrappers above and below it are not.
        if (const auto wrapper = m_wrappers.constFind(item); wrapper != m_wrappers.cend())
            wrapper.value()->OnItemModified();
    });
}

void CWorkspaceScriptObject::OnClosing()
{
    // Set before the marking, so that any wrapper made from here on is marked deleted by WrapItem
    // itself.
    m_closing = true;
    m_batches->MarkDeleted();
    m_scriptProperties->MarkDeleted();
    for (const CPtr<CScriptWorkspaceItem>& wrapper : std::as_const(m_wrappers))
        wrapper->MarkDeleted();
}

void CWorkspaceScriptObject::CheckOpen() const
{
    CheckNotDeleted(m_closing);
}

void CWorkspaceScriptObject::CheckNoDrag() const
{
    if (m_workspace.IsDragInProgress())
        GenerateCheck(u"ERR_PY_MODIFYING_FORBIDDEN"_s);
}

// Turns a script's argument into the item behind its wrapper. The kind -1 accepts any type;
// AddPages and DeleteItem use it so and look at the type themselves.
CWorkspaceItem* CWorkspaceScriptObject::ItemArgument(const CVariant& argument, int32_t kind)
{
    const CVariant& value = argument.Deref();
    if (value.IsEmpty() || value.IsNull() || (value.Type() == VarType::Object && !value.ObjectValue()))
        GenerateCheck(u"ERR_PY_INVALID_ARGUMENT"_s, u"0"_s, QString(), QString());
    CWorkspaceItem* item = VariantToObject<CScriptWorkspaceItem>(argument)->GetItem();
    if (kind != -1 && item->GetType() != kind)
        GenerateCheck(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s);
    return item;
}

void CWorkspaceScriptObject::SetCurrentBatchType(const CVariant& type)
{
    const CVariant& value = type.Deref();
    if (value.IsEmpty() || value.IsNull() || !value.ObjectValue())
        GenerateCheck(u"ERR_PY_INVALID_ARGUMENT"_s, u"0"_s, QString(), QString());
    const CScriptBatchType* batchType = VariantToObject<CScriptBatchType>(type);
    CheckOpen();
    if (m_workspace.IsCallbackBusy())
        GenerateCheck(u"ERR_PY_MODIFYING_FORBIDDEN"_s);
    // Choosing the type that is already current does nothing, so the change handling does not run
    // without a change.
    if (batchType->UID != m_workspace.GetCurrentBatchTypeUID())
        m_workspace.OnBatchTypeChanged(batchType->UID);
}

void CWorkspaceScriptObject::SetActiveBatch(const CVariant& batch)
{
    CheckOpen();
    if (m_workspace.IsCallbackBusy())
        GenerateCheck(u"ERR_PY_MODIFYING_FORBIDDEN"_s);
    const CVariant& value = batch.Deref();
    if (value.IsEmpty() || value.IsNull() || !value.ObjectValue()) {
        // Nothing given means no active batch. The selection is cleared only if a batch was
        // active; otherwise it is left alone.
        if (m_workspace.GetActiveBatch()) {
            m_workspace.ClearSelection();
            m_workspace.SetActiveBatch(nullptr);
        }
        return;
    }
    CWorkspaceItem* item = ItemArgument(batch, ItemType::Batch);
    // Assigning the batch that is already active does not select it again, so a selection of items
    // within it survives.
    if (item != m_workspace.GetActiveBatch())
        m_workspace.SelectItem(item, false, false);
}

void CWorkspaceScriptObject::ClearSelection()
{
    CheckOpen();
    if (m_workspace.IsCallbackBusy())
        GenerateCheck(u"ERR_PY_MODIFYING_FORBIDDEN"_s);
    m_workspace.ClearSelection();
}

// Keeps the application responsive while the script pauses, by handling events and idle work in
// short rounds. The time is checked after each sleep, so the wait is rounded up: with 25
// milliseconds, rounds that take little more than their sleep end near 10, 20 and 30, and the wait
// returns after the third.
void CWorkspaceScriptObject::Wait(int32_t milliseconds)
{
    CheckOpen();
    if (milliseconds < 1)
        GenerateCheck(u"ERR_PY_INVALID_ARGUMENT"_s, QString::number(milliseconds), QString(), QString());
    QElapsedTimer timer;
    timer.start();
    // Other scripts may run, and even close the workstation, while this one waits. A long wait shows that the
    // script runs, as any long run does; when its run is stopped, the wait ends and the engine ends the run.
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!ContinueScriptWait())
            return;
        if (HasApplicationShell()) {
            GetApplicationShell().RunIdleProcessing();
            // Handling the events may have closed the main window, so this is asked in each round,
            // and the script is stopped with an error instead of going on without a window.
            if (!GetApplicationShell().IsMainWindowAlive())
                GenerateCheck(u"ERR_PY_OBJECT_DELETED"_s);
        }
        QThread::msleep(10);
        if (uint32_t(timer.elapsed()) >= uint32_t(milliseconds))
            return;
    }
}

bool CWorkspaceScriptObject::Exit()
{
    CheckOpen();
    CheckNoDrag();
    // Asked as the window's close request asks, but nothing changes unless the answer is yes.
    if (!HasApplicationShell() || !GetApplicationShell().MayCloseMainWindow())
        return false;
    // The workspace is told that it is closing before the application is asked to quit.
    m_workspace.SetClosing();
    GetApplicationShell().QuitApplication();
    return true;
}

const CMemberTable& CWorkspaceScriptObject::MemberTable()
{
    using Self = CWorkspaceScriptObject;
    using Args = std::span<const CVariant>;
    const CDispatchParam item{VarType::Variant};
    const CDispatchParam optional{VarType::Variant, true};
    const CDispatchParam text{VarType::String, true, CVariant(CUnicodeString())};
    // Built on the first call and shared by all objects, so the handlers get their object as the
    // self argument and capture none. The builder runs at once, which lets it borrow the parameter
    // descriptions above by reference.
    static const CMemberTable table = [&] {
        CMembers<Self> members;
        // The reading and the writing of a property share one ID, as is usual for dispatch
        // interfaces; 0x60020005 and 0x60020008 are therefore not used. Scripts may be bound to
        // these numbers, so a new member needs a new ID.
        members.Get(u"ScriptEnvInfo"_s, 0x60020000, [](Self& self) { return CVariant(self.m_info); })
            .Get(u"Result"_s, 0x60020001, [](Self& self) { return CVariant(self.m_result); })
            .Get(u"SourceID"_s, 0x60020002, [](Self& self) { return CVariant(self.m_sourceId); })
            .Get(u"BatchTypes"_s, 0x60020003, [](Self& self) { return CVariant(self.m_batchTypes); })
            .Get(u"CurrentBatchType"_s, 0x60020004,
                 [](Self& self) { return CVariant(self.GetBatchType(self.m_workspace.GetCurrentBatchTypeUID())); })
            .Put(u"CurrentBatchType"_s, 0x60020004, VarType::Variant,
                 [](Self& self, const CVariant& v) { self.SetCurrentBatchType(v); })
            .Get(u"Batches"_s, 0x60020006, [](Self& self) { return CVariant(self.m_batches); })
            .Get(u"ActiveBatch"_s, 0x60020007,
                 [](Self& self) { return CVariant(CPtr<IObject>(self.WrapItem(self.m_workspace.GetActiveBatch()))); })
            .Put(u"ActiveBatch"_s, 0x60020007, VarType::Variant,
                 [](Self& self, const CVariant& v) { self.SetActiveBatch(v); })
            .Get(u"Selection"_s, 0x60020009,
                 [](Self& self) {
                     // Each read builds a new container, so a script can loop over it and change
                     // the selection without changing the list under its loop.
                     CWorkspaceItemArray selected;
                     self.m_workspace.GetSelection(selected);
                     const CPtr<CScriptWorkspaceItemContainer> selection = MakeObject<CScriptWorkspaceItemContainer>();
                     for (CWorkspaceItem* one : selected)
                         selection->Append(self.WrapItem(one));
                     return CVariant(selection);
                 })
            .Method(u"ClearSelection"_s, 0x6002000a, {},
                    [](Self& self, Args) {
                        self.ClearSelection();
                        return CVariant();
                    })
            .Method(u"AddBatch"_s, 0x6002000b, {item, text, item},
                    [](Self& self, Args a) {
                        // WrapItem's raw pointer is put into a CPtr, so that the result holds its
                        // own reference to the wrapper.
                        return CVariant(CPtr<IObject>(self.AddBatch(a[0], a[1].StringValue(), a[2])));
                    })
            .Method(
                u"AddDocument"_s, 0x6002000c, {item, text},
                [](Self& self, Args a) { return CVariant(CPtr<IObject>(self.AddDocument(a[0], a[1].StringValue()))); })
            .Method(u"AddPages"_s, 0x6002000d, {text, item, optional},
                    [](Self& self, Args a) { return CVariant(self.AddPages(a[0].StringValue(), a[1], a[2])); })
            .Method(u"DeleteItem"_s, 0x6002000e, {item},
                    [](Self& self, Args a) {
                        self.DeleteItem(a[0]);
                        return CVariant();
                    })
            .Get(u"ScriptProperties"_s, 0x6002000f, [](Self& self) { return CVariant(self.m_scriptProperties); })
            .Get(u"ScriptItems"_s, 0x60020010, [](Self& self) { return CVariant(self.m_scriptItems); })
            .Method(u"Wait"_s, 0x60020011, {{VarType::I4}},
                    [](Self& self, Args a) {
                        self.Wait(int32_t(a[0].IntValue()));
                        return CVariant();
                    })
            .Method(u"FindPageBarcodes"_s, 0x60020012, {item, optional},
                    [](Self& self, Args a) { return CVariant(self.FindPageBarcodes(a[0], a[1])); })
            .Method(u"DetectPageEmpty"_s, 0x60020013, {item, optional},
                    [](Self& self, Args a) { return CVariant(self.DetectPageEmpty(a[0], a[1])); })
            .Method(u"SetPageImage"_s, 0x60020014, {item, text, optional},
                    [](Self& self, Args a) {
                        self.SetPageImage(a[0], a[1].StringValue(), a[2]);
                        return CVariant();
                    })
            .Method(u"Scan"_s, 0x60020015, {optional},
                    [](Self& self, Args a) {
                        self.Scan(a[0]);
                        return CVariant();
                    })
            .Method(u"RunScript"_s, 0x60020016, {text, optional, optional},
                    [](Self& self, Args a) { return CVariant(self.RunNestedScript(a[0].StringValue(), a[1], a[2])); })
            .Method(u"Send"_s, 0x60020017, {item}, [](Self& self, Args a) {
                // Send passes no options argument, so SendBatch receives an empty variant in its
                // place.
                self.SendBatch(a[0], ExportCommand::Default, CVariant());
                return CVariant();
            });
        // The export of a batch to one destination, by the main window's command of that destination.
        for (const auto& [name, id, command] :
             std::initializer_list<std::tuple<const char16_t*, DISPID, ExportCommand>>{
                 {u"SendToFolder", 0x60020018, ExportCommand::Folder},
                 {u"SendToFTP", 0x60020019, ExportCommand::Ftp},
                 {u"SendToQV", 0x6002001a, ExportCommand::CaptureServer},
                 {u"SendToHV", 0x6002001b, ExportCommand::Halvern},
                 {u"SendByScript", 0x6002001c, ExportCommand::Script}}) {
            // Captured by value, because the handler is stored in the table and called long after
            // this loop has ended.
            const ExportCommand exportCommand = command;
            members.Method(QString::fromUtf16(name), id, {item, optional}, [exportCommand](Self& self, Args a) {
                self.SendBatch(a[0], exportCommand, a[1]);
                return CVariant();
            });
        }
        members.Method(u"Exit"_s, 0x6002001d, {}, [](Self& self, Args) { return CVariant(self.Exit()); })
            .Method(u"NewPageRect"_s, 0x6002001e, {},
                    [](Self&, Args) { return CVariant(MakeObject<CScriptPageRect>()); })
            .Method(u"NewImageSavingOptions"_s, 0x6002001f, {},
                    [](Self&, Args) { return CVariant(MakeObject<CScriptImageSavingOptions>()); })
            .Method(u"NewEmptyPageDetectionOptions"_s, 0x60020020, {},
                    [](Self&, Args) { return CVariant(MakeObject<CScriptEmptyPageDetectionOptions>()); })
            .Method(u"NewBarcodeFindingOptions"_s, 0x60020021, {},
                    [](Self&, Args) { return CVariant(MakeObject<CScriptBarcodeFindingOptions>()); });
        return members.Table();
    }();
    return table;
}

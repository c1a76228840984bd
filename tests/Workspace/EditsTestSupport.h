#pragma once

#include "Services/Settings/WorkspaceFiles.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/Scripts/EventScriptRunner.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <QStringList>

#include <functional>

// Event scripts that record the events they are run for and can act like a script that changes the tree.
class CFakeEventScripts : public IEventScriptRunner
{
public:
    CFakeEventScripts() { SetEventScriptRunner(this); }
    ~CFakeEventScripts() override { SetEventScriptRunner(nullptr); }

    bool RunEventScript(CWorkspace& /*workspace*/, int32_t event, const CUnicodeString& /*info*/,
                        const CWorkspaceItemArray& items, bool /*silent*/, CUnicodeString& /*message*/) override
    {
        events.append(event);
        if (action)
            action(event, items);
        return true;
    }

    QList<int32_t> events;
    std::function<void(int32_t, const CWorkspaceItemArray&)> action;
};

// An opened workspace with one empty batch, whose undo history and recorded calls start empty,
// with helpers for pages that have files and for reading the tree as text.
class EditsTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Open();
        batch = NewBatch(QStringLiteral("Mail"));
        workspace->UndoStack.Clear();
        callback.calls.clear();
    }

    // Starts again from a fresh folder and workspace, for the next case of a table.
    void Restart()
    {
        TearDown();
        SetUp();
    }

    // A page with a fresh page identifier whose processed image exists, put in the tree the way reading
    // the workspace file does.
    CPage* NewPageWithFile(CWorkspaceItem* parent)
    {
        CPage* page = NewPage(parent);
        WriteFile(GetWorkspaceItemFilePath(page->Id, PageFileProcessed), "page");
        return page;
    }

    // An attachment of the item under the name, with a fresh identifier and its file.
    int32_t NewAttachment(CWorkspaceItem* item, const QString& name)
    {
        const int32_t id = workspace->AllocateAttachmentID();
        item->AttachmentIDs.Change([&](auto& v) { v.SetAt(name, id); });
        WriteFile(GetAttachmentFilePath(id), "attachment");
        return id;
    }

    // A page added by the batch at the place, with a fresh page identifier and its file.
    CPage* AddPage(CWorkspaceItem* place, bool inside, bool quiet = false)
    {
        const int32_t id = workspace->AllocatePageID();
        WriteFile(GetWorkspaceItemFilePath(id, PageFileProcessed), "page");
        return place->GetBatch()->AddPage(place, inside, -1, 0, id, CPageSourceInfo(), -1, -1, quiet);
    }

    CDocument* AddDocument(CWorkspaceItem* place, bool inside, const QString& name, bool quiet = false)
    {
        return place->GetBatch()->AddDocument(place, inside, quiet, {}, ItemPriority::Normal, nullptr, name, {}, -1, {},
                                              {});
    }

    static bool PageFileExists(int32_t id) { return QFile::exists(GetWorkspaceItemFilePath(id, PageFileProcessed)); }

    // The batch's children as text: a page by its page identifier ("p3"), a document by its name with its
    // pages in brackets ("Letter[p1 p2]").
    static QString Tree(const CWorkspaceItem* parent)
    {
        QStringList parts;
        for (const CWorkspaceItem* child = parent->First(); child; child = child->Next()) {
            if (child->GetType() == ItemType::Page)
                parts << QStringLiteral("p") + QString::number(static_cast<const CPage*>(child)->Id);
            else
                parts << child->GetName() + u'[' + Tree(child) + u']';
        }
        return parts.join(u' ');
    }

    static QStringList Names(const CWorkspaceItemArray& items)
    {
        QStringList names;
        for (const CWorkspaceItem* item : items)
            names << item->GetName();
        return names;
    }

    QStringList Selection() const
    {
        CWorkspaceItemArray items;
        workspace->GetSelection(items);
        return Names(items);
    }

    CBatch* batch = nullptr;
};

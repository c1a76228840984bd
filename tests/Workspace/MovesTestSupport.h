#pragma once

#include "Platform/Objects/CheckedCast.h"
#include "Workspace/EditsTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

// A batch "Mail" laid out as A[a1 a2 a3] B[b1 b2] l1 l2: two documents and two loose pages. Each page's
// image file holds its label, so a copy carries its source's label with it; the tree is read as text
// with these labels.
class MovesTest : public EditsTest
{
protected:
    void BuildLayout()
    {
        CDocument* a = NewDocument(batch, QStringLiteral("A"));
        for (const char* label : {"a1", "a2", "a3"})
            NewLabelledPage(a, QString::fromLatin1(label));
        CDocument* b = NewDocument(batch, QStringLiteral("B"));
        for (const char* label : {"b1", "b2"})
            NewLabelledPage(b, QString::fromLatin1(label));
        for (const char* label : {"l1", "l2"})
            NewLabelledPage(batch, QString::fromLatin1(label));
        workspace->UndoStack.Clear();
        callback.calls.clear();
    }

    CPage* NewLabelledPage(CWorkspaceItem* parent, const QString& label, TPageFileKind kind = PageFileProcessed)
    {
        CPage* page = NewPage(parent);
        WriteFile(GetWorkspaceItemFilePath(page->Id, kind), label.toUtf8());
        return page;
    }

    CBatch* NewTypedBatch(const QString& name, const QString& typeUID)
    {
        auto* made =
            new CBatch(workspace->AllocateBatchItemID(), typeUID, name, {}, ItemPriority::Normal, -1, false, {});
        workspace->AppendChild(made);
        workspace->RegisterBatch(made);
        return made;
    }

    // A page by the content of its best image file; a document or batch by its name.
    static QString Label(const CWorkspaceItem* item)
    {
        if (item->GetType() != ItemType::Page)
            return item->GetName();
        const auto* page = static_cast<const CPage*>(item);
        for (const QString& path :
             {GetWorkspaceItemFilePath(page->Id, PageFileProcessed), GetWorkspaceItemFilePath(page->Id, PageFileImage),
              page->RawId == -1 ? QString() : GetWorkspaceItemFilePath(page->RawId, PageFileRaw)}) {
            if (!path.isEmpty() && QFileInfo(path).isFile())
                return QString::fromUtf8(ReadFile(path));
        }
        return QStringLiteral("?");
    }

    QString Layout(const CWorkspaceItem* parent = nullptr) const
    {
        QStringList parts;
        for (const CWorkspaceItem* child = (parent ? parent : batch)->First(); child; child = child->Next()) {
            if (child->GetType() == ItemType::Page)
                parts << Label(child);
            else
                parts << child->GetName() + u'[' + Layout(child) + u']';
        }
        return parts.join(u' ');
    }

    // The first item of that label in the workspace, in tree order.
    CWorkspaceItem* Item(const QString& label) const
    {
        for (CWorkspaceItem* top = workspace->First(); top; top = top->Next()) {
            if (top->GetName() == label)
                return top;
            const CBatch* owner = CheckedCast<CBatch>(top);
            for (CWorkspaceItem* item = owner->GetNextItem(top); item; item = owner->GetNextItem(item)) {
                if (Label(item) == label)
                    return item;
            }
        }
        ADD_FAILURE() << "no item " << label.toStdString();
        return nullptr;
    }

    CWorkspaceItemArray Items(const QStringList& labels) const
    {
        CWorkspaceItemArray items;
        for (const QString& label : labels)
            items.Add(Item(label));
        return items;
    }

    static QStringList PageNames(const CBatch* owner)
    {
        QStringList names;
        for (CPage* page = owner->GetFirstPage(); page; page = owner->GetNextPage(page))
            names << page->GetName();
        return names;
    }

    QStringList SelectedLabels() const
    {
        CWorkspaceItemArray items;
        workspace->GetSelection(items);
        QStringList labels;
        for (const CWorkspaceItem* item : items)
            labels << Label(item);
        return labels;
    }

    // Every item is found by its key, pages and documents are numbered in tree order and nothing is locked.
    void ExpectConsistent() const
    {
        for (CWorkspaceItem* top = workspace->First(); top; top = top->Next()) {
            const CBatch* owner = CheckedCast<CBatch>(top);
            int32_t pageIndex = 0;
            int32_t documentIndex = 0;
            for (CWorkspaceItem* item = owner->GetNextItem(top); item; item = owner->GetNextItem(item)) {
                EXPECT_EQ(workspace->FindItem(item->GetItemKey()), item) << Label(item).toStdString();
                EXPECT_EQ(item->GetLockCount(), 0) << Label(item).toStdString();
                if (item->GetType() == ItemType::Page) {
                    EXPECT_EQ(static_cast<CPage*>(item)->GetIndexInBatch(), pageIndex++) << Label(item).toStdString();
                } else {
                    EXPECT_EQ(static_cast<CDocument*>(item)->GetIndexInBatch(), documentIndex++)
                        << Label(item).toStdString();
                }
            }
        }
    }

    RecordingWarningSink sink;
};

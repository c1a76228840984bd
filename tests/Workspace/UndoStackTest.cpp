#include "Workspace/Edits/UndoStack.h"

#include "Platform/Objects/Exceptions.h"
#include "Support/RecordingWarningSink.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
// A value changed the way the workspace changes its items: every change records the value it replaces,
// and undoing sets that value again through the same operation, which records the opposite change.
class CValueModel
{
public:
    void Set(int newValue);

    CUndoStack stack;
    int value = 0;
    // Undoing the change to this value fails.
    int failingValue = -1;
};

class CSetValueEvent : public CUndoEvent
{
public:
    CSetValueEvent(CValueModel& model, bool mergeable) : m_model(model), m_old(model.value), m_mergeable(mergeable) {}

    void Undo() override
    {
        if (m_model.value == m_model.failingValue)
            GenerateCheck(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s);
        m_model.Set(m_old);
    }
    bool TryMerge(CUndoEvent* event) override
    {
        // A run of mergeable changes keeps the oldest value.
        return m_mergeable && dynamic_cast<CSetValueEvent*>(event) && static_cast<CSetValueEvent*>(event)->m_mergeable;
    }

private:
    CValueModel& m_model;
    int m_old;
    bool m_mergeable;
};

void CValueModel::Set(int newValue)
{
    stack.AddEvent(new CSetValueEvent(*this, false));
    value = newValue;
}

// One operator command: its changes in one group.
void Command(CValueModel& model, const std::function<void()>& changes)
{
    CUndoGroupGuard group(model.stack);
    changes();
}
} // namespace

TEST(UndoStackTest, ThirtyThreeCommandsKeepThirtyTwoGroups)
{
    CValueModel model;
    for (int i = 1; i <= 33; ++i)
        Command(model, [&] { model.Set(i); });
    EXPECT_EQ(model.stack.GetUndoGroupCount(), CUndoStack::MaxGroups);

    while (model.stack.CanUndo())
        model.stack.Undo();
    // The first command fell out of the history.
    EXPECT_EQ(model.value, 1);
    EXPECT_EQ(model.stack.GetRedoGroupCount(), CUndoStack::MaxGroups);
}

TEST(UndoStackTest, UndoRecordsIntoRedoAndRedoIntoUndo)
{
    CValueModel model;
    Command(model, [&] { model.Set(1); });
    Command(model, [&] {
        model.Set(2);
        model.Set(3);
    });

    model.stack.Undo();
    EXPECT_EQ(model.value, 1);
    EXPECT_EQ(model.stack.GetUndoGroupCount(), 1);
    EXPECT_EQ(model.stack.GetRedoGroupCount(), 1);
    EXPECT_FALSE(model.stack.IsReplaying());

    model.stack.Redo();
    EXPECT_EQ(model.value, 3);
    EXPECT_EQ(model.stack.GetUndoGroupCount(), 2);
    EXPECT_FALSE(model.stack.CanRedo());

    // The redone group undoes as one again.
    model.stack.Undo();
    EXPECT_EQ(model.value, 1);
}

TEST(UndoStackTest, NewChangeDropsRedoHistory)
{
    CValueModel model;
    Command(model, [&] { model.Set(1); });
    Command(model, [&] { model.Set(2); });
    model.stack.Undo();
    ASSERT_TRUE(model.stack.CanRedo());

    Command(model, [&] { model.Set(5); });
    EXPECT_FALSE(model.stack.CanRedo());
    EXPECT_EQ(model.stack.GetUndoGroupCount(), 2);
}

TEST(UndoStackTest, EmptyGroupsAreDropped)
{
    CValueModel model;
    Command(model, [] {});
    EXPECT_FALSE(model.stack.CanUndo());

    // An event whose undo records nothing leaves no redo group.
    class CSilentEvent : public CUndoEvent
    {
    public:
        void Undo() override {}
    };
    model.stack.AddEvent(new CSilentEvent);
    model.stack.Undo();
    EXPECT_FALSE(model.stack.CanUndo());
    EXPECT_FALSE(model.stack.CanRedo());
}

TEST(UndoStackTest, EventsMergeOnlyWithinOneGroup)
{
    CValueModel model;
    Command(model, [&] {
        model.stack.AddEvent(new CSetValueEvent(model, true));
        model.value = 1;
        model.stack.AddEvent(new CSetValueEvent(model, true));
        model.value = 2;
    });
    model.stack.AddEvent(new CSetValueEvent(model, true));
    model.value = 3;
    model.stack.AddEvent(new CSetValueEvent(model, true));
    model.value = 4;
    EXPECT_EQ(model.stack.GetUndoGroupCount(), 3);

    model.stack.Undo();
    model.stack.Undo();
    EXPECT_EQ(model.value, 2);
    // The merged event kept the value from before the whole run.
    model.stack.Undo();
    EXPECT_EQ(model.value, 0);
}

TEST(UndoStackTest, FailingEventKeepsTheRestOfItsGroup)
{
    RecordingWarningSink warnings;
    CValueModel model;
    Command(model, [&] {
        model.Set(1);
        model.Set(2);
        model.Set(3);
    });
    // Undoing goes 3 → 2, then fails on 2.
    model.failingValue = 2;
    model.stack.Undo();

    EXPECT_EQ(warnings.warnings.size(), 1);
    EXPECT_EQ(model.value, 2);
    EXPECT_FALSE(model.stack.IsReplaying());
    EXPECT_FALSE(model.stack.IsGroupOpen());
    EXPECT_EQ(model.stack.GetUndoGroupCount(), 1);
    ASSERT_EQ(model.stack.GetRedoGroupCount(), 1);

    // Once the cause is gone the rest undoes; the part undone before the failure can be redone.
    model.failingValue = -1;
    model.stack.Undo();
    EXPECT_EQ(model.value, 0);
    model.stack.Redo();
    model.stack.Redo();
    EXPECT_EQ(model.value, 3);
}

TEST(UndoStackTest, MisuseIsAnInternalError)
{
    const struct
    {
        const char* what;
        std::function<void(CUndoStack&)> action;
    } cases[] = {
        {"undo with nothing to undo", [](CUndoStack& s) { s.Undo(); }},
        {"redo with nothing to redo", [](CUndoStack& s) { s.Redo(); }},
        {"end without begin", [](CUndoStack& s) { s.EndGroup(); }},
        {"clear inside a group",
         [](CUndoStack& s) {
             CUndoGroupGuard group(s);
             s.Clear();
         }},
        {"undo inside a group",
         [](CUndoStack& s) {
             s.AddEvent(new CUndoEvent);
             CUndoGroupGuard group(s);
             s.Undo();
         }},
        {"closing a guard twice",
         [](CUndoStack& s) {
             CUndoGroupGuard group(s);
             group.Close();
             group.Close();
         }},
    };
    for (const auto& c : cases) {
        CUndoStack stack;
        EXPECT_THROW(c.action(stack), CInternalError) << c.what;
        EXPECT_FALSE(stack.IsGroupOpen()) << c.what;
    }
}

#pragma once

#include "Workspace/Edits/UndoEvent.h"

#include <cstdint>

// The undo and redo history, group by group. While an undo or redo replays, recorded events go into a
// new group of the opposite list, so redoing is undoing the group that the undo recorded. Each list keeps
// at most MaxGroups groups; empty groups are dropped when they close.
class CUndoStack
{
public:
    static constexpr int32_t MaxGroups = 32;

    CUndoStack();
    CUndoStack(const CUndoStack&) = delete;
    CUndoStack& operator=(const CUndoStack&) = delete;
    ~CUndoStack();

    // Takes the event over. Outside a replay, a new change drops the redo history.
    void AddEvent(CUndoEvent* event);
    // Groups nest: only the outermost pair opens and closes a group.
    void BeginGroup();
    void EndGroup();
    // A failing event is shown as a warning; the group then keeps the events not yet undone.
    void Undo();
    void Redo();
    void Clear();
    // Undoes the newest group and forgets it, leaving no step to redo: a change that failed half-way takes
    // back what it recorded. Only outside a group.
    void RollBack();
    // Counts the groups recorded on the undo list outside replays; a change that recorded something moved it.
    int64_t GetRecordedGroupCount() const { return m_recordedGroups; }

    bool CanUndo() const { return m_undoList.HasChildren(); }
    bool CanRedo() const { return m_redoList.HasChildren(); }
    bool IsReplaying() const { return m_replaying; }
    bool IsGroupOpen() const { return m_target != &m_undoList; }
    int32_t GetUndoGroupCount() const { return CountGroups(m_undoList); }
    int32_t GetRedoGroupCount() const { return CountGroups(m_redoList); }

private:
    static int32_t CountGroups(const CUndoEvent& list);
    // Replays the newest group of the list into a new group of the other list.
    void Replay(CUndoEvent& from, CUndoEvent& to);

    CUndoEvent m_undoList;
    CUndoEvent m_redoList;
    CUndoEvent* m_target;
    bool m_replaying = false;
    int32_t m_depth = 0;
    int64_t m_recordedGroups = 0;
};

// Holds one undo group open for a command's whole run, so that an exception still closes it.
class CUndoGroupGuard
{
public:
    explicit CUndoGroupGuard(CUndoStack& stack);
    CUndoGroupGuard(const CUndoGroupGuard&) = delete;
    CUndoGroupGuard& operator=(const CUndoGroupGuard&) = delete;
    ~CUndoGroupGuard();

    // Ends the group early.
    void Close();

private:
    CUndoStack& m_stack;
    bool m_closed = false;
};

/*
 * Keeps the undo and redo lists as trees of groups and sends each recorded event to wherever
 * m_target points: the undo list while idle, or the group now open. AddEvent wraps each event in
 * BeginGroup and EndGroup, so a lone event gets a group of its own and one inside an open group
 * joins it. Replay turns m_target to the opposite list while a group is undone, then turns it
 * back.
 */
#include "Workspace/Edits/UndoStack.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Warning.h"

#include <memory>

CUndoStack::CUndoStack() : m_target(&m_undoList)
{
}

CUndoStack::~CUndoStack()
{
    m_redoList.DeleteChildren();
    m_undoList.DeleteChildren();
}

int32_t CUndoStack::CountGroups(const CUndoEvent& list)
{
    int32_t count = 0;
    for (const CUndoEvent* group = list.First(); group; group = group->Next())
        ++count;
    return count;
}

void CUndoStack::AddEvent(CUndoEvent* event)
{
    PY_ASSERT(event && !event->Parent());
    std::unique_ptr<CUndoEvent> owned(event);
    // A replay fills or reads the redo list, so the events it records must not empty it.
    if (!m_replaying)
        m_redoList.DeleteChildren();
    BeginGroup();
    CUndoEvent* last = m_target->Last();
    // An absorbed event stays with the smart pointer and is deleted on return.
    if (!last || !last->TryMerge(event))
        m_target->AppendChild(owned.release());
    EndGroup();
}

void CUndoStack::BeginGroup()
{
    PY_ASSERT(m_depth >= 0);
    PY_ASSERT(!(m_target->Parent() && m_depth <= 0));
    if (!m_target->Parent()) {
        CUndoEvent* group = new CUndoEvent;
        m_target->AppendChild(group);
        m_target = group;
    }
    ++m_depth;
}

void CUndoStack::EndGroup()
{
    PY_ASSERT(m_depth >= 1 && m_target->Parent());
    if (--m_depth > 0)
        return;
    CUndoEvent* list = m_target->Parent();
    m_target = list;
    if (!list->Last()->HasChildren()) {
        delete list->Last()->Detach();
        return;
    }
    if (list == &m_undoList && !m_replaying)
        ++m_recordedGroups;
    // One close adds at most one group, so one removal is enough: a 33rd group pushes out the
    // oldest.
    if (CountGroups(*list) > MaxGroups)
        delete list->First()->Detach();
}

void CUndoStack::Undo()
{
    Replay(m_undoList, m_redoList);
}

void CUndoStack::Redo()
{
    Replay(m_redoList, m_undoList);
}

void CUndoStack::Replay(CUndoEvent& from, CUndoEvent& to)
{
    PY_ASSERT(from.HasChildren() && !m_replaying && m_target == &m_undoList);
    m_replaying = true;
    CUndoEvent* group = from.Last();
    m_target = &to;
    BeginGroup();
    bool succeeded = true;
    try {
        group->Undo();
    } catch (const CException& e) {
        Warning(e);
        succeeded = false;
    } catch (...) {
        // Leave the stack idle before anything else passes through.
        m_depth = 0;
        m_target = &m_undoList;
        m_replaying = false;
        throw;
    }
    // Groups the events opened themselves are closed by their guards, so this closes the replay's group.
    EndGroup();
    m_target = &m_undoList;
    if (succeeded)
        delete group->Detach();
    m_replaying = false;
}

void CUndoStack::RollBack()
{
    Undo();
    if (m_redoList.HasChildren())
        delete m_redoList.Last()->Detach();
}

void CUndoStack::Clear()
{
    PY_ASSERT(!m_replaying && m_target == &m_undoList);
    m_undoList.DeleteChildren();
    m_redoList.DeleteChildren();
}

CUndoGroupGuard::CUndoGroupGuard(CUndoStack& stack) : m_stack(stack)
{
    m_stack.BeginGroup();
}

CUndoGroupGuard::~CUndoGroupGuard()
{
    if (m_closed)
        return;
    // Destructors are noexcept by default, so an exception leaving here would end the program.
    try {
        m_stack.EndGroup();
    } catch (const CException& e) {
        Warning(e);
    }
}

void CUndoGroupGuard::Close()
{
    PY_ASSERT(!m_closed);
    // Set first, so that the destructor does not end the group again if EndGroup throws.
    m_closed = true;
    m_stack.EndGroup();
}

#pragma once

#include "Platform/Objects/Exceptions.h"

// A node of an ordered tree (CUndoEvent : CTree<CUndoEvent>). Each node owns its children in order;
// destroying a node destroys its children, and a node destroyed while it has a parent leaves that
// parent's list first.
template <class T>
class CTree
{
public:
    CTree() noexcept = default;
    CTree(const CTree&) = delete;
    CTree& operator=(const CTree&) = delete;
    virtual ~CTree()
    {
        DeleteChildren();
        Unlink(false);
    }

    T* Parent() const noexcept { return static_cast<T*>(m_parent); }
    T* First() const noexcept { return static_cast<T*>(m_first); }
    T* Last() const noexcept { return static_cast<T*>(m_last); }
    T* Next() const noexcept { return static_cast<T*>(m_next); }
    T* Prev() const noexcept { return static_cast<T*>(m_prev); }
    bool HasChildren() const noexcept { return m_first != nullptr; }

    // Appends a node without a parent as the last child; this node owns it from then on.
    void AppendChild(T* child)
    {
        CTree* node = child;
        PY_ASSERT(node && !node->m_parent && node != this);
        node->m_parent = this;
        node->m_prev = m_last;
        if (m_last)
            m_last->m_next = node;
        else
            m_first = node;
        m_last = node;
        OnChildAdded(child);
    }

    // Puts a node without a parent right after `previous`, a child of this node, or as the first child
    // when `previous` is null; this node owns it from then on.
    void InsertChildAfter(T* child, T* previous)
    {
        CTree* node = child;
        CTree* after = previous;
        PY_ASSERT(node && !node->m_parent && node != this);
        PY_ASSERT(!after || after->m_parent == this);
        node->m_parent = this;
        node->m_prev = after;
        node->m_next = after ? after->m_next : m_first;
        (node->m_next ? node->m_next->m_prev : m_last) = node;
        (after ? after->m_next : m_first) = node;
        OnChildAdded(child);
    }

    // Takes this node out of its parent's list; the caller owns it then. Returns the node.
    T* Detach() noexcept
    {
        Unlink(true);
        return static_cast<T*>(this);
    }

    void DeleteChildren() noexcept
    {
        while (m_last)
            delete m_last; // its destructor takes it out of this list
    }

protected:
    // Told to this node after a child joined its list, and after one left it. A child that is destroyed
    // while it has a parent leaves the list untold, unless its own destructor detaches it first.
    virtual void OnChildAdded(T* /*child*/) {}
    virtual void OnChildRemoved(T* /*child*/) noexcept {}

private:
    void Unlink(bool tell) noexcept
    {
        if (m_parent) {
            CTree* parent = m_parent;
            (m_prev ? m_prev->m_next : m_parent->m_first) = m_next;
            (m_next ? m_next->m_prev : m_parent->m_last) = m_prev;
            m_parent = m_prev = m_next = nullptr;
            if (tell)
                parent->OnChildRemoved(static_cast<T*>(this));
        }
    }

    CTree* m_parent = nullptr;
    CTree* m_first = nullptr;
    CTree* m_last = nullptr;
    CTree* m_next = nullptr;
    CTree* m_prev = nullptr;
};

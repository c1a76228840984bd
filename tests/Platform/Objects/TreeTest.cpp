/*
 * Checks an intrusive tree in which nodes link to their parent and siblings, and a parent owns its
 * children. Nodes log their names as they are destroyed, so the tests can compare both the
 * remaining links and the exact order of destruction.
 */
#include "Platform/Objects/Tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The log must outlive the nodes, which is why the tests declare it before the root.
class CNode : public CTree<CNode>
{
public:
    CNode(std::string name, std::vector<std::string>* destroyed) : m_name(std::move(name)), m_destroyed(destroyed) {}
    ~CNode() override { m_destroyed->push_back(m_name); }
    const std::string& Name() const { return m_name; }

    CNode* Add(const std::string& name)
    {
        auto* child = new CNode(name, m_destroyed);
        AppendChild(child);
        // Returning the child lets calls be chained to build deeper levels; the parent owns it
        // from here on.
        return child;
    }

private:
    std::string m_name;
    std::vector<std::string>* m_destroyed;
};

std::string Forward(const CNode& node)
{
    std::string names;
    for (const CNode* child = node.First(); child; child = child->Next())
        names += child->Name();
    return names;
}

// Walks the Prev links, which Forward does not touch, so a half-updated sibling list would show in
// one of the two.
std::string Backward(const CNode& node)
{
    std::string names;
    for (const CNode* child = node.Last(); child; child = child->Prev())
        names += child->Name();
    return names;
}
} // namespace

TEST(TreeTest, ChildrenKeepTheirOrderAndLeaveItWhenDetached)
{
    std::vector<std::string> destroyed;
    CNode root("root", &destroyed);
    EXPECT_FALSE(root.HasChildren());
    CNode* a = root.Add("a");
    CNode* b = root.Add("b");
    CNode* c = root.Add("c");
    CNode* d = root.Add("d");
    EXPECT_EQ(Forward(root), "abcd");
    EXPECT_EQ(Backward(root), "dcba");
    EXPECT_EQ(b->Parent(), &root);

    // Takes out a middle, then the first, then the last child. A detached node belongs to the
    // caller, hence the delete.
    for (CNode* node : {b, a, d}) {
        EXPECT_EQ(node->Detach(), node);
        EXPECT_EQ(node->Parent(), nullptr);
        EXPECT_EQ(node->Next(), nullptr);
        EXPECT_EQ(node->Prev(), nullptr);
        delete node;
    }
    EXPECT_EQ(Forward(root), "c");
    EXPECT_EQ(Backward(root), "c");
    EXPECT_EQ(destroyed, (std::vector<std::string>{"b", "a", "d"}));

    // A node that already has a parent is refused, even by that same parent, and the list stays as
    // it was.
    EXPECT_THROW(root.AppendChild(c), CInternalError);
    EXPECT_THROW(root.AppendChild(nullptr), CInternalError);
    EXPECT_EQ(Forward(root), "c");
}

TEST(TreeTest, DestroyingANodeDestroysItsSubtreeAndLeavesItsParent)
{
    std::vector<std::string> destroyed;
    CNode root("root", &destroyed);
    root.Add("a");
    CNode* b = root.Add("b");
    b->Add("b1")->Add("b11");
    b->Add("b2");
    root.Add("c");

    delete b;
    // A node logs its name in its own destructor, before the base class destroys the children,
    // last child first: b, then b2, then b1 with its child b11.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"b", "b2", "b1", "b11"})); // each node before its children
    EXPECT_EQ(Forward(root), "ac");
    EXPECT_EQ(Backward(root), "ca");

    destroyed.clear();
    root.DeleteChildren();
    EXPECT_FALSE(root.HasChildren());
    EXPECT_EQ(destroyed, (std::vector<std::string>{"c", "a"}));
}

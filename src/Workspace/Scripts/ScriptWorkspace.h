#pragma once

class CWorkspaceItem;

// The workspace object of a running script, as the workspace sees it: while it is registered with the
// workspace it hears of every change of the tree, so that the script's view of the items stays right.
// The script object model implements it.
class CScriptWorkspace
{
public:
    virtual ~CScriptWorkspace() = default;

    // The item and the items below it are about to leave the tree.
    virtual void OnItemRemoving(CWorkspaceItem* item) = 0;
    // The item has left the tree and is about to be destroyed.
    virtual void OnItemDeleted(CWorkspaceItem* item) = 0;
    // The item and the items below it entered the tree.
    virtual void OnItemAdded(CWorkspaceItem* item) = 0;
    virtual void OnItemModified(CWorkspaceItem* item) = 0;
    virtual void OnClosing() = 0;
};

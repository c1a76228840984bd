#pragma once

#include "Shell/CommandTable.h"

#include <QHash>
#include <QObject>

#include <functional>

class QAction;
class CWorkspace;

// What a command handler's run needs of the main window.
class ICommandHost
{
public:
    virtual ~ICommandHost() = default;
    virtual CWorkspace& GetCommandWorkspace() = 0;
    virtual void SetCommandBusy(bool busy) = 0;
    virtual bool IsCommandBusy() = 0;
    // Stores what is being typed outside the commands (a name, a registration value); false: refused.
    virtual bool CommitPendingEdits() = 0;
    // A command the operator asked for does not start while another one changes items: says why.
    virtual void SayWhyChangesWait() = 0;
};

// The rules a handler runs under.
namespace CommandRules
{
enum : int32_t
{
    Plain = 0,
    // Changes the item tree: busy flag, wait cursor, one undo group, the workspace saved after.
    EditsItems = 1,
    // Works on the active batch: refused while that batch is being exported.
    ActiveBatch = 2,
    // Replays undo groups: as EditsItems, but opens no group of its own.
    ReplaysUndo = 4,
    // Runs scripts: as EditsItems, but the busy flag and the cursor stay as they are, since the scripts'
    // members refuse their changes while the window is busy.
    RunsScripts = 8,
    // The rules of the commands that change items; none of them starts while another one runs.
    ChangesItems = EditsItems | ReplaysUndo | RunsScripts,
    // Stores its changes as undo steps of its own (a dialog's OK, a new name, a scan's pages, an export): does
    // not start while a command that changes items runs, whose undo step the changes would join.
    OwnUndoStep = 16,
};
}

// The main window's commands: one QAction per command of the table, which menus, toolbars and keys all
// use. A command runs through one wrapper that applies its rules and shows every error as a warning,
// keeping the state it reached. On each idle pass the actions take the enabled and check states that the
// update rules give; a command without a handler stays disabled.
class CCommandRegistry : public QObject
{
public:
    CCommandRegistry(ICommandHost& host, QObject* parent);

    QAction* Action(int32_t id) const;
    void SetHandler(int32_t id, std::function<void()> handler, int32_t rules = CommandRules::Plain);
    bool HasHandler(int32_t id) const { return m_handlers.contains(id); }
    // Runs the command as its action would; false when it has no handler or is disabled, and for a command
    // that changes items while the window is busy or another such command runs (from a nested event loop
    // of that one, as a script's wait or a dialog has), which the host then says why.
    bool Run(int32_t id);
    // A command that changes items runs (it may be waiting in a nested event loop).
    bool IsChangingItems() const { return m_changing > 0; }
    // A command that runs the operator's scripts runs.
    bool IsRunningScripts() const { return m_scripting > 0; }
    // The idle pass: enabled and check states from the state.
    void Update(const CCommandState& state);
    // A router that may take a command before its handler (the text being edited takes the edit commands);
    // it answers true when it took the command.
    void SetRouter(std::function<bool(int32_t)> router) { m_router = std::move(router); }

private:
    struct CHandler
    {
        std::function<void()> run;
        int32_t rules = CommandRules::Plain;
    };
    void Execute(const CHandler& handler);

    ICommandHost& m_host;
    std::function<bool(int32_t)> m_router;
    QHash<int32_t, QAction*> m_actions;
    QHash<int32_t, CHandler> m_handlers;
    // Commands that change items and are running.
    int32_t m_changing = 0;
    int32_t m_scripting = 0;
};

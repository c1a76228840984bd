/*
 * Builds a QAction for each entry of the command table and runs the handlers that the window
 * registers for them. A triggered action calls Run, which tests handler, enabled state, router,
 * running changes and pending edits in that order before Execute calls the handler. Execute counts
 * running commands in m_changing and m_scripting, and Run reads the first of them to keep a second
 * change from starting. Update takes a fresh state from its caller and sets what the actions show.
 */
#include "Frame/CommandRegistry.h"

#include "Frame/CommandIcons.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Warning.h"
#include "Shell/CommandTexts.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QAction>
#include <QApplication>

#include <exception>
#include <optional>

CCommandRegistry::CCommandRegistry(ICommandHost& host, QObject* parent) : QObject(parent), m_host(host)
{
    for (const CCommandEntry& entry : GetCommandTable()) {
        auto* action = new QAction(GetCommandText(entry.id), this);
        action->setData(entry.id);
        action->setToolTip(GetCommandTip(entry.id));
        action->setStatusTip(GetCommandStatusText(entry.id));
        action->setIcon(GetCommandIcon(entry.id));
        // Disabled until Update first finds a handler for the command, so a click before that runs
        // nothing.
        action->setEnabled(false);
        const int32_t id = entry.id;
        connect(action, &QAction::triggered, this, [this, id] { Run(id); });
        m_actions.insert(id, action);
    }
}

QAction* CCommandRegistry::Action(int32_t id) const
{
    // Null for an id that is not in the table.
    return m_actions.value(id);
}

void CCommandRegistry::SetHandler(int32_t id, std::function<void()> handler, int32_t rules)
{
    PY_ASSERT(m_actions.contains(id));
    m_handlers.insert(id, {std::move(handler), rules});
}

bool CCommandRegistry::Run(int32_t id)
{
    const auto handler = m_handlers.constFind(id);
    if (handler == m_handlers.cend() || !m_actions.value(id)->isEnabled())
        return false;
    if (m_router && m_router(id))
        return true;
    const bool waits = ((handler->rules & CommandRules::ChangesItems) && (m_changing > 0 || m_host.IsCommandBusy())) ||
                       ((handler->rules & CommandRules::OwnUndoStep) && m_changing > 0);
    if (waits) {
        m_host.SayWhyChangesWait();
        return false;
    }
    // A command may change the selection, which would drop a value still being typed for the item shown.
    if (!m_host.CommitPendingEdits())
        return true;
    Execute(*handler);
    return true;
}

void CCommandRegistry::Execute(const CHandler& handler)
{
    // EditsItems sets all three, ReplaysUndo opens no group and RunsScripts sets no busy flag.
    // OwnUndoStep alone sets none of them and takes the plain path.
    const bool changes = handler.rules & CommandRules::ChangesItems;
    const bool busy = handler.rules & (CommandRules::EditsItems | CommandRules::ReplaysUndo);
    const bool grouped = handler.rules & (CommandRules::EditsItems | CommandRules::RunsScripts);
    // Each flag is set right after its step, so the destructor undoes just the steps that were
    // reached, on a return and on a throw alike. Standing outside the try block, the guard still
    // holds them while a catch block shows its warning.
    struct CRunGuard
    {
        CCommandRegistry& registry;
        bool changing = false;
        bool scripting = false;
        bool busy = false;
        ~CRunGuard()
        {
            if (busy) {
                QApplication::restoreOverrideCursor();
                registry.m_host.SetCommandBusy(false);
            }
            if (changing)
                --registry.m_changing;
            if (scripting)
                --registry.m_scripting;
        }
    } guard{*this};
    try {
        CWorkspace& workspace = m_host.GetCommandWorkspace();
        if (handler.rules & CommandRules::ActiveBatch) {
            if (const CBatch* batch = workspace.GetActiveBatch())
                batch->CheckNotExporting();
        }
        if (!changes) {
            handler.run();
            return;
        }
        ++m_changing;
        guard.changing = true;
        if (handler.rules & CommandRules::RunsScripts) {
            ++m_scripting;
            guard.scripting = true;
        }
        if (busy) {
            m_host.SetCommandBusy(true);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            guard.busy = true;
        }
        {
            std::optional<CUndoGroupGuard> group;
            if (grouped)
                group.emplace(workspace.UndoStack);
            handler.run();
        }
        // The undo group has closed with the inner block before the save. A handler that throws
        // skips this line.
        workspace.Save();
    } catch (const CException& error) {
        Warning(error);
    } catch (const std::exception& error) {
        Warning(CUnicodeString::fromLocal8Bit(error.what()));
    }
}

void CCommandRegistry::Update(const CCommandState& state)
{
    for (const CCommandEntry& entry : GetCommandTable()) {
        QAction* action = m_actions.value(entry.id);
        const bool enabled = m_handlers.contains(entry.id) && (!entry.hasUpdate || IsCommandEnabled(entry.id, state));
        if (action->isEnabled() != enabled)
            action->setEnabled(enabled);
        // Without a check value the action keeps its mark. setChecked emits toggled and not
        // triggered, so setting the mark does not run the command.
        if (const std::optional<bool> check = GetCommandCheck(entry.id, state)) {
            action->setCheckable(true);
            if (action->isChecked() != *check)
                action->setChecked(*check);
        }
    }
}

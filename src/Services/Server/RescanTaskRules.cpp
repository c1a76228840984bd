/*
 * Holds the rules behind a list of rescan tasks: column texts, sort order, the commands a
 * selection allows and the notice of new tasks. GetRescanTaskColumnText picks the text helper for
 * a column, and CRescanTaskSortOrder::Compare sorts by the same texts, except for the priority,
 * which it compares as a number.
 */
#include "Services/Server/RescanTaskRules.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"

using namespace Qt::StringLiterals;

CUnicodeString GetRescanServerRoot(const CUnicodeString& rescanTaskServer)
{
    const CUnicodeString root = GetServerRootFromUrl(rescanTaskServer);
    // The log server's setting steps in whenever the task server yields no root, not just when it
    // is empty.
    if (!root.isEmpty())
        return root;
    return GetServerRootFromUrl(CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Get());
}

CUnicodeString GetRescanTaskStateText(uint32_t state)
{
    switch (state) {
    // Both states share one text, so they tie when the list is sorted by state.
    case RescanTaskState::Taken:
    case RescanTaskState::Returned:
        return Messages::Format(u"MSG_PY_TASK_STATUS_SELECTED"_s, {});
    case RescanTaskState::Sending:
        return Messages::Format(u"MSG_PY_TASK_STATUS_SENDING"_s, {});
    default:
        return {};
    }
}

CUnicodeString GetRescanTaskPriorityText(int32_t priority)
{
    switch (priority) {
    case -2:
        return Messages::Format(u"MSG_PY_BATCH_PRIORITY_LOWEST"_s, {});
    case -1:
        return Messages::Format(u"MSG_PY_BATCH_PRIORITY_LOW"_s, {});
    case 1:
        return Messages::Format(u"MSG_PY_BATCH_PRIORITY_HIGH"_s, {});
    case 2:
        return Messages::Format(u"MSG_PY_BATCH_PRIORITY_HIGHEST"_s, {});
    // Takes 0 and also values outside -2 to 2. Sorting still uses the number itself, so a 5 reads
    // as normal but ranks above 2.
    default:
        return Messages::Format(u"MSG_PY_BATCH_PRIORITY_NORMAL"_s, {});
    }
}

CUnicodeString GetRescanTaskInfoText(const CRescanTaskRecord& task, const CArray<CUnicodeString>& names)
{
    QStringList values;
    for (const CUnicodeString& name : names) {
        // Stays empty when the task lacks the property, which keeps the later values in place:
        // with the second of three missing, the text is "1;;3". Of several properties with one
        // name the first counts.
        CUnicodeString value;
        for (const CStringPair& property : task.properties) {
            if (property.first == name) {
                value = property.second;
                break;
            }
        }
        values << value;
    }
    return values.join(u';');
}

CUnicodeString ReplaceControlCharsWithSpaces(CUnicodeString text)
{
    for (QChar& c : text) {
        // Each character is replaced singly, so a CR LF pair becomes two spaces and the length
        // stays the same.
        if (c.unicode() < 32)
            c = u' ';
    }
    return text;
}

CUnicodeString QuoteTaskComment(const CUnicodeString& comment)
{
    CUnicodeString quoted = u">> "_s;
    for (qsizetype i = 0; i < comment.size(); ++i) {
        quoted += comment[i];
        // A line break at the very end starts no new quoted line. "a", LF, "b" becomes ">> a", LF,
        // ">> b", and then the closing line break and colon.
        if (comment[i] == u'\n' && i + 1 < comment.size())
            quoted += u">> "_s;
    }
    return quoted + u"\r\n:"_s;
}

int32_t ToLocalServerState(int32_t serverState)
{
    // Shifts the range -2 to 2 to 0 to 4; other values break the precondition.
    PY_ASSERT(serverState >= -2 && serverState <= 2);
    return serverState + 2;
}

CUnicodeString GetRescanTaskColumnText(const CRescanTaskRecord& task, int32_t column,
                                       const CArray<CUnicodeString>& infoNames)
{
    switch (column) {
    case CRescanTaskSortOrder::Time:
        return task.timeText;
    case CRescanTaskSortOrder::State:
        return GetRescanTaskStateText(task.state);
    case CRescanTaskSortOrder::Priority:
        return GetRescanTaskPriorityText(task.priority);
    case CRescanTaskSortOrder::Info:
        return GetRescanTaskInfoText(task, infoNames);
    case CRescanTaskSortOrder::Comment:
        return ReplaceControlCharsWithSpaces(task.comment);
    default:
        PY_INTERNAL_ERROR();
    }
}

CRescanTaskSortOrder::CRescanTaskSortOrder()
{
    // Each column gets exactly one key. Click only reorders the keys, so this holds for good and
    // its search finds every valid column.
    for (int32_t i = 0; i < ColumnCount; ++i)
        m_keys[i] = {i, true};
}

void CRescanTaskSortOrder::Click(int32_t column)
{
    int32_t index = 0;
    while (index < ColumnCount && m_keys[index].column != column)
        ++index;
    PY_ASSERT(index < ColumnCount);
    CKey key = m_keys[index];
    key.ascending = !key.ascending;
    // Moves the keys before the clicked one back by a place, last first so that none is
    // overwritten. From 0, 1, 2 a click on 2 gives 2, 0, 1 with 2 now descending; the former order
    // goes on to settle ties.
    for (int32_t i = index; i > 0; --i)
        m_keys[i] = m_keys[i - 1];
    m_keys[0] = key;
}

int32_t CRescanTaskSortOrder::Compare(const CRescanTaskRecord& a, const CRescanTaskRecord& b,
                                      const CArray<CUnicodeString>& infoNames) const
{
    for (const CKey& key : m_keys) {
        int32_t result = 0;
        // As text the priorities would sort by the wording of their messages, not by rank.
        if (key.column == Priority)
            result = a.priority < b.priority ? -1 : (a.priority > b.priority ? 1 : 0);
        else
            result = GetRescanTaskColumnText(a, key.column, infoNames)
                         .compare(GetRescanTaskColumnText(b, key.column, infoNames), Qt::CaseSensitive);
        // A later key is asked only when the earlier ones tie.
        if (result != 0)
            return key.ascending ? (result < 0 ? -1 : 1) : (result < 0 ? 1 : -1);
    }
    return 0;
}

CRescanTaskCommands GetRescanTaskCommands(const CArray<uint32_t>& selectedStates)
{
    CRescanTaskCommands commands;
    commands.take = selectedStates.GetSize() == 1 && selectedStates[0] != RescanTaskState::Sending;
    // One fitting task is enough for these three commands, so a mixed selection can offer them
    // although not every task in it qualifies.
    for (const uint32_t state : selectedStates) {
        commands.sendBack |= state == RescanTaskState::Returned;
        commands.cancel |= state == RescanTaskState::Returned;
        commands.exception |= state != RescanTaskState::Sending;
    }
    return commands;
}

bool TakeNewRescanTasks(const CArray<CRescanTaskRecord>& tasks, CArray<int32_t>& lastTaskIds)
{
    bool found = false;
    CArray<int32_t> seen;
    for (const CRescanTaskRecord& task : tasks) {
        // Checked against the list of the previous call, which is replaced only after the loop. A
        // task that was gone for one call counts as new when it returns.
        found |= !lastTaskIds.Has(task.taskId);
        seen.Add(task.taskId);
    }
    lastTaskIds = std::move(seen);
    return found;
}

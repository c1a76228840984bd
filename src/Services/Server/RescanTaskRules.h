#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"
#include "Services/Server/ServerSession.h"

#include <cstdint>

// States of rescan tasks as the task list treats them: the server's, and two of the workstation's own.
namespace RescanTaskState
{
enum : uint32_t
{
    // The task's batch was sent back successfully.
    SentBack = 0,
    Taken = 2,
    Returned = 4,
    // The task's local batch is being exported.
    Sending = 101,
};
}

// The server of the rescan tasks: the scheme and host of the "RescanTaskServer" setting given, else of the
// "Shell"/"LogServer" setting; empty when neither names one.
CUnicodeString GetRescanServerRoot(const CUnicodeString& rescanTaskServer);

// The texts of the task list's columns.
CUnicodeString GetRescanTaskStateText(uint32_t state);
CUnicodeString GetRescanTaskPriorityText(int32_t priority);
// The values of the named batch properties, in the order of the names, joined by ";"; a name the task
// lacks gives an empty value. Names compare exactly.
CUnicodeString GetRescanTaskInfoText(const CRescanTaskRecord& task, const CArray<CUnicodeString>& names);
// Characters below 32 become blanks.
CUnicodeString ReplaceControlCharsWithSpaces(CUnicodeString text);

// The comment a task's comment starts the operator's answer with: every line quoted with ">> ", and
// "\r\n:" after it, whose ":" the comment dialog removes to leave the caret on a new line.
CUnicodeString QuoteTaskComment(const CUnicodeString& comment);

// The local code of a server state of tasks and documents (-2 … 2 → 0 … 4); other values are internal errors.
int32_t ToLocalServerState(int32_t serverState);

// The sort order of the task list: five keys (column, ascending), the first deciding first.
class CRescanTaskSortOrder
{
public:
    static constexpr int32_t ColumnCount = 5;
    enum Column : int32_t
    {
        Time = 0,
        State = 1,
        Priority = 2,
        Info = 3,
        Comment = 4
    };
    struct CKey
    {
        int32_t column;
        bool ascending;
        bool operator==(const CKey&) const = default;
    };

    CRescanTaskSortOrder();
    // A click on a column's header: its key flips its direction and becomes the first.
    void Click(int32_t column);
    const CKey& GetKey(int32_t index) const { return m_keys[index]; }
    // <0, 0 or >0 as a sorts before, with or after b; texts of a column compare exactly, priorities as numbers.
    int32_t Compare(const CRescanTaskRecord& a, const CRescanTaskRecord& b,
                    const CArray<CUnicodeString>& infoNames) const;

private:
    CKey m_keys[ColumnCount];
};

// The text of a column of the task list.
CUnicodeString GetRescanTaskColumnText(const CRescanTaskRecord& task, int32_t column,
                                       const CArray<CUnicodeString>& infoNames);

// What the task list's commands may do with the states of the selected tasks.
struct CRescanTaskCommands
{
    bool take = false;
    bool sendBack = false;
    bool cancel = false;
    bool exception = false;
};
CRescanTaskCommands GetRescanTaskCommands(const CArray<uint32_t>& selectedStates);

// Whether a refresh found a task that the last one did not list; lastTaskIds becomes the ids listed now.
bool TakeNewRescanTasks(const CArray<CRescanTaskRecord>& tasks, CArray<int32_t>& lastTaskIds);

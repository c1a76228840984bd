/*
 * Checks the rules behind a list of rescan tasks: which server to ask, what the columns show, how
 * the list is sorted, which commands a selection allows and when a refresh has brought new tasks.
 * Most of these rules are plain functions tried on tables of cases. Two keep state between calls,
 * the sort order and the list of last seen ids, so the steps of their tests build on each other
 * and must stay in order.
 */
#include "Services/Server/RescanTaskRules.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/TempHomeTest.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{
CRescanTaskRecord Task(int32_t id, const QString& time, int32_t priority, const QString& comment = {})
{
    CRescanTaskRecord task;
    task.taskId = id;
    task.timeText = time;
    task.priority = priority;
    task.comment = comment;
    return task;
}

// Expected texts are looked up by message id, so the tests don't depend on the wording of the
// messages.
QString Text(const char* id)
{
    return Messages::Format(QString::fromLatin1(id), {});
}

// For the one test here that writes a setting.
class RescanServerTest : public TempHomeTest
{
};
} // namespace

TEST_F(RescanServerTest, TheRescanServerFallsBackToTheLogServer)
{
    // Has to come before the log server is set: with neither address known the result is empty.
    EXPECT_EQ(GetRescanServerRoot(QString()), QString());
    CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Set(u"https://log.example/Service/x"_s);
    const struct
    {
        // Scheme, host and port are kept and the path is cut off. A setting that is no address
        // counts as an empty one and gives way to the log server.
        QString setting;
        QString root;
    } cases[] = {
        {u"http://tasks.example:8080/a/b"_s, u"http://tasks.example:8080"_s},
        {QString(), u"https://log.example"_s},
        {u"not an address"_s, u"https://log.example"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetRescanServerRoot(c.setting), c.root) << c.setting.toStdString();
}

TEST(RescanTaskRulesTest, ColumnTexts)
{
    CRescanTaskRecord task = Task(1, u"time"_s, 0, u"line\r\nnext\tend"_s);
    task.properties.Add({u"Region"_s, u"North"_s});
    task.properties.Add({u"region"_s, u"south"_s});
    task.properties.Add({u"Customer"_s, u"42"_s});
    task.properties.Add({u"Customer"_s, u"43"_s});
    const CArray<CUnicodeString> names{u"Customer"_s, u"Missing"_s, u"Region"_s};
    // Values follow the order of the names asked for, not that of the properties. The first
    // "Customer" wins over the second, and a missing name leaves its place empty between the
    // semicolons.
    EXPECT_EQ(GetRescanTaskInfoText(task, names), u"42;;North"_s);
    EXPECT_EQ(GetRescanTaskInfoText(task, {}), QString());
    // Each control character becomes one space, so the CR LF pair gives two and the tab one.
    EXPECT_EQ(GetRescanTaskColumnText(task, CRescanTaskSortOrder::Comment, names), u"line  next end"_s);

    const struct
    {
        uint32_t state;
        QString text;
    } states[] = {{2, Text("MSG_PY_TASK_STATUS_SELECTED")},
                  {4, Text("MSG_PY_TASK_STATUS_SELECTED")},
                  {101, Text("MSG_PY_TASK_STATUS_SENDING")},
                  {0, QString()},
                  {1, QString()},
                  {3, QString()}};
    for (const auto& c : states)
        EXPECT_EQ(GetRescanTaskStateText(c.state), c.text) << c.state;
    // A priority outside -2 to 2, such as 7, reads as normal.
    const struct
    {
        int32_t priority;
        QString text;
    } priorities[] = {{-2, Text("MSG_PY_BATCH_PRIORITY_LOWEST")}, {-1, Text("MSG_PY_BATCH_PRIORITY_LOW")},
                      {0, Text("MSG_PY_BATCH_PRIORITY_NORMAL")},  {1, Text("MSG_PY_BATCH_PRIORITY_HIGH")},
                      {2, Text("MSG_PY_BATCH_PRIORITY_HIGHEST")}, {7, Text("MSG_PY_BATCH_PRIORITY_NORMAL")}};
    for (const auto& c : priorities)
        EXPECT_EQ(GetRescanTaskPriorityText(c.priority), c.text) << c.priority;
}

TEST(RescanTaskRulesTest, CommentsAreQuotedLineByLine)
{
    // Line breaks inside the comment stay as they were written, LF or CR LF. After a break at the
    // very end no further ">> " is started, so the third case ends with its own LF followed by the
    // closing CR LF and colon.
    const struct
    {
        QString comment;
        QString quoted;
    } cases[] = {
        {u"one"_s, u">> one\r\n:"_s},
        {u"one\ntwo"_s, u">> one\n>> two\r\n:"_s},
        {u"one\r\ntwo\n"_s, u">> one\r\n>> two\n\r\n:"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteTaskComment(c.comment), c.quoted) << c.comment.toStdString();
}

TEST(RescanTaskRulesTest, ServerStatesMapToLocalCodes)
{
    // The local code is the server state plus 2, so -2 to 2 become 0 to 4; the values just outside
    // are refused.
    for (int32_t state = -2; state <= 2; ++state)
        EXPECT_EQ(ToLocalServerState(state), state + 2);
    EXPECT_THROW(ToLocalServerState(3), CInternalError);
    EXPECT_THROW(ToLocalServerState(-3), CInternalError);
}

TEST(RescanTaskRulesTest, ClicksReorderTheSortKeys)
{
    CRescanTaskSortOrder order;
    using Key = CRescanTaskSortOrder::CKey;
    // Lists the keys from the leading one down, each as column and ascending flag.
    const auto keys = [&order] {
        QList<Key> list;
        for (int32_t i = 0; i < CRescanTaskSortOrder::ColumnCount; ++i)
            list << order.GetKey(i);
        return list;
    };
    EXPECT_EQ(keys(), (QList<Key>{{0, true}, {1, true}, {2, true}, {3, true}, {4, true}}));
    // The first click sorts descending; the column that led becomes second.
    order.Click(2);
    EXPECT_EQ(keys(), (QList<Key>{{2, false}, {0, true}, {1, true}, {3, true}, {4, true}}));
    // A click on the column that already leads only turns its direction round.
    order.Click(2);
    EXPECT_EQ(keys(), (QList<Key>{{2, true}, {0, true}, {1, true}, {3, true}, {4, true}}));
    // Column 2 moves to second place and keeps the ascending direction it had.
    order.Click(4);
    EXPECT_EQ(keys(), (QList<Key>{{4, false}, {2, true}, {0, true}, {1, true}, {3, true}}));
    // Columns run from 0 to 4, so 5 is the first one refused.
    EXPECT_THROW(order.Click(5), CInternalError);

    // Priorities compare as numbers, texts exactly; later keys decide ties.
    CRescanTaskSortOrder byPriority;
    // Two clicks, because the first sorts descending and the second turns that to ascending.
    byPriority.Click(2);
    byPriority.Click(2);
    QList<CRescanTaskRecord> tasks{Task(1, u"b"_s, 2), Task(2, u"a"_s, -2), Task(3, u"B"_s, 2), Task(4, u"c"_s, 0)};
    std::stable_sort(tasks.begin(), tasks.end(), [&](const CRescanTaskRecord& a, const CRescanTaskRecord& b) {
        return byPriority.Compare(a, b, {}) < 0;
    });
    QList<int32_t> ids;
    for (const CRescanTaskRecord& task : tasks)
        ids << task.taskId;
    // Priorities -2 and 0 put tasks 2 and 4 first. Tasks 3 and 1 tie at 2, and their time texts
    // decide: "B" sorts before "b" by character code.
    EXPECT_EQ(ids, (QList<int32_t>{2, 4, 3, 1}));
    // The task id takes no part in the comparison.
    EXPECT_EQ(byPriority.Compare(Task(1, u"a"_s, 0), Task(2, u"a"_s, 0), {}), 0);
}

TEST(RescanTaskRulesTest, CommandsFollowTheSelectedStates)
{
    // Take, send back and cancel need every selected task to allow them, while one fitting task is
    // enough for exception. So {101, 2} leaves only exception, although 101 alone allows nothing,
    // and {2, 4} loses the take that {4} has.
    const struct
    {
        QList<uint32_t> states;
        bool take, sendBack, cancel, exception;
    } cases[] = {
        {{}, false, false, false, false},    {{1}, true, false, false, true},   {{4}, true, true, true, true},
        {{101}, false, false, false, false}, {{2, 4}, false, true, true, true}, {{101, 2}, false, false, false, true},
    };
    for (const auto& c : cases) {
        CArray<uint32_t> states;
        for (const uint32_t state : c.states)
            states.Add(state);
        const CRescanTaskCommands commands = GetRescanTaskCommands(states);
        SCOPED_TRACE(testing::Message() << "states " << c.states.size());
        EXPECT_EQ(commands.take, c.take);
        EXPECT_EQ(commands.sendBack, c.sendBack);
        EXPECT_EQ(commands.cancel, c.cancel);
        EXPECT_EQ(commands.exception, c.exception);
    }
}

TEST(RescanTaskRulesTest, NewTasksAreThoseTheLastRefreshDidNotList)
{
    CArray<int32_t> last{5, 6};
    CArray<CRescanTaskRecord> tasks;
    tasks.Add(Task(6, {}, 0));
    tasks.Add(Task(5, {}, 0));
    // The same ids in another order are not new, yet the remembered list is rewritten in the new
    // order.
    EXPECT_FALSE(TakeNewRescanTasks(tasks, last));
    EXPECT_TRUE(last.IsEqual(CArray<int32_t>{6, 5}));
    tasks.Add(Task(9, {}, 0));
    EXPECT_TRUE(TakeNewRescanTasks(tasks, last));
    EXPECT_TRUE(last.IsEqual(CArray<int32_t>{6, 5, 9}));
    // An empty refresh reports nothing new but clears the remembered ids.
    EXPECT_FALSE(TakeNewRescanTasks({}, last));
    EXPECT_TRUE(last.IsEmpty());
}

/*
 * Checks the rules that say which batches may be exported, by which command and to which
 * destination. The tests build batches of different kinds in one open workspace, then put them to
 * the rule functions, mostly as tables of input and expected answer. A single rule for one batch
 * stands under the enabling of the commands, which applies it to the selection and is also read
 * through the window's command state. The export run takes two decisions for a batch: one on
 * entry, from its pages and stage, then one on the route, from the command and the lock.
 */
#include "Shell/ExportCommandRules.h"

#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Shell/CommandTable.h"
#include "Shell/WorkspaceCommandState.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
using namespace Command;

// A workspace with the unsorted type (folder destination) and a type "Own" that has its own options with an
// FTP destination.
class ExportCommandRulesTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Open();
        auto* own = new CBatchType;
        own->UID = u"{OWN}"_s;
        own->Name = u"Own"_s;
        // This flag makes the type the owner of its export options. With it off, the unsorted
        // type's options count for the batches of "Own" too, as
        // TheOwnerTypeDecidesTheDefaultDestination shows.
        own->UseTypeExportOptions = true;
        own->ExportType = ExportDestination::FTP;
        workspace->BatchTypes.Add(own, true);
    }

    // A batch of the type with a page (unless empty), bound to a rescan task when taskId is not -1.
    CBatch* Batch(const CUnicodeString& typeUID, int32_t stage = ExportStage::Before, bool empty = false,
                  int32_t taskId = -1)
    {
        // The number in the name is the batch count before this batch is added, so batches made
        // one after another get different names.
        auto* batch = new CBatch(workspace->AllocateBatchItemID(), typeUID, u"B%1"_s.arg(workspace->GetBatchCount()),
                                 {}, 2, taskId, false, {});
        workspace->AppendChild(batch);
        workspace->RegisterBatch(batch);
        if (!empty)
            NewPage(batch);
        // Set last, so that the tests see the stage they asked for whatever adding a page does to
        // it.
        batch->SetExportStage(stage);
        return batch;
    }

    // One batch of each kind the rules tell apart.
    struct CBatches
    {
        // The tests unpack these by position, and all six have the same type: a changed order here
        // must be followed in Batches() and in every structured binding, as the compiler won't
        // notice a mix-up.
        CBatch *plain, *own, *empty, *exporting, *exported, *task;
    };
    CBatches Batches()
    {
        // A braced list is evaluated from left to right, so the batches are created in the order
        // of the fields.
        return {Batch({}),
                Batch(u"{OWN}"_s),
                Batch({}, ExportStage::Before, true),
                Batch({}, ExportStage::Process),
                Batch({}, ExportStage::Complete),
                Batch({}, ExportStage::Before, false, 12)};
    }

    // Takes locked before inPlace, while MayExportBatch takes them the other way round. Both are
    // bool, so a swap would compile and only change the answers.
    bool May(const CBatch* batch, int32_t command, bool locked = false, bool inPlace = false) const
    {
        return MayExportBatch(*batch, command, inPlace, locked, workspace->BatchTypes);
    }

    // Being a member, it exists before SetUp runs and until after TearDown.
    RecordingWarningSink warnings;
};
} // namespace

TEST_F(ExportCommandRulesTest, CommandsAndDestinationTypesGoBothWays)
{
    // The index is the destination type: type 1 goes to ExportToFtp, and ExportToFtp goes back to
    // 1.
    const int32_t commands[] = {ExportToFolder, ExportToFtp, ExportToServer, ExportToHalvern, ExportByScript};
    for (int32_t type = 0; type < 5; ++type) {
        EXPECT_EQ(GetExportCommandOfType(type), commands[type]);
        EXPECT_EQ(GetExportTypeOfCommand(commands[type]), type);
        EXPECT_TRUE(IsExportCommand(commands[type]));
    }
    // The default command is an export command without a destination of its own, so it passes
    // here, but asking for its type below throws.
    EXPECT_TRUE(IsExportCommand(ExportDefault));
    EXPECT_FALSE(IsExportCommand(CancelExport));
    // The first value past the range 0 to 4.
    EXPECT_THROW(GetExportCommandOfType(5), CException);
    EXPECT_THROW(GetExportTypeOfCommand(ExportDefault), CException);
}

// The rule that the export commands are enabled by, and that scripts are held to.
TEST_F(ExportCommandRulesTest, MayExportTable)
{
    const auto [plain, own, empty, exporting, exported, task] = Batches();
    // The lock leaves a batch only what its type's own options allow. "Own" has FTP, so when
    // locked ExportToFtp and the default command pass and ExportToFolder fails; a batch without a
    // type fails. Unlocked, the folder is open to "Own" as well.
    const struct
    {
        const char* what;
        CBatch* batch;
        int32_t command;
        bool locked;
        bool inPlace;
        bool may;
    } cases[] = {
        {"an ordinary batch, any destination", plain, ExportToFtp, false, false, true},
        {"not while an export runs in place", plain, ExportToFolder, false, true, false},
        {"an empty batch by no command", empty, ExportDefault, false, false, false},
        {"a batch being exported", exporting, ExportToFolder, false, false, false},
        {"an exported batch again", exported, ExportToFolder, false, false, true},
        {"a rescan batch by the default command", task, ExportDefault, false, false, true},
        {"a rescan batch back to the server", task, ExportToServer, false, false, true},
        {"a rescan batch never to a folder", task, ExportToFolder, false, false, false},
        {"locked: a batch without a type", plain, ExportToFolder, true, false, false},
        {"locked: own options, default command", own, ExportDefault, true, false, true},
        {"locked: own options, its destination", own, ExportToFtp, true, false, true},
        {"locked: own options, another destination", own, ExportToFolder, true, false, false},
        {"unlocked: own options, another destination", own, ExportToFolder, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(May(c.batch, c.command, c.locked, c.inPlace), c.may);
    }
}

// The candidates: the selected batches, or the active batch when other items are selected.
TEST_F(ExportCommandRulesTest, EnablingLooksAtTheCandidates)
{
    CBatch* empty = Batch({}, ExportStage::Before, true);
    CBatch* own = Batch(u"{OWN}"_s);
    EXPECT_FALSE(IsExportCommandEnabled(*workspace, ExportToFolder, false, false)) << "nothing selected";
    workspace->SelectItem(empty, false, false);
    EXPECT_FALSE(IsExportCommandEnabled(*workspace, ExportToFolder, false, false));
    // Adds to the selection, so the empty batch stays selected: one candidate that may be exported
    // is enough to enable the command.
    workspace->SelectItem(own, true, false);
    EXPECT_TRUE(IsExportCommandEnabled(*workspace, ExportToFolder, false, false));
    EXPECT_FALSE(IsExportCommandEnabled(*workspace, ExportToFolder, false, true)) << "locked: own FTP destination";
    EXPECT_TRUE(IsExportCommandEnabled(*workspace, ExportDefault, false, true));
    EXPECT_FALSE(IsExportCommandEnabled(*workspace, ExportToHalvern, false, false)) << "never offered";
    // The third argument says that an export runs in place, the fourth that destinations are
    // locked. The first alone turns off even the default command.
    EXPECT_FALSE(IsExportCommandEnabled(*workspace, ExportDefault, true, false));

    // A page of the batch selected: the active batch is the candidate.
    workspace->SelectItem(own->First(), false, false);
    // Without this the next check could pass or fail for a batch other than the one meant.
    ASSERT_EQ(workspace->GetActiveBatch(), own);
    EXPECT_TRUE(IsExportCommandEnabled(*workspace, ExportToFtp, false, false));

    // The window's state follows the same rule.
    CCommandState state;
    // Read with the lock on, hence FTP and the default command are enabled for "Own" and the
    // folder is not.
    ReadWorkspaceCommandState(*workspace, true, state);
    EXPECT_TRUE(IsCommandEnabled(ExportToFtp, state));
    EXPECT_FALSE(IsCommandEnabled(ExportToFolder, state));
    EXPECT_TRUE(IsCommandEnabled(ExportDefault, state));
    state.exportInPlace = true;
    EXPECT_FALSE(IsCommandEnabled(ExportDefault, state));
}

// The export run's decision for each selected batch.
TEST_F(ExportCommandRulesTest, ExportRunStepsTable)
{
    const auto [plain, own, empty, exporting, exported, task] = Batches();
    // The entry decision gets no command and no lock. The operator's answer matters for the
    // exported batch alone: the same batch gives Export with false and Deselect with true.
    const struct
    {
        const char* what;
        CBatch* batch;
        bool leaveExported;
        TExportStep entry;
    } entries[] = {
        {"plain", plain, false, TExportStep::Export},
        {"no pages", empty, false, TExportStep::Deselect},
        {"being exported", exporting, false, TExportStep::Deselect},
        {"exported, the operator said again", exported, false, TExportStep::Export},
        {"exported, the operator said no", exported, true, TExportStep::Deselect},
    };
    for (const auto& c : entries) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecideExportEntry(*c.batch, c.leaveExported), c.entry);
    }
    // Where MayExportBatch would allow the batch, the route is Export or ToTask. The refusals are
    // kept apart: Deselect for a locked batch without a type, Skip for a destination other than
    // the type's own, RefuseTaskBatch for a rescan batch sent to a folder.
    const struct
    {
        const char* what;
        CBatch* batch;
        int32_t command;
        bool locked;
        TExportStep route;
    } routes[] = {
        {"plain", plain, ExportToFolder, false, TExportStep::Export},
        {"rescan batch, default", task, ExportDefault, false, TExportStep::ToTask},
        {"rescan batch, server", task, ExportToServer, false, TExportStep::ToTask},
        {"rescan batch, folder: refused, never silently to the server", task, ExportToFolder, false,
         TExportStep::RefuseTaskBatch},
        {"locked, no type", plain, ExportToFolder, true, TExportStep::Deselect},
        {"locked, own options, other destination", own, ExportToFolder, true, TExportStep::Skip},
        {"locked, own options, default", own, ExportDefault, true, TExportStep::Export},
        {"unlocked, own options, other destination", own, ExportToFolder, false, TExportStep::Export},
    };
    for (const auto& c : routes) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecideExportRoute(*c.batch, c.command, c.locked, workspace->BatchTypes), c.route);
    }
}

// Batches exported already are exported again only when the operator says so: the question speaks of the one
// batch by its name, else of some of the selected batches; it is not asked when none was exported.
TEST_F(ExportCommandRulesTest, TheExportAgainQuestionSpeaksOfTheBatchesSelected)
{
    const auto [plain, own, empty, exporting, exported, task] = Batches();
    const QString some = Messages::Text(u"MSG_PY_EXPORT_ALREADY_EXPORTED_BATCHES"_s);
    const struct
    {
        const char* what;
        // Only refers to an array that lives as long as the table. A row copied to something that
        // outlives the table would be left with a dangling list.
        std::initializer_list<CBatch*> batches;
        // Empty means that nothing is asked.
        QString question;
    } cases[] = {
        {"one batch exported",
         {exported},
         Messages::Format(u"MSG_PY_EXPORT_ALREADY_EXPORTED_BATCH"_s, {exported->GetName()})},
        {"one batch not exported", {plain}, {}},
        {"an exported batch among others", {plain, exported, own}, some},
        {"none exported", {plain, own, exporting, task}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CWorkspaceItemArray batches;
        for (CBatch* batch : c.batches)
            batches.Add(batch);
        // The number selected picks the wording, not the number exported: plain, exported and own
        // hold one exported batch, yet get the text about several.
        EXPECT_EQ(GetExportAgainQuestion(batches), c.question);
    }
    EXPECT_TRUE(GetExportAgainQuestion(CWorkspaceItemArray()).isEmpty());
}

TEST_F(ExportCommandRulesTest, TheOwnerTypeDecidesTheDefaultDestination)
{
    CBatch* plain = Batch({});
    CBatch* own = Batch(u"{OWN}"_s);
    // Compares addresses: the result has to be the workspace's own type object, not an equal copy.
    EXPECT_EQ(&GetExportOwnerType(*plain, workspace->BatchTypes), workspace->BatchTypes.FindByUID({}));
    EXPECT_EQ(GetExportOwnerType(*own, workspace->BatchTypes).UID, u"{OWN}"_s);
    // The batch keeps its type UID; only the owner of the options moves to the unsorted type.
    workspace->BatchTypes.FindByUID(u"{OWN}"_s)->UseTypeExportOptions = false;
    EXPECT_EQ(&GetExportOwnerType(*own, workspace->BatchTypes), workspace->BatchTypes.FindByUID({}));
}

// The first empty required value: the batch's before its documents', read-only ones passed over.
TEST_F(ExportCommandRulesTest, FirstMissingRequiredValue)
{
    CBatch* batch = Batch({});
    CDocument* first = NewDocument(batch, u"First"_s);
    CDocument* second = NewDocument(batch, u"Second"_s);
    const auto param = [](const QString& name, const QString& value, bool required, bool readOnly) {
        CRegistrationParam p;
        p.Name = name;
        p.Value = value;
        p.IsRequired = required;
        p.IsReadOnly = readOnly;
        return p;
    };
    // Filled by the search with the name of the parameter found, while the return value gives the
    // item that holds it.
    CUnicodeString name;
    EXPECT_EQ(FindMissingRequiredValue(*batch, name), nullptr);
    batch->RegistrationParameters.Change([&](auto& v) { v.Add(param(u"Fixed"_s, {}, true, true)); });
    batch->RegistrationParameters.Change([&](auto& v) { v.Add(param(u"Optional"_s, {}, false, false)); });
    first->RegistrationParameters.Change([&](auto& v) { v.Add(param(u"Filled"_s, u"x"_s, true, false)); });
    second->RegistrationParameters.Change([&](auto& v) { v.Add(param(u"Account"_s, {}, true, false)); });
    // Three values are passed over on the way: "Fixed" is read-only, "Optional" isn't required and
    // "Filled" has a value. That leaves "Account" of the second document.
    EXPECT_EQ(FindMissingRequiredValue(*batch, name), second);
    EXPECT_EQ(name, u"Account"_s);
    // "Client" is added last, but on the batch, so it is found before "Account", which is still
    // empty.
    batch->RegistrationParameters.Change([&](auto& v) { v.Add(param(u"Client"_s, {}, true, false)); });
    EXPECT_EQ(FindMissingRequiredValue(*batch, name), batch);
    EXPECT_EQ(name, u"Client"_s);
}

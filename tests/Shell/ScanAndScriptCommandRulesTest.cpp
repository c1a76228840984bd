/*
 * Checks which batch type supplies the scan source, which scan mode a command stands for, and
 * which script a toolbar button runs. Both tests use a batch type that the fixture registers in
 * the workspace under the UID "{T}" and then change it in place. Scripts are found by name through
 * the toolbar's buttons, and the result is an index into the type's script list, or -1.
 */
#include "Shell/ScanCommandRules.h"
#include "Shell/ScriptCommandRules.h"

#include "Shell/CommandTable.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
class ScanAndScriptCommandRulesTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Open();
        type = new CBatchType;
        type->UID = u"{T}"_s;
        type->Name = u"T"_s;
        workspace->BatchTypes.Add(type, true);
    }

    static CBatchTypeScript Script(const QString& name)
    {
        CBatchTypeScript script;
        script.Name = name;
        return script;
    }

    RecordingWarningSink warnings;
    // Added to workspace->BatchTypes in SetUp; the fixture keeps only this pointer and does not
    // delete it.
    CBatchType* type = nullptr;
};
} // namespace

// A type without a source of its own scans with the unsorted type's.
TEST_F(ScanAndScriptCommandRulesTest, ScanSourceOfTheCurrentType)
{
    const struct
    {
        const char* what;
        int32_t sourceType;
        const char* name;
        // The virtual scanner counts as chosen only with a folder as its name, whereas a scanner
        // counts even when the name is empty.
        bool chosen;
    } cases[] = {
        {"the virtual scanner without a folder", ScanSourceType::VirtualScan, "", false},
        {"the virtual scanner with a folder", ScanSourceType::VirtualScan, "/in", true},
        {"a scanner", ScanSourceType::Twain, "test:0", true},
        {"a scanner without a name", ScanSourceType::Twain, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        type->ScanSource.SourceType = c.sourceType;
        type->ScanSource.SourceName = QString::fromLatin1(c.name);
        EXPECT_EQ(HasScanSourceChosen(type->ScanSource), c.chosen);
        // Compares addresses: the function has to return the registered type itself and not a
        // copy.
        EXPECT_EQ(&GetScanBatchType(workspace->BatchTypes, u"{T}"_s),
                  c.chosen ? type : workspace->BatchTypes.FindByUID({}));
    }
    // Falling back to the unsorted type is for a known type without a source; an unknown UID
    // throws.
    EXPECT_THROW(GetScanBatchType(workspace->BatchTypes, u"{NONE}"_s), CException);
    EXPECT_EQ(GetScanModeOfCommand(Command::Scan), 0);
    EXPECT_EQ(GetScanModeOfCommand(Command::ScanWithSource), 0);
    EXPECT_EQ(GetScanModeOfCommand(Command::ScanInsert), 1);
    EXPECT_EQ(GetScanModeOfCommand(Command::RescanPages), 2);
    // CancelScan starts no scan and has no mode, so it throws instead of giving 0, which would
    // mean an ordinary scan.
    EXPECT_THROW(GetScanModeOfCommand(Command::CancelScan), CException);
}

// Buttons count without separators; a button whose script is gone runs nothing.
TEST_F(ScanAndScriptCommandRulesTest, ScriptButtonsAndTheRunList)
{
    // Makes sure that index 0 is taken whether or not a new type already has a script, so that
    // Stamp is 1 and Send is 2 in the checks below.
    if (type->Scripts.IsEmpty())
        type->Scripts.Add(Script(u"GlobalModule"_s));
    ASSERT_EQ(type->Scripts.GetSize(), 1);
    type->Scripts.Add(Script(u"Stamp"_s));
    type->Scripts.Add(Script(u"Send"_s));
    type->ScriptToolbar.Buttons.Add({u"Send"_s, -1});
    type->ScriptToolbar.Buttons.Add({ScriptToolbarSeparator, -1});
    type->ScriptToolbar.Buttons.Add({u"Stamp"_s, -1});
    type->ScriptToolbar.Buttons.Add({u"Gone"_s, -1});
    const struct
    {
        int32_t command;
        // The buttons in order are Send, a separator, Stamp and Gone. The separator has no number,
        // so the second button is Stamp, index 1. Gone has a button but no script, and the
        // commands after it have no button; both give -1.
        int32_t script;
    } cases[] = {
        {Command::FirstScriptButton, 2},      {Command::FirstScriptButton + 1, 1}, {Command::FirstScriptButton + 2, -1},
        {Command::FirstScriptButton + 3, -1}, {Command::LastScriptButton, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(FindScriptOfButton(*type, c.command), c.script);
    }
    EXPECT_EQ(PreselectScript(type->Scripts, u"Send"_s), 2);
    // A name that is deleted or empty selects index 1, the first script after GlobalModule, and
    // not index 0.
    EXPECT_EQ(PreselectScript(type->Scripts, u"Deleted"_s), 1);
    EXPECT_EQ(PreselectScript(type->Scripts, {}), 1);
}

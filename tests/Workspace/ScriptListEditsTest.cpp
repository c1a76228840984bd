/*
 * Checks the functions that edit a batch type's script list together with the toolbar buttons
 * naming those scripts. Small helpers build both lists and turn them back into text, so a test can
 * compare the whole state after an edit, including changes to scripts or buttons the call did not
 * name.
 */
#include "Workspace/BatchTypes/ScriptListEdits.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// The global module and the named scripts with their events.
CBatchTypeScripts Scripts(std::initializer_list<std::pair<QString, int32_t>> named)
{
    CBatchTypeScripts scripts;
    // Entry 0 is the unnamed global module, so the first named script has index 1 in all calls
    // below.
    scripts.Add(CBatchTypeScript());
    for (const auto& [name, event] : named) {
        CBatchTypeScript script;
        script.Name = name;
        script.Event = event;
        scripts.Add(script);
    }
    return scripts;
}

CScriptToolbar Toolbar(std::initializer_list<QString> scripts)
{
    CScriptToolbar toolbar;
    for (const QString& script : scripts) {
        CScriptToolbarButton button;
        button.Script = script;
        toolbar.Buttons.Add(button);
    }
    return toolbar;
}

QStringList Names(const CBatchTypeScripts& scripts)
{
    QStringList names;
    // Starts at 1 to leave out the global module.
    for (int32_t i = 1; i < scripts.GetSize(); ++i)
        names << scripts[i].Name + u':' + QString::number(scripts[i].Event);
    return names;
}

QStringList Buttons(const CScriptToolbar& toolbar)
{
    QStringList buttons;
    for (const CScriptToolbarButton& button : toolbar.Buttons)
        buttons << button.Script;
    return buttons;
}
} // namespace

TEST(ScriptListEditsTest, NamesAreCheckedAndRenamesReachTheToolbar)
{
    const CBatchTypeScripts scripts = Scripts({{u"Stamp"_s, 0}, {u"Check"_s, 3}});
    const struct
    {
        // own is the index of the script being renamed, or -1 for a new one. "Stamp" is taken for
        // a new script but free for script 1, which already has it. Case counts, blanks alone are
        // no name, and 255 characters is the limit.
        QString name;
        int32_t own;
        bool accepted;
    } names[] = {
        {u" Mail "_s, -1, true},        {u"Stamp"_s, -1, false},
        {u"stamp"_s, -1, true},         {u"Stamp"_s, 1, true},
        {u"  "_s, -1, false},           {QString(ScriptToolbarSeparator), -1, false},
        {QString(255, u'x'), -1, true}, {QString(256, u'x'), -1, false},
    };
    for (const auto& c : names)
        EXPECT_EQ(IsAcceptableScriptName(scripts, c.name, c.own), c.accepted) << c.name.toStdString();

    CBatchTypeScripts edited = scripts;
    CScriptToolbar toolbar = Toolbar({u"Check"_s, QString(ScriptToolbarSeparator), u"Stamp"_s});
    // The name is stored trimmed, and the button follows it.
    EXPECT_TRUE(RenameScript(edited, toolbar, 1, u" Seal "_s));
    EXPECT_EQ(Buttons(toolbar), (QStringList{u"Check"_s, QString(ScriptToolbarSeparator), u"Seal"_s}));
    EXPECT_FALSE(RenameScript(edited, toolbar, 1, u"Check"_s));
    EXPECT_EQ(edited[1].Name, u"Seal"_s);
    EXPECT_TRUE(RenameScript(edited, toolbar, 1, u"Seal"_s));
}

TEST(ScriptListEditsTest, AnEventBelongsToOneScript)
{
    CBatchTypeScripts scripts = Scripts({{u"A"_s, 3}, {u"B"_s, 0}});
    // The result is the index of the script that lost the event, here A.
    EXPECT_EQ(BindScriptEvent(scripts, 2, 3), 1);
    EXPECT_EQ(Names(scripts), (QStringList{u"A:0"_s, u"B:3"_s}));
    // Event 0 means none, so several scripts may have it and no script loses it.
    EXPECT_EQ(BindScriptEvent(scripts, 1, 0), -1);
    // The new script takes event 3 from B and pushes B to index 3.
    InsertScript(scripts, 2, u" New "_s, 3);
    EXPECT_EQ(Names(scripts), (QStringList{u"A:0"_s, u"New:3"_s, u"B:0"_s}));

    CScriptToolbar toolbar = Toolbar({u"B"_s, u"A"_s, u"A"_s});
    // Both indexes count from before the deletion: 1 is A and 3 is B. Each takes one button along,
    // so one of the two A buttons remains.
    DeleteScripts(scripts, toolbar, {1, 3});
    EXPECT_EQ(Names(scripts), QStringList{u"New:3"_s});
    EXPECT_EQ(Buttons(toolbar), QStringList{u"A"_s});
}

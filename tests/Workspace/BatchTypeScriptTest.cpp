/*
 * Checks the script list and the script toolbar of a batch type on their own, without a whole type
 * around them. The lists are built by the Script and Toolbar helpers and then searched by name,
 * event or position. The last test writes a toolbar to XML and reads it into one that is already
 * filled, to show what is replaced and what is kept.
 */
#include "Workspace/BatchTypes/BatchTypeScript.h"

#include "Platform/Objects/Exceptions.h"
#include "Support/TempHomeTest.h"
#include "Workspace/BatchTypes/ScriptToolbar.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// New scripts read the last chosen language from the settings.
class BatchTypeScriptTest : public TempHomeTest
{
protected:
    CBatchTypeScript Script(const QString& name, int32_t event)
    {
        CBatchTypeScript script;
        script.Name = name;
        script.Event = event;
        return script;
    }
};

// Builds a toolbar from names alone; the icon -1 stands for no icon, and a name made of dashes
// becomes a separator.
CScriptToolbar Toolbar(std::initializer_list<QString> scripts)
{
    CScriptToolbar toolbar;
    for (const QString& script : scripts)
        toolbar.Buttons.Add({script, -1});
    return toolbar;
}
} // namespace

TEST_F(BatchTypeScriptTest, LookupsSkipTheGlobalModule)
{
    CBatchTypeScripts scripts;
    // This entry has index 0 and is therefore the global module. It carries the searched event on
    // purpose: the lookup must pass over it and return 2, the first match after it, and not 0 or
    // 3.
    scripts.Add(Script({}, ScriptEvent::OnPageAdded));
    scripts.Add(Script(u"Stamp"_s, ScriptEvent::None));
    scripts.Add(Script(u"Added"_s, ScriptEvent::OnPageAdded));
    scripts.Add(Script(u"Again"_s, ScriptEvent::OnPageAdded));

    EXPECT_EQ(scripts.IndexOfEvent(ScriptEvent::OnPageAdded), 2);
    EXPECT_EQ(scripts.IndexOfEvent(ScriptEvent::OnBatchExported), -1);
    EXPECT_EQ(scripts.IndexOfName(u"Stamp"_s), 1);
    EXPECT_EQ(scripts.IndexOfName(u"stamp"_s), -1);
    // The global module's name is empty too, yet an empty name finds nothing.
    EXPECT_EQ(scripts.IndexOfName({}), -1);

    // Names are compared by exact letter case. The separator's dashes count as taken although no
    // script has them, since a toolbar button with that name would be read as a separator.
    const struct
    {
        QString name;
        bool taken;
    } cases[] = {{u"Stamp"_s, true}, {u"STAMP"_s, false}, {u"<---------->"_s, true}, {u""_s, false}, {u"New"_s, false}};
    for (const auto& c : cases)
        EXPECT_EQ(scripts.IsNameTaken(c.name), c.taken) << c.name.toStdString();
}

TEST_F(BatchTypeScriptTest, ToolbarButtonsAndSeparators)
{
    const CScriptToolbar toolbar = Toolbar({u"A"_s, u"<---------->"_s, u"B"_s});
    EXPECT_EQ(toolbar.GetScriptButtonCount(), 2);
    EXPECT_EQ(toolbar.GetScriptButtonIndex(0), 0);
    // Maps the number of a script button to its position among all buttons. The separator at
    // position 1 is not counted, so script button 1 is at position 2. A number past the end gives
    // -1, a negative one throws.
    EXPECT_EQ(toolbar.GetScriptButtonIndex(1), 2);
    EXPECT_EQ(toolbar.GetScriptButtonIndex(2), -1);
    EXPECT_EQ(toolbar.IndexOfScript(u"B"_s), 2);
    EXPECT_EQ(toolbar.IndexOfScript(u"b"_s), -1);
    EXPECT_THROW(toolbar.GetScriptButtonIndex(-1), CInternalError);
    EXPECT_EQ(Toolbar({}).GetScriptButtonCount(), 0);
}

TEST_F(BatchTypeScriptTest, ToolbarReadsBackAndReplacesItsButtons)
{
    CScriptToolbar written = Toolbar({u"A"_s, u"<---------->"_s});
    written.Buttons[0].Icon = 3;
    // Zero is a valid bitmap identifier, since -1 means none, so it must be written and must
    // replace the 9 below.
    written.BitmapID = 0;
    pugi::xml_document document;
    pugi::xml_node type = document.append_child("Type");
    written.Serialize(type, false);

    // Starts with more buttons than the XML holds, so that appending or overwriting in place would
    // leave a wrong count.
    CScriptToolbar read = Toolbar({u"Old"_s, u"Older"_s, u"Oldest"_s});
    read.BitmapID = 9;
    read.Serialize(type, true);
    EXPECT_EQ(read.BitmapID, 0);
    ASSERT_EQ(read.Buttons.GetSize(), 2);
    EXPECT_EQ(read.Buttons[0].Script, u"A"_s);
    EXPECT_EQ(read.Buttons[0].Icon, 3);
    EXPECT_EQ(read.Buttons[1].Script, u"<---------->"_s);
    EXPECT_EQ(read.Buttons[1].Icon, -1);
    // An icon of -1 is left out of the XML and comes back as -1 by default.
    EXPECT_FALSE(type.child("ScriptToolbar").last_child().attribute("Icon"));

    // Without an "ID" the bitmap identifier stays; without the element the whole toolbar stays.
    pugi::xml_document other;
    ASSERT_TRUE(other.load_string("<Type><ScriptToolbar><Button><Script>X</Script></Button></ScriptToolbar></Type>"));
    read.Serialize(other.document_element(), true);
    EXPECT_EQ(read.BitmapID, 0);
    EXPECT_EQ(read.Buttons.GetSize(), 1);
    read.Serialize(document.append_child("Empty"), true);
    EXPECT_EQ(read.Buttons.GetSize(), 1);
}

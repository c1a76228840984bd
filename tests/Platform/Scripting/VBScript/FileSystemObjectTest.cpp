// Scripting.FileSystemObject on real files in a temporary folder, from VBScript and from JScript.
#include "VBScriptHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Runs snippets with "Base" standing for the path of a fresh temporary folder (as a script's text).
class FileSystemObject : public ::testing::Test
{
protected:
    // Every snippet gets its own folder and its own rig, so files, variables and Err never carry
    // over from one case to the next, and a mismatch in one does not stop those after it. The
    // texts of successive Out.Log calls are expected joined by "|".
    void Expect(std::initializer_list<CSnippet> snippets, const QString& language = u"VBScript"_s)
    {
        for (const CSnippet& snippet : snippets) {
            // Declared before the rig and so destroyed after it: the folder is removed only once
            // the rig is gone, which matters because several snippets leave streams unclosed.
            QTemporaryDir folder;
            // A failure here returns from Expect alone, so the remaining snippets are skipped but
            // the calling test goes on.
            ASSERT_TRUE(folder.isValid());
            const QString prelude =
                language == u"VBScript"_s
                    ? u"Base = \""_s + folder.path() + u"\"\nSet fso = CreateObject(\"Scripting.FileSystemObject\")\n"_s
                    : u"var Base = \""_s + folder.path() +
                          u"\"; var fso = new ActiveXObject(\"Scripting.FileSystemObject\");\n"_s;
            CVBScriptRig rig(language);
            // The folder's name differs on each run, so an expected text that contains a path
            // writes %T% for it; the snippet's code uses Base instead.
            const QString expected = QString::fromUtf8(snippet.expected).replace(u"%T%"_s, folder.path());
            EXPECT_EQ(rig.Run(prelude + QString::fromUtf8(snippet.code)).toStdString(), expected.toStdString())
                << "code:\n"
                << snippet.code;
        }
    }
};
} // namespace

TEST_F(FileSystemObject, TextStreamsWriteAppendAndRead)
{
    // Mode 8 appends, while mode 2 empties the file first, so "y" replaces "x" instead of
    // following it. The Unicode file has 10 bytes: a two-byte mark and four characters of two
    // bytes each. It must be reopened with format -1 to read back as the same text.
    Expect({
        {"Set t = fso.CreateTextFile(Base & \"/a.txt\")\nt.WriteLine \"one\"\nt.Write \"two\"\nt.WriteBlankLines 3\nt.Close\n"
         "Set t = fso.OpenTextFile(Base & \"/a.txt\", 8)\nt.WriteLine \"three\"\nt.Close\n"
         "Set t = fso.OpenTextFile(Base & \"/a.txt\")\nOut.Log t.ReadLine & \",\" & t.ReadLine & \",\" & t.Line\n"
         "Out.Log t.Read(2) & t.AtEndOfStream\nt.SkipLine\nOut.Log t.ReadAll & t.AtEndOfStream\nt.Close\n"
         "Out.Log Len(fso.OpenTextFile(Base & \"/a.txt\").ReadAll) & \" \" & fso.GetFile(Base & \"/a.txt\").Size",
         "one,two,3|\r\nFalse|three\r\nTrue|21 21"},
        {"Set t = fso.OpenTextFile(Base & \"/new.txt\", 2, True)\nt.Write \"x\"\nt.Close\n"
         "Set t = fso.OpenTextFile(Base & \"/new.txt\", 2)\nt.Write \"y\"\nt.Close\n"
         "Out.Log fso.OpenTextFile(Base & \"/new.txt\", 1).ReadAll",
         "y"},
        {"Set t = fso.CreateTextFile(Base & \"/u.txt\", True, True)\nt.Write \"caf\" & ChrW(233)\nt.Close\n"
         "Out.Log fso.GetFile(Base & \"/u.txt\").Size & \" \" & (fso.OpenTextFile(Base & \"/u.txt\", 1, False, -1).ReadAll = \"caf\" & ChrW(233))",
         "10 True"},
    });
}

// Err keeps its number until it is cleared, so without Err.Clear after each check a call that
// wrongly succeeded would still show the number of the one before.
TEST_F(FileSystemObject, ErrorsAreTheLanguagesNumbers)
{
    // The steps build on each other. a.txt must exist before the calls that refuse to overwrite it
    // (58). Later CreateTextFile without a second argument replaces it with an empty file: reading
    // from that write-only stream gives 54, and reading the empty file through a new stream gives
    // 62, past its end. The last call copies a folder into itself and gives 70.
    Expect({
        {"On Error Resume Next\n"
         "fso.OpenTextFile Base & \"/missing.txt\"\nOut.Log Err.Number & \" \" & Err.Description\nErr.Clear\n"
         "fso.CreateFolder Base\nOut.Log Err.Number\nErr.Clear\n"
         "fso.GetFolder Base & \"/none\"\nOut.Log Err.Number\nErr.Clear\n"
         "fso.CreateTextFile Base & \"/none/a.txt\"\nOut.Log Err.Number\nErr.Clear\n"
         "fso.CreateTextFile(Base & \"/a.txt\").Close\nfso.CreateTextFile Base & \"/a.txt\", False\nOut.Log Err.Number\nErr.Clear\n"
         "fso.CopyFile Base & \"/a.txt\", Base & \"/b.txt\"\nfso.CopyFile Base & \"/a.txt\", Base & \"/b.txt\", False\nOut.Log Err.Number\nErr.Clear\n"
         "fso.DeleteFile Base & \"/zz.txt\"\nOut.Log Err.Number\nErr.Clear\n"
         "fso.OpenTextFile Base & \"/a.txt\", 3\nOut.Log Err.Number\nErr.Clear\n"
         "fso.CreateTextFile(Base & \"/a.txt\").ReadLine\nOut.Log Err.Number\nErr.Clear\n"
         "fso.OpenTextFile(Base & \"/a.txt\").ReadLine\nOut.Log Err.Number\nErr.Clear\n"
         "fso.CopyFolder Base, Base & \"/inside\"\nOut.Log Err.Number",
         "53 File not found: '"
         "%T%/missing.txt'|58|76|76|58|58|53|5|54|62|70"},
    });
}

// Existence is checked on both sides of a move, as a copy left behind would otherwise pass. The
// last line of the first snippet asks for a folder as a file and for a file as a folder; both must
// be False.
TEST_F(FileSystemObject, FilesAndFoldersAreCopiedMovedAndDeleted)
{
    // In the second snippet b.txt is created before a.txt, yet Files lists them by name. "215" is
    // three values run together: 2 files, 1 subfolder and b.txt's 5 bytes, which must be visible
    // although its stream was never closed. Bit 16 of Attributes marks a folder. Setting f.Name
    // renames the file and moves the object along with it, so the Copy and Delete that follow act
    // on c.txt.
    Expect({
        {"fso.CreateFolder Base & \"/src\"\nfso.CreateFolder Base & \"/src/sub\"\n"
         "fso.CreateTextFile(Base & \"/src/sub/f.txt\").WriteLine \"x\"\nfso.CreateTextFile(Base & \"/src/g.log\").Close\n"
         "fso.CopyFolder Base & \"/src\", Base & \"/copy\"\nOut.Log fso.FileExists(Base & \"/copy/sub/f.txt\") & fso.FolderExists(Base & \"/copy/sub\")\n"
         "fso.MoveFolder Base & \"/copy\", Base & \"/moved\"\nOut.Log fso.FolderExists(Base & \"/copy\") & fso.FileExists(Base & \"/moved/g.log\")\n"
         "fso.CreateFolder Base & \"/dest\"\nfso.CopyFile Base & \"/src/*.log\", Base & \"/dest/\"\nOut.Log fso.FileExists(Base & \"/dest/g.log\")\n"
         "fso.MoveFile Base & \"/dest/g.log\", Base & \"/dest/h.log\"\nOut.Log fso.FileExists(Base & \"/dest/g.log\") & fso.FileExists(Base & \"/dest/h.log\")\n"
         "fso.DeleteFile Base & \"/dest/*.log\"\nfso.DeleteFolder Base & \"/moved\"\nOut.Log fso.FileExists(Base & \"/dest/h.log\") & fso.FolderExists(Base & \"/moved\")\n"
         "Out.Log fso.FileExists(Base & \"/src\") & fso.FolderExists(Base & \"/src/g.log\")",
         "TrueTrue|FalseTrue|True|FalseTrue|FalseFalse|FalseFalse"},
        {"fso.CreateFolder Base & \"/d\"\nfso.CreateTextFile(Base & \"/d/b.txt\").Write \"12345\"\nfso.CreateTextFile(Base & \"/d/a.txt\").Close\n"
         "fso.CreateFolder Base & \"/d/s\"\nSet d = fso.GetFolder(Base & \"/d\")\n"
         "For Each f In d.Files\nn = n & f.Name & \";\"\nNext\nOut.Log n & d.Files.Count & d.SubFolders.Count & d.Files(\"b.txt\").Size\n"
         "Set f = fso.GetFile(Base & \"/d/b.txt\")\nOut.Log f.Name & \" \" & f.Size & \" \" & (f.ParentFolder.Path = d.Path) & \" \" & "
         "d.Size & \" \" & (f = Base & \"/d/b.txt\") & \" \" & TypeName(f.DateLastModified) & \" \" & (f.Attributes And 16) & \" \" & (d.Attributes And 16)\n"
         "f.Name = \"c.txt\"\nOut.Log fso.FileExists(Base & \"/d/c.txt\") & (f.Path = Base & \"/d/c.txt\")\n"
         "f.Copy Base & \"/d/s/\"\nf.Delete\nOut.Log fso.FileExists(Base & \"/d/c.txt\") & fso.FileExists(Base & \"/d/s/c.txt\")",
         "a.txt;b.txt;215|b.txt 5 True 5 True Date 0 16|TrueTrue|FalseTrue"},
    });
}

// These work on the text of a path: /x/y/z.tar.gz need not exist, and neither does the folder "a"
// that ".." steps back from. Only the last extension is split off, a trailing slash is ignored
// when the name is taken, and the parent of "/x" is the root. A temporary name has 12 characters:
// "rad", five more and ".tmp".
TEST_F(FileSystemObject, PathHelpers)
{
    Expect({
        {"Out.Log fso.BuildPath(\"/a\", \"b.txt\") & \" \" & fso.BuildPath(\"/a/\", \"b\") & \" \" & fso.BuildPath(\"\", \"b\")",
         "/a/b.txt /a/b b"},
        {"p = \"/x/y/z.tar.gz\"\nOut.Log fso.GetFileName(p) & \" \" & fso.GetBaseName(p) & \" \" & fso.GetExtensionName(p) & \" \" & "
         "fso.GetParentFolderName(p) & \" \" & fso.GetParentFolderName(\"/x\") & \" \" & fso.GetFileName(\"/x/y/\") & \" [\" & "
         "fso.GetExtensionName(\"/x/y\") & \"]\"",
         "z.tar.gz z.tar gz /x/y / y []"},
        {"n = fso.GetTempName\nOut.Log (fso.GetAbsolutePathName(Base & \"/a/../b\") = Base & \"/b\") & \" \" & "
         "(Left(n, 3) = \"rad\" And Right(n, 4) = \".tmp\" And Len(n) = 12)",
         "True True"},
    });
}

// A JScript error number carries a facility in its upper half, so the snippets mask it with 0xFFFF
// to get the number VBScript shows: -2146823279 is 0x800A1391, and its low half 0x1391 is 5009.
// The failed second Add must leave the dictionary as it was, with value 2 and count 1. Setting
// description on an Error leaves its message alone, hence "5dx".
TEST_F(FileSystemObject, JScriptReachesTheSameObjects)
{
    Expect(
        {
            {"var t = fso.CreateTextFile(Base + \"/j.txt\"); t.WriteLine(\"hello\"); t.Close();\n"
             "Out.Log(fso.OpenTextFile(Base + \"/j.txt\", 1).ReadLine() + \" \" + fso.FileExists(Base + \"/j.txt\"));\n"
             "try { fso.GetFile(Base + \"/none\"); } catch (e) { Out.Log((e.number & 0xFFFF) + \" \" + e.description); }\n"
             "var d = new ActiveXObject(\"Scripting.Dictionary\"); d.Add(\"k\", 2);\n"
             "try { d.Add(\"k\", 3); } catch (e) { Out.Log((e.number & 0xFFFF) + \" \" + d.Item(\"k\") + \" \" + d.Count); }\n"
             "try { new ActiveXObject(\"No.Such\"); } catch (e) { Out.Log((e.number & 0xFFFF) + \" \" + (e.description.length > 0)); }\n"
             "Out.Log(ScriptEngine() + ScriptEngineMajorVersion());",
             "hello true|53 File not found: '%T%/none'|457 2 1|429 true|JScript5"},
            {"var d = new ActiveXObject(\"Scripting.Dictionary\"); d.Add(\"k\", fso);\n"
             "Out.Log(typeof fso + \" \" + typeof d + \" \" + typeof fso.FileExists + \" \" + d.Item(\"k\").FolderExists(Base));",
             "object object function true"},
            // A host object is an object to typeof, whichever call handed it out, unless a call of it calls its
            // default member with arguments.
            {"var f = fso.GetFolder(Base);\n"
             "Out.Log(typeof Out + \" \" + typeof f + \" \" + typeof f.Files + \" \" + typeof f.Files.Count + \" \" + "
             "typeof fso.GetFolder + \" \" + typeof new ActiveXObject(\"Scripting.Dictionary\"));",
             "object object object number function object"},
            // Errors of the script's own code carry JScript's numbers and descriptions too.
            {"try { noSuchName + 1; } catch (e) { Out.Log(e.number + \" \" + (e.number & 0xFFFF) + \" \" + (e.description == e.message)); }\n"
             "try { fso.FileExists.nothing(); } catch (e) { Out.Log((e.number & 0xFFFF) + \" \" + (e.description.length > 0)); }\n"
             "try { throw new Error(\"mine\"); } catch (e) { Out.Log(e.number + \" \" + e.description); }\n"
             "var e = new Error(\"x\"); e.number = 5; e.description = \"d\"; Out.Log(e.number + e.description + e.message);",
             "-2146823279 5009 true|5002 true|0 mine|5dx"},
        },
        u"JScript"_s);
}

TEST_F(FileSystemObject, JScriptJsonParseAppliesItsReviver)
{
    // In the first snippet the array's element 1 is an object, so its member b comes before 1, and
    // the root's empty key leaves the trailing comma. The root too has a holder, an object whose
    // one key is empty, which shows as the lone ":". What the reviver returns for the root is the
    // result of parse itself, so '[1]' becomes "r"; a reviver that is not a function, such as
    // null, is ignored.
    Expect(
        {
            // Depth first, each member with its holder as this; the root's key is empty.
            {"var seen = [];\n"
             "var o = JSON.parse('{\"a\":[1,{\"b\":2}],\"c\":3}', function (k, v) { seen.push(k); "
             "return v; });\nOut.Log(seen.join(','));",
             "0,b,1,a,c,"},
            {"var o = JSON.parse('{\"a\":1,\"b\":2,\"c\":[1,2,3]}', function (k, v) { return typeof v === 'number' ? v * 10 : v; });\n"
             "Out.Log(o.a + ' ' + o.b + ' ' + o.c.join('+'));",
             "10 20 10+20+30"},
            // A member the reviver gives undefined for is removed; an array keeps its length.
            {"var o = JSON.parse('{\"a\":1,\"drop\":2,\"l\":[5,6]}', function (k, v) { return k === 'drop' || v === 6 ? undefined : v; "
             "});\nOut.Log(Object.keys(o).join(',') + ' ' + o.l.length + ' ' + (1 in o.l));",
             "a,l 2 false"},
            {"var holders = [];\nJSON.parse('{\"x\":{\"y\":1}}', function (k, v) { holders.push(k + ':' + Object.keys(this).join('')); "
             "return v; });\nOut.Log(holders.join(' '));",
             "y:y x:x :"},
            {"Out.Log(JSON.parse('[1]', function () { return 'r'; }) + ' ' + JSON.parse('{\"a\":1}', null).a);", "r 1"},
        },
        u"JScript"_s);
}

TEST_F(FileSystemObject, TypeNameNamesTheRuntimesObjects)
{
    // The file is asked for by GetFile while the stream that created it is still open, so both
    // objects stand for it at once.
    Expect({
        {"Set f = fso.CreateTextFile(Base & \"/t.txt\")\nOut.Log TypeName(fso) & \" \" & TypeName(f) & \" \" & "
         "TypeName(fso.GetFile(Base & \"/t.txt\")) & \" \" & TypeName(fso.GetFolder(Base))\nf.Close",
         "FileSystemObject TextStream File Folder"},
    });
}

/*
 * Runs short JScript and VBScript programs against the attachments of a batch and compares the
 * value left in r, or the error raised, with what is expected. Cases in a test run in order on the
 * same batch, so later ones rely on what earlier ones added or deleted. The tests then look past
 * the scripts at the batch's tables, the attachment files on disk and the workspace after it is
 * opened again.
 */
#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/ScriptObjectsTestSupport.h"

using namespace Qt::StringLiterals;

namespace
{
// Put in front of each JScript case, so that A stands for the attachments of the first batch.
const QString A = u"var A = Batches.Item(0).Attachments; "_s;

class AttachmentsTest : public ScriptObjectsTest
{
protected:
    QString Path(const QString& name) const { return FileSystem::MergePath(GetApplicationDataPath(), name); }

    // Finds the file through the identifier stored under the name. An unknown name fails the test
    // but does not stop it, and the path is then made from -1.
    CUnicodeString AttachmentFile(const QString& name) const
    {
        int32_t id = -1;
        EXPECT_TRUE(batch->AttachmentIDs->Lookup(name, id));
        return GetAttachmentFilePath(id);
    }
};
} // namespace

// A name may not be blank, 256 characters long or already taken; a trailing space and the case of
// letters count, so 'a ' differs from 'a' and 'A '. The bytes of 'one' grow from 1, 255 to 1, 255,
// 7 and then 9, 1, 255, 7, which gives "4:9255:one". Inserting at Count appends, while deleting
// there is out of range. An object still held after its attachment is deleted raises an error, and
// other attachments keep working.
TEST_F(AttachmentsTest, MembersValuesAndErrors)
{
    RunCases(
        NewRun(),
        {
            {u"JScript"_s, A + u"r = A.IsEmpty + ':' + (A.Names === undefined)"_s, u"true:true"_s},
            {u"JScript"_s, A + u"A.AddNew('   ')"_s, ScriptError(u"MSG_PY_NAME_IS_BAD"_s)},
            {u"JScript"_s, A + u"A.AddNew('"_s + QString(256, u'n') + u"')"_s, ScriptError(u"MSG_PY_NAME_IS_BAD"_s)},
            {u"JScript"_s, A + u"A.AddNew('a '); r = A.has('a ') + ',' + A.has('a') + ',' + A.has('A ')"_s,
             u"true,false,false"_s},
            {u"JScript"_s, A + u"A.AddNew('a ')"_s, ScriptError(u"MSG_PY_NAME_IS_BAD"_s)},
            {u"JScript"_s, A + u"A.ByteArray('x')"_s, ScriptError(u"ERR_PY_ATTACHMENT_ABSENT"_s, {u"x"_s})},
            {u"JScript"_s, A + u"A.Delete('x')"_s, ScriptError(u"ERR_PY_ATTACHMENT_ABSENT"_s, {u"x"_s})},
            {u"JScript"_s, A + u"A.SaveToFile('x', 'out')"_s, ScriptError(u"ERR_PY_ATTACHMENT_ABSENT"_s, {u"x"_s})},
            {u"JScript"_s,
             A + u"var b = A.AddNew('one'); b.Add(1); b.Add(255); b.InsertAt(7, b.Count); b.InsertAt(9, 0); "
                 u"var again = A('one'); r = again.Count + ':' + again.Item(0) + again.Item(2) + ':' + again.Name"_s,
             u"4:9255:one"_s},
            {u"JScript"_s, A + u"A('one').DeleteAt(A('one').Count)"_s,
             ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
            {u"JScript"_s, A + u"A('one').InsertAt(1, -1)"_s, ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
            {u"JScript"_s, A + u"A('one').Item(4)"_s, ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
            {u"JScript"_s, A + u"A('one').Add(256)"_s,
             ScriptError(u"ERR_PY_DISP_ARGUMENT_OVERFLOW"_s, {u"1"_s, u"Add"_s})},
            {u"JScript"_s, A + u"r = new VBArray(A.Names).toArray().sort().join('|') + ':' + A.IsEmpty"_s,
             u"a |one:false"_s},
            {u"JScript"_s,
             A + u"var one = A('one'); var other = A('a '); other.Add(5); A.Delete('one'); "
                 u"r = other.Count + ':' + A.has('one'); r += ':' + one.Count"_s,
             ScriptError(u"ERR_PY_OBJECT_DELETED"_s)},
            {u"JScript"_s, A + u"var kept = A('a '); A.DeleteAll(); r = A.IsEmpty; r += kept.Count"_s,
             ScriptError(u"ERR_PY_OBJECT_DELETED"_s)},
        });
    // The last script ended in an error, but its DeleteAll had already taken effect and is not
    // taken back.
    EXPECT_TRUE(batch->AttachmentIDs->IsEmpty());
    EXPECT_TRUE(batch->LoadedAttachments->IsEmpty());
    EXPECT_TRUE(workspace->GetAttachmentIDs().IsEmpty());
    EXPECT_TRUE(batch->Modified);
}

TEST_F(AttachmentsTest, FilesInAndOut)
{
    WriteFile(Path(u"source.bin"_s), "abc");
    const QString source = Path(u"source.bin"_s);
    const QString out = Path(u"out.bin"_s);
    const CPtr<CWorkspaceScriptObject> run = NewRun();
    // The name is checked before the file: a blank name is reported even though the file is
    // missing too. A failed call leaves no attachment behind.
    RunCases(run, {
                      {u"JScript"_s, A + u"A.AddFromFile('   ', 'missing')"_s, ScriptError(u"MSG_PY_NAME_IS_BAD"_s)},
                      {u"JScript"_s, A + u"A.AddFromFile('f', 'missing')"_s,
                       ScriptError(u"ERR_PY_FILE_ABSENT"_s, {u"missing"_s})},
                      {u"JScript"_s, A + u"r = A.has('f')"_s, u"false"_s},
                      {u"JScript"_s, A + u"A.AddFromFile('f', '"_s + source + u"')"_s, u"undefined"_s},
                  });
    // The contents were taken when the file was added, so a later change to the source must not
    // show: f still has 3 bytes and starts with 97, the letter a.
    WriteFile(source, "changed");
    RunCases(run, {
                      {u"JScript"_s, A + u"var f = A('f'); r = f.Count + ':' + f.Item(0)"_s, u"3:97"_s},
                      {u"JScript"_s, A + u"A.AddNew('e'); A.SaveToFile('e', '"_s + out + u"')"_s, u"undefined"_s},
                  });
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_EQ(ReadFile(out), QByteArray());
    // An attachment without contents has no file of its own, although saving it elsewhere does
    // create an empty one.
    EXPECT_FALSE(QFile::exists(AttachmentFile(u"e"_s)));
    RunCases(run, {{u"JScript"_s, A + u"A('f').Add(100); A.SaveToFile('f', '"_s + out + u"')"_s, u"undefined"_s}});
    EXPECT_EQ(ReadFile(out), "abcd");
    // Byte 100 is the letter d. The attachment's own file holds it too, before the workspace has
    // been saved.
    EXPECT_EQ(ReadFile(AttachmentFile(u"f"_s)), "abcd");

    // Emptied contents lose their file at the next save; the attachment stays.
    RunCases(run, {{u"JScript"_s, A + u"A('f').DeleteAll(); A('e').Add(1)"_s, u"undefined"_s}});
    workspace->Save();
    EXPECT_FALSE(QFile::exists(AttachmentFile(u"f"_s)));
    EXPECT_EQ(ReadFile(AttachmentFile(u"e"_s)), QByteArray(1, '\1'));
    RunCases(run, {{u"JScript"_s, A + u"r = A.has('f')"_s, u"true"_s}});
}

TEST_F(AttachmentsTest, ContentsReachTheWorkspaceFile)
{
    RunCases(NewRun(), {{u"JScript"_s, A + u"var b = A.AddNew('note'); b.Add(65); b.Add(66)"_s, u"undefined"_s}});
    workspace->Save();
    // Opening the workspace again makes the next script read what was saved and not what was still
    // in memory. Bytes 65 and 66 have to come back, the second at index 1.
    Open();
    RunCases(NewRun(), {{u"JScript"_s, A + u"var b = A('note'); r = b.Count + ':' + b.Item(1)"_s, u"2:66"_s}});
}

// VBScript sees the same members with its own kinds of value: no names is Empty, and one name
// gives an upper bound of 0. The bytes are 7, 1, 200. Read by index the last is 200, but For Each
// yields it as a signed byte, 200 - 256 = -56.
TEST_F(AttachmentsTest, TheSameMembersFromVBScript)
{
    const QString VA = u"Set A = Batches.Item(0).Attachments\n"_s;
    RunCases(
        NewRun(),
        {
            {u"VBScript"_s, VA + u"r = A.IsEmpty & \":\" & IsEmpty(A.Names)"_s, u"True:True"_s},
            {u"VBScript"_s,
             VA +
                 u"Set b = A.AddNew(\"one\")\nb.Add 1\nb.Add 200\nb.InsertAt 7, 0\nr = A(\"one\").Count & \":\" & A(\"one\")(2) & \":\" & UBound(A.Names)"_s,
             u"3:200:0"_s},
            {u"VBScript"_s, VA + u"A.AddNew \" \""_s, ScriptError(u"MSG_PY_NAME_IS_BAD"_s)},
            {u"VBScript"_s, VA + u"Set b = A(\"one\")\nFor Each x In b\nr = r & x & \",\"\nNext"_s, u"7,1,-56,"_s},
            {u"VBScript"_s, VA + u"Set b = A(\"one\")\nA.Delete \"one\"\nr = b.Count"_s,
             ScriptError(u"ERR_PY_OBJECT_DELETED"_s)},
            {u"VBScript"_s, VA + u"r = A.has(\"one\")\nA.ByteArray \"one\""_s,
             ScriptError(u"ERR_PY_ATTACHMENT_ABSENT"_s, {u"one"_s})},
        });
}

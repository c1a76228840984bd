/*
 * Checks how batches and documents get names that can also serve as file names. The plain tests
 * run tables of cases through the name check and the tag functions; the fixture tests ask an open
 * workspace, or a batch in it, for names built from schemas. Such a name has its tags filled in
 * and is checked, and it gets a number when it is already taken. Numbers expected later in a test
 * therefore depend on the items it has created so far.
 */
#include "Workspace/Items/ItemNames.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Time.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Workspace/Items/OperatorName.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
CRegistrationParam Param(const CUnicodeString& value)
{
    CRegistrationParam param;
    param.Name = u"p"_s;
    param.Value = value;
    return param;
}

QString Today()
{
    return FormatNameDate(CTime::GetCurrentTime());
}
} // namespace

TEST(ItemNamesTest, NameCheck)
{
    const QString ninety(90, u'x');
    const struct
    {
        QString name;
        bool isBatch;
        const char* messageId; // null: valid
        // Fills in the message: the refused character, the reserved name or the greatest length
        // that fits. Two limits hold at once: 90 characters for a batch or 240 otherwise, and 255
        // bytes of UTF-8. With three-byte characters 85 x 3 = 255 fits and 86 gives 258, so 85 is
        // told. Of 64 four-byte pairs 63 fit, told as 126 because a pair counts as two QChars.
        QString parameter;
    } cases[] = {
        {u"Mail 1"_s, true, nullptr, {}},
        {u"tab\there"_s, true, nullptr, {}},
        {{}, true, "MSG_PY_EMPTY_NAME", {}},
        {u"a:b"_s, true, "MSG_PY_BAD_CHARACTER_IN_NAME", u":"_s},
        {u"a/b"_s, false, "MSG_PY_BAD_CHARACTER_IN_NAME", u"/"_s},
        {u"a\\b"_s, false, "MSG_PY_BAD_CHARACTER_IN_NAME", u"\\"_s},
        {u"a\u0001b"_s, false, "MSG_PY_BAD_CHARACTER_IN_NAME", u"\u0001"_s},
        // A forbidden character behind a control character is the one reported.
        {u"\u0001a*"_s, false, "MSG_PY_BAD_CHARACTER_IN_NAME", u"*"_s},
        {u"."_s, true, "MSG_PY_RESERVED_NAME", u"."_s},
        {u".."_s, false, "MSG_PY_RESERVED_NAME", u".."_s},
        {u"..."_s, false, nullptr, {}},
        {ninety, true, nullptr, {}},
        {ninety + u'x', true, "MSG_PY_NAME_LENGTH_OUT_OF_RANGE", u"90"_s},
        {ninety + u'x', false, nullptr, {}},
        {QString(240, u'y'), false, nullptr, {}},
        {QString(241, u'y'), false, "MSG_PY_NAME_LENGTH_OUT_OF_RANGE", u"240"_s},
        // Names become file names of at most 255 bytes: the limit told is the characters that fit.
        {QString(85, u'\u6587'), true, nullptr, {}},
        {QString(86, u'\u6587'), true, "MSG_PY_NAME_LENGTH_OUT_OF_RANGE", u"85"_s},
        {QString(90, u'\u6587'), true, "MSG_PY_NAME_LENGTH_OUT_OF_RANGE", u"85"_s},
        {QString(127, u'\u00e9'), false, nullptr, {}},
        {QString(240, u'\u00e9'), false, "MSG_PY_NAME_LENGTH_OUT_OF_RANGE", u"127"_s},
        {u"ab"_s + QString(127, u'\u00e9'), false, "MSG_PY_NAME_LENGTH_OUT_OF_RANGE", u"128"_s},
        // A pair of surrogates is one character of four bytes and is never cut.
        {u"\U0001F600"_s.repeated(63) + u"abc"_s, false, nullptr, {}},
        {u"\U0001F600"_s.repeated(64), false, "MSG_PY_NAME_LENGTH_OUT_OF_RANGE", u"126"_s},
    };
    for (const auto& c : cases) {
        // The preset text shows that a valid name leaves the message argument alone.
        CUnicodeString message = u"unchanged"_s;
        const bool valid = CWorkspace::CheckItemName(c.name, c.isBatch, message);
        EXPECT_EQ(valid, c.messageId == nullptr) << c.name.toStdString();
        const QString expected =
            c.messageId ? Messages::Format(QLatin1String(c.messageId), {c.parameter}) : u"unchanged"_s;
        EXPECT_EQ(message, expected) << c.name.toStdString();
    }
}

// Every name the check takes can be the name of a file on disk; the longest refused for its bytes cannot.
TEST(ItemNamesTest, AcceptedNamesAreFileNames)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The rows are pairs around the limit: 255 and 258 bytes, 254 and 256, 255 and 256.
    const struct
    {
        QString name;
        bool isBatch;
    } cases[] = {
        {QString(85, u'\u6587'), true},
        {QString(86, u'\u6587'), true},
        {QString(127, u'\u00e9'), false},
        {QString(128, u'\u00e9'), false},
        {u"\U0001F600"_s.repeated(63) + u"abc"_s, false},
        {u"\U0001F600"_s.repeated(63) + u"abcd"_s, false},
    };
    for (const auto& c : cases) {
        CUnicodeString message;
        const bool accepted = CWorkspace::CheckItemName(c.name, c.isBatch, message);
        QFile file(folder.filePath(c.name));
        // The file system is the judge, so the match holds only where a file name may have up to
        // 255 bytes of UTF-8.
        EXPECT_EQ(file.open(QIODevice::WriteOnly), accepted) << c.name.toStdString() << " " << message.toStdString();
    }
}

TEST(ItemNamesTest, RegistrationTags)
{
    // The first tag in the text counts, not the lowest number: the first row gives 2. When that
    // first tag has number 0 nothing is found, even though a valid tag with number 1 follows.
    const struct
    {
        QString text;
        bool found;
        int32_t n;
        QString tag;
    } cases[] = {
        {u"Box <R:2> of <R:1>"_s, true, 2, u"<R:2>"_s},
        {u"<R:01>"_s, true, 1, u"<R:01>"_s},
        {u"<R:0> then <R:1>"_s, false, 0, {}},
        {u"<R:x>"_s, false, 0, {}},
        {u"<R:3"_s, false, 0, {}},
        {u"no tag"_s, false, 0, {}},
    };
    for (const auto& c : cases) {
        int32_t n = 0;
        CUnicodeString tag;
        EXPECT_EQ(FindRegParamTag(c.text, n, &tag), c.found) << c.text.toStdString();
        if (c.found) {
            EXPECT_EQ(n, c.n);
            EXPECT_EQ(tag, c.tag);
        }
    }
    EXPECT_EQ(FormatRegParamTag(12), u"<R:12>"_s);
    EXPECT_THROW(FormatRegParamTag(0), CInternalError);
}

TEST(ItemNamesTest, RegistrationTagsResolveToNameSafeValues)
{
    const CRegistrationParams params = {Param(u"a/b"_s), Param(u"<x>"_s)};
    const struct
    {
        QString text;
        // Values are cleaned as they are put in, so a/b becomes a_b. A number past the two
        // parameters, such as 3, yields an empty value, and the blank before it stays. A tag with
        // number 0 stops the replacing, so the valid tag after it remains too.
        QString expected;
    } cases[] = {
        {u"Box <R:1>"_s, u"Box a_b"_s},
        {u"<R:2><R:2>"_s, u"_x__x_"_s},
        {u"Box <R:3>"_s, u"Box "_s},
        // Leading zeros name the same parameter and end like any other tag.
        {u"<R:01>-<R:1>"_s, u"a_b-a_b"_s},
        {u"<R:+2>"_s, u"_x_"_s},
        {u"<R:0> <R:1>"_s, u"<R:0> <R:1>"_s},
    };
    for (const auto& c : cases) {
        CUnicodeString text = c.text;
        ResolveRegParamTags(text, params);
        EXPECT_EQ(text, c.expected) << c.text.toStdString();
    }
}

TEST(ItemNamesTest, RegistrationMacros)
{
    CUnicodeString text = u"<D> <T> <S> <I> <O>"_s;
    // The values are passed in the order of the tags T, D, O, S, I, which is not their order in
    // the text.
    ApplyRegParamMacros(text, u"10-30"_s, u"01.02.2024"_s, u"op"_s, u"host"_s, u"st"_s);
    EXPECT_EQ(text, u"01.02.2024 10-30 host st op"_s);

    // Filling in the operator would make 250 + 8 = 258 characters; the result must end at
    // MaxRegistrationValueLength.
    CUnicodeString longText = QString(250, u'a') + u"<O>"_s;
    ApplyRegParamMacros(longText, {}, {}, u"operator"_s, {}, {});
    EXPECT_EQ(longText.size(), MaxRegistrationValueLength);
}

// Adds a batch type whose name holds a slash, so that a schema using the type name shows the slash
// being replaced. Tests change the schema through the type pointer before asking for names.
class ItemNamesWorkspaceTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Open();
        type = new CBatchType;
        type->Name = u"In/Out"_s;
        workspace->BatchTypes.Add(type, false);
    }

    // Drops the schema handed back; tests of that out argument call MakeDefaultBatchName
    // themselves. Asking reserves nothing: the same name is returned until a batch bears it.
    CUnicodeString DefaultName(const CRegistrationParams& params = {})
    {
        CUnicodeString schema = u"kept"_s;
        return workspace->MakeDefaultBatchName(type->UID, params, schema);
    }

    CBatchType* type = nullptr;
};

TEST_F(ItemNamesWorkspaceTest, DefaultBatchNamesAreNumberedUnlessTheSchemaNamesThem)
{
    const QString standard = Messages::Text(u"MSG_PY_BATCH_NAME"_s);
    EXPECT_EQ(DefaultName(), standard + u" 1"_s);
    CBatch* first = NewBatch(DefaultName());
    EXPECT_EQ(DefaultName(), standard + u" 2"_s);
    NewBatch(DefaultName());
    // The first number is free again once its batch is gone.
    workspace->UnregisterBatch(first);
    // Unregistering leaves the object to the caller, who has to delete it.
    delete first;
    EXPECT_EQ(DefaultName(), standard + u" 1"_s);

    type->Separation.BatchNamingSchema = u"<BT>-<D>"_s;
    const QString named = u"In_Out-"_s + Today();
    EXPECT_EQ(DefaultName(), named);
    NewBatch(named);
    // A name from a schema is tried without a number first and gets one only when taken, while the
    // standard name carries a number from the start.
    EXPECT_EQ(DefaultName(), named + u" 1"_s);
}

TEST_F(ItemNamesWorkspaceTest, SchemasWithRegistrationTags)
{
    type->Separation.BatchNamingSchema = u"Box <R:2>"_s;
    CUnicodeString schema = u"kept"_s;
    // With a single parameter the tag for number 2 is empty, and the blank left at the end is
    // trimmed. The schema is handed back with its tag unfilled, so it can be resolved again with
    // other values.
    EXPECT_EQ(workspace->MakeDefaultBatchName(type->UID, {Param(u"1"_s)}, schema), u"Box"_s);
    EXPECT_EQ(schema, u"Box <R:2>"_s);

    // No valid tag: the schema out argument keeps what it had.
    type->Separation.BatchNamingSchema = u"<R:0> <R:1>"_s;
    schema = u"kept"_s;
    workspace->MakeDefaultBatchName(type->UID, {Param(u"1"_s)}, schema);
    EXPECT_EQ(schema, u"kept"_s);

    // A value that would make the name a folder's own name falls back to the standard name.
    type->Separation.BatchNamingSchema = u"<R:1>"_s;
    EXPECT_EQ(DefaultName({Param(u".."_s)}), Messages::Text(u"MSG_PY_BATCH_NAME"_s) + u" 1"_s);
    // A tag with leading zeros does not keep naming busy.
    type->Separation.BatchNamingSchema = u"<R:01> <R:001>"_s;
    EXPECT_EQ(DefaultName({Param(u"x"_s)}), u"x x"_s);
    CUnicodeString unused;
    EXPECT_THROW(workspace->MakeDefaultBatchName(u"no such type"_s, {}, unused), CInternalError);
}

TEST_F(ItemNamesWorkspaceTest, BatchesFollowTheirRegistrationValues)
{
    CBatch* other = NewBatch(u"Box 7"_s);
    CBatch* tagged = NewBatch(u"Box 3"_s);
    // "Box 4" is out of date on purpose: MakeUniqueName works from the schema and the current
    // values, not from the present name.
    tagged->SetName(u"Box 4"_s, u"Box <R:1>"_s);
    tagged->RegistrationParameters = {Param(u"5"_s)};
    workspace->MakeUniqueName(tagged);
    EXPECT_EQ(tagged->GetName(), u"Box 5"_s);
    EXPECT_EQ(tagged->GetNameSchema(), u"Box <R:1>"_s);

    tagged->RegistrationParameters = {Param(u"7"_s)};
    workspace->MakeUniqueName(tagged);
    EXPECT_EQ(tagged->GetName(), u"Box 7 1"_s);
    // Asked again, the batch already bears the right numbered name.
    workspace->MakeUniqueName(tagged);
    EXPECT_EQ(tagged->GetName(), u"Box 7 1"_s);

    tagged->RegistrationParameters = {Param(u"\u0001"_s)};
    workspace->MakeUniqueName(tagged);
    EXPECT_EQ(tagged->GetName(), u"Box 7 1"_s) << "an invalid name leaves the batch as it was";

    // Each rename is undone on its own.
    workspace->UndoStack.Undo();
    // One step leads from "Box 7 1" straight back to "Box 5". The repeated call and the refused
    // one must therefore have added no step of their own.
    EXPECT_EQ(tagged->GetName(), u"Box 5"_s);
    EXPECT_EQ(other->GetName(), u"Box 7"_s);
    EXPECT_THROW(workspace->MakeUniqueName(other), CInternalError) << "no schema";
}

TEST_F(ItemNamesWorkspaceTest, DocumentNaming)
{
    CBatch* batch = NewBatch(u"Mail"_s);
    const auto name = [batch](CWorkspaceItem* position, const QString& barcode, const QString& explicitName = {}) {
        CUnicodeString schema = u"kept"_s;
        return batch->MakeDocumentName(position, barcode, schema, explicitName, nullptr);
    };
    // Empty schema: the barcode, cleaned.
    EXPECT_EQ(name(nullptr, u"ab/cd"_s), u"ab_cd"_s);
    EXPECT_EQ(name(nullptr, QString()), u"1"_s);
    NewDocument(batch, u"1"_s);
    EXPECT_EQ(name(nullptr, QString()), u"2"_s);

    CSetup<CUnicodeString> replacement(SettingsSectionShell, u"InvalidBarcodeCharsReplacement"_s, u"_"_s);
    // A replacement that is itself forbidden in names is not used, and the underscore takes over.
    // An empty one is accepted and simply drops the character.
    replacement.Set(u"/"_s);
    EXPECT_EQ(name(nullptr, u"a:b"_s), u"a_b"_s);
    replacement.Set(QString());
    EXPECT_EQ(name(nullptr, u"a:b"_s), u"ab"_s);
    replacement.Set(u"_"_s);
    EXPECT_EQ(name(nullptr, QString(300, u'z')).size(), 240);

    workspace->BatchTypes.Types[0]->Separation.DocumentNamingSchema = u" Part <N> "_s;
    CDocument* second = NewDocument(batch, u"x"_s);
    CDocument* third = NewDocument(batch, u"y"_s);
    CPage* inThird = NewPage(third);
    // N is the place the new document would take among the three there are. After the third, or
    // after a page in it, that is 4; after the second it is 3. Null means the end and the batch
    // itself the start.
    EXPECT_EQ(name(third, {}), u"Part 4"_s);
    EXPECT_EQ(name(inThird, {}), u"Part 4"_s);
    EXPECT_EQ(name(second, {}), u"Part 3"_s);
    EXPECT_EQ(name(nullptr, {}), u"Part 4"_s);
    EXPECT_EQ(name(batch, {}), u"Part 1"_s);
    NewDocument(batch, u"Part 1"_s);
    EXPECT_EQ(name(batch, {}), u"Part 1 1"_s);

    workspace->BatchTypes.Types[0]->Separation.DocumentNamingSchema = u"<B>-<N>"_s;
    CUnicodeString schema = u"kept"_s;
    EXPECT_EQ(batch->MakeDocumentName(batch, {}, schema, {}, nullptr), u"Mail-1"_s);
    // The schema handed back has its number settled at 1, while the batch name stays a tag.
    EXPECT_EQ(schema, u"<B>-1"_s);

    // Names that cannot be names fall back to numbering.
    workspace->BatchTypes.Types[0]->Separation.DocumentNamingSchema = u"<V>"_s;
    // An explicit name is not cleaned as a barcode is: a:b is refused instead of becoming a_b.
    // Numbering starts from the place, so four documents give 5 although 2 is free.
    EXPECT_EQ(name(nullptr, {}, u"a:b"_s), u"5"_s);
    EXPECT_EQ(name(nullptr, u".."_s), u"5"_s);
    workspace->BatchTypes.Types[0]->Separation.DocumentNamingSchema = QString(241, u'n');
    EXPECT_EQ(name(nullptr, {}), u"5"_s);

    // A name that a leaving document still has may be taken, once.
    CHashTable<CUnicodeString> reusable;
    reusable.Add(u"x"_s);
    // A document still bears this name, but the entry in reusable lets it be given again, and the
    // call uses the entry up. The next call finds the name taken and adds a number.
    EXPECT_EQ(batch->MakeDocumentName(nullptr, {}, schema, u"x"_s, &reusable), u"x"_s);
    EXPECT_FALSE(reusable.Has(u"x"_s));
    EXPECT_EQ(batch->MakeDocumentName(nullptr, {}, schema, u"x"_s, &reusable), u"x 1"_s);
}

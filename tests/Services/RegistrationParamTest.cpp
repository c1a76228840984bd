/*
 * Checks how a list of registration parameters goes to XML and back, and the rules for comparing
 * and searching such parameters. Param builds sparse inputs and FullDefinition one with each
 * member used here set, so that a lost member shows. SerializeRegistrationParams both writes and
 * reads, so a test can write a list and read it back through the same document. Several lists that
 * are read into start with an old entry, since a read must replace what was there.
 */
#include "Services/Options/RegistrationParam.h"

#include "Platform/Objects/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace Qt::StringLiterals;

namespace
{
// Type, Comment and PossibleValues keep what the default constructor gives them.
CRegistrationParam Param(const QString& name, const QString& value, bool required = false, bool readOnly = false)
{
    CRegistrationParam param;
    param.Name = name;
    param.Value = value;
    param.IsRequired = required;
    param.IsReadOnly = readOnly;
    return param;
}

CRegistrationParam FullDefinition()
{
    CRegistrationParam param = Param(u"Branch"_s, u"North  side"_s, true, true);
    param.Type = RegistrationParamType::DropdownList;
    param.Comment = u"Where the\tmail came in"_s;
    // The double space, the tab in the comment and the empty last value would not survive if
    // whitespace were normalised or empty items were dropped on the way through XML.
    param.PossibleValues = {u"North  side"_s, u"South"_s, u""_s};
    return param;
}

std::string Text(const CXmlDocumentPtr& document)
{
    std::ostringstream out;
    // Raw output has no indents or line breaks, so a whole document can be compared with one
    // string literal.
    document->save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}
} // namespace

TEST(RegistrationParamTest, FullListReadsBackEqual)
{
    CRegistrationParams written = {FullDefinition(), Param(u"Plain"_s, {})};
    CXmlDocumentPtr document = CreateXmlDocument();
    const CXmlElement root = GetDocumentElement(document, false, u"Type"_s);
    // The third argument is false to write and true to read, the fourth limits the work to names
    // and values, and the fifth picks DocumentRegistrationParameters instead of
    // RegistrationParameters as the list's element.
    SerializeRegistrationParams(written, root, false, false, true);
    ASSERT_TRUE(root.child("DocumentRegistrationParameters"));
    EXPECT_FALSE(root.child("RegistrationParameters"));

    // The stale entry must be gone after the read: a read that appended would give three entries,
    // not two.
    CRegistrationParams read = {Param(u"Stale"_s, u"x"_s)};
    SerializeRegistrationParams(read, root, true, false, true);
    ASSERT_EQ(read.GetSize(), 2);
    EXPECT_TRUE(read[0].IsEqual(written[0]));
    // Compared on its own because IsEqual leaves the comment out.
    EXPECT_EQ(read[0].Comment, written[0].Comment);
    EXPECT_TRUE(read[1].IsEqual(written[1]));

    // The optional items of the plain parameter were not written.
    const CXmlElement plain = root.child("DocumentRegistrationParameters").last_child();
    // The type is written even when it is the default one, unlike the items below.
    EXPECT_STREQ(plain.attribute("Type").value(), "Text");
    EXPECT_FALSE(plain.child("Value"));
    EXPECT_FALSE(plain.child("Comment"));
    EXPECT_FALSE(plain.attribute("IsRequired"));
    EXPECT_FALSE(plain.attribute("IsReadOnly"));
    EXPECT_FALSE(plain.child("PossibleValuesList"));
}

TEST(RegistrationParamTest, ValuesOnlyFormCarriesNameAndValue)
{
    CRegistrationParams written = {FullDefinition()};
    CXmlDocumentPtr document = CreateXmlDocument();
    const CXmlElement root = GetDocumentElement(document, false, u"ToFolder"_s);
    SerializeRegistrationParams(written, root, false, true, false);
    EXPECT_EQ(Text(document), "<ToFolder><RegistrationParameters><RegParam><Name>Branch</Name>"
                              "<Value><![CDATA[North  side]]></Value></RegParam></RegistrationParameters></ToFolder>");

    // Reading the full form as values gives new parameters, whatever the list held before.
    CXmlDocumentPtr full = CreateXmlDocument();
    SerializeRegistrationParams(written, GetDocumentElement(full, false, u"T"_s), false, false, false);
    // Starts with the same name and all members set, so a read that merged into the old entry
    // would keep its type, flags and possible values.
    CRegistrationParams read = {FullDefinition()};
    SerializeRegistrationParams(read, full->document_element(), true, true, false);
    ASSERT_EQ(read.GetSize(), 1);
    const CRegistrationParam fresh;
    EXPECT_EQ(read[0].Name, u"Branch"_s);
    EXPECT_EQ(read[0].Value, u"North  side"_s);
    EXPECT_EQ(read[0].Type, fresh.Type);
    EXPECT_TRUE(read[0].Comment.isEmpty());
    EXPECT_FALSE(read[0].IsRequired);
    EXPECT_FALSE(read[0].IsReadOnly);
    EXPECT_TRUE(read[0].PossibleValues.IsEmpty());
}

TEST(RegistrationParamTest, EmptyAndAbsentListsReadAsEmpty)
{
    CRegistrationParams empty;
    CXmlDocumentPtr document = CreateXmlDocument();
    const CXmlElement root = GetDocumentElement(document, false, u"T"_s);
    SerializeRegistrationParams(empty, root, false, false, false);
    EXPECT_FALSE(root.first_child());

    // In turn: no list element, an empty one, and a filled one of the document kind, which a read
    // with the last argument false must pass over.
    const char* sources[] = {"<T/>", "<T><RegistrationParameters/></T>",
                             "<T><DocumentRegistrationParameters><RegParam><Name>a</Name></RegParam>"
                             "</DocumentRegistrationParameters></T>"};
    for (const char* source : sources) {
        CXmlDocumentPtr input = CreateXmlDocument();
        ASSERT_TRUE(input->load_string(source));
        CRegistrationParams read = {Param(u"Old"_s, u"1"_s)};
        SerializeRegistrationParams(read, input->document_element(), true, false, false);
        EXPECT_TRUE(read.IsEmpty()) << source;
    }
}

TEST(RegistrationParamTest, UnknownTypeNameIsRefused)
{
    CXmlDocumentPtr input = CreateXmlDocument();
    ASSERT_TRUE(input->load_string("<T><RegistrationParameters><RegParam Type='dropdownlist'><Name>a</Name></RegParam>"
                                   "<RegParam Type='Number'><Name>b</Name></RegParam></RegistrationParameters></T>"));
    CRegistrationParams read;
    // At least one of the two type names has to make the whole read fail; skipping the entry or
    // falling back to a default type would not pass.
    EXPECT_THROW(SerializeRegistrationParams(read, input->document_element(), true, false, false), CCheckException);
}

TEST(RegistrationParamTest, EqualityIgnoresOnlyTheComment)
{
    const CRegistrationParam base = FullDefinition();
    CRegistrationParam other = base;
    other.Comment = u"something else"_s;
    EXPECT_TRUE(base.IsEqual(other));

    // Each change touches one member of a fresh copy. Name and possible values differ by case
    // alone, and DeleteAt(2) drops just the empty last value, so that one counts too.
    const std::function<void(CRegistrationParam&)> changes[] = {
        [](CRegistrationParam& p) { p.Name = u"branch"_s; },
        [](CRegistrationParam& p) { p.Type = RegistrationParamType::Text; },
        [](CRegistrationParam& p) { p.Value = u"South"_s; },
        [](CRegistrationParam& p) { p.IsRequired = false; },
        [](CRegistrationParam& p) { p.IsReadOnly = false; },
        [](CRegistrationParam& p) { p.PossibleValues.DeleteAt(2); },
        [](CRegistrationParam& p) { p.PossibleValues[1] = u"south"_s; },
    };
    for (const auto& change : changes) {
        CRegistrationParam changed = base;
        change(changed);
        EXPECT_FALSE(base.IsEqual(changed));
    }
}

TEST(RegistrationParamTest, ListChecks)
{
    // An empty list has nothing to edit and nothing left to fill. A required parameter without a
    // value counts as unfilled only if it can be edited: the second case is read-only and passes,
    // the third is not and fails.
    const struct
    {
        CRegistrationParams params;
        bool editable;
        bool filled;
    } cases[] = {
        {{}, false, true},
        {{Param(u"a"_s, {}, true, true)}, false, true},
        {{Param(u"a"_s, {}, true, false)}, true, false},
        {{Param(u"a"_s, u"v"_s, true, false), Param(u"b"_s, {}, false, false)}, true, true},
        {{Param(u"a"_s, {}, false, true), Param(u"b"_s, {}, true, false)}, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasEditableRegParam(c.params), c.editable);
        EXPECT_EQ(AreRequiredRegValuesFilled(c.params), c.filled);
    }

    const CRegistrationParams params = {Param(u"a"_s, {}), Param(u"B"_s, {}), Param(u"b"_s, {}), Param(u"b"_s, u"2"_s)};
    // The match is exact and the first one wins: "B" at 1 is passed over, and the duplicate at 3
    // is not reached.
    EXPECT_EQ(IndexOfRegistrationParam(params, u"b"_s), 2);
    EXPECT_EQ(IndexOfRegistrationParam(params, u"c"_s), -1);
}

/*
 * Runs the batch and document naming template checks and the batch type name check over tables of
 * inputs. Each refused template row gives a message identifier with parameters, and the refusal is
 * compared with the same message formatted by Messages::Format, so the wording of a message can
 * change without breaking the test. The second test fills one list of batch types and then tries
 * typed names against it together with the name the type already has.
 */
#include "Workspace/BatchTypes/NamingTemplateCheck.h"

#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/BatchTypes.h"
#include "Workspace/FakeBatchTypesHost.h"

#include <gtest/gtest.h>

namespace
{
struct TemplateCase
{
    const char* name;
    bool batch;
    QString text;
    // Reaches the batch check alone. In the document row with <R:1> the 5 is not passed on, so the
    // tag is refused whatever the number.
    int32_t regParams;
    // Empty: accepted.
    QString messageId;
    // For a length refusal this is the limit, for a bad character the character itself. An
    // unusable tag is reported by its opening bracket.
    QStringList params;
};

TEST(NamingTemplateCheck, TemplatesAreTriedWithSampleValues)
{
    const QString badChar = QStringLiteral("MSG_PY_BAD_CHARACTER_IN_NAME");
    const QString tooLong = QStringLiteral("MSG_PY_NAME_LENGTH_OUT_OF_RANGE");
    const TemplateCase cases[] = {
        {"empty batch template", true, "", 0, "", {}},
        {"date, underscore, counter", true, "<D>_<N>", 0, "", {}},
        {"batch type and time", true, "<BT> <T>", 0, "", {}},
        {"existing parameter disappears", true, "<R:2>", 2, "", {}},
        {"parameter tag beside text", true, "Box <R:1>-<N>", 1, "", {}},
        {"parameter beyond the list", true, "<R:3>", 2, badChar, {"<"}},
        {"leading zero is replaced as written", true, "a<R:01>", 1, "", {}},
        {"no tag between brackets", true, "<X>", 0, badChar, {"<"}},
        {"document tag in a batch template", true, "<V>", 0, badChar, {"<"}},
        {"slash", true, "a/b", 0, badChar, {"/"}},
        {"blank only", true, "   ", 0, "", {}},
        {"90 characters", true, QString(90, u'a'), 0, "", {}},
        {"91 characters", true, QString(91, u'a'), 0, tooLong, {"90"}},
        {"dot is a folder", true, ".", 0, "MSG_PY_RESERVED_NAME", {"."}},
        {"document tags", false, "<B> <V> <D> <T> <N>", 0, "", {}},
        {"registration tag in a document template", false, "<R:1>", 5, badChar, {"<"}},
        {"batch type tag in a document template", false, "<BT>", 0, badChar, {"<"}},
        {"240 characters", false, QString(240, u'a'), 0, "", {}},
        {"241 characters", false, QString(241, u'a'), 0, tooLong, {"240"}},
    };
    for (const TemplateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CUnicodeString> refusal =
            c.batch ? CheckBatchNamingTemplate(c.text, c.regParams) : CheckDocumentNamingTemplate(c.text);
        if (c.messageId.isEmpty()) {
            EXPECT_FALSE(refusal.has_value()) << refusal->toStdString();
        } else {
            // Ends the test here, because the next line dereferences the optional.
            ASSERT_TRUE(refusal.has_value());
            EXPECT_EQ(*refusal, Messages::Format(c.messageId, c.params));
        }
    }
}

TEST(BatchTypeName, OwnNameOrAFreeOne)
{
    CFakeBatchTypesHost host;
    CBatchTypes list(host);
    list.Add(new CBatchType, false);
    for (const char* name : {"Invoices", "Letters"}) {
        auto* type = new CBatchType;
        type->Name = QString::fromLatin1(name);
        list.Add(type, false);
    }
    struct Case
    {
        QString typed;
        QString own;
        bool accepted;
    };
    // The typed name is taken without surrounding blanks, so " Invoices " still counts as the
    // type's own name. Case matters: "letters" passes although "Letters" is in the list. A blank
    // name is refused even where the own name is empty too.
    const Case cases[] = {
        {"Invoices", "Invoices", true}, {" Invoices ", "Invoices", true},
        {"Letters", "Invoices", false}, {"Orders", "Invoices", true},
        {"", "Invoices", false},        {"   ", "", false},
        {"letters", "Invoices", true},  {GetUnsortedBatchTypeName(), "Invoices", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " for " + c.own.toStdString());
        EXPECT_EQ(IsBatchTypeNameAcceptable(list, c.typed, c.own), c.accepted);
    }
}
} // namespace

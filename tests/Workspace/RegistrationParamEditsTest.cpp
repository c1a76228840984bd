/*
 * Checks the helpers for editing a list of registration parameters: tags in a naming template must
 * go on meaning the same parameter when the list changes, and a definition or value must be judged
 * before it is stored. Tags count from 1 while list positions count from 0, which the expected
 * texts rest on. The deletion cases each start from a new list and template.
 */
#include "Workspace/BatchTypes/RegistrationParamEdits.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypeSamples.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
QStringList Names(const CRegistrationParams& list)
{
    QStringList names;
    for (int32_t i = 0; i < list.GetSize(); ++i)
        names << list[i].Name;
    return names;
}
} // namespace

TEST(RegistrationParamEditsTest, TemplateTagsFollowTheirParameters)
{
    // Inserted between the first and the second of three.
    CUnicodeString inserted = u"<R:1>-<R:2>-<R:3>-<R:3>"_s;
    // Position 1 is where the new parameter goes and 4 the count with it. Tag 1 lies before it and
    // stays; 2 becomes 3, and both tags 3 become 4. In the second call nothing follows position 2,
    // so nothing moves.
    ShiftRegParamTagsForInsert(inserted, 1, 4);
    EXPECT_EQ(inserted, u"<R:1>-<R:3>-<R:4>-<R:4>"_s);
    CUnicodeString atEnd = u"<R:1><R:2>"_s;
    ShiftRegParamTagsForInsert(atEnd, 2, 3);
    EXPECT_EQ(atEnd, u"<R:1><R:2>"_s);

    const struct
    {
        const char* name;
        std::vector<int32_t> deleted;
        QString expectedTemplate;
        QStringList expectedNames;
    } cases[] = {
        {"the second", {1}, u"a<R:1>bc<R:2>"_s, {u"A"_s, u"C"_s}},
        {"the first and the third", {2, 0}, u"ab<R:1>c"_s, {u"B"_s}},
        {"all", {0, 1, 2}, u"abc"_s, {}},
    };
    for (const auto& c : cases) {
        CRegistrationParams list = RegParamsNamed({u"A"_s, u"B"_s, u"C"_s});
        CUnicodeString namingTemplate = u"a<R:1>b<R:2>c<R:3>"_s;
        // Deleting positions 2 and 0 drops tags 3 and 1, and the tag of B falls from 2 to 1. That
        // row gives its positions in descending order, so the result may not hang on ascending
        // ones.
        DeleteRegParams(list, namingTemplate, c.deleted);
        EXPECT_EQ(namingTemplate, c.expectedTemplate) << c.name;
        EXPECT_EQ(Names(list), c.expectedNames) << c.name;
    }
}

TEST(RegistrationParamEditsTest, DefinitionsAreCheckedBeforeTheyAreStored)
{
    using R = CRegParamRefusal;
    const CRegistrationParams list = RegParamsNamed({u"Customer"_s, u"Year"_s});
    const struct
    {
        const char* name;
        QString typed;
        int32_t type;
        bool required;
        bool readOnly;
        QString value;
        int32_t possible;
        R::Field refused;
    } cases[] = {
        {"own name", u" Year "_s, RegistrationParamType::Text, false, false, {}, 0, R::None},
        {"another's name", u"Customer"_s, RegistrationParamType::Text, false, false, {}, 0, R::Name},
        {"blank", u"  "_s, RegistrationParamType::Text, false, false, {}, 0, R::Name},
        {"too long", QString(256, u'x'), RegistrationParamType::Text, false, false, {}, 0, R::Name},
        {"255 characters", QString(255, u'x'), RegistrationParamType::Text, false, false, {}, 0, R::None},
        {"required read-only without value", u"Year"_s, RegistrationParamType::Text, true, true, u" "_s, 0, R::Value},
        {"required, not read-only, empty", u"Year"_s, RegistrationParamType::Text, true, false, {}, 0, R::None},
        {"list without values", u"Year"_s, RegistrationParamType::DropdownList, false, false, {}, 0, R::PossibleValues},
        {"list with values", u"Year"_s, RegistrationParamType::DropdownList, true, true, {}, 2, R::None},
    };
    for (const auto& c : cases) {
        // Position 1, Year, is the definition being edited, so its own name is no duplicate, even
        // with blanks around it, while Customer at position 0 is.
        const R refusal = CheckRegistrationParam(list, 1, c.typed, c.type, c.required, c.readOnly, c.value, c.possible);
        EXPECT_EQ(refusal.Where, c.refused) << c.name;
        if (refusal.Where != R::None) {
            // A refusal has to name a message that really has a text.
            EXPECT_FALSE(Messages::Text(QString::fromUtf16(refusal.MessageId)).isEmpty()) << c.name;
        }
    }

    const QSet<CUnicodeString> others{u"2024"_s, u"2025"_s};
    // Blanks at the ends do not count: " 2025" is a duplicate of 2025, and blanks alone are no
    // value.
    EXPECT_TRUE(IsAcceptableRegParamValue(u" 2026 "_s, others));
    EXPECT_FALSE(IsAcceptableRegParamValue(u" 2025"_s, others));
    EXPECT_FALSE(IsAcceptableRegParamValue(u"  "_s, others));
}

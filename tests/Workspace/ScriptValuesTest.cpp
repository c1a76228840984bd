/*
 * Checks a script value list and the helpers that unpack script arguments, using plain local data.
 * The list under test works on an array owned by the test: it reads and edits that array through
 * two callables, so both the stored values and the number of reported changes can be watched.
 * Refusals are compared as text built from the exception's message id and parameters.
 */
#include "Workspace/Scripts/ScriptValues.h"
#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/ScriptPageRect.h"
#include "Workspace/Scripts/ScriptArguments.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
// Passing actions give a null QString, which equals the empty expectation. The space is added even
// without parameters, so the expected ids end in a blank.
QString Refusal(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CCheckException& e) {
        return e.MessageId() + u' ' + e.Params().join(u',');
    }
    return {};
}
} // namespace

TEST(ScriptValuesTest, MembersFollowTheListRulesAndReportEveryChange)
{
    CArray<CUnicodeString> values{u"ABC"_s};
    int changes = 0;
    const CPtr<CScriptValues> list =
        MakeObject<CScriptValues>([&]() -> const CArray<CUnicodeString>& { return values; },
                                  [&](const std::function<void(CArray<CUnicodeString>&)>& change) {
                                      // The count follows the change, so a change that throws is
                                      // not counted.
                                      change(values);
                                      ++changes;
                                  });
    // The cases share one list and run in order: after the blank is added the list holds two
    // values, so 2 is the first index past the end.
    const struct
    {
        std::function<void()> action;
        QString refusal;
    } cases[] = {
        {[&] { list->Add({}); }, u"MSG_PY_REG_PARAM_VALUE_IS_BAD "_s},
        {[&] { list->Add(u"ABC"_s); }, u"MSG_PY_REG_PARAM_VALUE_IS_BAD "_s},
        {[&] { list->Add(u" "_s); }, {}},
        {[&] { EXPECT_FALSE(list->Has(u"abc"_s)); }, {}},
        {[&] { list->Item(-1); }, u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE "_s},
        {[&] { list->Item(2); }, u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE "_s},
        {[&] { list->Delete(u"abc"_s); }, u"ERR_PY_VALUE_ABSENT abc"_s},
        {[&] { list->Delete(u"ABC"_s); }, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Refusal(c.action), c.refusal);
    EXPECT_TRUE(values.IsEqual({u" "_s}));
    // One accepted Add and one accepted Delete.
    EXPECT_EQ(changes, 2);

    // Taken before DeleteAll, the enumerator must still yield the blank; asking for 5 gives the 1
    // there is.
    const CVariant enumerator = list->Invoke(DISPID_NEWENUM, DISPATCH_PROPERTYGET, {});
    list->DeleteAll();
    EXPECT_EQ(changes, 3);
    QList<CVariant> snapshot;
    dynamic_cast<IEnumVARIANT*>(enumerator.ObjectValue().Get())->Next(5, snapshot);
    ASSERT_EQ(snapshot.size(), 1);
    EXPECT_EQ(snapshot[0].StringValue(), u" "_s);

    list->MarkDeleted();
    EXPECT_EQ(Refusal([&] { list->Count(); }), u"ERR_PY_OBJECT_DELETED "_s);
    EXPECT_EQ(changes, 3);
}

TEST(ScriptArgumentsTest, ObjectArgumentsAndNumberedChecks)
{
    const CPtr<CScriptPageRect> rect = MakeObject<CScriptPageRect>();
    CVariant value(rect);
    EXPECT_EQ(VariantToObject<CScriptPageRect>(value), rect.Get());
    // A by-reference variant is followed to the object it points to.
    EXPECT_EQ(VariantToObject<CScriptPageRect>(CVariant::Ref(&value)), rect.Get());
    // A number, a text, an empty variant and an object of another class fail alike.
    for (const CVariant& wrong :
         {CVariant(5), CVariant(u"text"_s), CVariant(), CVariant(MakeObject<COwnScriptValues>())}) {
        try {
            VariantToObject<CScriptPageRect>(wrong);
            ADD_FAILURE();
        } catch (const CComException& e) {
            EXPECT_EQ(e.HResult(), HResult::E_INVALIDARG_);
        }
    }
    EXPECT_EQ(Refusal([] { CheckWithNumbers(true, u"ERR_PY_INVALID_ARGUMENT"_s, 0); }), QString());
    // The two numbers left out are reported as 0.
    EXPECT_EQ(Refusal([] { CheckWithNumbers(false, u"ERR_PY_INVALID_ARGUMENT"_s, 7000); }),
              u"ERR_PY_INVALID_ARGUMENT 7000,0,0"_s);
}

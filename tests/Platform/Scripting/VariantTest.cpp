/*
 * These tests pin down how variants convert between script types and how script errors are stored
 * and read back. The conversion table sends each value through Convert, which turns a thrown
 * CComException into a result code so that successes and failures can stand in one list. Further
 * tests cover conversion through a reference, and the stored error information: SetScriptErrorInfo
 * or ScriptErrorFromException fills it and ReadScriptErrorInfo takes it. That information outlives
 * a single call, so the order of the writes and reads matters.
 */
#include "Platform/Scripting/Variant.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/ScriptErrorInfo.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace
{
// The outcome of a conversion: the value's text form, or the failure's result code.
struct Outcome
{
    // Empty means that the conversion threw, which is not the same as a conversion to an empty
    // text.
    std::optional<QString> text;
    int32_t hresult = 0;
};

// Changes the type and then renders the result as text, so a table row can state any target type
// as a string. Only CComException becomes an outcome; any other exception leaves the helper and
// fails the test.
Outcome Convert(const CVariant& value, VarType type, uint16_t flags = 0)
{
    try {
        const CVariant result = value.ChangeType(type, flags);
        EXPECT_EQ(result.Type(), type);
        return {VariantToString(result), 0};
    } catch (const CComException& e) {
        return {std::nullopt, e.HResult()};
    }
}
} // namespace

TEST(VariantTest, ConversionsFollowTheTable)
{
    using namespace HResult;
    // Some rows mark a boundary. 2.5 gives 2 and 3.5 gives 4 because halves go to the even
    // neighbour, and 3000000000 overflows I4, whose largest value is 2147483647. True is -1 as a
    // number, and its word form is written or read only with VARIANT_ALPHABOOL. In the date row
    // 36526 is the day 2000-01-01 and .5 is noon.
    const struct
    {
        CVariant value;
        VarType type;
        uint16_t flags;
        const char16_t* expected; // null: the conversion fails with `failure`
        int32_t failure;
    } cases[] = {
        {CVariant(), VarType::String, 0, u"", 0},
        {CVariant(), VarType::I4, 0, u"0", 0},
        {CVariant(), VarType::Boolean, 0, u"0", 0},
        {CVariant::Null(), VarType::String, 0, nullptr, DISP_E_TYPEMISMATCH},
        {CVariant::Null(), VarType::I4, 0, nullptr, DISP_E_TYPEMISMATCH},
        {CVariant(true), VarType::String, 0, u"-1", 0},
        {CVariant(true), VarType::String, VARIANT_ALPHABOOL, u"True", 0},
        {CVariant(false), VarType::I4, 0, u"0", 0},
        {CVariant(u" true "_s), VarType::Boolean, VARIANT_ALPHABOOL, u"-1", 0},
        {CVariant(u"FALSE"_s), VarType::Boolean, VARIANT_ALPHABOOL, u"0", 0},
        {CVariant(u"True"_s), VarType::Boolean, 0, nullptr, DISP_E_TYPEMISMATCH},
        {CVariant(u"2"_s), VarType::Boolean, 0, u"-1", 0},
        {CVariant(u"yes"_s), VarType::Boolean, VARIANT_ALPHABOOL, nullptr, DISP_E_TYPEMISMATCH},
        {CVariant(u" 42 "_s), VarType::I4, 0, u"42", 0},
        {CVariant(u"&H1F"_s), VarType::I4, 0, u"31", 0},
        {CVariant(u""_s), VarType::I4, 0, nullptr, DISP_E_TYPEMISMATCH},
        {CVariant(u"4x"_s), VarType::I4, 0, nullptr, DISP_E_TYPEMISMATCH},
        {CVariant(u"3000000000"_s), VarType::I4, 0, nullptr, DISP_E_OVERFLOW},
        {CVariant(2.5), VarType::I4, 0, u"2", 0},
        {CVariant(3.5), VarType::I4, 0, u"4", 0},
        {CVariant(-2.5), VarType::I4, 0, u"-2", 0},
        {CVariant(1e10), VarType::I4, 0, nullptr, DISP_E_OVERFLOW},
        {CVariant(300), VarType::UI1, 0, nullptr, DISP_E_OVERFLOW},
        {CVariant(-1), VarType::UI1, 0, nullptr, DISP_E_OVERFLOW},
        {CVariant(200), VarType::UI1, 0, u"200", 0},
        {CVariant(0.5), VarType::String, 0, u"0.5", 0},
        {CVariant(1e20), VarType::String, 0, u"1E+20", 0},
        {CVariant(7), VarType::Double, 0, u"7", 0},
        {CVariant::Date(36526.5), VarType::String, 0, u"2000-01-01 12:00:00", 0},
        {CVariant(u"2000-01-02"_s), VarType::Date, 0, u"2000-01-02", 0},
        {CVariant(QList<CVariant>{CVariant(1)}), VarType::String, 0, nullptr, DISP_E_TYPEMISMATCH},
        {CVariant(u"x"_s), VarType::Object, 0, nullptr, DISP_E_TYPEMISMATCH},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Convert(c.value, c.type, c.flags);
        const QString label = u"%1 -> %2"_s.arg(c.value.StringValue()).arg(int(c.type));
        if (c.expected) {
            // This has to be an ASSERT: the next line dereferences the optional, which is empty
            // after a failed conversion.
            ASSERT_TRUE(outcome.text) << qPrintable(label) << " failed with " << std::hex << outcome.hresult;
            EXPECT_EQ(*outcome.text, QString::fromUtf16(c.expected)) << qPrintable(label);
        } else {
            // A conversion that wrongly succeeds is caught here too, since its outcome carries 0
            // and not the expected code.
            EXPECT_EQ(outcome.hresult, c.failure) << qPrintable(label);
        }
    }
}

TEST(VariantTest, ConversionsSeeThroughReferencesAndLeaveTheArgumentAlone)
{
    CVariant target(u"12"_s);
    const CVariant reference = CVariant::Ref(&target);
    // The reference points at a string, so the helper must follow it to the target before it
    // converts "12" to 12.
    EXPECT_EQ(VariantToInt(reference), 12);
    EXPECT_TRUE(VariantToBool(reference));
    // Converting through the reference must not rewrite the target in place; it is still a string
    // after both calls.
    EXPECT_EQ(target.Type(), VarType::String);
    EXPECT_FALSE(VariantToBool(CVariant(0)));
    EXPECT_TRUE(VariantToBool(CVariant(u"True"_s)));
    // An empty variant becomes an empty text while Null throws, so callers cannot treat the two
    // alike.
    EXPECT_EQ(VariantToString(CVariant()), QString());
    EXPECT_THROW(VariantToString(CVariant::Null()), CComException);
}

TEST(ScriptErrorInfoTest, ErrorInformationIsTakenOnceAndExceptionsKeepTheirKind)
{
    SetScriptErrorInfo(u"Source"_s, u"What happened"_s);
    QString source = u"old"_s;
    QString description = u"old"_s;
    ReadScriptErrorInfo(source, description);
    EXPECT_EQ(source, u"Source"_s);
    EXPECT_EQ(description, u"What happened"_s);
    // The assignments run before the call and yield the variables themselves. As the first read
    // has taken the information, this one must leave both texts untouched.
    ReadScriptErrorInfo(source = u"kept"_s, description = u"kept"_s);
    EXPECT_EQ(source, u"kept"_s);
    EXPECT_EQ(description, u"kept"_s);

    const struct
    {
        // An exception_ptr keeps the dynamic type of the exception, which lets one table mix COM,
        // check and standard exceptions.
        std::exception_ptr error;
        int32_t hresult;
    } cases[] = {
        {std::make_exception_ptr(CComException(HResult::E_POINTER_, u"null"_s)), HResult::E_POINTER_},
        {std::make_exception_ptr(CCheckException(u"ERR_PY_OBJECT_DELETED"_s)), HResult::E_FAIL_},
        {std::make_exception_ptr(std::runtime_error("standard")), HResult::E_FAIL_},
        {std::make_exception_ptr(std::bad_alloc()), HResult::E_OUTOFMEMORY_},
    };
    for (const auto& c : cases) {
        const CScriptErrorInfo info = ScriptErrorFromException(c.error);
        EXPECT_EQ(info.hresult, c.hresult);
        EXPECT_FALSE(info.description.isEmpty());
        // The conversion must also have stored the error: otherwise the description would keep its
        // earlier text and differ from the returned one.
        ReadScriptErrorInfo(source, description);
        EXPECT_EQ(description, info.description);
    }
}

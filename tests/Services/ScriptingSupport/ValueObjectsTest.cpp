/*
 * Checks three kinds of script value: image saving options, the rectangle they hold, and
 * enumerators over bytes and strings. The options test is a table: steps run on newly built
 * options, Refusal reduces a raised check error to its id, State reduces the result to one text,
 * and both are compared. The rectangle test goes through name lookup and Invoke, and the
 * enumerator test walks one sequence, so its later expectations depend on the position left by
 * earlier calls.
 */
#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/EnumVariant.h"
#include "Services/ScriptingSupport/ScriptImageSavingOptions.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
using Options = CScriptImageSavingOptions;

// The check error that an action raises, or empty when it succeeds.
QString Refusal(const std::function<void()>& action)
{
    // CCheckException alone becomes an id; another exception type passes through and fails the
    // test.
    try {
        action();
    } catch (const CCheckException& e) {
        return e.MessageId();
    }
    return {};
}

QString State(const Options& o)
{
    return u"%1 %2 %3 %4"_s.arg(o.GetFormat(), o.GetColorType(), o.GetCodec()).arg(o.GetQuality());
}
} // namespace

TEST(ScriptImageSavingOptionsTest, SettersFollowTheRulesOfFormatsColoursAndCodecs)
{
    const struct
    {
        // Steps may raise partway. The calls before the refused one keep their effect, as in jpg
        // followed by a refused BlackAndWhite, which stays jpg GrayScale Jpg.
        std::function<void(Options&)> steps;
        QString refusal;
        QString state;
    } cases[] = {
        {[](Options&) {}, {}, u"tif BlackAndWhite None 100"_s},
        {[](Options& o) { o.SetFormat(u"JPG"_s); }, {}, u"jpg GrayScale Jpg 100"_s},
        {[](Options& o) {
             o.SetFormat(u"jpg"_s);
             o.SetColorType(u"BlackAndWhite"_s);
         },
         u"ERR_PY_SCRIPT_BAD_IMAGE_COLOR_TYPE"_s, u"jpg GrayScale Jpg 100"_s},
        {[](Options& o) {
             o.SetColorType(u"fullcolor"_s);
             o.SetFormat(u"tif"_s);
         },
         {},
         u"tif FullColor Zip 100"_s},
        {[](Options& o) {
             o.SetColorType(u"FullColor"_s);
             o.SetFormat(u"tif"_s);
             // Going back to BlackAndWhite keeps Zip, though untouched options pair BlackAndWhite
             // with None: the codec depends on the path taken, not just on the final colour type.
             o.SetColorType(u"BlackAndWhite"_s);
         },
         {},
         u"tif BlackAndWhite Zip 100"_s},
        {[](Options& o) {
             o.SetFormat(u"pdf"_s);
             o.SetCodec(u"Zip"_s);
         },
         u"ERR_PY_CODEC_CHANGING_FORBIDDEN"_s, u"pdf BlackAndWhite CCITT4Fax 100"_s},
        {[](Options& o) { o.SetCodec(u"Jpg"_s); }, u"ERR_PY_SCRIPT_BAD_IMAGE_CODEC"_s, u"tif BlackAndWhite None 100"_s},
        {[](Options& o) { o.SetFormat(u"gif"_s); }, u"ERR_PY_SCRIPT_BAD_IMAGE_FILE_FORMAT"_s,
         u"tif BlackAndWhite None 100"_s},
        {[](Options& o) { o.SetQuality(0); }, u"ERR_PY_COMPRESSION_RATIO_OUT_OF_THE_RANGE"_s,
         u"tif BlackAndWhite None 100"_s},
        {[](Options& o) { o.SetQuality(101); }, u"ERR_PY_COMPRESSION_RATIO_OUT_OF_THE_RANGE"_s,
         u"tif BlackAndWhite None 100"_s},
        {[](Options& o) {
             o.SetColorType(u"GrayScale"_s);
             o.SetCodec(u"Zip"_s);
             // 50 is within the range but refused under Zip, with another id than 0 or 101 gets;
             // the same value passes under Jpg in the next row.
             o.SetQuality(50);
         },
         u"ERR_PY_SCRIPT_BAD_IMAGE_COMPRESSION_RATIO"_s, u"tif GrayScale Zip 100"_s},
        {[](Options& o) {
             o.SetFormat(u"jpg"_s);
             o.SetQuality(50);
         },
         {},
         u"jpg GrayScale Jpg 50"_s},
        {[](Options& o) { o.SetFormat(u"png"_s); }, {}, u"png BlackAndWhite None 100"_s},
    };
    for (const auto& c : cases) {
        Options options;
        EXPECT_EQ(Refusal([&] { c.steps(options); }), c.refusal) << qPrintable(c.state);
        EXPECT_EQ(State(options), c.state);
    }
}

TEST(ScriptImageSavingOptionsTest, TheRectangleIsCopiedInAndHandedOutAsTheOptionsOwn)
{
    const CPtr<Options> options = MakeObject<Options>();
    const CPtr<CScriptPageRect> rect = MakeObject<CScriptPageRect>();
    rect->Right = 10;
    CVariant value(rect);
    // The name is lower case here and capitalised below, so both spellings must find the same
    // property.
    options->Invoke(options->GetIDOfName(u"rect"_s), DISPATCH_PROPERTYPUT, std::span<CVariant>(&value, 1));
    rect->Right = 20;
    EXPECT_EQ(options->GetRect().Right, 10);
    const CVariant own = options->Invoke(options->GetIDOfName(u"Rect"_s), DISPATCH_PROPERTYGET, {});
    // The getter hands out the object that the options hold, so a write through it changes them,
    // while the put above took a copy and kept Right at 10.
    dynamic_cast<CScriptPageRect*>(own.ObjectValue().Get())->Left = 3;
    EXPECT_EQ(options->GetRect().Left, 3);
    CVariant text(u"no rectangle"_s);
    EXPECT_THROW(options->Invoke(options->GetIDOfName(u"Rect"_s), DISPATCH_PROPERTYPUT, std::span<CVariant>(&text, 1)),
                 CComException);
}

TEST(EnumVariantTest, EnumeratorsHandOutASnapshotInSteps)
{
    const CPtr<IEnumVARIANT> bytes = MakeByteEnum(QByteArray("\x01\xC8\x03", 3));
    QList<CVariant> out;
    EXPECT_TRUE(bytes->Next(0, out));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(bytes->Next(1, out));
    const CPtr<IEnumVARIANT> clone = bytes->Clone();
    // Two of the three bytes are left, so asking for 5 appends those two and returns false; out
    // reaches 3 because Next adds to the list without clearing it.
    EXPECT_FALSE(bytes->Next(5, out));
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[1].Type(), VarType::I1);
    // 0xC8 is 200 unsigned; as a signed byte it is 200 - 256 = -56.
    EXPECT_EQ(out[1].IntValue(), -56);
    EXPECT_FALSE(bytes->Next(1, out));
    out.clear();
    // The clone was taken after one byte and keeps its own position, so it delivers the second
    // byte although its source is at the end.
    EXPECT_TRUE(clone->Next(1, out));
    EXPECT_EQ(out[0].IntValue(), -56);
    clone->Reset();
    EXPECT_FALSE(bytes->Next(1, out));

    QStringList texts{u"a"_s, u"b"_s, u"c"_s};
    const CPtr<IEnumVARIANT> strings = MakeStringEnum(texts);
    texts.clear();
    // A Skip that lands exactly on the end returns false, unlike Next(3) below, which returns true
    // when it takes exactly the last three.
    EXPECT_FALSE(strings->Skip(3));
    out.clear();
    EXPECT_FALSE(strings->Next(1, out));
    strings->Reset();
    EXPECT_TRUE(strings->Skip(2));
    // Stepping back past the start returns false but still moves to the start: from 2, -5 ends at
    // 0, so the next three are a, b, c.
    EXPECT_FALSE(strings->Skip(-5));
    EXPECT_TRUE(strings->Next(3, out));
    EXPECT_EQ(out[2].StringValue(), u"c"_s);
}

/*
 * Runs VBScript regular expressions on top of QRegularExpression. Writing a property stores the
 * value and marks the compiled expression stale; Compiled() rebuilds it on the next use from the
 * translated pattern, so a syntax error shows when the expression is run and not when the pattern
 * is set. Test asks for one match directly, while Execute and Replace share Matches(), which obeys
 * the Global option. Execute wraps its matches in objects inside a collection, and Replace builds
 * a new string.
 */
#include "Platform/Scripting/VBScript/VBRegExp.h"

#include "Platform/Scripting/DispatchError.h"
#include "Platform/Scripting/DispatchMembers.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/ScriptCollection.h"
#include "Platform/Scripting/VBScript/VBError.h"

using namespace Qt::StringLiterals;

namespace
{
constexpr int32_t kPatternSyntaxError = 5017;
// Any character but the language's line ends.
const QString kNotLineEnd = uR"([^\n\r\x{2028}\x{2029}])"_s;

// CVBRegExp::Invoke relies on this order: the properties run from kPattern to kMultiline, and the
// three options follow one another from kIgnoreCase.
enum Member : DISPID
{
    kPattern = 1,
    kIgnoreCase,
    kGlobal,
    kMultiline,
    kTest,
    kExecute,
    kReplace,
};

// A match (its value is the default member) with its position and the texts of its groups.
class CVBMatch : public IDispatch, public IFreeThreaded
{
public:
    explicit CVBMatch(const QRegularExpressionMatch& match) : m_match(match) {}

    DISPID GetIDOfName(const CUnicodeString& name) override
    {
        return FindMemberName(name, {{u"Value", DISPID_VALUE}, {u"FirstIndex", 1}, {u"Length", 2}, {u"SubMatches", 3}});
    }
    bool IsPropertyRead(DISPID) override { return true; }
    CUnicodeString TypeName() const override { return u"IMatch2"_s; }
    CVariant Invoke(DISPID id, uint16_t flags, std::span<CVariant> args) override
    {
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
            ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
        // SubMatches may be indexed at once: m.SubMatches(0).
        CheckArgCount(args, 0, id == 3 ? 1 : 0, {});
        switch (id) {
        case DISPID_VALUE:
            return CVariant(m_match.captured(0));
        case 1:
            return CVariant(int32_t(m_match.capturedStart(0)));
        case 2:
            return CVariant(int32_t(m_match.capturedLength(0)));
        case 3: {
            QList<CVariant> groups;
            // lastCapturedIndex() stops at the last group that took part, so the second loop fills
            // up to the pattern's group count. With (a)|(b)|(c) on "b" it is 2: group 1 gives an
            // empty value, group 2 gives "b", and the second loop adds an empty value for group 3.
            for (int i = 1; i <= m_match.lastCapturedIndex(); ++i)
                groups.append(m_match.hasCaptured(i) ? CVariant(m_match.captured(i)) : CVariant());
            for (int i = m_match.lastCapturedIndex() + 1; i <= m_match.regularExpression().captureCount(); ++i)
                groups.append(CVariant());
            auto subMatches = MakeObject<CScriptCollection>(std::move(groups));
            if (args.empty())
                return CVariant(CPtr<IObject>(static_cast<IDispatch*>(subMatches.Get())));
            return subMatches->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, args);
        }
        default:
            ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
        }
    }

private:
    // Holds its own expression and subject text, so a later change of the pattern does not alter a
    // match already returned.
    QRegularExpressionMatch m_match;
};
} // namespace

// Rewrites in one pass the constructs that PCRE reads differently. inClass is true between [ and
// ], where the characters . ^ $ are literal and must be copied unchanged.
QString TranslateVBPattern(const QString& pattern, bool multiline)
{
    QString result;
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // An escape is copied as a pair, and before the class test, so that \] does not end a
        // class and \. stays a literal dot. A lone backslash at the end is copied by itself.
        if (c == u'\\' && i + 1 < pattern.size()) {
            const QChar next = pattern[i + 1];
            if (next == u'u' && i + 5 < pattern.size()) {
                bool ok = false;
                const QString hex = pattern.mid(i + 2, 4);
                hex.toUInt(&ok, 16);
                if (ok) {
                    result += u"\\x{"_s + hex + u'}';
                    i += 5;
                    continue;
                }
            }
            result += c;
            result += next;
            ++i;
            continue;
        }
        if (inClass) {
            if (c == u']')
                inClass = false;
            result += c;
            continue;
        }
        if (c == u'[') {
            // PCRE takes a ] right after [ or [^ as a member of the class. Here [] matches
            // nothing, hence a lookahead that always fails, and [^] matches any character, line
            // ends included.
            if (pattern.mid(i, 2) == u"[]"_s) {
                result += u"(?!)"_s;
                ++i;
            } else if (pattern.mid(i, 3) == u"[^]"_s) {
                result += u"[\\s\\S]"_s;
                i += 2;
            } else {
                inClass = true;
                result += c;
            }
            continue;
        }
        // The multiline anchors are negative lookarounds, so they hold at the ends of the text as
        // well as beside a line end. Otherwise $ becomes \z, because PCRE's $ also matches before
        // a final newline: a$ must not match "a\n".
        if (c == u'.')
            result += kNotLineEnd;
        else if (c == u'^')
            result += multiline ? u"(?<!"_s + kNotLineEnd + u')' : u"^"_s;
        else if (c == u'$')
            result += multiline ? u"(?!"_s + kNotLineEnd + u')' : u"\\z"_s;
        else
            result += c;
    }
    return result;
}

DISPID CVBRegExp::GetIDOfName(const CUnicodeString& name)
{
    return FindMemberName(name, {{u"Pattern", kPattern},
                                 {u"IgnoreCase", kIgnoreCase},
                                 {u"Global", kGlobal},
                                 {u"Multiline", kMultiline},
                                 {u"Test", kTest},
                                 {u"Execute", kExecute},
                                 {u"Replace", kReplace}});
}

const QRegularExpression& CVBRegExp::Compiled()
{
    if (m_dirty) {
        QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
        if (m_ignoreCase)
            options |= QRegularExpression::CaseInsensitiveOption;
        // Multiline acts through the translation and not through an option, so a change to it
        // needs a new compilation too.
        m_compiled = QRegularExpression(TranslateVBPattern(m_pattern, m_multiline), options);
        m_dirty = false;
    }
    // Tested outside the block above, since m_dirty is already cleared: an invalid pattern throws
    // on every use until a property is written.
    if (!m_compiled.isValid())
        throw CVBRuntimeError(kPatternSyntaxError, u"Syntax error in regular expression"_s);
    return m_compiled;
}

QList<QRegularExpressionMatch> CVBRegExp::Matches(const CUnicodeString& text)
{
    const QRegularExpression& expression = Compiled();
    QList<QRegularExpressionMatch> matches;
    qsizetype from = 0;
    // from may equal the text's size, since an empty match is possible there. With Global set, x*
    // on "ab" matches at 0, 1 and 2; from is then 3 and the loop ends.
    while (from <= text.size()) {
        QRegularExpressionMatch match = expression.match(text, from);
        if (!match.hasMatch())
            break;
        // An empty match moves on by one character, so that the search ends.
        from = match.capturedEnd(0) + (match.capturedLength(0) == 0 ? 1 : 0);
        // The move comes after from is computed, because match must not be read afterwards.
        matches.append(std::move(match));
        if (!m_global)
            break;
    }
    return matches;
}

CUnicodeString CVBRegExp::Replace(const CUnicodeString& text, const CUnicodeString& replacement)
{
    QString result;
    // End of the last match handled. Replacing b by [$&] in "abc" adds "a", then "[b]", sets this
    // to 2, and the rest "c" follows after the loop.
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& match : Matches(text)) {
        result += QStringView(text).mid(copied, match.capturedStart(0) - copied);
        for (qsizetype i = 0; i < replacement.size(); ++i) {
            const QChar c = replacement[i];
            // A $ that ends the replacement has a null next and is written as it stands.
            const QChar next = i + 1 < replacement.size() ? replacement[i + 1] : QChar();
            if (c != u'$' || next.isNull()) {
                result += c;
                continue;
            }
            if (next == u'$') {
                result += u'$';
            } else if (next == u'&') {
                result += match.captured(0);
            } else if (next == u'`') {
                result += QStringView(text).left(match.capturedStart(0));
            } else if (next == u'\'') {
                result += QStringView(text).mid(match.capturedEnd(0));
            } else if (next.isDigit() && next != u'0') {
                // $n and $nn name a group the pattern has; else the text stays as written.
                int group = next.digitValue();
                const QChar third = i + 2 < replacement.size() ? replacement[i + 2] : QChar();
                // The second digit counts only if that group exists: with 12 groups $12 is group
                // 12, with 3 it is group 1 followed by "2", and with none "$12" stays.
                if (third.isDigit() && group * 10 + third.digitValue() <= match.regularExpression().captureCount()) {
                    group = group * 10 + third.digitValue();
                    ++i;
                }
                if (group > match.regularExpression().captureCount()) {
                    result += c;
                    continue;
                }
                // A group that took no part in the match adds nothing.
                result += match.captured(group);
            } else {
                result += c;
                continue;
            }
            // Skips the character after $. The branches that keep the $ as text continue before
            // this, so that character is then handled by itself.
            ++i;
        }
        // Checked after each match too, since $` and $' can add almost the whole text every time.
        VBCheckLength(result.size());
        copied = match.capturedEnd(0);
    }
    result += QStringView(text).mid(copied);
    VBCheckLength(result.size());
    return result;
}

CVariant CVBRegExp::Invoke(DISPID id, uint16_t flags, std::span<CVariant> args)
{
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    if (id >= kPattern && id <= kMultiline) {
        // Indexed by id - kIgnoreCase, so kGlobal gives 1. kPattern would give -1 and is therefore
        // handled apart in both branches.
        bool* options[] = {&m_ignoreCase, &m_global, &m_multiline};
        if (put) {
            CheckArgCount(args, 1, 1, {});
            if (id == kPattern)
                m_pattern = VBToString(args[0]);
            else
                *options[id - kIgnoreCase] = VBToBool(args[0]);
            m_dirty = true;
            return {};
        }
        CheckArgCount(args, 0, 0, {});
        return id == kPattern ? CVariant(m_pattern) : CVariant(*options[id - kIgnoreCase]);
    }
    if (put)
        ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
    switch (id) {
    case kTest:
        CheckArgCount(args, 1, 1, u"Test"_s);
        // Starts at the beginning whatever Global says and keeps no position, so repeated calls on
        // the same text agree.
        return CVariant(Compiled().match(VBToString(args[0])).hasMatch());
    case kExecute: {
        CheckArgCount(args, 1, 1, u"Execute"_s);
        // Without a match the caller gets an empty collection, not an error.
        QList<CVariant> matches;
        for (const QRegularExpressionMatch& match : Matches(VBToString(args[0])))
            matches.append(CVariant(CPtr<IObject>(static_cast<IDispatch*>(MakeObject<CVBMatch>(match).Get()))));
        return CVariant(
            CPtr<IObject>(static_cast<IDispatch*>(MakeObject<CScriptCollection>(std::move(matches)).Get())));
    }
    case kReplace:
        CheckArgCount(args, 2, 2, u"Replace"_s);
        return CVariant(Replace(VBToString(args[0]), VBToString(args[1])));
    default:
        ThrowDispatchError(HResult::DISP_E_MEMBERNOTFOUND);
    }
}

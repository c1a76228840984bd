/*
 * Turns VBScript source text into a flat list of tokens in one scan from left to right. The loop
 * in Run looks at the current character, and at the next where needed, then hands over to a reader
 * that appends its token and leaves m_pos past what it consumed. The readers share m_pos, m_line
 * and m_lineStart, from which tokens and errors get their zero-based line and column. Blanks,
 * comments and continuations leave no token, while line ends and colons both become NewLine. The
 * first malformed piece throws, so a caller gets the whole list or nothing.
 */
#include "Platform/Scripting/VBScript/VBLexer.h"

#include "Platform/Scripting/VBScript/VBDate.h"
#include "Platform/Scripting/VBScript/VBError.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace
{
// A '_' is no letter, so it cannot open a name; Run tries it as a line continuation instead.
bool IsNameStart(QChar c)
{
    return c.isLetter();
}

bool IsNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// An integer literal is an Integer when it fits in 16 bits, a Long in 32, else a Double.
CVariant IntegerLiteral(double value)
{
    // A number's text carries no sign, as '-' is an operator of its own: 32767 is an Integer,
    // 32768 a Long and 2147483648 a Double.
    if (value >= -32768 && value <= 32767)
        return CVariant::Integer(VarType::I2, int64_t(value));
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
        return CVariant(int32_t(value));
    return CVariant(value);
}

// Good for one scan, since Run moves the token list out. The code is held by reference and must
// outlive the lexer.
class CLexer
{
public:
    explicit CLexer(const CUnicodeString& code) : m_code(code) {}

    std::vector<CVBToken> Run()
    {
        // Each branch has to move m_pos or throw, or the loop would not end. Operator comes last
        // because '.' and '&' can also open a number.
        while (m_pos < m_code.size()) {
            const QChar c = m_code[m_pos];
            if (c == u' ' || c == u'\t' || c == u'\r' || c == QChar(0xA0)) {
                ++m_pos;
            } else if (c == u'\n') {
                // Pushed before m_pos and m_line move, so that the token carries the line it ends.
                Push(VBToken::NewLine, u"\n"_s);
                ++m_pos;
                ++m_line;
                m_lineStart = m_pos;
            } else if (c == u':') {
                Push(VBToken::NewLine, u":"_s);
                ++m_pos;
            } else if (c == u'\'') {
                SkipComment();
            } else if (c == u'_' && IsContinuation()) {
                // IsContinuation has already moved to the next line. A '_' it turns down falls
                // through to Operator, which rejects it.
                continue;
            } else if (c == u'"') {
                String();
            } else if (c == u'#') {
                Date();
            } else if (c.isDigit() || (c == u'.' && m_pos + 1 < m_code.size() && m_code[m_pos + 1].isDigit() &&
                                       !PreviousEndsValue())) {
                // A '.' opens a number only if a digit follows and no value touches it on the
                // left: "x = .5" holds 0.5, while in "a.5" the '.' is an operator.
                Number();
            } else if (c == u'&' && m_pos + 1 < m_code.size() &&
                       (m_code[m_pos + 1].toLower() == u'h' || m_code[m_pos + 1].toLower() == u'o')) {
                RadixNumber();
            } else if (IsNameStart(c)) {
                Name();
            } else if (c == u'[') {
                BracketName();
            } else {
                Operator();
            }
        }
        // Closes the last statement even without a final line end, so the list ends with NewLine
        // and End even for empty code.
        Push(VBToken::NewLine, u"\n"_s);
        Push(VBToken::End, {});
        return std::move(m_tokens);
    }

private:
    [[noreturn]] void Fail(const CUnicodeString& text) { throw CVBSyntaxError{text, m_line, int(m_pos - m_lineStart)}; }

    // The column comes from m_pos unless start is given, so a reader that has moved past its text
    // must pass where it began. The returned reference holds only until the next Push, which may
    // move the vector's storage.
    CVBToken& Push(VBToken type, const CUnicodeString& text, qsizetype start = -1)
    {
        CVBToken token;
        token.type = type;
        token.text = text;
        token.line = m_line;
        token.column = int((start < 0 ? m_pos : start) - m_lineStart);
        m_tokens.push_back(std::move(token));
        return m_tokens.back();
    }

    bool PreviousEndsValue() const
    {
        if (m_tokens.empty() || m_pos == 0 || m_code[m_pos - 1].isSpace())
            return false;
        const CVBToken& last = m_tokens.back();
        return last.type == VBToken::Name || last.type == VBToken::Literal || last.text == u")"_s;
    }

    // A '_' after a blank with only blanks (or a comment-free line end) after it joins the next line.
    bool IsContinuation()
    {
        if (m_pos > 0 && !m_code[m_pos - 1].isSpace())
            return false;
        qsizetype next = m_pos + 1;
        while (next < m_code.size() && (m_code[next] == u' ' || m_code[next] == u'\t' || m_code[next] == u'\r'))
            ++next;
        if (next < m_code.size() && m_code[next] != u'\n')
            return false;
        // Steps over the line end without a NewLine, so the statement goes on. At the end of the
        // code m_pos lands one past the size, which the '<' test in Run takes as finished.
        m_pos = next + 1;
        ++m_line;
        m_lineStart = m_pos;
        return true;
    }

    // Stops before the line end, so Run still emits the NewLine that closes the statement. A ':'
    // inside a comment is skipped with the rest.
    void SkipComment()
    {
        while (m_pos < m_code.size() && m_code[m_pos] != u'\n')
            ++m_pos;
    }

    void String()
    {
        const qsizetype start = m_pos++;
        QString text;
        for (;;) {
            // The error points at the opening quote, not at the place where the scan gave up, as
            // Fail would.
            if (m_pos >= m_code.size() || m_code[m_pos] == u'\n')
                throw CVBSyntaxError{u"Unterminated string constant"_s, m_line, int(start - m_lineStart)};
            if (m_code[m_pos] == u'"') {
                // A doubled quote stands for one quote and does not end the string: "a""b" in the
                // code gives the text a"b.
                if (m_pos + 1 < m_code.size() && m_code[m_pos + 1] == u'"') {
                    text += u'"';
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                break;
            }
            text += m_code[m_pos++];
        }
        Push(VBToken::Literal, text, start).value = CVariant(text);
    }

    void Date()
    {
        const qsizetype start = m_pos++;
        const qsizetype end = m_code.indexOf(u'#', m_pos);
        const qsizetype lineEnd = m_code.indexOf(u'\n', m_pos);
        if (end < 0 || (lineEnd >= 0 && lineEnd < end))
            Fail(u"Syntax error"_s);
        const std::optional<double> days = ParseVBDate(m_code.mid(m_pos, end - m_pos), VBLiteralLocale());
        if (!days)
            Fail(u"Syntax error"_s);
        m_pos = end + 1;
        Push(VBToken::Literal, {}, start).value = CVariant::Date(*days);
    }

    void Number()
    {
        const qsizetype start = m_pos;
        // Set by a '.' or an exponent, it makes the literal a Double even if the value is whole:
        // 1e3 is a Double, 1000 an Integer.
        bool fraction = false;
        while (m_pos < m_code.size() && m_code[m_pos].isDigit())
            ++m_pos;
        if (m_pos < m_code.size() && m_code[m_pos] == u'.') {
            fraction = true;
            ++m_pos;
            while (m_pos < m_code.size() && m_code[m_pos].isDigit())
                ++m_pos;
        }
        if (m_pos < m_code.size() && m_code[m_pos].toLower() == u'e') {
            // The exponent is taken only if a digit follows its optional sign. In "2e+" m_pos
            // stays at the 'e', so the literal is 2 and the rest becomes further tokens.
            qsizetype next = m_pos + 1;
            if (next < m_code.size() && (m_code[next] == u'+' || m_code[next] == u'-'))
                ++next;
            if (next < m_code.size() && m_code[next].isDigit()) {
                fraction = true;
                m_pos = next;
                while (m_pos < m_code.size() && m_code[m_pos].isDigit())
                    ++m_pos;
            }
        }
        const QString text = m_code.mid(start, m_pos - start);
        const double value = text.toDouble();
        if (std::isinf(value))
            Fail(u"Overflow"_s);
        Push(VBToken::Literal, text, start).value = fraction ? CVariant(value) : IntegerLiteral(value);
    }

    void RadixNumber()
    {
        const qsizetype start = m_pos;
        const int base = m_code[m_pos + 1].toLower() == u'h' ? 16 : 8;
        m_pos += 2;
        const qsizetype digits = m_pos;
        // Letters beyond F are taken too, so that &H1G fails as a whole instead of splitting into
        // &H1 and a name. The conversion below also fails for a prefix without digits.
        while (m_pos < m_code.size() && (base == 16 ? m_code[m_pos].isLetterOrNumber() : m_code[m_pos].isDigit()))
            ++m_pos;
        bool ok = false;
        const qulonglong value = m_code.mid(digits, m_pos - digits).toULongLong(&ok, base);
        if (!ok || value > 0xFFFFFFFFull)
            Fail(u"Syntax error"_s);
        if (m_pos < m_code.size() && m_code[m_pos] == u'&')
            ++m_pos;
        // As in the language, &HFFFF is -1 (16 bits) and &HFFFFFFFF is -1 (32 bits).
        CVariant literal;
        // The bits are kept and the top one gives the sign: &H7FFF is 32767, &H8000 is -32768 and
        // &H10000 is the Long 65536.
        if (value <= 0xFFFF)
            literal = CVariant::Integer(VarType::I2, int16_t(uint16_t(value)));
        else
            literal = CVariant(int32_t(uint32_t(value)));
        Push(VBToken::Literal, m_code.mid(start, m_pos - start), start).value = literal;
    }

    void Name()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_code.size() && IsNamePart(m_code[m_pos]))
            ++m_pos;
        const QString text = m_code.mid(start, m_pos - start);
        const QString key = text.toLower();
        // The whole name is compared, so "remark" stays a name.
        if (key == u"rem"_s) {
            SkipComment();
            return;
        }
        const bool joined = start > 0 && m_code[start - 1] == u'.';
        CVBToken& token = Push(VBToken::Name, text, start);
        token.key = key;
        token.joined = joined;
    }

    void BracketName()
    {
        const qsizetype start = m_pos;
        const qsizetype end = m_code.indexOf(u']', m_pos);
        if (end < 0)
            Fail(u"Expected ']'"_s);
        const QString text = m_code.mid(start + 1, end - start - 1);
        m_pos = end + 1;
        CVBToken& token = Push(VBToken::Name, text, start);
        token.key = text.toLower();
        token.joined = start > 0 && m_code[start - 1] == u'.';
        token.escaped = true;
    }

    void Operator()
    {
        static const QString twoChar[] = {u"<="_s, u">="_s, u"<>"_s};
        // The longer operators go first, or "<=" would come out as '<' and '='.
        for (const QString& op : twoChar) {
            if (QStringView(m_code).mid(m_pos, 2) == op) {
                Push(VBToken::Operator, op);
                m_pos += 2;
                return;
            }
        }
        const QChar c = m_code[m_pos];
        if (!QStringView(u"(),.=<>+-*/\\^&").contains(c))
            Fail(u"Invalid character"_s);
        CVBToken& token = Push(VBToken::Operator, QString(c));
        token.joined = m_pos > 0 && !m_code[m_pos - 1].isSpace();
        ++m_pos;
    }

    const CUnicodeString& m_code;
    qsizetype m_pos = 0;
    // Where the current line begins; it has to move together with m_line, or columns would be
    // counted from an earlier line.
    qsizetype m_lineStart = 0;
    int m_line = 0;
    std::vector<CVBToken> m_tokens;
};
} // namespace

std::vector<CVBToken> TokenizeVBScript(const CUnicodeString& code)
{
    return CLexer(code).Run();
}

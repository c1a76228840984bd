/*
 * Turns VBScript tokens into a syntax tree by recursive descent and then gives the names in it
 * their variable slots. One cursor moves over the token list; statement methods append to the
 * block they are given, and expression methods return the node they built. Binding runs after the
 * whole text is parsed, because a declaration or an assignment further down decides what a name
 * further up means. A syntax error is thrown at the point where it is found, which abandons the
 * parse, so the nesting and loop counters need no repair. The three functions at the end each make
 * a parser for one use.
 */
#include "Platform/Scripting/VBScript/VBError.h"
#include "Platform/Scripting/VBScript/VBLexer.h"
#include "Platform/Scripting/VBScript/VBSyntax.h"

#include <QHash>
#include <QSet>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
// Code nested deeper than this (expressions, blocks) is refused, so that parsing hostile code cannot
// exhaust the stack.
constexpr int kMaxNesting = 120;

// The token list does not change after construction, so a reference from Peek or Next stays good
// while the cursor moves on; many methods hold one to stamp a node built later. The list must hold
// at least one token, and the loops that run to the end rely on the last one being End.
class CParser
{
public:
    // asProcedure treats the main code as a procedure's body: its variables become slots instead
    // of globals, and Exit Sub, Exit Function and Exit Property are accepted in it.
    CParser(std::vector<CVBToken> tokens, bool asProcedure) : m_tokens(std::move(tokens)), m_asProcedure(asProcedure) {}

    // An expression alone (Eval's text).
    VBExprPtr RunExpression(const CVBProcedure* scope)
    {
        SkipNewLines();
        VBExprPtr expr = ParseExpression();
        SkipNewLines();
        // Anything left over is an error, so "a b" is not quietly read as "a".
        if (!At(VBToken::End))
            Fail(u"Expected end of statement"_s);
        // With a null scope nothing is bound and the names keep the slot they were made with.
        BindToScope(expr.get(), scope);
        return expr;
    }

    // Code that runs in a procedure's frame (Execute's text): its names of the procedure's variables are
    // those variables.
    std::unique_ptr<CVBProgram> RunIn(const CVBProcedure* scope)
    {
        // Run binds the main code first, and the names found among the scope's locals are then
        // pointed at its slots. Other names keep what Run gave them, and so do procedures and
        // classes defined in the text.
        std::unique_ptr<CVBProgram> program = Run();
        ForEachStmt(program->main.body,
                    [&](CVBStmt& stmt) { ForEachExprOf(stmt, [&](CVBExpr& expr) { BindName(expr, scope); }); });
        return program;
    }

    // For one call per parser, since the program is moved out at the end. It parses everything
    // first and binds afterwards.
    std::unique_ptr<CVBProgram> Run()
    {
        m_program = std::make_unique<CVBProgram>();
        m_program->main.name = u"<main>"_s;
        SkipNewLines();
        // Option Explicit counts here alone, before any other code; further down the word is
        // reserved and fails in ParseStatement.
        if (IsWord(u"option"_s)) {
            Next();
            ExpectWord(u"explicit"_s);
            ExpectStatementEnd();
            m_program->optionExplicit = true;
        }
        while (!At(VBToken::End)) {
            if (At(VBToken::NewLine)) {
                Next();
                continue;
            }
            if (IsWord(u"class"_s)) {
                ParseClass();
                continue;
            }
            // Must come before the Public and Private test below, for "Public Sub" starts with the
            // same word.
            if (IsProcedureStart()) {
                m_program->procedures.push_back(ParseProcedure(false));
                continue;
            }
            // In the main code Public and Private declare variables just as Dim does. "Public
            // Const" is left to ParseStatement.
            if ((IsWord(u"public"_s) || IsWord(u"private"_s)) && !IsWordAt(1, u"const"_s)) {
                ParseDimList(m_program->main.body, VBStmtKind::Dim, Next());
                continue;
            }
            ParseStatement(m_program->main.body);
        }
        // As global code the main part fills the program's lists of globals and constants; as a
        // procedure it gets locals like the others.
        Bind(m_program->main, !m_asProcedure);
        for (auto& procedure : m_program->procedures)
            Bind(*procedure, false);
        for (auto& cls : m_program->classes) {
            for (auto& procedure : cls->procedures)
                Bind(*procedure, false);
        }
        return std::move(m_program);
    }

private:
    // Tokens.
    const CVBToken& Peek(int ahead = 0) const
    {
        // Looking past the end gives the last token again, so callers may look ahead without a
        // bounds check.
        const size_t index = std::min(m_pos + size_t(ahead), m_tokens.size() - 1);
        return m_tokens[index];
    }
    bool At(VBToken type) const { return Peek().type == type; }
    bool IsWordAt(int ahead, const QString& key) const
    {
        // A name in brackets does not count as a word of the language: [if] is an ordinary name.
        // key must be in lower case, as the tokens' keys are.
        return Peek(ahead).type == VBToken::Name && !Peek(ahead).escaped && Peek(ahead).key == key;
    }
    bool IsWord(const QString& key) const { return IsWordAt(0, key); }
    bool IsOp(const QString& op) const { return Peek().type == VBToken::Operator && Peek().text == op; }
    // The cursor stops on the last token, so m_pos stays a valid index however often Next is
    // called.
    const CVBToken& Next() { return m_tokens[m_pos < m_tokens.size() - 1 ? m_pos++ : m_pos]; }

    // Reports the token at the cursor. Where the fault lies in a token already taken, callers
    // throw CVBSyntaxError themselves with that token's position.
    [[noreturn]] void Fail(const QString& text) const { throw CVBSyntaxError{text, Peek().line, Peek().column}; }

    void ExpectWord(const QString& key)
    {
        // The key's first letter is raised for the message: "then" gives "Expected 'Then'".
        if (!IsWord(key))
            Fail(u"Expected '"_s + key.left(1).toUpper() + key.mid(1) + u'\'');
        Next();
    }
    void ExpectOp(const QString& op)
    {
        if (!IsOp(op))
            Fail(u"Expected '"_s + op + u'\'');
        Next();
    }
    // Parses items separated by commas (at least one).
    template <class ParseItem>
    void CommaList(ParseItem parseItem)
    {
        // After a comma another item is parsed without a look at what follows, so parseItem
        // decides whether a trailing comma is an error.
        for (;;) {
            parseItem();
            if (!IsOp(u","_s))
                return;
            Next();
        }
    }

    void SkipNewLines()
    {
        while (At(VBToken::NewLine))
            Next();
    }
    bool AtStatementEnd() const
    {
        // Else ends a statement only inside a one-line If, as in "If a Then b Else c"; elsewhere
        // it is an error in that place.
        return At(VBToken::NewLine) || At(VBToken::End) || (m_singleLineIf > 0 && IsWord(u"else"_s));
    }
    // Takes a line end or ':' but leaves End and Else in place, because the enclosing method still
    // has to see them. ParseLineStatements relies on the line end being the last token taken.
    void ExpectStatementEnd()
    {
        if (At(VBToken::NewLine)) {
            Next();
            return;
        }
        if (At(VBToken::End) || (m_singleLineIf > 0 && IsWord(u"else"_s)))
            return;
        Fail(u"Expected end of statement"_s);
    }

    // The word of the language that the token is, if any: its key, unless it was written in brackets.
    static QString WordOf(const CVBToken& token) { return token.escaped ? QString() : token.key; }

    // Names that cannot name a variable.
    static bool IsReserved(const QString& key)
    {
        // Words such as "step", "error", "property" and "default" are not in the set, so
        // ExpectName accepts them as names.
        static const QSet<QString> reserved = {
            u"and"_s,  u"byref"_s,  u"byval"_s, u"call"_s,     u"case"_s,    u"class"_s,  u"const"_s,   u"dim"_s,
            u"do"_s,   u"each"_s,   u"else"_s,  u"elseif"_s,   u"empty"_s,   u"end"_s,    u"eqv"_s,     u"erase"_s,
            u"exit"_s, u"false"_s,  u"for"_s,   u"function"_s, u"if"_s,      u"imp"_s,    u"in"_s,      u"is"_s,
            u"loop"_s, u"me"_s,     u"mod"_s,   u"new"_s,      u"next"_s,    u"not"_s,    u"nothing"_s, u"null"_s,
            u"on"_s,   u"option"_s, u"or"_s,    u"preserve"_s, u"private"_s, u"public"_s, u"redim"_s,   u"select"_s,
            u"set"_s,  u"sub"_s,    u"then"_s,  u"to"_s,       u"true"_s,    u"until"_s,  u"wend"_s,    u"while"_s,
            u"with"_s, u"xor"_s};
        return reserved.contains(key);
    }

    const CVBToken& ExpectName()
    {
        // A bracketed name has no word, so [next] is accepted where next is refused.
        if (!At(VBToken::Name) || IsReserved(WordOf(Peek())))
            Fail(u"Expected identifier"_s);
        return Next();
    }

    VBExprPtr MakeExpr(VBExprKind kind, const CVBToken& at)
    {
        auto expr = std::make_unique<CVBExpr>();
        expr->kind = kind;
        expr->line = at.line;
        expr->column = at.column;
        return expr;
    }

    std::unique_ptr<CVBStmt> MakeStmt(VBStmtKind kind, const CVBToken& at)
    {
        auto stmt = std::make_unique<CVBStmt>();
        stmt->kind = kind;
        stmt->line = at.line;
        stmt->column = at.column;
        return stmt;
    }

    // Counts one level for as long as it lives. Blocks, expressions, Not and signs share the one
    // counter, so 100 nested blocks leave 20 levels for the expressions inside them.
    class CNesting
    {
    public:
        explicit CNesting(CParser& parser) : m_parser(parser)
        {
            // When this throws, the destructor does not run and the count stays raised, which does
            // not matter because the parse ends.
            if (++m_parser.m_depth > kMaxNesting)
                m_parser.Fail(u"Code nested too deeply"_s);
        }
        ~CNesting() { --m_parser.m_depth; }

    private:
        CParser& m_parser;
    };

    // Expressions, from the loosest operator to the tightest.
    VBExprPtr ParseExpression()
    {
        // Each bracketed part, argument or index comes back through here and so counts as a level.
        CNesting nesting(*this);
        return ParseBinary(0);
    }

    // One list per precedence level, loosest first; operators in the same list bind equally. An
    // empty list marks the place of Not, so a new level must have at least one operator.
    static const std::vector<std::vector<std::pair<QString, VBOp>>>& Levels()
    {
        static const std::vector<std::vector<std::pair<QString, VBOp>>> levels = {
            {{u"imp"_s, VBOp::Imp}},
            {{u"eqv"_s, VBOp::Eqv}},
            {{u"xor"_s, VBOp::Xor}},
            {{u"or"_s, VBOp::Or}},
            {{u"and"_s, VBOp::And}},
            {}, // Not
            {{u"="_s, VBOp::Eq},
             {u"<>"_s, VBOp::Ne},
             {u"<"_s, VBOp::Lt},
             {u">"_s, VBOp::Gt},
             {u"<="_s, VBOp::Le},
             {u">="_s, VBOp::Ge},
             {u"is"_s, VBOp::Is}},
            {{u"&"_s, VBOp::Concat}},
            {{u"+"_s, VBOp::Add}, {u"-"_s, VBOp::Sub}},
            {{u"mod"_s, VBOp::Mod}},
            {{u"\\"_s, VBOp::IntDiv}},
            {{u"*"_s, VBOp::Mul}, {u"/"_s, VBOp::Div}},
        };
        return levels;
    }

    // Looks without taking the token. Word operators are matched by key and signs by text, and a
    // bracketed [mod] is a name, not an operator.
    VBOp MatchOp(const std::vector<std::pair<QString, VBOp>>& ops) const
    {
        const CVBToken& token = Peek();
        for (const auto& [text, op] : ops) {
            if ((token.type == VBToken::Operator && token.text == text) ||
                (token.type == VBToken::Name && WordOf(token) == text))
                return op;
        }
        return VBOp::None;
    }

    // Each level asks the next tighter one for its operands, so a + b * c becomes a + (b * c).
    // Past the last level come signs, powers and the operands themselves.
    VBExprPtr ParseBinary(size_t level)
    {
        const auto& levels = Levels();
        if (level == levels.size())
            return ParseNegation();
        if (levels[level].empty()) {
            // Not sits between And and the comparisons: "Not a = b" is Not (a = b), while "Not a
            // And b" is (Not a) And b.
            if (IsWord(u"not"_s)) {
                const CVBToken& at = Next();
                CNesting nesting(*this);
                auto expr = MakeExpr(VBExprKind::Unary, at);
                expr->op = VBOp::Not;
                // The same level again, which lets Not follow Not.
                expr->left = ParseBinary(level);
                return expr;
            }
            return ParseBinary(level + 1);
        }
        // The loop folds to the left: 8 - 3 - 2 becomes (8 - 3) - 2, which is 3. Parsing the right
        // side one level tighter is what prevents 8 - (3 - 2).
        VBExprPtr left = ParseBinary(level + 1);
        for (;;) {
            const VBOp op = MatchOp(levels[level]);
            if (op == VBOp::None)
                return left;
            const CVBToken& at = Next();
            auto expr = MakeExpr(VBExprKind::Binary, at);
            expr->op = op;
            expr->left = Operand(std::move(left));
            expr->right = Operand(ParseBinary(level + 1));
            left = std::move(expr);
        }
    }

    // A parenthesised operand stands for its expression: parentheses only keep a variable from being passed by
    // reference. One around a literal stays, for a comparison converts a literal operand differently.
    static VBExprPtr Operand(VBExprPtr expr)
    {
        // ((a)) becomes a, and ((1)) becomes (1): the loop stops at the parenthesis that directly
        // holds the literal.
        while (expr->kind == VBExprKind::Paren && expr->left->kind != VBExprKind::Literal)
            expr = std::move(expr->left);
        return expr;
    }

    // A sign binds looser than ^ and tighter than *, so -2 ^ 2 is -(2 ^ 2), which is -4. A plus
    // sign leaves no node behind.
    VBExprPtr ParseNegation()
    {
        if (IsOp(u"-"_s) || IsOp(u"+"_s)) {
            const CVBToken& at = Next();
            // Signs call this method again for each one in a row, so they are counted like any
            // other nesting.
            CNesting nesting(*this);
            VBExprPtr operand = ParseNegation();
            if (at.text == u"+"_s)
                return operand;
            auto expr = MakeExpr(VBExprKind::Unary, at);
            expr->op = VBOp::Neg;
            expr->left = std::move(operand);
            return expr;
        }
        return ParsePower();
    }

    // Powers fold to the left as well: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2, which is 64.
    VBExprPtr ParsePower()
    {
        VBExprPtr left = ParsePostfix();
        while (IsOp(u"^"_s)) {
            const CVBToken& at = Next();
            auto expr = MakeExpr(VBExprKind::Binary, at);
            expr->op = VBOp::Pow;
            expr->left = Operand(std::move(left));
            // A minus after ^ belongs to the exponent's operand alone: 2 ^ -1 ^ 2 is (2 ^ (-1)) ^
            // 2, which is 0.25. ParseNegation cannot be used here, as it would take the second ^
            // into the exponent.
            if (IsOp(u"-"_s)) {
                const CVBToken& minus = Next();
                auto negation = MakeExpr(VBExprKind::Unary, minus);
                negation->op = VBOp::Neg;
                negation->left = ParsePostfix();
                expr->right = std::move(negation);
            } else {
                expr->right = Operand(ParsePostfix());
            }
            left = std::move(expr);
        }
        return left;
    }

    void ParseArguments(CVBExpr& call)
    {
        ExpectOp(u"("_s);
        // "f()" has no arguments, whereas "f(,)" has two, both Empty.
        if (IsOp(u")"_s)) {
            Next();
            return;
        }
        CommaList([&] { call.args.push_back(ParseArgument()); });
        ExpectOp(u")"_s);
    }

    // An argument of a call; one left out between commas ("F a, , c") is passed as Empty, which the
    // callee takes as not given.
    VBExprPtr ParseArgument()
    {
        // The literal is given no value and so stands for Empty. The statement-end test serves
        // calls without parentheses, where "F a," passes two arguments.
        if (IsOp(u","_s) || IsOp(u")"_s) || AtStatementEnd())
            return MakeExpr(VBExprKind::Literal, Peek());
        return ParseExpression();
    }

    // The cursor must be on the dot. A null object means the dot had nothing before it, as in
    // ".Name" inside a With block.
    VBExprPtr ParseMemberName(VBExprPtr object)
    {
        const CVBToken& dot = Next();
        // Reserved words are accepted after a dot, so members named End or Next can be reached.
        if (!At(VBToken::Name))
            Fail(u"Expected identifier"_s);
        const CVBToken& name = Next();
        auto expr = MakeExpr(VBExprKind::Member, dot);
        expr->left = std::move(object);
        expr->name = name.text;
        expr->key = name.key;
        return expr;
    }

    // Builds chains from the left: x(1).y(2) is a call on member y of the call x(1). An array
    // index has the same form as a call, so both become a Call node.
    VBExprPtr ParsePostfix()
    {
        VBExprPtr expr = ParsePrimary();
        for (;;) {
            // A dot that is not joined ends the expression here. ParseAssignOrCall can then read
            // it as the start of an argument, a member of the With object.
            if (IsOp(u"."_s) && Peek().joined && expr->kind != VBExprKind::Literal) {
                expr = ParseMemberName(std::move(expr));
            } else if (IsOp(u"("_s) && (expr->kind == VBExprKind::Name || expr->kind == VBExprKind::Member ||
                                        expr->kind == VBExprKind::Call || expr->kind == VBExprKind::Me)) {
                auto call = MakeExpr(VBExprKind::Call, Peek());
                call->left = std::move(expr);
                ParseArguments(*call);
                expr = std::move(call);
            } else {
                return expr;
            }
        }
    }

    VBExprPtr ParsePrimary()
    {
        // The reference still names this token after Next has moved on, so the nodes below get its
        // position.
        const CVBToken& token = Peek();
        if (token.type == VBToken::Literal) {
            Next();
            auto expr = MakeExpr(VBExprKind::Literal, token);
            expr->value = token.value;
            return expr;
        }
        if (IsOp(u"("_s)) {
            Next();
            // Parentheses stay as a node of their own, for they decide whether a variable can be
            // passed by reference; Operand drops them where that does not matter.
            auto expr = MakeExpr(VBExprKind::Paren, token);
            expr->left = ParseExpression();
            ExpectOp(u")"_s);
            return expr;
        }
        if (IsOp(u"."_s))
            return ParseMemberName(nullptr);
        if (token.type != VBToken::Name)
            Fail(u"Expected expression"_s);
        // Empty for a bracketed name, so [true] passes the tests below and becomes a variable.
        const QString key = WordOf(token);
        auto literal = [&](const CVariant& value) {
            Next();
            auto expr = MakeExpr(VBExprKind::Literal, token);
            expr->value = value;
            return expr;
        };
        if (key == u"true"_s)
            return literal(CVariant(true));
        if (key == u"false"_s)
            return literal(CVariant(false));
        if (key == u"empty"_s)
            return literal(CVariant());
        if (key == u"null"_s)
            return literal(CVariant::Null());
        // Nothing has a node kind of its own instead of a literal's value.
        if (key == u"nothing"_s) {
            Next();
            return MakeExpr(VBExprKind::Nothing, token);
        }
        if (key == u"me"_s) {
            Next();
            return MakeExpr(VBExprKind::Me, token);
        }
        if (key == u"new"_s) {
            Next();
            const CVBToken& name = ExpectName();
            auto expr = MakeExpr(VBExprKind::New, token);
            expr->name = name.text;
            expr->key = name.key;
            return expr;
        }
        // Comes after the tests above, because True, Nothing, Me, New and the others there are
        // reserved words too.
        if (IsReserved(key))
            Fail(u"Expected expression"_s);
        Next();
        auto expr = MakeExpr(VBExprKind::Name, token);
        expr->name = token.text;
        expr->key = token.key;
        return expr;
    }

    // Statements.
    void ParseBlock(VBBlock& block, std::initializer_list<QString> ends)
    {
        // Stops in front of an ending word and leaves it for the caller to check and take. The end
        // of the text stops it too, so that the caller's Expect call names what is missing.
        CNesting nesting(*this);
        for (;;) {
            SkipNewLines();
            if (At(VBToken::End))
                return;
            for (const QString& end : ends) {
                if (IsWord(end))
                    return;
            }
            // An ending that belongs to another block, such as Loop inside a For, is not in ends
            // and fails in ParseStatement as a reserved word.
            ParseStatement(block);
        }
    }

    void ExpectEnd(const QString& what)
    {
        // Blocks stop at any End, so this is where "End Sub" closing a With is found out.
        if (!IsWord(u"end"_s) || !IsWordAt(1, what))
            Fail(u"Expected 'End "_s + what.left(1).toUpper() + what.mid(1) + u'\'');
        Next();
        Next();
        ExpectStatementEnd();
    }

    bool IsProcedureStart() const
    {
        // Looks up to three tokens ahead without taking any, as in "Public Default Function".
        int ahead = 0;
        if (IsWordAt(ahead, u"public"_s) || IsWordAt(ahead, u"private"_s))
            ++ahead;
        if (IsWordAt(ahead, u"default"_s))
            ++ahead;
        return IsWordAt(ahead, u"sub"_s) || IsWordAt(ahead, u"function"_s) || IsWordAt(ahead, u"property"_s);
    }

    // The first word picks the statement; whatever is not a statement word is an assignment or a
    // call. Each branch takes its own statement end, apart from a one-line If, which can leave it
    // in place.
    void ParseStatement(VBBlock& block)
    {
        const CVBToken& token = Peek();
        if (token.type != VBToken::Name && !IsOp(u"."_s))
            Fail(u"Expected statement"_s);
        const QString key = WordOf(token);
        if (key == u"dim"_s) {
            ParseDimList(block, VBStmtKind::Dim, Next());
        } else if (key == u"redim"_s) {
            Next();
            // For "Public Const" the first of the two words is skipped here, and the scope word
            // has no further effect.
            ParseReDim(block, token);
        } else if (key == u"const"_s || ((key == u"public"_s || key == u"private"_s) && IsWordAt(1, u"const"_s))) {
            if (key != u"const"_s)
                Next();
            Next();
            ParseConst(block, token);
        } else if (key == u"if"_s) {
            ParseIf(block);
        } else if (key == u"select"_s) {
            ParseSelect(block);
        } else if (key == u"for"_s) {
            ParseFor(block);
        } else if (key == u"do"_s) {
            ParseDo(block);
        } else if (key == u"while"_s) {
            Next();
            // While is stored as a Do loop tested at the top, with flag left alone because there
            // is no Until form. m_doDepth is not raised, so a While by itself does not admit Exit
            // Do.
            auto stmt = MakeStmt(VBStmtKind::Do, token);
            stmt->testFirst = true;
            stmt->value = ParseExpression();
            ExpectStatementEnd();
            ParseBlock(stmt->body, {u"wend"_s});
            ExpectWord(u"wend"_s);
            ExpectStatementEnd();
            block.push_back(std::move(stmt));
        } else if (key == u"exit"_s) {
            Next();
            auto stmt = MakeStmt(VBStmtKind::Exit, token);
            if (IsWord(u"do"_s))
                stmt->exit = VBExit::Do;
            else if (IsWord(u"for"_s))
                stmt->exit = VBExit::For;
            else if (IsWord(u"sub"_s) || IsWord(u"function"_s) || IsWord(u"property"_s))
                stmt->exit = VBExit::Procedure;
            else
                Fail(u"Syntax error"_s);
            // Must run before Next, because CheckExit reads the word after Exit at the cursor.
            CheckExit(stmt->exit);
            Next();
            ExpectStatementEnd();
            block.push_back(std::move(stmt));
        } else if (key == u"on"_s) {
            Next();
            ExpectWord(u"error"_s);
            if (IsWord(u"resume"_s)) {
                Next();
                ExpectWord(u"next"_s);
                block.push_back(MakeStmt(VBStmtKind::OnErrorResumeNext, token));
            } else {
                ExpectWord(u"goto"_s);
                // The number 0 is the only target accepted; labels are not supported.
                if (!At(VBToken::Literal) || !(Peek().value == CVariant::Integer(VarType::I2, 0)))
                    Fail(u"Syntax error"_s);
                Next();
                block.push_back(MakeStmt(VBStmtKind::OnErrorGoto0, token));
            }
            ExpectStatementEnd();
        } else if (key == u"with"_s) {
            Next();
            auto stmt = MakeStmt(VBStmtKind::With, token);
            stmt->target = ParseExpression();
            ExpectStatementEnd();
            ParseBlock(stmt->body, {u"end"_s});
            ExpectEnd(u"with"_s);
            block.push_back(std::move(stmt));
        } else if (key == u"set"_s) {
            Next();
            auto stmt = MakeStmt(VBStmtKind::Set, token);
            // ParsePostfix, not ParseExpression: the latter would take the "=" for a comparison
            // and swallow the value.
            stmt->target = ParsePostfix();
            CheckAssignable(*stmt->target);
            ExpectOp(u"="_s);
            stmt->value = ParseExpression();
            ExpectStatementEnd();
            block.push_back(std::move(stmt));
        } else if (key == u"call"_s) {
            Next();
            auto stmt = MakeStmt(VBStmtKind::Call, token);
            // With Call the arguments keep their form: in "Call f(x)" x stays a plain name,
            // whereas the statement "f (x)" gets it wrapped as a value.
            stmt->target = ParsePostfix();
            ExpectStatementEnd();
            block.push_back(std::move(stmt));
        } else if (key == u"erase"_s) {
            Next();
            auto stmt = MakeStmt(VBStmtKind::Erase, token);
            stmt->target = ParseNameExpr();
            ExpectStatementEnd();
            block.push_back(std::move(stmt));
        } else if (key == u"stop"_s) {
            // Stops in a debugger; there is none, so it does nothing.
            Next();
            ExpectStatementEnd();
        } else if (key == u"randomize"_s) {
            Next();
            auto stmt = MakeStmt(VBStmtKind::Randomize, token);
            if (!AtStatementEnd())
                stmt->value = ParseExpression();
            ExpectStatementEnd();
            block.push_back(std::move(stmt));
        } else if (IsProcedureStart() || key == u"class"_s) {
            Fail(u"Syntax error"_s);
        } else if (IsReserved(key) && key != u"me"_s) {
            Fail(u"Expected statement"_s);
        } else {
            ParseAssignOrCall(block);
        }
    }

    // The cursor must be on the word after Exit. The depths count the loops around this point in
    // the text.
    void CheckExit(VBExit exit)
    {
        if (exit == VBExit::Do && m_doDepth == 0)
            Fail(u"Invalid 'exit' statement"_s);
        if (exit == VBExit::For && m_forDepth == 0)
            Fail(u"Invalid 'exit' statement"_s);
        if (exit == VBExit::Procedure) {
            const QString& key = Peek().key;
            // In the main code there is no procedure, so m_asProcedure decides. Inside one, the
            // word must match its kind; the last test relies on the property kinds following Sub
            // and Function in VBProcKind.
            const bool fits = !m_procedure ? m_asProcedure
                                           : ((key == u"sub"_s && m_procedure->kind == VBProcKind::Sub) ||
                                              (key == u"function"_s && m_procedure->kind == VBProcKind::Function) ||
                                              (key == u"property"_s && m_procedure->kind >= VBProcKind::PropertyGet));
            if (!fits)
                Fail(u"Invalid 'exit' statement"_s);
        }
    }

    // A Call node is allowed because "a(1) = x" has that form. Me or a parenthesised expression is
    // not a place to store to.
    void CheckAssignable(const CVBExpr& target)
    {
        if (target.kind != VBExprKind::Name && target.kind != VBExprKind::Member && target.kind != VBExprKind::Call)
            Fail(u"Expected '='"_s);
    }

    // Tells "x = 1", "x(1) = 2", "Foo", "Foo a, b" and "Foo (a), b" apart by what follows the
    // first postfix expression.
    void ParseAssignOrCall(VBBlock& block)
    {
        const CVBToken& at = Peek();
        const size_t start = m_pos;
        VBExprPtr target = ParsePostfix();
        if (target->kind == VBExprKind::Call && !AtStatementEnd() && !IsOp(u"="_s)) {
            // "Name (a) & b, c": the parentheses belong to the first argument, not to the call.
            size_t open = start;
            int depth = 0;
            // Finds the last parenthesis opened at depth 0, the one of the outermost call. In
            // "x.f(1).g (a) & b" that is the one before a, not the one before 1.
            for (size_t i = start; i < m_pos; ++i) {
                const CVBToken& token = m_tokens[i];
                if (token.type != VBToken::Operator)
                    continue;
                if (token.text == u"("_s && depth++ == 0)
                    open = i;
                else if (token.text == u")"_s)
                    --depth;
            }
            // The cursor goes back to that parenthesis and the call node is dropped, so "(a) & b"
            // is parsed afresh as the first argument further down.
            m_pos = open;
            target = std::move(target->left);
        }
        // The first "=" assigns and later ones compare: "a = b = c" stores the result of b = c in
        // a.
        if (IsOp(u"="_s)) {
            CheckAssignable(*target);
            Next();
            auto stmt = MakeStmt(VBStmtKind::Assign, at);
            stmt->target = std::move(target);
            stmt->value = ParseExpression();
            // v = v & a & b...: the first operand of the joins is the variable itself.
            const CVBExpr* first = stmt->value.get();
            // Joins fold to the left, so v & a & b is (v & a) & b and its first operand lies
            // deepest on the left side.
            while (first->kind == VBExprKind::Binary && first->op == VBOp::Concat)
                first = first->left.get();
            // Comparing first with the value itself demands at least one join: "v = v" leaves the
            // flag off, and so does "v = a & v".
            stmt->flag = stmt->target->kind == VBExprKind::Name && first != stmt->value.get() &&
                         first->kind == VBExprKind::Name && first->key == stmt->target->key;
            ExpectStatementEnd();
            block.push_back(std::move(stmt));
            return;
        }
        // A bare "Me" ends up here: it is an expression but not something to call.
        if (target->kind != VBExprKind::Name && target->kind != VBExprKind::Member && target->kind != VBExprKind::Call)
            Fail(u"Expected statement"_s);
        auto stmt = MakeStmt(VBStmtKind::Call, at);
        if (AtStatementEnd()) {
            // "Name (x)" without Call passes x as a value, not as a variable.
            if (target->kind == VBExprKind::Call && target->args.size() == 1) {
                // Two or more arguments in the parentheses are left unwrapped.
                auto paren = MakeExpr(VBExprKind::Paren, at);
                paren->left = std::move(target->args[0]);
                target->args[0] = std::move(paren);
            }
            stmt->target = std::move(target);
        } else {
            // "Foo a, b" gets the call node that parentheses would have given it, so both
            // spellings look alike in the tree.
            auto call = MakeExpr(VBExprKind::Call, at);
            call->left = std::move(target);
            CommaList([&] { call->args.push_back(ParseArgument()); });
            stmt->target = std::move(call);
        }
        ExpectStatementEnd();
        block.push_back(std::move(stmt));
    }

    // "a" is a plain variable, "a()" an array without bounds and "a(5)" one with them. needBounds,
    // set for ReDim, refuses the first two.
    CVBDecl ParseDeclaration(bool needBounds)
    {
        CVBDecl decl;
        decl.target = ParseNameExpr();
        if (IsOp(u"("_s)) {
            Next();
            decl.isArray = true;
            if (!IsOp(u")"_s))
                CommaList([&] { decl.bounds.push_back(ParseExpression()); });
            ExpectOp(u")"_s);
        }
        if (needBounds && decl.bounds.empty())
            Fail(u"Expected '('"_s);
        return decl;
    }

    void ParseDimList(VBBlock& block, VBStmtKind kind, const CVBToken& at)
    {
        auto stmt = MakeStmt(kind, at);
        CommaList([&] { stmt->decls.push_back(ParseDeclaration(false)); });
        ExpectStatementEnd();
        block.push_back(std::move(stmt));
    }

    void ParseReDim(VBBlock& block, const CVBToken& at)
    {
        auto stmt = MakeStmt(VBStmtKind::ReDim, at);
        if (IsWord(u"preserve"_s)) {
            Next();
            // The meaning of flag depends on the statement's kind: Preserve on ReDim, Until on Do,
            // and a join onto the variable itself on Assign.
            stmt->flag = true;
        }
        CommaList([&] { stmt->decls.push_back(ParseDeclaration(true)); });
        ExpectStatementEnd();
        block.push_back(std::move(stmt));
    }

    void ParseConst(VBBlock& block, const CVBToken& at)
    {
        auto stmt = MakeStmt(VBStmtKind::Const, at);
        CommaList([&] {
            CVBDecl decl;
            decl.target = ParseNameExpr();
            ExpectOp(u"="_s);
            // The value may be any expression; whether it is constant is not tested here.
            decl.value = ParseExpression();
            stmt->decls.push_back(std::move(decl));
        });
        ExpectStatementEnd();
        block.push_back(std::move(stmt));
    }

    // The If and ElseIf parts become branches with one test each, and the Else part becomes the
    // statement's own body. What follows Then decides between the one-line and the block form.
    void ParseIf(VBBlock& block)
    {
        const CVBToken& at = Next();
        auto stmt = MakeStmt(VBStmtKind::If, at);
        CVBBranch first;
        first.tests.push_back(ParseExpression());
        ExpectWord(u"then"_s);
        // A ':' is a NewLine token too, told from a real line end by its text, so "If a Then : b"
        // is still the one-line form.
        if (!At(VBToken::NewLine) || Peek().text == u":"_s) {
            // One line: statements up to the line's end, with an optional Else part.
            if (At(VBToken::NewLine))
                Next();
            // A count and not a flag, because one-line Ifs nest. In "If a Then If b Then c Else d"
            // the inner If is the first to see the Else and takes it.
            ++m_singleLineIf;
            ParseLineStatements(first.body);
            stmt->branches.push_back(std::move(first));
            if (IsWord(u"else"_s)) {
                Next();
                ParseLineStatements(stmt->body);
            }
            --m_singleLineIf;
            // End If is optional on the line. Without it the line end is left to the caller, whose
            // loop skips it.
            if (IsWord(u"end"_s) && IsWordAt(1, u"if"_s)) {
                Next();
                Next();
                ExpectStatementEnd();
            }
            block.push_back(std::move(stmt));
            return;
        }
        ExpectStatementEnd();
        // Stops at each word that can follow the first part; the tests below then sort out which
        // one it was.
        ParseBlock(first.body, {u"elseif"_s, u"else"_s, u"end"_s});
        stmt->branches.push_back(std::move(first));
        while (IsWord(u"elseif"_s)) {
            Next();
            CVBBranch branch;
            branch.tests.push_back(ParseExpression());
            ExpectWord(u"then"_s);
            ExpectStatementEnd();
            ParseBlock(branch.body, {u"elseif"_s, u"else"_s, u"end"_s});
            stmt->branches.push_back(std::move(branch));
        }
        if (IsWord(u"else"_s)) {
            Next();
            ExpectStatementEnd();
            // After Else only End stops the block, so a further ElseIf or Else is refused in
            // ParseStatement.
            ParseBlock(stmt->body, {u"end"_s});
        }
        ExpectEnd(u"if"_s);
        block.push_back(std::move(stmt));
    }

    // The statements of a one-line If part, separated by ':', up to the line's end or Else.
    void ParseLineStatements(VBBlock& block)
    {
        while (!At(VBToken::End)) {
            if (IsWord(u"else"_s) || (IsWord(u"end"_s) && IsWordAt(1, u"if"_s)))
                return;
            // ':' separates statements of the same line, while "\n" closes the If.
            const bool lineEnd = At(VBToken::NewLine) && Peek().text == u"\n"_s;
            if (lineEnd)
                return;
            if (At(VBToken::NewLine)) {
                Next();
                continue;
            }
            ParseStatement(block);
            // ParseStatement may have taken the line end with its last statement. The cursor steps
            // back so that the enclosing one-line Ifs see it too; otherwise the next line would be
            // read as part of the If.
            if (m_tokens[m_pos - 1].type == VBToken::NewLine && m_tokens[m_pos - 1].text == u"\n"_s) {
                --m_pos; // leave the line end to the If
                return;
            }
        }
    }

    // "Case 1, 2" makes one branch with two tests, and Case Else fills the statement's own body,
    // as Else does for If.
    void ParseSelect(VBBlock& block)
    {
        const CVBToken& at = Next();
        ExpectWord(u"case"_s);
        auto stmt = MakeStmt(VBStmtKind::Select, at);
        stmt->target = ParseExpression();
        ExpectStatementEnd();
        // Blank lines may precede the first Case; any other statement there fails at ExpectEnd.
        SkipNewLines();
        while (IsWord(u"case"_s)) {
            Next();
            if (IsWord(u"else"_s)) {
                Next();
                ExpectStatementEnd();
                ParseBlock(stmt->body, {u"end"_s});
                // Case Else has to be the last part, as its block accepts no further Case.
                break;
            }
            CVBBranch branch;
            CommaList([&] { branch.tests.push_back(ParseExpression()); });
            ExpectStatementEnd();
            ParseBlock(branch.body, {u"case"_s, u"end"_s});
            stmt->branches.push_back(std::move(branch));
        }
        ExpectEnd(u"select"_s);
        block.push_back(std::move(stmt));
    }

    // For places where the grammar allows a plain variable and no member or index: loop variables,
    // declarations and Erase.
    VBExprPtr ParseNameExpr()
    {
        const CVBToken& name = ExpectName();
        auto expr = MakeExpr(VBExprKind::Name, name);
        expr->name = name.text;
        expr->key = name.key;
        return expr;
    }

    void ParseFor(VBBlock& block)
    {
        const CVBToken& at = Next();
        std::unique_ptr<CVBStmt> stmt;
        if (IsWord(u"each"_s)) {
            Next();
            stmt = MakeStmt(VBStmtKind::ForEach, at);
            stmt->target = ParseNameExpr();
            ExpectWord(u"in"_s);
            stmt->value = ParseExpression();
        } else {
            stmt = MakeStmt(VBStmtKind::For, at);
            stmt->target = ParseNameExpr();
            ExpectOp(u"="_s);
            stmt->value = ParseExpression();
            ExpectWord(u"to"_s);
            stmt->limit = ParseExpression();
            // "step" is no operator, so the limit expression ends in front of it by itself.
            // Without a Step part, step stays null.
            if (IsWord(u"step"_s)) {
                Next();
                stmt->step = ParseExpression();
            }
        }
        ExpectStatementEnd();
        // Raised for the body alone, and for both forms of the loop, so that CheckExit accepts
        // Exit For there.
        ++m_forDepth;
        ParseBlock(stmt->body, {u"next"_s});
        --m_forDepth;
        ExpectWord(u"next"_s);
        // The name after Next is optional but must be the loop's own variable. Else is excluded
        // because a loop may stand inside a one-line If, as in "... : Next Else b".
        if (At(VBToken::Name) && !IsWord(u"else"_s)) {
            if (Peek().key != stmt->target->key)
                Fail(u"Invalid 'Next' variable"_s);
            Next();
        }
        ExpectStatementEnd();
        block.push_back(std::move(stmt));
    }

    // The condition may stand after Do or after Loop but not both. testFirst tells where it stood,
    // and flag is set for Until. A loop with neither has a null value.
    void ParseDo(VBBlock& block)
    {
        const CVBToken& at = Next();
        auto stmt = MakeStmt(VBStmtKind::Do, at);
        if (IsWord(u"while"_s) || IsWord(u"until"_s)) {
            stmt->flag = Next().key == u"until"_s;
            stmt->testFirst = true;
            stmt->value = ParseExpression();
        }
        ExpectStatementEnd();
        ++m_doDepth;
        ParseBlock(stmt->body, {u"loop"_s});
        --m_doDepth;
        ExpectWord(u"loop"_s);
        if (IsWord(u"while"_s) || IsWord(u"until"_s)) {
            // A value already set means that Do had a condition too.
            if (stmt->value)
                Fail(u"Syntax error"_s);
            stmt->flag = Next().key == u"until"_s;
            stmt->value = ParseExpression();
        }
        ExpectStatementEnd();
        block.push_back(std::move(stmt));
    }

    // To be called when IsProcedureStart holds: the word after the optional Public, Private and
    // Default is taken as Sub, Function or Property without a further check.
    std::unique_ptr<CVBProcedure> ParseProcedure(bool inClass)
    {
        auto procedure = std::make_unique<CVBProcedure>();
        if (IsWord(u"public"_s) || IsWord(u"private"_s))
            procedure->isPublic = Next().key == u"public"_s;
        if (IsWord(u"default"_s)) {
            // Default is accepted for a public member of a class only.
            if (!inClass || !procedure->isPublic)
                Fail(u"Syntax error"_s);
            Next();
            procedure->isDefault = true;
        }
        const CVBToken& kind = Next();
        // Kept for the closing line: what opened with Property must close with End Property,
        // whichever of Get, Let and Set it is.
        QString endWord = kind.key;
        if (kind.key == u"sub"_s) {
            procedure->kind = VBProcKind::Sub;
        } else if (kind.key == u"function"_s) {
            procedure->kind = VBProcKind::Function;
        } else {
            if (!inClass)
                Fail(u"Syntax error"_s);
            if (IsWord(u"get"_s))
                procedure->kind = VBProcKind::PropertyGet;
            else if (IsWord(u"let"_s))
                procedure->kind = VBProcKind::PropertyLet;
            else if (IsWord(u"set"_s))
                procedure->kind = VBProcKind::PropertySet;
            else
                Fail(u"Expected 'Get' or 'Let' or 'Set'"_s);
            Next();
        }
        const CVBToken& name = ExpectName();
        procedure->name = name.text;
        procedure->key = name.key;
        procedure->line = kind.line;
        if (IsOp(u"("_s)) {
            Next();
            if (!IsOp(u")"_s)) {
                CommaList([&] {
                    CVBParam param;
                    // Without ByVal or ByRef the parameter keeps the default of CVBParam.
                    if (IsWord(u"byval"_s) || IsWord(u"byref"_s))
                        param.byVal = Next().key == u"byval"_s;
                    param.name = ExpectName().text;
                    // Empty parentheses after a parameter's name are allowed and leave no trace.
                    if (IsOp(u"("_s)) {
                        Next();
                        ExpectOp(u")"_s);
                    }
                    procedure->params.push_back(param);
                });
            }
            ExpectOp(u")"_s);
        }
        // A Let or Set needs a parameter to receive the value being assigned.
        if ((procedure->kind == VBProcKind::PropertyLet || procedure->kind == VBProcKind::PropertySet) &&
            procedure->params.empty())
            Fail(u"Property Let or Set must have at least one argument"_s);
        ExpectStatementEnd();
        // Set while the body is parsed, so that CheckExit can hold Exit Sub and the like against
        // this procedure's kind.
        CVBProcedure* outer = std::exchange(m_procedure, procedure.get());
        ParseBlock(procedure->body, {u"end"_s});
        m_procedure = outer;
        ExpectEnd(endWord);
        return procedure;
    }

    // Reads procedures and field lists until End. Only declarations are accepted between them, no
    // statements.
    void ParseClass()
    {
        Next();
        const CVBToken& name = ExpectName();
        for (const auto& known : m_program->classes) {
            // The cursor is already past the name, so its own position is given instead of using
            // Fail.
            if (known->key == name.key)
                throw CVBSyntaxError{u"Name redefined"_s, name.line, name.column};
        }
        auto cls = std::make_unique<CVBClass>();
        cls->name = name.text;
        cls->key = name.key;
        ExpectStatementEnd();
        for (;;) {
            SkipNewLines();
            if (IsWord(u"end"_s))
                break;
            if (At(VBToken::End))
                Fail(u"Expected 'End Class'"_s);
            // Tested before the fields, since both can start with Public or Private.
            if (IsProcedureStart()) {
                auto procedure = ParseProcedure(true);
                if (procedure->isDefault && std::any_of(cls->procedures.begin(), cls->procedures.end(),
                                                        [](const auto& p) { return p->isDefault; }))
                    Fail(u"Cannot have multiple default property/method in a Class"_s);
                cls->procedures.push_back(std::move(procedure));
                continue;
            }
            // Dim declares public fields. The one setting goes for the whole list: "Private a, b"
            // hides both.
            bool isPublic = true;
            if (IsWord(u"public"_s) || IsWord(u"private"_s))
                isPublic = Next().key == u"public"_s;
            else
                ExpectWord(u"dim"_s);
            CommaList([&] {
                CVBDecl decl = ParseDeclaration(false);
                CVBClass::Field field;
                field.name = decl.target->name;
                field.key = decl.target->key;
                field.isPublic = isPublic;
                field.isArray = decl.isArray;
                field.bounds = std::move(decl.bounds);
                cls->fields.push_back(std::move(field));
            });
            ExpectStatementEnd();
        }
        ExpectEnd(u"class"_s);
        m_program->classes.push_back(std::move(cls));
    }

    // Binding: the slotOf of a procedure's own variables.
    static void ForEachExpr(CVBExpr* expr, const std::function<void(CVBExpr&)>& visit)
    {
        // Optional parts such as a missing Step or Else test are null and are passed over. A node
        // is visited before its children.
        if (!expr)
            return;
        visit(*expr);
        ForEachExpr(expr->left.get(), visit);
        ForEachExpr(expr->right.get(), visit);
        for (auto& arg : expr->args)
            ForEachExpr(arg.get(), visit);
    }

    // A statement comes before those nested in it. The body of an If or Select is its Else part
    // and is visited before the branches, so slots handed out along this walk need not follow the
    // order of the text.
    static void ForEachStmt(VBBlock& block, const std::function<void(CVBStmt&)>& visit)
    {
        for (auto& stmt : block) {
            visit(*stmt);
            ForEachStmt(stmt->body, visit);
            for (auto& branch : stmt->branches)
                ForEachStmt(branch.body, visit);
        }
    }

    static void ForEachExprOf(CVBStmt& stmt, const std::function<void(CVBExpr&)>& visit)
    {
        // Covers the statement's own expressions and not those of nested statements; callers pair
        // it with ForEachStmt, which reaches each nested one in turn.
        for (CVBExpr* expr : {stmt.target.get(), stmt.value.get(), stmt.limit.get(), stmt.step.get()})
            ForEachExpr(expr, visit);
        for (auto& decl : stmt.decls) {
            ForEachExpr(decl.target.get(), visit);
            ForEachExpr(decl.value.get(), visit);
            for (auto& bound : decl.bounds)
                ForEachExpr(bound.get(), visit);
        }
        for (auto& branch : stmt.branches) {
            for (auto& test : branch.tests)
                ForEachExpr(test.get(), visit);
        }
    }

    // Numbers a procedure's variables and writes the numbers into its Name nodes. For "Function
    // F(a)" with the body "Dim b" and "c = a + d", a gets 0, F 1 and b 2, so implicitLocals is 3.
    // Then c gets 3 as an implicit local, and d, which is merely read, keeps -1. In global scope
    // no slots are given, and the names go to the program's lists instead.
    void Bind(CVBProcedure& procedure, bool globalScope)
    {
        procedure.optionExplicit = m_program->optionExplicit;
        procedure.globalScope = globalScope;
        QHash<QString, int> slotOf;
        QSet<QString> implicit;
        // A slot is an index into procedure.locals, so the number is taken before the name is
        // appended. Names are matched in lower case, and a known one gets no second slot.
        auto declare = [&](const QString& name) {
            const QString key = name.toLower();
            if (slotOf.contains(key))
                return false;
            slotOf.insert(key, int(procedure.locals.size()));
            procedure.locals.push_back(name);
            return true;
        };
        QSet<QString> globals;
        QSet<QString> constants;
        if (!globalScope) {
            for (const CVBParam& param : procedure.params) {
                if (!declare(param.name))
                    throw CVBSyntaxError{u"Name redefined"_s, procedure.line, 0};
            }
            if (procedure.kind == VBProcKind::Function || procedure.kind == VBProcKind::PropertyGet) {
                // The function's own name is a local that holds its result. The index is read
                // first, being the place the name is about to get.
                procedure.resultSlot = int(procedure.locals.size());
                declare(procedure.name);
            }
        }
        // Declarations count for the whole procedure wherever they stand, so a Dim in each of two
        // branches of an If is a redefinition.
        ForEachStmt(procedure.body, [&](CVBStmt& stmt) {
            if (stmt.kind == VBStmtKind::Dim || stmt.kind == VBStmtKind::Const || stmt.kind == VBStmtKind::ReDim) {
                for (auto& decl : stmt.decls) {
                    const bool fresh =
                        globalScope ? !globals.contains(decl.target->key) : !slotOf.contains(decl.target->key);
                    // ReDim may name a variable that exists, and may do so repeatedly.
                    if (!fresh && stmt.kind != VBStmtKind::ReDim)
                        throw CVBSyntaxError{u"Name redefined"_s, decl.target->line, decl.target->column};
                    if (stmt.kind == VBStmtKind::Const)
                        constants.insert(decl.target->key);
                    if (globalScope) {
                        // A second ReDim of the same global must not list the name twice.
                        if (fresh)
                            m_program->globals.push_back(decl.target->name);
                        if (stmt.kind == VBStmtKind::Const)
                            m_program->constants.push_back(decl.target->name);
                        globals.insert(decl.target->key);
                    } else if (stmt.kind != VBStmtKind::ReDim) {
                        declare(decl.target->name);
                    }
                }
            }
        });
        // Marks where declared locals end and implicit ones begin. BindName tells them apart by
        // this index, so no declared name may be added after this point.
        procedure.implicitLocals = int(procedure.locals.size());
        if (!globalScope) {
            ForEachStmt(procedure.body, [&](CVBStmt& stmt) {
                const bool assigns = stmt.kind == VBStmtKind::Assign || stmt.kind == VBStmtKind::Set ||
                                     stmt.kind == VBStmtKind::For || stmt.kind == VBStmtKind::ForEach;
                // Assigning to an unknown name makes it a local, marked implicit to show that no
                // declaration stands behind it.
                if (assigns && stmt.target->kind == VBExprKind::Name && !slotOf.contains(stmt.target->key)) {
                    implicit.insert(stmt.target->key);
                    declare(stmt.target->name);
                }
                // ReDim resizes the array the name stands for where the procedure sees one (a field, a
                // global), and makes a variable of the procedure only where it does not.
                if (stmt.kind == VBStmtKind::ReDim) {
                    for (const CVBDecl& decl : stmt.decls) {
                        if (!slotOf.contains(decl.target->key)) {
                            implicit.insert(decl.target->key);
                            declare(decl.target->name);
                        }
                    }
                }
                // A bare name passed to a call may be a by-reference argument that the callee assigns.
                ForEachExprOf(stmt, [&](CVBExpr& expr) {
                    // Index expressions are Call nodes as well, so the i of a(i) also gets a slot.
                    // A parenthesised argument is a Paren node and is passed over, as the callee
                    // cannot assign it.
                    if (expr.kind != VBExprKind::Call)
                        return;
                    for (const VBExprPtr& arg : expr.args) {
                        if (arg->kind == VBExprKind::Name && !slotOf.contains(arg->key)) {
                            implicit.insert(arg->key);
                            declare(arg->name);
                        }
                    }
                });
            });
        }
        // A pass of its own, because a name may be read above the statement that makes it a local;
        // slots can be filled in once they are all known.
        ForEachStmt(procedure.body, [&](CVBStmt& stmt) {
            ForEachExprOf(stmt, [&](CVBExpr& expr) {
                if (expr.kind != VBExprKind::Name)
                    return;
                expr.slot = slotOf.value(expr.key, -1);
                expr.implicit = implicit.contains(expr.key);
                // Marks constants of this procedure. Those of the main code have no slot and are
                // listed in the program instead.
                expr.constant = expr.slot >= 0 && constants.contains(expr.key);
            });
        });
    }

    // Searches the locals of a procedure that is already bound. A name that is not among them is
    // left unchanged.
    static void BindName(CVBExpr& expr, const CVBProcedure* scope)
    {
        if (!scope || expr.kind != VBExprKind::Name)
            return;
        for (size_t i = 0; i < scope->locals.size(); ++i) {
            if (scope->locals[i].compare(expr.name, Qt::CaseInsensitive) == 0) {
                expr.slot = int(i);
                // The same split as in Bind: from implicitLocals upwards the variables came from
                // use, not from a declaration.
                expr.implicit = int(i) >= scope->implicitLocals;
                return;
            }
        }
    }

    static void BindToScope(CVBExpr* root, const CVBProcedure* scope)
    {
        ForEachExpr(root, [&](CVBExpr& expr) { BindName(expr, scope); });
    }

    std::vector<CVBToken> m_tokens;
    // Index of the current token, kept below m_tokens.size() by Next. ParseAssignOrCall and
    // ParseLineStatements also move it back.
    size_t m_pos = 0;
    bool m_asProcedure;
    std::unique_ptr<CVBProgram> m_program;
    // Borrowed from the unique_ptr in ParseProcedure, and null while main code is parsed.
    CVBProcedure* m_procedure = nullptr;
    int m_depth = 0;
    // How many one-line Ifs enclose the cursor; above zero, Else ends a statement.
    int m_singleLineIf = 0;
    int m_doDepth = 0;
    int m_forDepth = 0;
};
} // namespace

// A whole script, or with asProcedure the body of a single procedure. Throws CVBSyntaxError when
// the text cannot be parsed.
std::unique_ptr<CVBProgram> ParseVBScript(const CUnicodeString& code, bool asProcedure)
{
    return CParser(TokenizeVBScript(code), asProcedure).Run();
}

// scope is read during the call alone: the tree keeps slot numbers, not the pointer, and they fit
// only a frame of that procedure.
VBExprPtr ParseVBExpression(const CUnicodeString& code, const CVBProcedure* scope)
{
    return CParser(TokenizeVBScript(code), false).RunExpression(scope);
}

std::unique_ptr<CVBProgram> ParseVBScriptIn(const CUnicodeString& code, const CVBProcedure* scope)
{
    // Parsed as global code, so Exit Sub is refused in the text, and names it declares are listed
    // among the new program's globals.
    return CParser(TokenizeVBScript(code), false).RunIn(scope);
}

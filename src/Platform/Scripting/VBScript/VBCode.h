#pragma once

#include "Platform/Scripting/VBScript/VBInterpreter.h"

// The code of VBScript statements and expressions: for each shape of node, the routine that runs it with
// what is known before it runs built in (a procedure's own variable, a literal, the operator, the kind of
// statement). A node's routine is chosen when the node first runs, and runs it from then on: each
// procedure is compiled once, as it runs, and no run looks at a node's kind again.
class CVBCode
{
public:
    // Chooses an expression's routines.
    static void Compile(const CVBExpr& expr);
    static VBStmtCode Of(const CVBStmt& stmt);
    // A condition's truth (If, ElseIf, Do While and Until): where the quick cases are on, comparisons and
    // logical operators on Integers are decided without values.
    static bool Truth(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
    {
        if (const CVBInteger a = in.fastCases ? TryInteger(in, expr, frame) : CVBInteger())
            return a.value != 0;
        return TruthOfValue(in, expr, frame);
    }
    // The element of an array that Integer indexes name, found without running code; null where the quick
    // cases are off, there is no array, an index is anything else or out of bounds.
    static const CVariant* QuickElement(CVBInterpreter& in, const CVBArray* array, const std::vector<VBExprPtr>& args,
                                        CVBFrame& frame)
    {
        if (!array || !in.fastCases)
            return nullptr;
        if (args.size() != 1)
            return QuickElementOfMany(in, *array, args, frame);
        const CVBInteger index = TryInteger(in, *args[0], frame);
        return index ? array->Find(index.value) : nullptr;
    }
    static CVariant* QuickElement(CVBInterpreter& in, CVBArray* array, const std::vector<VBExprPtr>& args,
                                  CVBFrame& frame)
    {
        const CVariant* found = QuickElement(in, static_cast<const CVBArray*>(array), args, frame);
        return found ? &array->Data()[found - array->Data().constData()] : nullptr;
    }
    // An expression's Integer value: a variable's read in place, any other by the expression's Integer routine
    // (see VBIntegerCode), which after it found none is passed over for a while: the value is then computed by
    // the general rules, as it may always be.
    static CVBInteger TryInteger(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
    {
        if (const CVariant* variable = PlainVariable(in, expr, frame))
            return IntegerIn(*variable);
        return TryIntegerCode(in, expr, frame);
    }

private:
    static constexpr uint8_t kIntegerPassesOver = 15;
    [[gnu::noinline]] static bool TruthOfValue(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    // The same of an array of several dimensions.
    [[gnu::noinline]] static const CVariant* QuickElementOfMany(CVBInterpreter& in, const CVBArray& array,
                                                                const std::vector<VBExprPtr>& args, CVBFrame& frame);
    // The variable that a name stands for where that is known without a look-up: the procedure's own, one it
    // made, a global or a field of Me; null for anything else, and for a name to be looked up again.
    static const CVariant* PlainVariable(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
    {
        if (expr.kind != VBExprKind::Name)
            return nullptr;
        if (in.IsOwnVariable(expr))
            return &frame.locals[size_t(expr.slot)];
        return in.IsCurrent(expr.cache, frame) ? CVBInterpreter::VariableOf(expr.cache, expr, frame, false) : nullptr;
    }
    static CVBInteger TryIntegerCode(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
    {
        if (expr.integerMisses != 0) {
            --expr.integerMisses;
            return {};
        }
        const CVBInteger value = expr.integerCode(in, expr, frame);
        if (!value)
            expr.integerMisses = kIntegerPassesOver;
        return value;
    }
    static CVBInteger IntegerIn(const CVariant& variable)
    {
        const CVariant& read = variable.Deref();
        return VBIsShortInteger(read) ? CVBInteger::Of(read) : CVBInteger();
    }
    // An operand's Integer value: a variable read in place, anything else by its Integer routine.
    static CVBInteger OperandInteger(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
    {
        if (const CVariant* variable = PlainVariable(in, expr, frame))
            return IntegerIn(*variable);
        return expr.integerCode(in, expr, frame);
    }
    // A right operand's Integer value: a literal read in place, anything else by TryInteger.
    static CVBInteger RightInteger(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
    {
        if (expr.kind != VBExprKind::Literal)
            return TryInteger(in, expr, frame);
        return VBIsShortInteger(expr.value) ? CVBInteger::Of(expr.value) : CVBInteger();
    }
    static VBExprCode Of(const CVBExpr& expr);
    static VBIntegerCode IntegerOf(const CVBExpr& expr);
    using Flow = VBFlow;

    // Expressions.
    static CVariant Literal(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    static CVariant OwnVariable(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    static CVariant Name(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    // What a name that is no variable stands for: a property, a procedure's result, a constant...
    [[gnu::noinline]] static CVariant NameValue(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    static CVariant Member(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    static CVariant Call(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    static CVariant Unary(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    template <VBOp op>
    static CVariant Binary(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    static CVariant New(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    static CVariant Me(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    static CVariant Nothing(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    static CVariant Paren(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    static VBExprCode BinaryOf(VBOp op);

    // Integer values.
    static CVBInteger IntegerLiteral(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    static CVBInteger IntegerName(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    static CVBInteger IntegerElement(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    static CVBInteger IntegerParen(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    template <VBOp op>
    static CVBInteger IntegerUnary(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    template <VBOp op, bool rightLiteral>
    static CVBInteger IntegerBinary(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);
    template <bool rightLiteral>
    static VBIntegerCode IntegerBinaryOf(VBOp op);
    static CVBInteger NoInteger(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame);

    // Statements.
    static Flow AssignOwn(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow AssignName(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    // The same of a value that is no Integer.
    [[gnu::noinline]] static Flow AssignOwnValue(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    [[gnu::noinline]] static Flow AssignNameValue(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow AssignElement(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow Assign(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow Append(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow Set(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow CallStmt(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow Dim(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow ReDim(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow Const(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow If(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow Select(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow For(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow ForEach(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow Do(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow Exit(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow OnErrorResumeNext(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow OnErrorGoto0(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow With(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow Erase(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);
    static Flow Randomize(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame);

    // Stores a value that a Let assigns in a variable (or the variable it refers to).
    static void Store(CVBInterpreter& in, CVariant& variable, CVariant&& value);
    static void StoreInteger(CVariant& variable, const CVBInteger& value);
};

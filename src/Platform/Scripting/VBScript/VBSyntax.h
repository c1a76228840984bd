#pragma once

#include "Platform/Scripting/Variant.h"

#include <memory>
#include <vector>

// The syntax tree of VBScript code. Names keep their spelling and a lower-case key; the parser binds the
// names of a procedure's own variables to slots of its frame. Each expression and statement holds its code:
// the routine that runs it, chosen by its shape when it first runs (see CVBCode).

class CVBInterpreter;
struct CVBFrame;
struct CVBExpr;
struct CVBStmt;

// How a statement ends: normally, or leaving the loop or procedure it is in.
enum class VBFlow : uint8_t
{
    Normal,
    ExitDo,
    ExitFor,
    ExitProcedure,
};

struct CVBInteger;
using VBExprCode = CVariant (*)(CVBInterpreter&, const CVBExpr&, CVBFrame&);
// An expression's Integer or Long value where it has one that it gives without running code (a literal, a
// variable, Integer arithmetic on those); none, having run nothing, where it has none.
using VBIntegerCode = CVBInteger (*)(CVBInterpreter&, const CVBExpr&, CVBFrame&);
using VBStmtCode = VBFlow (*)(CVBInterpreter&, const CVBStmt&, CVBFrame&);
// The code of an expression or statement that has not run yet: chooses its routines, then runs them.
CVariant VBCompileExpr(CVBInterpreter& interpreter, const CVBExpr& expr, CVBFrame& frame);
CVBInteger VBCompileIntegerExpr(CVBInterpreter& interpreter, const CVBExpr& expr, CVBFrame& frame);
VBFlow VBCompileStmt(CVBInterpreter& interpreter, const CVBStmt& stmt, CVBFrame& frame);

enum class VBOp : uint8_t
{
    None,
    Add,
    Sub,
    Mul,
    Div,
    IntDiv,
    Mod,
    Pow,
    Concat,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Is,
    And,
    Or,
    Xor,
    Eqv,
    Imp,
    Neg,
    Not,
};

enum class VBExprKind : uint8_t
{
    Literal, // value
    Name,    // name (slot: a local variable)
    Member,  // object.name; without object: the member of the innermost With object
    Call,    // target(args)
    Unary,   // op left
    Binary,  // left op right
    New,     // New name
    Me,
    Nothing,
    Paren, // (left): a value, never a variable (so never passed by reference)
};

// What a name that is no variable of its procedure stood for when it was last looked up.
enum class VBName : uint8_t
{
    MeField,
    MeMember,
    Global,
    Procedure,
    SelfMember,
    Constant,
    NamedItem,
    Builtin,
    Implicit,
    None,
};

struct CVBNameCache
{
    uint32_t generation = 0;     // of the global scope it was found in; 0: not looked up
    const void* scope = nullptr; // the members of the object it was found on
    VBName kind = VBName::None;
    int index = -1;
    const void* target = nullptr;
    // Global (or a variable that code run by Execute made in the frame): the variable, and whether Const
    // declared it.
    CVariant* variable = nullptr;
    bool constant = false;
};

struct CVBExpr
{
    VBExprKind kind = VBExprKind::Literal;
    VBOp op = VBOp::None;
    int line = 0;
    int column = 0;
    CVariant value;
    CUnicodeString name;
    CUnicodeString key;
    std::unique_ptr<CVBExpr> left;
    std::unique_ptr<CVBExpr> right;
    std::vector<std::unique_ptr<CVBExpr>> args;
    // Name: the slot of a local variable of the procedure, or -1.
    int slot = -1;
    // Name: the slot is that of a variable the procedure makes on first assignment, used only when the
    // name is nothing else.
    bool implicit = false;
    // Name: the slot holds a constant of the procedure, which no statement may assign.
    bool constant = false;
    mutable CVBNameCache cache;
    mutable VBExprCode code = &VBCompileExpr;
    mutable VBIntegerCode integerCode = &VBCompileIntegerExpr;
    // After the Integer routine found no Integer, the number of times it is passed over before it is asked
    // again: an operand of another type, or a call, is asked only now and then.
    mutable uint8_t integerMisses = 0;
};
using VBExprPtr = std::unique_ptr<CVBExpr>;

enum class VBStmtKind : uint8_t
{
    Assign,
    Set,
    Call,
    Dim,
    ReDim,
    Const,
    If,
    Select,
    For,
    ForEach,
    Do,
    Exit,
    OnErrorResumeNext,
    OnErrorGoto0,
    With,
    Erase,
    Randomize,
};

enum class VBExit : uint8_t
{
    None,
    Do,
    For,
    Procedure,
};

struct CVBStmt;
using VBBlock = std::vector<std::unique_ptr<CVBStmt>>;

// A declared variable (Dim, ReDim, Const): its name and bounds, or its value.
struct CVBDecl
{
    VBExprPtr target;
    std::vector<VBExprPtr> bounds;
    bool isArray = false;
    VBExprPtr value;
};

// One branch of If (a condition) or of Select Case (the values).
struct CVBBranch
{
    std::vector<VBExprPtr> tests;
    VBBlock body;
};

struct CVBStmt
{
    VBStmtKind kind;
    int line = 0;
    int column = 0;
    VBExprPtr target; // Assign, Set, For, ForEach: the variable; Call: the call; With, Select: the subject
    VBExprPtr value;  // Assign, Set: the value; For: the start; ForEach: the collection; Do: the condition
    VBExprPtr limit;  // For: the end
    VBExprPtr step;   // For: the step
    std::vector<CVBDecl> decls;
    std::vector<CVBBranch> branches; // If, Select
    VBBlock body;                    // loops, With; If and Select: the Else part
    bool flag = false;               // ReDim: Preserve; Do: Until; Randomize: with a seed (value); Assign: v = v & x
    bool testFirst = false;          // Do: the condition before the body
    VBExit exit = VBExit::None;
    mutable VBStmtCode code = &VBCompileStmt;
};

enum class VBProcKind : uint8_t
{
    Sub,
    Function,
    PropertyGet,
    PropertyLet,
    PropertySet,
};

struct CVBParam
{
    CUnicodeString name;
    bool byVal = false;
};

// A Sub, Function or Property, or the code of a script or procedure text itself.
struct CVBProcedure
{
    VBProcKind kind = VBProcKind::Sub;
    CUnicodeString name;
    CUnicodeString key;
    bool isPublic = true;
    bool isDefault = false;
    int line = 0;
    std::vector<CVBParam> params;
    // The frame: the parameters first, then the result (functions and property reads), then the rest.
    std::vector<CUnicodeString> locals;
    // The locals from this slot on are made on first assignment (the name is a global where one exists).
    int implicitLocals = 0;
    int resultSlot = -1;
    // Names must be declared (Option Explicit of the code the procedure is part of).
    bool optionExplicit = false;
    // The code of a script text, whose names are globals.
    bool globalScope = false;
    VBBlock body;
};

// A class: its fields and procedures.
struct CVBClass
{
    CUnicodeString name;
    CUnicodeString key;
    struct Field
    {
        CUnicodeString name;
        CUnicodeString key;
        bool isPublic = true;
        std::vector<VBExprPtr> bounds;
        bool isArray = false;
    };
    std::vector<Field> fields;
    std::vector<std::unique_ptr<CVBProcedure>> procedures;
};

// What a text parses to: its own code, and the procedures and classes it declares.
struct CVBProgram
{
    CVBProcedure main;
    // The code's top-level Dim, Const and implicit variables, which live in the engine's global scope when
    // the code is script text.
    std::vector<CUnicodeString> globals;
    // Those of the globals that Const declares.
    std::vector<CUnicodeString> constants;
    std::vector<std::unique_ptr<CVBProcedure>> procedures;
    std::vector<std::unique_ptr<CVBClass>> classes;
    bool optionExplicit = false;
};

// Parses code (CVBSyntaxError on a fault). As a procedure text its top-level variables are the frame of
// its main procedure; as script text they are globals.
std::unique_ptr<CVBProgram> ParseVBScript(const CUnicodeString& code, bool asProcedure);
// Parses an expression (Eval) or script text (Execute) that runs in the frame of a procedure (none: the
// global scope); names of the procedure's own variables stand for them.
VBExprPtr ParseVBExpression(const CUnicodeString& code, const CVBProcedure* scope);
std::unique_ptr<CVBProgram> ParseVBScriptIn(const CUnicodeString& code, const CVBProcedure* scope);

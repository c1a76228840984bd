#pragma once

#include "Platform/Scripting/VBScript/VBValue.h"

#include <memory>
#include <vector>

// An expression of Integer and Long operators on variables, constants, literals and array elements,
// compiled to a tree of steps that compute on raw integers without general values. The interpreter binds
// the names the code reads to the values they stand for; a run gives false, having changed nothing,
// wherever the general rules must compute the value instead (another type, a Long that overflows to a
// Double, a division by zero, an index out of range).
class CVBIntegerCode
{
public:
    // A name the code reads: a variable or constant, or an array variable whose element it reads.
    struct CName
    {
        const CVBExpr* expr = nullptr;
        bool array = false;
    };

    // What the names were bound to last, and where; the interpreter keeps it.
    struct CBinding
    {
        CVBBindingKey key;
        bool usable = false;
        std::vector<const CVariant*> values;
    };

    // A step of the code: its value, or one of type Empty where the general rules must compute it.
    class CNode
    {
    public:
        virtual ~CNode() = default;
        virtual CVBInteger Eval(const CVariant* const* values) const = 0;
    };
    // An operand while the code is compiled.
    struct COperand;

    // Null where the expression is no such expression.
    static std::unique_ptr<CVBIntegerCode> Compile(const CVBExpr& expr);
    CVBIntegerCode();
    ~CVBIntegerCode();

    const std::vector<CName>& Names() const { return m_names; }
    // Runs the code on the values bound to the names.
    bool Run(CVBInteger& result) const
    {
        const CVBInteger value = m_root->Eval(binding.values.data());
        if (value.type == VarType::Empty)
            return false;
        result = value;
        return true;
    }

    CBinding binding;

private:
    COperand Emit(const CVBExpr& expr);
    int Name(const CVBExpr& expr, bool array);

    std::vector<CName> m_names;
    std::unique_ptr<CNode> m_root;
};

#pragma once

#include "Platform/Scripting/VBScript/VBValue.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

// Mod of a literal divisor other than 0 and -1: the remainder of the magnitudes by multiplications (exact
// for every 32-bit dividend), with the dividend's sign, as the division gives it.
struct CVBModLiteral
{
    CVBModLiteral() = default;
    explicit CVBModLiteral(CVBInteger divisor)
        : magnitude(uint32_t(divisor.value < 0 ? -int64_t(divisor.value) : divisor.value)), reciprocal(UINT64_MAX / magnitude + 1), type(divisor.type)
    {
    }
    [[gnu::always_inline]] CVBInteger Of(const CVBInteger& a) const
    {
        const auto dividend = uint32_t(a.value < 0 ? -int64_t(a.value) : a.value);
        const uint64_t fraction = reciprocal * dividend;
        const auto remainder = int64_t((unsigned __int128)fraction * magnitude >> 64);
        return {int32_t(a.value < 0 ? -remainder : remainder),
                a.type == VarType::I2 && type == VarType::I2 ? VarType::I2 : VarType::I4};
    }

    uint32_t magnitude = 1;
    uint64_t reciprocal = 0;
    VarType type = VarType::I2;
};

// An expression of Integer and Long operators on variables, constants, literals and array elements,
// compiled to steps that compute on registers of raw integers without general values. The interpreter
// binds the names the code reads to the values they stand for; a run gives false, having changed nothing,
// wherever the general rules must compute the value instead (another type, a Long that overflows to a
// Double, a division by zero, an index out of range).
//
// A step's value stays in an accumulator that the next step can take as an operand, and is also written to
// the step's target register. The registers of one expression are its names' values first (a placeholder
// for an array), then its literals, then values kept for later steps and the result, then one that takes
// what no step reads. The steps of several expressions can be joined into one program over shared
// registers (see CVBLoopCode).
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

    // Count: a loop's counter a steps by b, and the program runs again from its first step while the
    // counter has not passed the limit in the target register (Form::Registers counts up, the other down)
    // and no attention is asked for. End: the program's last step.
    enum class Op : uint8_t
    {
        Add, Sub, Mul, Mod, IntDiv, Eq, Ne, Lt, Gt, Le, Ge, ModLiteral, Negate, Copy, Element, Count, End,
    };
    // Where the operands come from: registers a and b, the accumulator and b, or a and the accumulator. An
    // operator of one operand reads a or the accumulator.
    enum class Form : uint8_t
    {
        Registers, AccumulatorLeft, AccumulatorRight,
    };
    using Register = uint16_t;
    // target = a op b. ModLiteral: a Mod the step's divisor. Element: the element of the array variable of
    // name a at the index in b or the accumulator, or, of several dimensions, at the registers from b on.
    struct CStep
    {
        CStep(Op op = Op::Copy, Form form = Form::Registers)
            : op(op), form(form), dispatch(uint8_t(size_t(op) * 3 + size_t(form)))
        {
        }
        Op op;
        Form form;
        // Where the code of the op and form is.
        uint8_t dispatch;
        uint8_t rank = 0;
        // The statement of a joined program the step belongs to.
        uint16_t statement = 0;
        Register target = 0;
        Register a = 0;
        Register b = 0;
        CVBModLiteral mod;

        bool ReadsA() const { return op != Op::Element && op != Op::End && form != Form::AccumulatorLeft; }
        bool ReadsB() const
        {
            return op == Op::Element ? form == Form::Registers
                                     : op < Op::ModLiteral && form != Form::AccumulatorRight;
        }
    };

    // Null where the expression is no such expression.
    static std::unique_ptr<CVBIntegerCode> Compile(const CVBExpr& expr);
    CVBIntegerCode();
    ~CVBIntegerCode();

    const std::vector<CName>& Names() const { return m_names; }
    const std::vector<CVBInteger>& Literals() const { return m_literals; }
    // The steps, the last of them End.
    const std::vector<CStep>& Steps() const { return m_steps; }
    // How many registers the code has.
    size_t RegisterCount() const { return m_registers.size(); }
    // The register that holds the value once the steps ran.
    Register Result() const { return m_result; }

    // Runs the code on the values bound to the names.
    bool Run(CVBInteger& result) const
    {
        CVBInteger* registers = m_registers.data();
        for (size_t i = 0; i < m_names.size(); ++i) {
            if (m_names[i].array)
                continue;
            const CVariant& value = binding.values[i]->Deref();
            if (value.Type() != VarType::I2 && value.Type() != VarType::I4)
                return false;
            registers[i] = CVBInteger::Of(value);
        }
        if (Execute(m_steps.data(), registers, binding.values.data(), nullptr) != m_steps.size() - 1)
            return false;
        result = registers[m_result];
        return true;
    }

    // Runs steps up to End on registers that hold Integers, Longs or Booleans, with the array variables the
    // Element steps name: the index of the step that needs the general rules (it changed no register), or
    // of End.
    static size_t Execute(const CStep* steps, CVBInteger* r, const CVariant* const* arrays,
                          const std::atomic<uint8_t>* attention);

    CBinding binding;

private:
    // The element at the indexes where it is an Integer or Long; of type Empty otherwise.
    static CVBInteger Element(const CVariant& variable, const CVBInteger* indexes, size_t rank);
    Register Emit(const CVBExpr& expr);
    Register Add(CStep step);
    // A register that keeps the accumulator's value for a later step.
    Register Keep();
    int Name(const CVBExpr& expr, bool array);

    std::vector<CName> m_names;
    std::vector<CStep> m_steps;
    std::vector<CVBInteger> m_literals;
    size_t m_kept = 0;
    // The registers of a run; scratch, with the literals' values in place.
    mutable std::vector<CVBInteger> m_registers;
    Register m_result = 0;
};

/*
 * Joins the integer programs of a loop body's statements into one program and runs the loop's
 * passes in it. Link gives each variable a register, renumbers the statements' steps to match and
 * closes the program with a Count and an End step. Run loads the variables, sets the limit, the
 * step and the Count, executes, and stores the assigned registers before it reports where the
 * passes stopped. The program is tied to the variables bound when it was linked, so LinkedFor has
 * to hold before it is run again.
 */
#include "Platform/Scripting/VBScript/VBLoopCode.h"

#include <algorithm>
#include <span>

namespace
{
// Registers are matched by address, so a variable reached both directly and through references
// must give one pointer, or it would get two registers whose values drift apart.
CVariant* VariableBehind(CVariant* variable)
{
    while (CVariant* target = variable->RefTarget())
        variable = target;
    return variable;
}

// The statement must have a value that already has its integer code.
const CVBIntegerCode& CodeOf(const CVBStmt& stmt)
{
    return *stmt.value->integerCode;
}
} // namespace

std::vector<const CVariant*> CVBLoopCode::Sources(const VBBlock& body, const CVariant& counter)
{
    std::vector<const CVariant*> sources{&counter.Deref()};
    for (const auto& stmt : body) {
        sources.push_back(&stmt->targetVariable->Deref());
        for (const CVariant* value : CodeOf(*stmt).binding.values)
            sources.push_back(&value->Deref());
    }
    return sources;
}

bool CVBLoopCode::LinkedFor(const VBBlock& body, const CVariant& counter) const
{
    // Compares addresses only; the variables' types may have changed since, and Load checks those
    // on each run.
    return Sources(body, counter) == m_sources;
}

std::unique_ptr<CVBLoopCode> CVBLoopCode::Link(const VBBlock& body, CVariant& counter)
{
    auto loop = std::make_unique<CVBLoopCode>();
    loop->m_sources = Sources(body, counter);
    // Gives the variable's position in the list, adding it if new. That position then serves as
    // its register or array number.
    const auto indexIn = [](std::vector<const CVariant*>& list, const CVariant* variable) {
        const auto found = std::find(list.begin(), list.end(), variable);
        if (found != list.end())
            return size_t(found - list.begin());
        list.push_back(variable);
        return list.size() - 1;
    };
    const auto assign = [&](CVariant* variable) {
        // With "x = x + 1" and "x = x * 2" in the body, x gets one register and one entry here, so
        // Store writes it once.
        const auto r = Register(indexIn(loop->m_variables, VariableBehind(variable)));
        if (std::none_of(loop->m_assigned.begin(), loop->m_assigned.end(), [&](const auto& a) { return a.first == r; }))
            loop->m_assigned.emplace_back(r, VariableBehind(variable));
        return r;
    };
    // Taken first, the counter gets register 0. It counts as assigned because the increment
    // changes it.
    loop->m_counter = assign(&counter);
    // The registers of each statement's code: its names' variables, its literals, the values its steps keep
    // and the one for values no step reads. The literals follow all variables, the kept values all literals
    // (each statement uses them afresh), the register for the rest comes last. A statement's last step
    // writes its variable at once.
    std::vector<std::vector<size_t>> names;
    std::vector<size_t> literalsAt;
    std::vector<Register> targets;
    size_t literalCount = 0;
    size_t keptCount = 0;
    for (const auto& stmt : body) {
        const CVBIntegerCode& code = CodeOf(*stmt);
        std::vector<size_t>& places = names.emplace_back();
        for (size_t i = 0; i < code.Names().size(); ++i) {
            const CVariant* variable = &code.binding.values[i]->Deref();
            places.push_back(code.Names()[i].array ? indexIn(loop->m_arrays, variable)
                                                   : indexIn(loop->m_variables, variable));
        }
        targets.push_back(assign(stmt->targetVariable));
        // Offsets add up: statements with 2, 0 and 1 literals start at 0, 2 and 2, for a total of
        // 3.
        literalsAt.push_back(literalCount);
        literalCount += code.Literals().size();
        keptCount = std::max(keptCount, code.RegisterCount() - code.Names().size() - code.Literals().size() - 1);
    }
    const size_t variables = loop->m_variables.size();
    // With 3 variables, 2 literals and 1 kept value, the variables take 0 to 2, the literals 3 and
    // 4, the kept value 5 and the unread values 6; the limit is then 7 and the step 8.
    const size_t discard = variables + literalCount + keptCount;
    // Giving up leaves m_usable false but m_sources set, so LinkedFor still knows the body and Run
    // answers Unable.
    if (discard >= 0xFFFF || body.size() > 0xFFFF)
        return loop;
    // An array the loop reads may not be one of the variables it keeps in registers.
    for (const CVariant* array : loop->m_arrays) {
        if (std::find(loop->m_variables.begin(), loop->m_variables.end(), array) != loop->m_variables.end())
            return loop;
    }
    // The limit and the step, set by each run, follow.
    loop->m_registers.resize(discard + 3);
    for (size_t s = 0; s < body.size(); ++s) {
        const CVBIntegerCode& code = CodeOf(*body[s]);
        const size_t codeNames = code.Names().size();
        const size_t codeLiterals = code.Literals().size();
        const size_t codeDiscard = code.RegisterCount() - 1;
        // Maps a register of the statement's own code to the joined program. With 2 names, 1
        // literal and 5 registers, 0 and 1 are names, 2 the literal, 3 a kept value and 4 the one
        // no step reads.
        const auto linked = [&](Register r) {
            if (r < codeNames)
                return Register(names[s][r]);
            if (r < codeNames + codeLiterals)
                return Register(variables + literalsAt[s] + (r - codeNames));
            if (r < codeDiscard)
                return Register(variables + literalCount + (r - codeNames - codeLiterals));
            return Register(discard);
        };
        // Written once, here: Load refreshes only the variables' registers.
        std::copy(code.Literals().begin(), code.Literals().end(),
                  loop->m_registers.begin() + qsizetype(variables + literalsAt[s]));
        // Steps are copied, so the statement's own code stays as it was. Its final step is left
        // out so that control runs on into the next statement.
        for (CVBIntegerCode::CStep step : std::span(code.Steps()).first(code.Steps().size() - 1)) {
            step.statement = uint16_t(s);
            step.target = linked(step.target);
            // For an Element step, a is a position in m_arrays, not a register.
            if (step.op == CVBIntegerCode::Op::Element)
                step.a = Register(names[s][step.a]);
            else if (step.ReadsA())
                step.a = linked(step.a);
            if (step.ReadsB())
                step.b = linked(step.b);
            loop->m_steps.push_back(step);
        }
        // With only the final step, the result already sits in a register, and one added step has
        // to carry it to the target.
        if (code.Steps().size() == 1) {
            CVBIntegerCode::CStep copy;
            copy.statement = uint16_t(s);
            copy.target = targets[s];
            copy.a = linked(code.Result());
            loop->m_steps.push_back(copy);
        } else {
            loop->m_steps.back().target = targets[s];
        }
    }
    // Run finds these two by their place at the end of m_steps, so nothing may follow them. The
    // Count is a placeholder that Run fills in.
    loop->m_steps.emplace_back(CVBIntegerCode::Op::Count);
    loop->m_steps.emplace_back(CVBIntegerCode::Op::End);
    loop->m_usable = true;
    return loop;
}

bool CVBLoopCode::Load()
{
    for (size_t r = 0; r < m_variables.size(); ++r) {
        const CVariant& value = *m_variables[r];
        // On false only registers have changed, no variable, and the next Load overwrites them.
        if (value.Type() != VarType::I2 && value.Type() != VarType::I4 && value.Type() != VarType::Boolean)
            return false;
        // True is held as -1, its numeric value in the language.
        m_registers[r] = value.Type() == VarType::Boolean ? CVBInteger{-int32_t(value.BoolValue()), VarType::Boolean}
                                                          : CVBInteger::Of(value);
    }
    // An element passed by reference may be one of the variables in registers.
    return std::none_of(m_arrays.begin(), m_arrays.end(), [](const CVariant* variable) {
        const CVBArray* array = VBArrayOf(*variable);
        return array && array->locks > 0;
    });
}

void CVBLoopCode::Store()
{
    for (const auto& [r, variable] : m_assigned)
        *variable = m_registers[r].Variant();
}

CVBPassStop CVBLoopCode::Run(const std::atomic<uint8_t>& attention, int64_t limit, const CVBInteger& step, bool down)
{
    if (!m_usable || !Load())
        return {CVBPassStop::Unable};
    const auto passed = [&] {
        const int64_t counter = m_registers[m_counter].value;
        return down ? counter < limit : counter > limit;
    };
    // No step has run yet, so the returns up to here and the next one need no Store.
    if (attention.load(std::memory_order_relaxed) != 0 || m_registers[m_counter].type == VarType::Boolean)
        return {CVBPassStop::Pass};
    // Tested before the first pass, so counting up from 5 to 1 runs no pass at all.
    if (passed())
        return {CVBPassStop::Ended};
    const size_t end = m_steps.size() - 1;
    const auto limitRegister = Register(m_registers.size() - 2);
    m_registers[limitRegister] = {int32_t(limit), VarType::I4};
    m_registers[limitRegister + 1] = step;
    CVBIntegerCode::CStep& count = m_steps[end - 1];
    // For a Count step the form gives the direction and target names the register of the limit.
    count = CVBIntegerCode::CStep(CVBIntegerCode::Op::Count,
                                  down ? CVBIntegerCode::Form::AccumulatorLeft : CVBIntegerCode::Form::Registers);
    count.a = m_counter;
    count.b = Register(limitRegister + 1);
    count.target = limitRegister;
    const size_t at = CVBIntegerCode::Execute(m_steps.data(), m_registers.data(), m_arrays.data(), &attention);
    // Done whatever the reason for stopping, since the caller goes on from the variables.
    Store();
    // At End the counter tells the outcomes apart: counting up to 3, a counter of 4 means Ended
    // and 2 means Pass.
    if (at == end)
        return {passed() ? CVBPassStop::Ended : CVBPassStop::Pass};
    if (at == end - 1)
        return {CVBPassStop::Increment};
    return {CVBPassStop::Statement, m_steps[at].statement};
}

#pragma once

#include "Platform/Scripting/VBScript/VBIntegerCode.h"

#include <atomic>
#include <memory>
#include <vector>

// Where the passes of a loop stopped: at the start of a pass (attention asked for, or a counter that is no
// Integer or Long), at the end of the loop, at a statement of the body that must run as written (and the
// rest of the pass with it), at the counter's increment; or they could not start (a variable holds
// another type, an element of an array the loop reads is passed by reference).
struct CVBPassStop
{
    enum At : uint8_t
    {
        Pass, Ended, Statement, Increment, Unable,
    } at;
    size_t statement = 0;
};

// The body of a For loop whose statements all assign Integer or Long code to variables, joined into one
// program whose registers hold the loop's variables while it runs: they are read before the first pass
// and written back wherever the passes stop, so that a pass costs only its arithmetic.
class CVBLoopCode
{
public:
    // The body's codes as their last run bound them, and the counter's variable. Where they cannot be
    // joined (a variable the loop also reads as an array, too many registers) every run is Unable.
    static std::unique_ptr<CVBLoopCode> Link(const VBBlock& body, CVariant& counter);
    // Whether the body and counter still stand for the variables it was linked for.
    bool LinkedFor(const VBBlock& body, const CVariant& counter) const;

    // Runs passes from the counter's value to the limit while they run as code and attention stays clear.
    CVBPassStop Run(const std::atomic<uint8_t>& attention, int64_t limit, const CVBInteger& step, bool down);

private:
    using Register = CVBIntegerCode::Register;
    // The variables a body and counter stand for, in the order Link meets them.
    static std::vector<const CVariant*> Sources(const VBBlock& body, const CVariant& counter);
    bool Load();
    void Store();

    std::vector<const CVariant*> m_sources;
    std::vector<CVBIntegerCode::CStep> m_steps;
    std::vector<CVBInteger> m_registers;
    // The variables the registers from 0 on hold, and the array variables the Element steps read.
    std::vector<const CVariant*> m_variables;
    std::vector<const CVariant*> m_arrays;
    // The registers the body or counter assign, and their variables.
    std::vector<std::pair<Register, CVariant*>> m_assigned;
    Register m_counter = 0;
    bool m_usable = false;
};

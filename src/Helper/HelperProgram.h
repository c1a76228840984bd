#pragma once

// The background helper's program and the one place that wires it: it checks its argument (the edition
// code), registers the classes that its exports make by name, serves the helper's endpoint until nothing
// is left to do, and forgets the classes again at exit.
class CHelperProgram
{
public:
    // stepDelayMs: a pause after every step of an export; only the tests' build of the helper sets one,
    // so that a test can meet a task in the middle.
    explicit CHelperProgram(int stepDelayMs = 0) : m_stepDelayMs(stepDelayMs) {}

    // The exit code: 64 for a wrong argument, 2 when another helper serves the endpoint already.
    int Run(int argc, char* argv[]);

private:
    int m_stepDelayMs;
};

// The helper as the background client's tests start it: the program of pellary-br, whose exports pause
// after every step for the milliseconds that PELLARY_BR_STEP_DELAY_MS holds when it starts, so that a test
// can meet a task in the middle.

#include "Helper/HelperProgram.h"

#include <QtGlobal>

int main(int argc, char* argv[])
{
    return CHelperProgram(qEnvironmentVariableIntValue("PELLARY_BR_STEP_DELAY_MS")).Run(argc, argv);
}

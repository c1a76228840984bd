// The background helper "pellary-br": the workstation starts it with the edition code as its argument and
// hands it export tasks over the helper's endpoint.

#include "Helper/HelperProgram.h"
#include "Services/Process/HeapReserve.h"

int main(int argc, char* argv[])
{
    ReserveHugePageHeap();
    return CHelperProgram().Run(argc, argv);
}

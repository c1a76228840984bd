/*
 * Sends scan errors to the warning sink for receivers without an override.
 */
#include "Platform/Scanner/Imbrel.h"

#include "Platform/Objects/Warning.h"

namespace Imbrel
{
void IScanCallback::OnScanError(const CException& error)
{
    Warning(error);
}
} // namespace Imbrel

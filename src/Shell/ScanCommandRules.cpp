/*
 * Decides which batch type supplies the scan source and which mode number a scan command stands
 * for.
 */
#include "Shell/ScanCommandRules.h"

#include "Platform/Objects/Exceptions.h"
#include "Shell/CommandTable.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypes.h"

// Only the virtual scanner needs a name; any other source type counts as chosen even with an empty
// SourceName.
bool HasScanSourceChosen(const CScanSourceOptions& source)
{
    return source.SourceType != ScanSourceType::VirtualScan || !source.SourceName.isEmpty();
}

CBatchType& GetScanBatchType(const CBatchTypes& types, const CUnicodeString& typeUID)
{
    CBatchType* type = types.FindByUID(typeUID);
    PY_ASSERT(type);
    // The fallback type is not tested in turn, so the returned type may itself have no source
    // chosen.
    if (!HasScanSourceChosen(type->ScanSource)) {
        type = types.FindByUID({});
        PY_ASSERT(type);
    }
    return *type;
}

int32_t GetScanModeOfCommand(int32_t command)
{
    switch (command) {
    case Command::Scan:
    case Command::ScanWithSource:
        return 0;
    case Command::ScanInsert:
        return 1;
    case Command::RescanPages:
        return 2;
    default:
        PY_ASSERT(false);
        return 0;
    }
}

/*
 * Turns a CException thrown on accept into a warning instead of letting it pass into Qt's event
 * handling.
 */
#include "Dialogs/ItemPropertiesSheet.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Warning.h"

void CItemPropertiesSheet::accept()
{
    try {
        CPropertySheet::accept();
    } catch (const CException& e) {
        Warning(e);
    }
}

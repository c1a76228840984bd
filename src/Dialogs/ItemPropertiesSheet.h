#pragma once

#include "Platform/Window/PropertySheet.h"

// The base of the batch and document property sheets: a store that fails on OK is shown and keeps the
// sheet open (the store took back what it had done), so the operator may correct or cancel.
class CItemPropertiesSheet : public CPropertySheet
{
public:
    using CPropertySheet::CPropertySheet;

    void accept() override;
};

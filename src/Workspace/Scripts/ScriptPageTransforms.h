#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Scripting/Variant.h"

#include <cstdint>
#include <span>

class CPage;
class CPageTransformParams;
class CWorkspaceItem;

// The pages of an item in tree order: every page of a batch (through its documents), a document's pages, or the page
// itself.
CArray<CPage*> CollectItemPages(CWorkspaceItem& item);

// The transformation (PageTransformKind) of every page of the item, asked for by a script, as one undo step. Every page
// is checked before the first one changes; each page then transforms itself and runs its event scripts, the pages still
// waiting being locked against removal.
void TransformItemPages(CWorkspaceItem* item, int32_t kind, const CPageTransformParams& params);

// The parameters of the transformation a script member asks for, from the member's arguments (left-out optional
// arguments are Empty); refusals of the arguments are raised here, before any page is looked at.
CPageTransformParams ScriptTransformParams(CWorkspaceItem& item, int32_t kind, std::span<const CVariant> arguments);

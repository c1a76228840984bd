/*
 * Lets dispatch objects look up members by name and check their arguments before use, raising
 * errors through ThrowDispatchError.
 */
#include "Platform/Scripting/DispatchMembers.h"

#include "Platform/Scripting/DispatchError.h"
#include "Platform/Scripting/HResult.h"

DISPID FindMemberName(const CUnicodeString& name, std::initializer_list<std::pair<const char16_t*, DISPID>> names)
{
    for (const auto& [text, id] : names) {
        if (name.compare(QStringView(text), Qt::CaseInsensitive) == 0)
            return id;
    }
    return DISPID_UNKNOWN;
}

void CheckArgCount(std::span<CVariant> args, size_t least, size_t most, const CUnicodeString& member)
{
    if (args.size() < least || args.size() > most)
        ThrowDispatchError(HResult::DISP_E_BADPARAMCOUNT, member);
}

bool OptionalBoolArg(std::span<CVariant> args, size_t index, bool fallback)
{
    // The index is tested first, so that a list too short is never read; Deref also finds an Empty
    // behind a reference.
    return index < args.size() && !args[index].Deref().IsEmpty() ? VariantToBool(args[index]) : fallback;
}

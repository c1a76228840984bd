#pragma once

#include "Platform/Objects/StringIntPair.h"
#include "Platform/Objects/UnicodeString.h"

#include <QHash>

#include <cstdint>
#include <vector>

// The script kinds: which objects a script reaches.
namespace ScriptKind
{
inline constexpr int32_t ExportScript = 1;
inline constexpr int32_t BatchTypeScript = 2;
inline constexpr int32_t ExportModule = 3;
inline constexpr int32_t BatchTypeModule = 4;
} // namespace ScriptKind

// A member offered for completion: the name and its kind.
namespace MemberEntryKind
{
inline constexpr int32_t Property = 0;
inline constexpr int32_t Method = 1;
} // namespace MemberEntryKind

// The script objects' members as completion offers them: one row per object type (the type numbers are
// the catalogue's own), the top level of each kind of script, and which type a name yields.
class CMemberCatalogue
{
public:
    static constexpr int32_t TopLevel = 0;
    static constexpr int32_t AllMembers = 1;
    static constexpr int32_t GlobalModule = 2;
    static constexpr int32_t Workspace = 3;
    static constexpr int32_t WorkspaceItem = 4;
    static constexpr int32_t ExportBatch = 20;
    static constexpr int32_t LastType = 34;

    struct CTypeRow
    {
        const char16_t* Interface;
        const char16_t* Properties;
        const char16_t* Methods;
        // Type 4 lists the properties of what an Item may return after its own members.
        const char16_t* ExtraProperties = u"";
    };

    static const CTypeRow& Row(int32_t type);
    // The members of a type (1 to 34 but 2), properties first, each name once per kind: those of the
    // type's row that its script class answers to, so that completion never offers what a script cannot
    // call.
    static std::vector<CStringIntPair> Members(int32_t type, int32_t scriptKind, const CUnicodeString& language);
    // The maps from a name to the type it yields: written without an argument list, and as a call.
    static QHash<CUnicodeString, int32_t> PropertyTypes(int32_t scriptKind, bool upperCase);
    static QHash<CUnicodeString, int32_t> CallResultTypes(int32_t scriptKind, bool upperCase);
    // The member names the colouring marks in a kind of script.
    static std::vector<CUnicodeString> ColouredNames(int32_t scriptKind);
};

// Adds the entry unless an equal one is there already.
void AddMemberEntry(std::vector<CStringIntPair>& entries, const CStringIntPair& entry);

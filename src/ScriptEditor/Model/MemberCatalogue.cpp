/*
 * Answers what a script author can write after an object: which members a type offers, which type
 * a property or call leads to, and which names to colour. The knowledge sits in static tables
 * indexed by type number, and the script kind chooses between the workspace and the export half of
 * them. Member lists are filtered through the member tables of the script classes, so a name must
 * be known both here and there to be offered; the colouring list skips that filter. The
 * name-to-type maps come from two further tables, whose numbers refer to the same type rows.
 */
#include "ScriptEditor/Model/MemberCatalogue.h"

#include "Export/ExportAttachments.h"
#include "Export/ExportBatch.h"
#include "Export/ExportBatchItem.h"
#include "Export/ExportBatchItems.h"
#include "Export/ExportDocumentInfo.h"
#include "Export/ExportPageInfo.h"
#include "Export/ExportRegistrationProperties.h"
#include "Platform/Objects/Exceptions.h"
#include "Services/ScriptingSupport/ScriptBatchType.h"
#include "Services/ScriptingSupport/ScriptImageSavingOptions.h"
#include "Services/ScriptingSupport/ScriptPageRect.h"
#include "Services/ScriptingSupport/ScriptProperties.h"
#include "Services/ScriptingSupport/ScriptResult.h"
#include "Workspace/Scripts/AttachmentByteArray.h"
#include "Workspace/Scripts/Attachments.h"
#include "Workspace/Scripts/ScriptBarcodeFindingOptions.h"
#include "Workspace/Scripts/ScriptBatchInfo.h"
#include "Workspace/Scripts/ScriptBatchTypes.h"
#include "Workspace/Scripts/ScriptDocumentInfo.h"
#include "Workspace/Scripts/ScriptEmptyPageDetectionOptions.h"
#include "Workspace/Scripts/ScriptFoundBarcode.h"
#include "Workspace/Scripts/ScriptFoundBarcodes.h"
#include "Workspace/Scripts/ScriptPageInfo.h"
#include "Workspace/Scripts/ScriptPageSourceInfo.h"
#include "Workspace/Scripts/ScriptRegistrationProperties.h"
#include "Workspace/Scripts/ScriptRegistrationProperty.h"
#include "Workspace/Scripts/ScriptValues.h"
#include "Workspace/Scripts/ScriptWorkspaceItem.h"
#include "Workspace/Scripts/ScriptWorkspaceItemContainer.h"
#include "Workspace/Scripts/WorkspaceScriptObject.h"

#include <algorithm>
#include <array>

namespace
{
using Row = CMemberCatalogue::CTypeRow;

// Indexed by type number; types 0 to 2 are not objects.
const std::array<Row, 35> Rows = {{
    {u"", u"", u""},
    {u"", u"", u""},
    {u"", u"", u""},
    {u"IWorkspace",
     u"ScriptEnvInfo Result SourceID BatchTypes CurrentBatchType Batches ActiveBatch Selection ScriptProperties "
     u"ScriptItems",
     u"ClearSelection AddBatch AddDocument AddPages DeleteItem Wait FindPageBarcodes DetectPageEmpty SetPageImage "
     u"Scan RunScript Send SendToFolder SendToFTP SendToQV SendToHV SendByScript Exit NewPageRect "
     u"NewImageSavingOptions NewEmptyPageDetectionOptions NewBarcodeFindingOptions"},
    {u"IWorkspaceItem",
     u"IsBatch IsDocument IsPage BatchInfo DocumentInfo PageInfo Children Parent Prev Next Index Name "
     u"ScriptProperties Attachments IsSelected IsExported",
     u"SaveAs Move Copy Rotate FlipHorizontal FlipVertical Invert ConvertToBW Descew Despeckle Erase Crop "
     u"SplitHorizontal SplitVertical ChangeResolution Scale FreeScale",
     u"Value Comment IsReadOnly IsRequired PossibleValues UID Rect Type Orientation"},
    {u"IWorkspaceItems", u"Count", u"Item"},
    {u"IPageInfo", u"Height Width Resolution SourceInfo", u""},
    {u"IDocumentInfo", u"Priority Barcode RegistrationProperties", u""},
    {u"IBatchInfo", u"Type Priority PageCount RegistrationProperties ResultPath ExportError", u""},
    {u"IRegistrationProperties", u"Count", u"Item Value Has Add InsertAt Delete DeleteAt DeleteAll"},
    {u"IRegistrationProperty", u"Name Value Comment IsReadOnly IsRequired PossibleValues", u""},
    {u"IAttachments", u"Names IsEmpty ByteArray", u"Has AddNew AddFromFile SaveToFile Delete DeleteAll"},
    {u"IAttachmentByteArray", u"Name Item Count", u"Add InsertAt DeleteAt DeleteAll"},
    {u"IBatchTypes", u"Count UID", u"Item Has"},
    {u"IPageSourceInfo", u"Details Path File FilePageIndex", u""},
    {u"IEmptyPageDetectionOptions",
     u"KernelRect MaxBarcodesCount MaxBlackSquaresCount MaxTextObjectsCount MaxBlacknessPercentage", u""},
    {u"IBarcodeFindingOptions", u"Rect Types Orientations", u""},
    {u"IScriptFoundBarcodes", u"Count", u"Item"},
    {u"IScriptFoundBarcode", u"Rect Value Type Orientation", u""},
    {u"IScriptValues", u"Count", u"Item Has Add Delete DeleteAll"},
    {u"IExportBatch",
     u"ScriptEnvInfo Result SourceID Name Type Priority PageCount Children RegistrationProperties ResultPath "
     u"ScriptProperties Attachments",
     u"CalcExportedPageCount NotifyProcessingProgress CheckCanceled NewPageRect NewImageSavingOptions"},
    {u"IExportBatchItem",
     u"IsDocument IsPage DocumentInfo PageInfo Children Parent Prev Next Index Name ScriptProperties Attachments "
     u"IsExported",
     u"SaveAs", u"Value"},
    {u"IExportBatchItems", u"Count", u"Item"},
    {u"IExportPageInfo", u"Height Width Resolution SourceInfo", u""},
    {u"IExportDocumentInfo", u"Priority Barcode RegistrationProperties", u""},
    {u"IExportRegistrationProperties", u"Count", u"Item Value Has"},
    {u"IExportRegistrationProperty", u"Name Value", u""},
    {u"IExportAttachments", u"Names IsEmpty ByteArray", u"Has SaveToFile"},
    {u"IExportAttachmentByteArray", u"Name Item Count", u""},
    {u"IExportPageSourceInfo", u"Details Path File FilePageIndex", u""},
    {u"IScriptResult", u"Succeeded ErrorMessage", u""},
    {u"IPageRect", u"Left Top Right Bottom", u""},
    {u"IImageSavingOptions", u"Format ColorType Codec Quality Rect ShouldOverwrite AddProperFileExt", u""},
    {u"IBatchType", u"Name UID", u""},
    {u"IScriptProperties", u"Names IsEmpty", u"Has Set Value Delete DeleteAll"},
}};

// The list must end in a null character, because no length is passed. Empty parts are skipped, so
// an empty list gives no words instead of one empty word.
QStringList Words(const char16_t* list)
{
    return QString::fromUtf16(list).split(u' ', Qt::SkipEmptyParts);
}

using MemberTableFunction = const CMemberTable& (*)();

// The script classes behind the catalogue's types: a type is offered only as far as its class has the
// members (and not at all before it has a class). The extra properties of types 4 and 21 are those of
// what an Item may return.
std::vector<MemberTableFunction> ClassesOf(int32_t type, bool extra)
{
    // Only the rows of types 4 and 21 carry extra properties, so the second choice matters for
    // type 21 alone. For type 4 three classes share the work: by their own rows, UID belongs to
    // the batch type, Orientation to the found barcode and Comment to the registration property.
    if (extra)
        return type == CMemberCatalogue::WorkspaceItem
                   ? std::vector<MemberTableFunction>{&CScriptRegistrationProperty::MemberTable,
                                                      &CScriptBatchType::MemberTable, &CScriptFoundBarcode::MemberTable}
                   : std::vector<MemberTableFunction>{&CExportRegistrationProperty::MemberTable};
    // Each case number must match the position of the type's row in Rows. If the two drift apart,
    // a row's names are checked against the wrong class and those it lacks vanish from the list
    // without an error.
    switch (type) {
    case 3:
        return {&CWorkspaceScriptObject::MemberTable};
    case 4:
        return {&CScriptWorkspaceItem::MemberTable};
    case 5:
        return {&CScriptWorkspaceItemContainer::MemberTable};
    case 6:
        return {&CScriptPageInfo::MemberTable};
    case 7:
        return {&CScriptDocumentInfo::MemberTable};
    case 8:
        return {&CScriptBatchInfo::MemberTable};
    case 9:
        return {&CScriptRegistrationProperties::MemberTable};
    case 10:
        return {&CScriptRegistrationProperty::MemberTable};
    case 11:
        return {&CAttachments::MemberTable};
    case 12:
        return {&CAttachmentByteArray::MemberTable};
    case 13:
        return {&CScriptBatchTypes::MemberTable};
    case 14:
        return {&CScriptPageSourceInfo::MemberTable};
    case 15:
        return {&CScriptEmptyPageDetectionOptions::MemberTable};
    case 16:
        return {&CScriptBarcodeFindingOptions::MemberTable};
    case 17:
        return {&CScriptFoundBarcodes::MemberTable};
    case 18:
        return {&CScriptFoundBarcode::MemberTable};
    case 19:
        return {&CScriptValues::MemberTable};
    case 20:
        return {&CExportBatch::MemberTable};
    case 21:
        return {&CExportBatchItem::MemberTable};
    case 22:
        return {&CExportBatchItems::MemberTable};
    case 23:
        return {&CExportPageInfo::MemberTable};
    case 24:
        return {&CExportDocumentInfo::MemberTable};
    case 25:
        return {&CExportRegistrationProperties::MemberTable};
    case 26:
        return {&CExportRegistrationProperty::MemberTable};
    case 27:
        return {&CExportAttachments::MemberTable};
    case 28:
        return {&CExportAttachmentByteArray::MemberTable};
    case 29:
        return {&CExportPageSourceInfo::MemberTable};
    case 30:
        return {&CScriptResult::MemberTable};
    case 31:
        return {&CScriptPageRect::MemberTable};
    case 32:
        return {&CScriptImageSavingOptions::MemberTable};
    case 33:
        return {&CScriptBatchType::MemberTable};
    case 34:
        return {&CScriptProperties::MemberTable};
    // With no class, a filtered row adds nothing, so a new type stays hidden from the member lists
    // until it gets a case here.
    default:
        return {};
    }
}

// One class that knows the name is enough, and an empty list of classes knows none. The member
// tables are fetched by calling the functions at this point, not when the list is built.
bool ObjectsHave(const std::vector<MemberTableFunction>& classes, const QString& name)
{
    return std::any_of(classes.begin(), classes.end(),
                       [&](MemberTableFunction table) { return table().Find(name) != DISPID_UNKNOWN; });
}

// Adds a type's row; with reachable, only the members its script class has.
void AddRow(std::vector<CStringIntPair>& entries, int32_t type, bool withExtra, bool reachable = true)
{
    // The index is not checked here; callers keep it between the first object type and the last
    // row.
    const Row& row = Rows[size_t(type)];
    const std::vector<MemberTableFunction> classes = ClassesOf(type, false);
    // Names are tested against the classes passed for their own list, because extra properties
    // belong to other classes than the type's own. When reachable is false the classes are ignored
    // and the whole list is added.
    const auto add = [&](const char16_t* list, int32_t kind, const std::vector<MemberTableFunction>& of) {
        for (const QString& name : Words(list))
            if (!reachable || ObjectsHave(of, name))
                AddMemberEntry(entries, {name, kind});
    };
    add(row.Properties, MemberEntryKind::Property, classes);
    if (withExtra)
        add(row.ExtraProperties, MemberEntryKind::Property, ClassesOf(type, true));
    add(row.Methods, MemberEntryKind::Method, classes);
}

// Every kind other than these two is treated as a workspace kind by the callers that choose a
// table column or a range of types.
bool IsExportKind(int32_t kind)
{
    return kind == ScriptKind::ExportScript || kind == ScriptKind::ExportModule;
}

// One line of a name-to-type table: the type for export kinds and for batch-type kinds, 0 for none.
struct CNameType
{
    const char16_t* Name;
    int32_t ExportType;
    int32_t WorkspaceType;
};

// The types of names used as plain properties. The lookup knows only the name, not the object
// before it, so a name has one type per column: Children is 22 for export kinds and 5 for the
// others. Add and InsertAt stand here too, leading to the registration property they give.
const CNameType PropertyTable[] = {
    {u"Result", 30, 30},      {u"Type", 33, 0},
    {u"BatchTypes", 0, 13},   {u"CurrentBatchType", 0, 33},
    {u"Batches", 0, 5},       {u"ActiveBatch", 0, 4},
    {u"Selection", 0, 5},     {u"ScriptProperties", 34, 34},
    {u"ScriptItems", 0, 5},   {u"Children", 22, 5},
    {u"Parent", 21, 4},       {u"Prev", 21, 4},
    {u"Next", 21, 4},         {u"BatchInfo", 0, 8},
    {u"DocumentInfo", 24, 7}, {u"PageInfo", 23, 6},
    {u"SourceInfo", 29, 14},  {u"RegistrationProperties", 25, 9},
    {u"Attachments", 27, 11}, {u"Add", 0, 10},
    {u"InsertAt", 0, 10},     {u"Rect", 31, 31},
    {u"KernelRect", 0, 31},   {u"PossibleValues", 0, 19},
    {u"Types", 0, 19},        {u"Orientations", 0, 19},
};

// The types of names followed by arguments. A collection named this way stands for one of its
// elements: Batches is 5 in the property table but 4 here. Item leads to 4 or 21 whatever the
// collection was, which is why those two rows carry extra properties of other objects.
const CNameType CallTable[] = {
    {u"Item", 21, 4},         {u"Children", 21, 4},   {u"RegistrationProperties", 26, 10},
    {u"Attachments", 28, 12}, {u"ByteArray", 28, 12}, {u"AddBatch", 0, 4},
    {u"AddDocument", 0, 4},   {u"AddPages", 0, 4},    {u"FindPageBarcodes", 0, 17},
    {u"RunScript", 0, 30},    {u"BatchTypes", 0, 33}, {u"Batches", 0, 4},
    {u"Selection", 0, 4},     {u"ScriptItems", 0, 4}, {u"AddNew", 0, 12},
};

// The array is taken by reference so that its length is deduced and new lines need no count. Names
// must be unique within a table, also regardless of case, since a later insert would replace the
// earlier type.
template <size_t N>
QHash<CUnicodeString, int32_t> LoadNameTypeTable(const CNameType (&table)[N], int32_t kind, bool upperCase)
{
    QHash<CUnicodeString, int32_t> map;
    for (const CNameType& line : table) {
        const int32_t type = IsExportKind(kind) ? line.ExportType : line.WorkspaceType;
        // Names without a type for this kind are left out. ActiveBatch, for example, has 0 in the
        // export column and so is missing from an export kind's map.
        if (type != 0) {
            const QString name = QString::fromUtf16(line.Name);
            // With upperCase the keys are stored in capitals, so whoever searches the map must
            // convert the name in the same way first.
            map.insert(upperCase ? name.toUpper() : name, type);
        }
    }
    return map;
}
} // namespace

// Keeps entries in the order of their first arrival. Rows share many names, such as Count in types
// 5, 9 and 13, and a list gathered from several rows should show such an entry once.
void AddMemberEntry(std::vector<CStringIntPair>& entries, const CStringIntPair& entry)
{
    if (std::find(entries.begin(), entries.end(), entry) == entries.end())
        entries.push_back(entry);
}

const CMemberCatalogue::CTypeRow& CMemberCatalogue::Row(int32_t type)
{
    // Types 0 to 2 have blank rows and mean no object, so asking for their row is an error of the
    // caller, as is a number past the table.
    PY_ASSERT(type >= Workspace && type <= LastType);
    return Rows[size_t(type)];
}

// Works in three modes: the names usable without an object, the members of all types of the kind,
// or the members of one type. A type number that fits none of them gives an empty list.
std::vector<CStringIntPair> CMemberCatalogue::Members(int32_t type, int32_t scriptKind, const CUnicodeString& language)
{
    std::vector<CStringIntPair> entries;
    // Any language string other than exactly VBScript counts as JScript.
    const bool jscript = language != u"VBScript";
    // Script kinds other than the two tested below have no names of their own at top level and get
    // an empty list.
    if (type == TopLevel) {
        if (scriptKind == ScriptKind::ExportScript) {
            AddMemberEntry(entries,
                           {jscript ? QStringLiteral("this") : QStringLiteral("me"), MemberEntryKind::Property});
            // In JScript the members of the object behind this are offered without a prefix as
            // well; VBScript gets only me as the way to them.
            if (jscript)
                AddRow(entries, ExportBatch, false);
        } else if (scriptKind == ScriptKind::BatchTypeScript) {
            AddMemberEntry(entries,
                           {jscript ? QStringLiteral("this") : QStringLiteral("me"), MemberEntryKind::Property});
            if (jscript)
                AddRow(entries, Workspace, false);
            AddMemberEntry(entries, {QStringLiteral("GlobalModule"), MemberEntryKind::Property});
        }
    } else if (type == AllMembers) {
        // Types 20 to 29 serve export kinds, 3 to 19 the others, and those from 30 on serve both.
        // A new row must be placed in the right range, and ColouredNames repeats the same bounds.
        const int32_t first = IsExportKind(scriptKind) ? 20 : 3;
        const int32_t last = IsExportKind(scriptKind) ? 29 : 19;
        // The extra properties can stay out here, because the rows they come from are in these
        // ranges anyway: 10, 18 and 33 for type 4, and 26 for type 21.
        for (int32_t t = first; t <= last; ++t)
            AddRow(entries, t, false);
        for (int32_t t = 30; t <= LastType; ++t)
            AddRow(entries, t, false);
    } else if (type >= Workspace && type <= LastType) {
        // A single type is listed with its extra properties, since an expression typed as 4 may
        // really be a registration property, batch type or found barcode returned by Item.
        AddRow(entries, type, true);
    }
    return entries;
}

// Extends the property table with the names that exist only at the top level of a script. Modules
// and other kinds get the table's names alone.
QHash<CUnicodeString, int32_t> CMemberCatalogue::PropertyTypes(int32_t scriptKind, bool upperCase)
{
    QHash<CUnicodeString, int32_t> map = LoadNameTypeTable(PropertyTable, scriptKind, upperCase);
    const auto add = [&](const QString& name, int32_t type) { map.insert(upperCase ? name.toUpper() : name, type); };
    if (scriptKind == ScriptKind::ExportScript) {
        // The upperCase flag also decides the language's word for the script's own object: Me,
        // stored as ME, when it is set, and this when it is not.
        add(upperCase ? QStringLiteral("Me") : QStringLiteral("this"), ExportBatch);
        add(QStringLiteral("GlobalModule"), GlobalModule);
    } else if (scriptKind == ScriptKind::BatchTypeScript) {
        add(upperCase ? QStringLiteral("Me") : QStringLiteral("this"), Workspace);
        add(QStringLiteral("GlobalModule"), GlobalModule);
    }
    return map;
}

// Kept apart from PropertyTypes because the same name can differ between the two: BatchTypes alone
// is the collection 13, while BatchTypes with an argument is the batch type 33.
QHash<CUnicodeString, int32_t> CMemberCatalogue::CallResultTypes(int32_t scriptKind, bool upperCase)
{
    return LoadNameTypeTable(CallTable, scriptKind, upperCase);
}

// Gives bare names without their kinds, GlobalModule first where the script kind has it, then the
// rows in type order.
std::vector<CUnicodeString> CMemberCatalogue::ColouredNames(int32_t scriptKind)
{
    std::vector<CUnicodeString> names;
    if (scriptKind == ScriptKind::ExportScript || scriptKind == ScriptKind::BatchTypeScript)
        names.push_back(QStringLiteral("GlobalModule"));
    // Every member of the kind's objects as the catalogue names them, also those that their script
    // classes do not answer to yet.
    std::vector<CStringIntPair> entries;
    const int32_t first = IsExportKind(scriptKind) ? 20 : 3;
    const int32_t last = IsExportKind(scriptKind) ? 29 : 19;
    for (int32_t t = first; t <= last; ++t)
        AddRow(entries, t, false, false);
    for (int32_t t = 30; t <= LastType; ++t)
        AddRow(entries, t, false, false);
    // Entries carry a kind, so a name can arrive twice: Value is a property in row 10 and a method
    // in row 9. Comparing the names alone keeps one of them.
    for (const CStringIntPair& entry : entries)
        if (std::find(names.begin(), names.end(), entry.String) == names.end())
            names.push_back(entry.String);
    return names;
}

/*
 * Builds the name for a new document from an explicit name or from the naming schema of the batch
 * type. The schema's tags are filled first, then the result is made unique against
 * m_documentNames, then it is checked by CWorkspace::CheckItemName, with plain numbering as the
 * fallback. The name is returned without being added to m_documentNames here.
 */
#include "Workspace/Items/Batch.h"

#include "Platform/Objects/Time.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/ItemNames.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

namespace
{
const QString kNumberTag = u"<N>"_s;
} // namespace

CUnicodeString CBatch::MakeDocumentName(CWorkspaceItem* position, CUnicodeString barcode, CUnicodeString& nameSchema,
                                        const CUnicodeString& explicitName, CHashTable<CUnicodeString>* reusableNames)
{
    const CBatchType* type = GetWorkspace().BatchTypes.FindByUID(GetTypeUID(false));
    PY_ASSERT(type);
    return MakeDocumentNameFromSchema(type->Separation.DocumentNamingSchema.trimmed(), position, barcode, nameSchema,
                                      explicitName, reusableNames);
}

CUnicodeString CBatch::MakeDocumentNameFromSchema(const CUnicodeString& schema, CWorkspaceItem* position,
                                                  CUnicodeString barcode, CUnicodeString& nameSchema,
                                                  const CUnicodeString& explicitName,
                                                  CHashTable<CUnicodeString>* reusableNames)
{
    CUnicodeString text = explicitName;
    if (text.isEmpty()) {
        text = schema.isEmpty() ? u"<V>"_s : schema;
        const CTime now = CTime::GetCurrentTime();
        text.replace(u"<D>"_s, FormatNameDate(now));
        text.replace(u"<T>"_s, FormatNameTime(now));
        // Cleaning takes "<" and ">" out of the barcode, so it cannot bring in a tag that the
        // replacements below would fill.
        ReplaceInvalidBarcodeChars(barcode);
        text.replace(u"<V>"_s, barcode);
        if (text.contains(kNumberTag)) {
            // Without a position the number follows the count of all documents; with the batch
            // itself as position it is 1. Otherwise documents are counted backwards from the
            // position: at the third document, or at a page inside it, count is 3 and the tag
            // becomes 4.
            int32_t count = GetDocumentCount();
            if (position) {
                count = 0;
                if (position != this) {
                    CWorkspaceItem* start = position;
                    if (position->GetType() == ItemType::Page && position->Parent() != this)
                        start = position->Parent();
                    CDocument* document = start->GetType() == ItemType::Document ? static_cast<CDocument*>(start)
                                                                                 : GetPrevDocument(start);
                    for (; document; document = GetPrevDocument(document))
                        ++count;
                }
            }
            text.replace(kNumberTag, QString::number(count + 1));
        }
        if (text.contains(u"<B>"_s)) {
            // The caller gets the text with the other tags filled and "<B>" still in place, so it
            // is stored before the batch name goes in.
            nameSchema = text;
            text.replace(u"<B>"_s, m_name);
        }
    }

    CUnicodeString candidate = text.trimmed();
    // A taken name is still accepted when it is listed as reusable; any other taken or empty one
    // gets a number.
    if (candidate.isEmpty() || ((!reusableNames || !reusableNames->Has(candidate)) && HasDocumentNamed(candidate)))
        candidate = m_documentNames.FirstFreeNumberedName(text, reusableNames);

    CUnicodeString message;
    if (!CWorkspace::CheckItemName(candidate, false, message)) {
        // Plain numbering is always a valid name.
        PY_ASSERT(!explicitName.isEmpty() || schema != kNumberTag);
        // This call passes the schema "<N>" and no explicit name, so a second failure would trip
        // the assertion above instead of recursing again.
        candidate = MakeDocumentNameFromSchema(kNumberTag, position, barcode, nameSchema, {}, reusableNames);
    }
    // A reusable name serves once: left in the table, it would be given to the next document too.
    if (reusableNames)
        reusableNames->Delete(candidate);
    return candidate;
}

/*
 * Tries a naming template out by turning it into a sample name and putting that name through the
 * workspace's own item-name check. The batch and document checks differ in the tags they replace
 * and in the kind of item they ask about. Both end in CheckTestName, which hands back the refusal
 * text or nothing.
 */
#include "Workspace/BatchTypes/NamingTemplateCheck.h"

#include "Platform/Objects/Messages.h"
#include "Workspace/Items/ItemNames.h"
#include "Workspace/Workspace.h"

#include <initializer_list>
#include <utility>

namespace
{
using Sample = std::pair<const char16_t*, const char16_t*>;

CUnicodeString ReplaceSamples(CUnicodeString text, std::initializer_list<Sample> samples)
{
    for (const Sample& sample : samples)
        text.replace(QString::fromUtf16(sample.first), QString::fromUtf16(sample.second));
    return text;
}

std::optional<CUnicodeString> CheckTestName(const CUnicodeString& testName, bool isBatch)
{
    // A template can shrink to nothing and still pass: "<R:1>" alone, with one parameter defined,
    // leaves an empty name, which is accepted here without asking the workspace.
    const CUnicodeString name = testName.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    CUnicodeString message;
    if (!CWorkspace::CheckItemName(name, isBatch, message))
        return message;
    return std::nullopt;
}
} // namespace

std::optional<CUnicodeString> CheckBatchNamingTemplate(const CUnicodeString& text, int32_t regParamCount)
{
    if (text.isEmpty())
        return std::nullopt;
    CUnicodeString testName = ReplaceSamples(text, {{NamingTemplateDateTag, u"12.04.2009"},
                                                    {NamingTemplateTimeTag, u"12-00"},
                                                    {NamingTemplateNumberTag, u"999"},
                                                    {NamingTemplateBatchTypeTag, u"Batch type 1"}});
    // The tag is replaced as it is written ("<R:01>" too), so every round removes one tag.
    int32_t n = 0;
    CUnicodeString tag;
    // With two parameters "<R:2>" vanishes and "<R:3>" becomes "<>". Either replacement is shorter
    // than the tag, so the loop ends.
    while (FindRegParamTag(testName, n, &tag))
        testName.replace(tag, n <= regParamCount ? QString() : QStringLiteral("<>"));
    return CheckTestName(testName, true);
}

std::optional<CUnicodeString> CheckDocumentNamingTemplate(const CUnicodeString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Batch-type and registration tags have no sample here, so they reach the name check as typed.
    return CheckTestName(ReplaceSamples(text, {{NamingTemplateDateTag, u"12.04.2009"},
                                               {NamingTemplateTimeTag, u"12-00"},
                                               {NamingTemplateNumberTag, u"999"},
                                               {NamingTemplateBatchTag, u"Batch 1"},
                                               {NamingTemplateBarcodeTag, u"Barcode"}}),
                         false);
}

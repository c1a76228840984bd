#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <cstdint>
#include <optional>

// The tags of batch and document naming templates.
inline constexpr char16_t NamingTemplateDateTag[] = u"<D>";
inline constexpr char16_t NamingTemplateTimeTag[] = u"<T>";
inline constexpr char16_t NamingTemplateNumberTag[] = u"<N>";
inline constexpr char16_t NamingTemplateBatchTypeTag[] = u"<BT>";
inline constexpr char16_t NamingTemplateBatchTag[] = u"<B>";
inline constexpr char16_t NamingTemplateBarcodeTag[] = u"<V>";

// Checks a naming template before it is stored: its tags are replaced by sample values (registration
// tags of existing batch parameters by nothing, others by "<>") and the result must be a valid item name.
// Nothing when the template is accepted (an empty one is); else the text that tells why.
std::optional<CUnicodeString> CheckBatchNamingTemplate(const CUnicodeString& text, int32_t regParamCount);
std::optional<CUnicodeString> CheckDocumentNamingTemplate(const CUnicodeString& text);

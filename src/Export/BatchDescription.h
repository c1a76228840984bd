#pragma once

#include "Platform/Objects/UnicodeString.h"
#include "Services/Options/RegistrationParam.h"
#include "Services/Text/XmlSerialize.h"

class CBatch;
class CImageSavingOptions;

// The batch description: the XML file that the folder and FTP destinations put beside the exported images.
// It names every image file (relative to baseFolder, with '/' between the parts) and carries the names,
// priorities, registration values, attachments and page sources of the batch.
CXmlDocumentPtr MakeBatchDescription(const CUnicodeString& baseFolder, const CBatch& batch,
                                     const CUnicodeString& batchTypeName, const CRegistrationParams& registrationValues,
                                     const CImageSavingOptions& options);
// Writes the description safely (SaveXmlDocument); failures raise.
void WriteBatchDescription(const CUnicodeString& path, const CUnicodeString& baseFolder, const CBatch& batch,
                           const CUnicodeString& batchTypeName, const CRegistrationParams& registrationValues,
                           const CImageSavingOptions& options);

// The name under which a document is exported as one multipage file: an automatic page name gets ".doc"
// appended, so that the file cannot be taken for the file of a loose page.
CUnicodeString GetExportDocumentName(const CUnicodeString& name);

// Batch, document and page names become file and folder names of an export only when they name exactly
// one entry; other names raise "ERR_PY_EXPORT_NAME_INVALID".
void CheckExportName(const CUnicodeString& name);

// Whether the name has the form of the automatic page names ("MSG_PY_PAGE_NAME" with a number above 0),
// letter case and any ".doc" endings before the pattern's suffix aside.
bool IsAutomaticPageName(CUnicodeString name);

/*
 * Sets up the naming dialog as a single CNamingTemplatePage, which gets the caller's template, the
 * tags on offer and CheckDocumentNamingTemplate as its check.
 */
#include "Dialogs/DocumentNamingDlg.h"

#include "Dialogs/NamingTemplatePage.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/NamingTemplateCheck.h"

// Each pair joins a tag to the identifier of its control, so a further tag needs a ControlId as
// well as an entry here.
CDocumentNamingDlg::CDocumentNamingDlg(QWidget* parent, CUnicodeString& namingTemplate)
    : CPageDialog(new CNamingTemplatePage(Messages::Text(QStringLiteral("MSG_PY_DOCUMENT_NAMING_TITLE")),
                                          namingTemplate, TemplateId,
                                          {{NamingTemplateDateTag, DateTagId},
                                           {NamingTemplateTimeTag, TimeTagId},
                                           {NamingTemplateNumberTag, NumberTagId},
                                           {NamingTemplateBatchTag, BatchTagId},
                                           {NamingTemplateBarcodeTag, BarcodeTagId}},
                                          CheckDocumentNamingTemplate, nullptr),
                  parent)
{
}

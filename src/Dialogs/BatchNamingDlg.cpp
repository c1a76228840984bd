/*
 * Wraps a naming template page in a dialog, giving it four fixed tags with their control ids, the
 * registration parameters and a check for the text.
 */
#include "Dialogs/BatchNamingDlg.h"

#include "Dialogs/NamingTemplatePage.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/NamingTemplateCheck.h"

CBatchNamingDlg::CBatchNamingDlg(QWidget* parent, CUnicodeString& namingTemplate, const CRegistrationParams& parameters)
    : CPageDialog(new CNamingTemplatePage(
                      Messages::Text(QStringLiteral("MSG_PY_BATCH_NAMING_TITLE")), namingTemplate, TemplateId,
                      {{NamingTemplateDateTag, DateTagId},
                       {NamingTemplateTimeTag, TimeTagId},
                       {NamingTemplateNumberTag, NumberTagId},
                       {NamingTemplateBatchTypeTag, BatchTypeTagId}},
                      [count = parameters.GetSize()](const CUnicodeString& text) {
                          // The count is copied when the dialog is built, so the check keeps using
                          // it even if the parameter list changes size later.
                          return CheckBatchNamingTemplate(text, count);
                      },
                      &parameters),
                  parent)
{
}

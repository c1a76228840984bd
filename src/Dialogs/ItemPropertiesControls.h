#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <functional>
#include <optional>

class CDataExchange;
class CRegistrationParamsFillCtrl;
class CWorkspaceItem;
class QBoxLayout;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QWidget;

// Controls the property dialogs of batches, documents and pages share.

// The five priorities, lowest to highest, with the priority as each entry's data.
void FillPriorityList(QComboBox* list);
// A text shown in a row of the form, under its control identifier; the label is a message identifier.
QLabel* AddValueRow(QFormLayout* form, const CUnicodeString& labelId, int controlId);
// The name box of a general page, under its control identifier.
QLineEdit* AddNameRow(QFormLayout* form, int controlId);

// The contents row of a batch, "%0 pages in %1 documents", or of a document (no documents given), "%0 pages";
// in the singular where a count is one.
CUnicodeString ContentsText(int32_t pages, std::optional<int32_t> documents = std::nullopt);

// The fill list of a dialog with the comment of its selected value in a read-only box under it.
CRegistrationParamsFillCtrl* AddFillList(QBoxLayout* layout, QWidget* parent);
// The check pass of a general page: the trimmed text of the name box must be accepted for the item.
void ValidateItemName(const CDataExchange& exchange, const CWorkspaceItem& item, const QLineEdit* name);

// A question with Yes and No, answered by the operator unless a test gave an answer.
using YesNoQuestion = std::function<bool(const CUnicodeString& text)>;
bool AskYesNo(const YesNoQuestion& ask, QWidget* parent, const CUnicodeString& text);

// Control identifiers of the property dialogs.
namespace ItemPropertiesId
{
enum : int
{
    Comment = 1029,
    Priority = 1144,
    ParameterList = 1146,
    TypeName = 1139,
    BatchName = 1162,
    Number = 1163,
    ImageSize = 1164,
    Resolution = 1165,
    PrintedSize = 1166,
    ColorType = 1167,
    Source = 1168,
    Name = 1173,
    RemoveTasks = 1174,
    TaskList = 1175,
    ResumeTasks = 1176,
    ExportTime = 1177,
    ExportDestination = 1178,
    Contents = 1179,
    ChangeType = 1193,
    SizeCheck = 1232,
};
}

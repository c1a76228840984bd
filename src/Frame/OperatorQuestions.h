#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QStringList>

#include <cstdint>
#include <functional>

class CEmptyPageDetectionOptions;
class QWidget;

// The button sets of the operator's questions and their answers.
namespace PromptButtons
{
enum : int32_t { AbortRetryIgnore = 2, YesNo = 4 };
}
namespace PromptAnswer
{
enum : int32_t { Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
}

// The questions the main window's commands put to the operator. The window answers them with its message
// boxes and dialogs; tests put their own answers in place, without a modal loop.
struct COperatorQuestions
{
    // A message box with the button set; returns the answer.
    std::function<int32_t(const CUnicodeString& text, int32_t buttons)> prompt;
    // The image files to add; none when the operator cancelled.
    std::function<QStringList()> chooseImageFiles;
    // The resolution for the pages, shown to start with (-1: none); false when cancelled.
    std::function<bool(int32_t& resolution)> askResolution;
    // The empty-page settings, edited in place; false when cancelled.
    std::function<bool(CEmptyPageDetectionOptions& options)> askEmptyPageSettings;
};

// The questions as the window shows them over the parent.
COperatorQuestions MakeOperatorQuestions(QWidget* parent);

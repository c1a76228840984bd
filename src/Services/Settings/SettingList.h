#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <optional>

// The text form of a list setting: the element texts with "," and "\" escaped by a backslash, joined by
// "," (an empty list is the empty text).
CUnicodeString EscapeSettingListItem(const CUnicodeString& item);
CUnicodeString JoinSettingList(const QStringList& items);
// The element texts of a stored list; the empty text is the empty list. Empty when the text ends with a
// lone backslash.
std::optional<QStringList> SplitSettingList(const CUnicodeString& text);

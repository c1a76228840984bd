#pragma once

#include <QString>
#include <QStringList>

// The system's text type: UTF-16, implicitly shared.
using CUnicodeString = QString;

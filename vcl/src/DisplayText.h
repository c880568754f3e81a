#pragma once
// Conversion between the code-page bytes the program holds and the UTF-16 text Qt shows, through
// our own table decoder: lossless for every byte string, and much faster than Qt's converters.
#include "rtl/AnsiString.h"

#include <QString>

namespace vcl {

// Returns the text Qt shows for the given code-page bytes.
QString displayText(const AnsiString& bytes);

// Returns the code-page bytes of a text Qt holds.
AnsiString ansiText(const QString& text);

}

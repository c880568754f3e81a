#pragma once
// The system speaks UTF-8 in its texts (error texts, the file names a message shows); the program
// shows code-page bytes.
#include "rtl/AnsiString.h"

#include <string_view>

namespace rtl {

// Returns the code-page spelling of a system (UTF-8) text; a byte that does not decode stays as
// itself, a character the code page lacks becomes "?".
AnsiString ansiFromSystem(std::string_view text);

// Returns the system's text for an error code in the environment's language (LC_ALL,
// LC_MESSAGES, LANG), without trailing spaces, control characters and periods.
AnsiString systemErrorMessage(int error);

}

#pragma once
// The system speaks UTF-8 in file names and error texts; the program speaks code-page bytes.
// Bytes that do not decode on one side travel as themselves to the other, so no name is lost.
#include "rtl/AnsiString.h"

#include <string>
#include <string_view>

namespace rtl {

// Returns the system's (UTF-8) spelling of a code-page file name.
std::string systemName(const AnsiString& name);

// Returns the code-page spelling of a system (UTF-8) text.
AnsiString ansiFromSystem(std::string_view text);

// Returns the system's text for an error code in the environment's language (LC_ALL,
// LC_MESSAGES, LANG), without trailing spaces, control characters and periods.
AnsiString systemErrorMessage(int error);

}

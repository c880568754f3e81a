#pragma once
// The language the program's own messages take: the one the system's error texts and Qt's own
// texts follow, so that a report speaks one language.

namespace rtl {

// Returns true when the environment's language for messages is Chinese: LANGUAGE's first entry,
// or else the first of LC_ALL, LC_MESSAGES and LANG that is set, begins with "zh" (a C or POSIX
// locale is English whatever LANGUAGE says, as for the system's texts).
bool chineseMessages();

}

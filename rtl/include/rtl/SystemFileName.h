#pragma once
// SystemFileName: a file name as the file system spells it (its own bytes, UTF-8 here), not as
// code-page text, which lacks many of its characters: a name reaches that file and no other. A
// zero byte stands where a character has no spelling on the file system: no file name holds one,
// so such a name opens nothing.
#include <string>

using SystemFileName = std::string;

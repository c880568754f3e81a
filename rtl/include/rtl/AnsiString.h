#pragma once
// AnsiString: a text as bytes of code page 936. Lengths and positions count bytes.
#include <string>

using AnsiString = std::string;

#pragma once
// Whole text files, as the panes load and save them. File names are code-page bytes. A failure
// raises Exception with the platform's message: "Cannot open file "<full path>". <system text>",
// "Cannot create file "<full path>". <system text>" or "Stream write error".
//
//     Memo_Old->SetText(LoadTextFile(name)); // every line break made CR LF
//     SaveTextFile(name, Memo_New->Text());  // byte for byte
#include "rtl/AnsiString.h"

// Returns the file's whole text, read at once, with its line breaks normalised. Refuses a file of
// 2 GiB or more before reading, and a file that delivers fewer bytes than its size.
AnsiString LoadTextFile(const AnsiString& FileName);

// Writes Text to FileName byte for byte, replacing an existing file without a question. The text
// is written beside the file and put in its place only when complete, so a failed save leaves the
// old file as it was; the new file keeps the old one's permissions. A file that nobody may write
// is read-only and refused, for root as well.
void SaveTextFile(const AnsiString& FileName, const AnsiString& Text);

// Returns Text with CR LF kept and every lone CR and lone LF made CR LF. A lead byte followed by a
// byte other than 0 is copied with that byte as one character, which is then no line break.
AnsiString NormaliseLineBreaks(AnsiString Text);

// Returns FileName as a full path: taken from the working folder, "." and ".." resolved.
AnsiString ExpandFileName(const AnsiString& FileName);

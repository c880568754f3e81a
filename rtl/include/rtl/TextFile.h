#pragma once
// Whole text files, as the panes load and save them. File names are the file system's; the texts
// are code-page bytes. A failure raises Exception with the platform's message: "Cannot open file
// "<full path>". <system text>", "Cannot create file "<full path>". <system text>" or "Stream write
// error"; the path shows in code-page text, a character the code page lacks as "?".
//
//     Memo_Old->SetText(LoadTextFile(name)); // every line break made CR LF
//     SaveTextFile(name, Memo_New->Text());  // byte for byte
#include "rtl/AnsiString.h"
#include "rtl/SystemFileName.h"
#include "rtl/WorkControl.h"

// Returns the file's whole text, read at once up to its end, with its line breaks normalised. Only
// a regular file is read: a pipe, socket or device is refused without waiting for it. Refuses a
// file of 2 GiB or more, and a file that delivers fewer bytes than its size.
AnsiString LoadTextFile(const SystemFileName& FileName);
// The same, telling Control the file's size and the bytes read so far; once Control is cancelled
// the load gives up with Exception "Cancelled".
AnsiString LoadTextFile(const SystemFileName& FileName, TWorkControl& Control);

// Writes Text to FileName byte for byte, replacing an existing regular file without a question;
// anything else but a new name is refused. A symbolic link stays and its target is written. The
// text is written beside the file and renamed into its place, keeping owner and mode; where that
// cannot keep them (several hard links, a folder that may not be written, an owner that cannot be
// given) the file is overwritten in place once room for the text is reserved. Either way a failure
// found before writing, a full disk included, leaves the old file as it was. A file that nobody may
// write is read-only and refused, for root as well.
void SaveTextFile(const SystemFileName& FileName, const AnsiString& Text);
// The same, telling Control the text's size and the bytes written so far; once Control is cancelled
// the save gives up with Exception "Cancelled" as a failed write does, the old file as it was,
// except in the last stretch of a save in place, which has begun to overwrite the file and ends.
void SaveTextFile(const SystemFileName& FileName, const AnsiString& Text, TWorkControl& Control);

// Returns Text with CR LF kept and every lone CR and lone LF made CR LF. A lead byte followed by a
// byte other than 0 is copied with that byte as one character, which is then no line break.
AnsiString NormaliseLineBreaks(AnsiString Text);

// Returns FileName as a full path: taken from the working folder, "." and ".." resolved.
SystemFileName ExpandFileName(const SystemFileName& FileName);

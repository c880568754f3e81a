#pragma once
// What the window tests share to put text in and read it back as a user sees it.
#include "rtl/AnsiString.h"

#include <QAbstractScrollArea>
#include <QString>
#include <QWidget>

#include <string_view>

// Returns the code page 936 bytes of a text written in UTF-16.
AnsiString bytes(std::u16string_view text);

// Returns code page 936 bytes as the window shows them.
QString shown(const AnsiString& text);

// Replaces a box's or a pane's whole text the way a user types it: select all, delete, then an
// input method's commit, so that Chinese text goes in as it would from the keyboard.
void typeInto(QWidget* widget, const QString& text);

// The same for code page 936 bytes.
void typeInto(QWidget* widget, const AnsiString& text);
void typeInto(QWidget* widget, const char* text);

// A text on which tooSlowTogetherPattern makes forty searches, each quick enough on its own and too
// slow together, so that a Search gives up with the too-slow report.
AnsiString tooSlowTogetherText();
constexpr const char* tooSlowTogetherPattern = "(a+)+b|X";

// Returns true while the busy cursor shows over the program's windows.
bool busyCursorShown();

// Counts the pixels of a pane's viewport painted in the desktop's selection colour.
int selectionPixels(QAbstractScrollArea& pane);

#pragma once
// The pane on the accessibility bus as editable text, the way Qt's own plain-text edit is: its
// text, caret and selections in characters as Qt counts them (UTF-16 units of the decoded text),
// and the events a screen reader follows.
namespace textpane {

class TextPane;

// Follows pane's text and caret for the accessibility, and installs (once) the factory that gives
// every pane its accessible interface.
void attachAccessibility(TextPane& pane);

}

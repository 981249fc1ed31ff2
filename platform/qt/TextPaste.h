#pragma once
// Pasting into the program's text fields (line edits, spin boxes and editable combo boxes, in its own windows
// and in the common dialogs) through the clipboard service rather than QClipboard, whose paste waits on the
// program that holds the clipboard for as long as that program likes, with the event loop standing.
// Ctrl+V, Shift+Insert, the field's context menu and the middle button (the primary selection) ask the holder
// without waiting; the text goes into the field through the field's own insert path (its validator and
// maximum length) once it comes, and a holder that gives no answer within the clipboard's bound is reported.
#include <functional>

class QLineEdit;

namespace platform {

// Installs the paste of every text field of the application; NoAnswer tells the user that the holder did not
// answer. A second call only replaces NoAnswer.
void InstallTextPaste(std::function<void()> noAnswer);

// Pastes the text of the clipboard (of the primary selection with Selection set) into Edit as its Paste does,
// when the text comes; nothing when the field has gone by then.
void PasteInto(QLineEdit* edit, bool selection);

}  // namespace platform

#pragma once
// A save dialog offered with a file: its folder and its name. File names are bytes and the dialog shows
// text; where the dialog cannot show the folder, the user is told so and no name is proposed, so that
// Enter never writes the file's name into the folder the dialog happens to show.
#include <string>

class QFileDialog;

// Presets the dialog with Path's folder and name. Returns false (after saying so) when the folder cannot be
// shown; the dialog then stays in its folder with an empty name.
bool ProposeFile(QFileDialog& dialog, const std::string& path);
// The text of that message, for the folder as the model holds it.
std::string FolderNotShownText(const std::string& folder);

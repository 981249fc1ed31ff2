#pragma once
// The program entry of the editor.
#include <string>
#include <vector>

// Creates the main window, prepares the TEMP folder and reads the settings. Nothing is shown yet. Args are the
// command-line arguments after the program name; the first is made absolute here, before anything changes
// folders.
void CreateMainWindow(const std::vector<std::string>& args);
// CreateMainWindow for the program's start. When the settings store cannot be used (damaged, unreadable, a
// value of the wrong type), asks whether to keep the file aside and start with the default settings: Yes
// renames it beside itself (never deleting it) and starts again; No leaves it as it is and returns false, and
// the editor ends. An error in keeping it aside, and any other error, raises.
bool CreateMainWindowOrKeepStoreAside(const std::vector<std::string>& args);
// Creates the windows that start hidden: the EPD browser, the PGN browser and the tip window. The program
// makes them once its main window is shown.
void CreateHiddenWindows();
// Both of the above: every window made, nothing shown.
void CreateApplicationWindows(const std::vector<std::string>& args);
// Frees the windows in the reverse order.
void FreeApplicationWindows();
// SIGTERM, SIGINT and SIGHUP end the editor through its normal close (the close query, the settings written,
// the windows and the undo folder freed), handled in the event loop, never inside the signal handler.
void InstallTerminationSignals();
// What such a signal does: closes the open menus and modal questions (as Escape would), then the main window
// as any close does (a modified diagram still asks) and, once it is closed, ends the event loop; a question
// that opens after that closes at once.
void EndOnTerminationSignal();
// The command line split between the toolkit and the editor. The editor's files are every argument after
// "--", every one that names something on the disk and every one that does not begin with '-'; the others
// are the toolkit's options (with the value that follows one of those that take a value), which the toolkit
// reads and takes out. Toolkit holds the program name first and the options, in order.
struct TCommandLine {
  std::vector<std::string> Toolkit;
  std::vector<std::string> Files;
};
TCommandLine SplitCommandLine(const std::vector<std::string>& argv);
// Initialises the application, runs start-up and the message loop; returns when the loop ends.
int ProgramMain(int argc, char** argv);

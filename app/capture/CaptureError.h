#pragma once
// What a batch capture says when a step fails: besides "Error!" in its status line, the cause in an error
// box, so that a folder that cannot be written, a full disk and a missing folder are told apart (the file
// errors name their file).
#include <exception>
#include <string>

// "Error!", an empty line and the failure's own text; empty when the failure carries no text.
std::string CaptureErrorText(const std::exception_ptr& error);
// Shows CaptureErrorText as an error message with an OK button, when there is a text.
void ReportCaptureError(const std::exception_ptr& error);

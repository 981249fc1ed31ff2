#pragma once
// Text in the model is bytes. Diagram files and the settings store use Windows-1252; PGN and EPD text is kept
// byte for byte and shown as UTF-8 when it is valid UTF-8, else as Windows-1252.
#include <string>
#include <string_view>

namespace platform {

// Windows-1252 bytes to UTF-8. The five undefined bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+0081 etc.
std::string Cp1252ToUtf8(std::string_view bytes);
// UTF-8 to Windows-1252; a character the code page lacks becomes '?'. Invalid UTF-8 bytes are taken as 1252.
std::string Utf8ToCp1252(std::string_view utf8);
bool IsValidUtf8(std::string_view bytes);
// Bytes from a game file to UTF-8 for display: unchanged when valid UTF-8, else read as Windows-1252.
std::string DisplayText(std::string_view bytes);

}  // namespace platform

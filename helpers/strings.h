#pragma once
// String helpers on byte strings; positions are 1-based, 0 means not found. A count of 0 or less gives "".
#include <string>

std::string LeftStr(const std::string& s, int count);
std::string RightStr(const std::string& s, int count);
int PosCharFrom(const std::string& s, char ch, int start);
std::string IntToStrPadded(int value, int width);
std::string DeleteFirstChar(const std::string& s, char ch);
std::string DeleteAllChars(const std::string& s, char ch);
// Position of Sub in S, byte for byte; 0 when absent, when either is empty, or when Sub is the longer.
int PosText(const std::string& s, const std::string& sub);
std::string RepeatChar(char ch, int count);

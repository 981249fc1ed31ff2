/*
 * Implements the 1-based string helpers with the bounds checked first, so out-of-range counts or
 * starts give an empty result or 0 instead of an exception from substr.
 */
#include "helpers/strings.h"

std::string LeftStr(const std::string& s, int count) {
  if (count <= 0) return std::string();
  return s.substr(0, size_t(count));
}

std::string RightStr(const std::string& s, int count) {
  if (count <= 0) return std::string();
  // A count at or past the length gives the whole string.
  if (size_t(count) >= s.size()) return s;
  return s.substr(s.size() - size_t(count));
}

int PosCharFrom(const std::string& s, char ch, int start) {
  // Start is 1-based: start 3 searches from index 2, and a hit at index 4 returns 5.
  if (start < 1 || size_t(start) > s.size()) return 0;
  size_t p = s.find(ch, size_t(start - 1));
  return p == std::string::npos ? 0 : int(p) + 1;
}

std::string IntToStrPadded(int value, int width) {
  std::string text = std::to_string(value);
  if (width <= 0) return std::string();
  // A number longer than Width keeps its last digits: 12345 with width 3 gives "345".
  if (text.size() > size_t(width)) return text.substr(text.size() - size_t(width));
  return std::string(size_t(width) - text.size(), '0') + text;
}

std::string DeleteFirstChar(const std::string& s, char ch) {
  std::string r = s;
  size_t p = r.find(ch);
  if (p != std::string::npos) r.erase(p, 1);
  return r;
}

std::string DeleteAllChars(const std::string& s, char ch) {
  std::string r;
  r.reserve(s.size());
  for (char c : s)
    if (c != ch) r += c;
  return r;
}

int PosText(const std::string& s, const std::string& sub) {
  if (s.empty() || sub.empty() || sub.size() > s.size()) return 0;
  // Every start where Sub still fits is tried, comparing bytes until one differs; the first full
  // match returns its 1-based position.
  for (size_t start = 0; start + sub.size() <= s.size(); ++start) {
    size_t k = 0;
    while (k < sub.size() && s[start + k] == sub[k]) ++k;
    if (k == sub.size()) return int(start) + 1;
  }
  return 0;
}

std::string RepeatChar(char ch, int count) {
  if (count <= 0) return std::string();
  return std::string(size_t(count), ch);
}

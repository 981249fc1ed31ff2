#pragma once
// Timing and memory figures of this process, and finding a program on PATH.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

inline std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(Now() - since).count();
}

// A value in kB from /proc/self/status ("VmRSS", "VmHWM").
inline long StatusKB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return 0;
}
inline long RssKB() { return StatusKB("VmRSS"); }
inline long PeakKB() { return StatusKB("VmHWM"); }
// Resets the peak resident size to the current one and gives the current one.
inline long ResetPeakAndRssKB() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  return RssKB();
}

inline std::string FindProgram(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/games:/usr/local/games";
  size_t start = 0;
  while (start <= path.size()) {
    size_t colon = path.find(':', start);
    std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty()) {
      std::string full = dir + "/" + name;
      if (::access(full.c_str(), X_OK) == 0) return full;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

inline size_t CountLines(const std::string& file) {
  std::ifstream in(file);
  size_t n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

}  // namespace bench

/*
 * Small stand-alone helpers with no shared state: each wraps a platform service or does number or
 * string work on its own.
 */
#include "helpers/QXUtil.h"

#include <cctype>
#include <climits>
#include <cmath>

#include "platform/Files.h"

int RoundAway(double x) {
  // Out-of-range values saturate instead of overflowing the conversion; NaN gives 0.
  if (std::isnan(x)) return 0;
  double r = x > 0 ? std::ceil(x) : std::floor(x);
  // The bounds are checked on the double before converting, because converting an out-of-range
  // double to int is undefined.
  if (r >= 2147483647.0) return INT_MAX;
  if (r <= -2147483648.0) return INT_MIN;
  return int(r);
}

std::string GetTempDir() {
  std::string dir = platform::Services::Paths().SystemTempDir();
  // The system query gives room for 255 characters.
  if (dir.size() > 255) dir.resize(255);
  return dir;
}

int BeepMessageDlg(const std::string& msg, platform::TMsgDlgType dlgType, platform::TMsgDlgButtons buttons,
                   int helpCtx) {
  using namespace platform;
  ISoundService& sound = Services::Sound();
  if (sound.HasWaveDevice()) {
    // MB_OK stays the beep for any type without a case below.
    unsigned beep = MB_OK;
    switch (dlgType) {
      case mtWarning: beep = MB_ICONEXCLAMATION; break;
      case mtError: beep = MB_ICONHAND; break;
      case mtInformation: beep = MB_ICONASTERISK; break;
      case mtConfirmation: beep = MB_ICONQUESTION; break;
      case mtCustom: beep = MB_OK; break;
    }
    sound.MessageBeep(beep);
  }
  // The dialog shows whether or not a beep sounded.
  return Services::Messages().MessageDlg(msg, dlgType, buttons, helpCtx);
}

namespace {
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

std::string ForceExtension(const std::string& ext, const std::string& fileName) {
  std::string result = fileName;
  // Both sides are upper-cased so the comparison ignores case, and Want gains its dot first, so
  // "gif" and ".GIF" both match a name ending ".gif".
  std::string present = Upper(platform::ExtractFileExt(fileName));
  std::string want = ext;
  if (want.empty() || want[0] != '.') {
    // Built by appending: g++ 12 warns (-Wrestrict) of a negative-length copy in an inlined `"." + string`.
    std::string dotted(1, '.');
    dotted += Upper(want);
    want = std::move(dotted);
  }
  if (present == want) return result;
  // When the present extension is only a dot, no second dot is added; substr(1) drops Want's own
  // dot either way.
  if (present != ".") result += '.';
  result += Lower(want.substr(1));
  return result;
}

// The layout of a batch capture shared by the EPD and PGN captures: diagram size, fit, spacing, file names.
#include "app/capture/CaptureLayout.h"

#include <dirent.h>

#include <cstring>

#include "helpers/QXUtil.h"

void TCaptureLayout::SetSize(int boardWidth, int boardHeight, int bandsHeight, float scale) {
  // Example: board 400 × 400, bands 40, scale 1.5 gives 600 wide and 660 high.
  DiagramWidth = RoundAway(double(boardWidth) * double(scale));
  DiagramHeight = RoundAway(double(boardHeight + bandsHeight) * double(scale));
}

bool TCaptureLayout::Fits(int pageWidth, int pageHeight) const {
  return pageWidth - 2 * LeftMargin >= DiagramWidth && pageHeight - 2 * TopMargin >= DiagramHeight;
}

// Tries the largest count first, room / size, and walks down until the spread-out gap reaches
// minGap; a count of 1 never computes a gap, which would divide by zero. Example: room 1000, size
// 300, minGap 40: n = 3 gives (1000 - 900) / 2 = 50, so 3 diagrams with gap 50.
int TCaptureLayout::Spread(int room, int size, int minGap, int& gap) {
  gap = minGap;
  // A zero or negative size would be divided into room; one diagram with the minimum gap instead.
  if (size <= 0) return 1;
  for (int n = room / size; n >= 2; --n) {
    const int g = RoundAway(double(room - n * size) / double(n - 1));
    if (g >= minGap) {
      gap = g;
      return n;
    }
  }
  return 1;
}

void TCaptureLayout::SetPage(int pageWidth, int pageHeight) {
  PageWidth = pageWidth;
  PageHeight = pageHeight;
  Across = Spread(pageWidth - 2 * LeftMargin, DiagramWidth, MinGapX, GapX);
  Down = Spread(pageHeight - 2 * TopMargin, DiagramHeight, MinGapY, GapY);
  StartPage();
}

void TCaptureLayout::StartPage() {
  PageX = LeftMargin;
  PageY = TopMargin;
  column_ = 0;
  row_ = 0;
}

bool TCaptureLayout::Place(TRect& rect) {
  // Either the column count or the pixel edge ends the row.
  if (column_ >= Across || PageX + DiagramWidth > PageWidth - 34) {
    // The row is full: the next row, when the page has room for it.
    if (row_ + 1 >= Down || PageY + DiagramHeight + GapY + DiagramHeight > PageHeight - 54) return false;
    PageX = LeftMargin;
    PageY += DiagramHeight + GapY;
    column_ = 0;
    ++row_;
  }
  rect = Bounds(PageX, PageY, DiagramWidth, DiagramHeight);
  PageX += DiagramWidth + GapX;
  ++column_;
  return true;
}

int TCaptureLayout::NumberWidth(int minWidth, long long largestNumber) {
  int digits = 1;
  // Counts digits by division; a negative number counts by its magnitude, so -120 gives 3 and the
  // sign is not counted.
  for (long long n = largestNumber < 0 ? -largestNumber : largestNumber; n >= 10; n /= 10) ++digits;
  return digits > minWidth ? digits : minWidth;
}

std::string TCaptureLayout::FileName(const std::string& folder, const std::string& base, long long number, int width,
                                     const std::string& ext) {
  std::string digits = std::to_string(number);
  // Pads with zeros on the left: number 7, width 3 gives "007"; a number longer than width is kept
  // whole.
  if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), '0');
  return folder + base + digits + ext;
}

std::set<std::string> TCaptureLayout::ExistingFiles(const std::string& folder, const std::string& base, int width,
                                                    const std::string& ext) {
  std::set<std::string> found;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return found;
  // A matching name has exactly this length, leaving width characters for the digits between base
  // and ext.
  const size_t length = base.size() + size_t(width) + ext.size();
  while (dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    if (std::strlen(name) != length || std::strncmp(name, base.data(), base.size()) != 0 ||
        std::strcmp(name + base.size() + size_t(width), ext.c_str()) != 0)
      continue;
    bool digits = true;
    for (int i = 0; i < width && digits; ++i)
      digits = name[base.size() + size_t(i)] >= '0' && name[base.size() + size_t(i)] <= '9';
    // Stored as folder + name, the form FileName builds, so ExpectedAt can look a name up directly
    // when folder ends in its separator or is empty.
    if (digits) found.insert(folder + name);
  }
  ::closedir(dir);
  return found;
}

bool TCaptureLayout::AnyExisting(const std::string& folder, const std::string& base, int width,
                                 const std::string& ext) {
  return !ExistingFiles(folder, base, width, ext).empty();
}

platform::TFileStamp TCaptureLayout::ExpectedAt(const std::set<std::string>& existing, const std::string& file) {
  // A default stamp for a file present at the start; Absent otherwise, so the write goes through
  // only while the name is free.
  return existing.count(file) ? platform::TFileStamp() : platform::TFileStamp::Absent();
}

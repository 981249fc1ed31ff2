#pragma once
// The layout of a batch capture, shared by the EPD and the PGN captures: the printed size of one diagram,
// whether it fits the printer page, the spacing and placing of several diagrams on a page (in printer
// pixels), and the numbered file names of a run.
#include <set>
#include <string>

#include "platform/Files.h"
#include "platform/Geometry.h"

class TCaptureLayout {
 public:
  // Page margins and the smallest gaps between diagrams.
  static constexpr int LeftMargin = 40, TopMargin = 60;
  static constexpr int MinGapX = 40, MinGapY = 60;

  int DiagramWidth = 0, DiagramHeight = 0;  // w and h
  int PageWidth = 0, PageHeight = 0;
  int GapX = MinGapX, GapY = MinGapY;
  int Across = 1, Down = 1;                   // the most diagrams a row and a column take
  int PageX = LeftMargin, PageY = TopMargin;  // where the next diagram of the current row goes

  // w := the board's width, h := its height plus the bands (each enabled band's text height + 4), both
  // times the print scale, rounded away from zero.
  void SetSize(int boardWidth, int boardHeight, int bandsHeight, float scale);
  // Whether one diagram fits the page inside the margins (page width - 80 ≥ w, page height - 120 ≥ h).
  bool Fits(int pageWidth, int pageHeight) const;
  // Takes the page and computes the gaps: the most diagrams n across whose gap
  // (room - n × w) / (n - 1), rounded away from zero, is at least the minimum; when no n of two or more
  // reaches it, one diagram a row with the minimum gap. Down the page likewise.
  void SetPage(int pageWidth, int pageHeight);
  // The count a room of Room pixels takes of diagrams of Size with at least MinGap between them; Gap gets
  // the gap (MinGap when the count is 1 or less).
  static int Spread(int room, int size, int minGap, int& gap);

  // Placing on a page: a page starts at (40, 60); a diagram goes beside the last one while the row has
  // room (x + w ≤ page width - 34), else at the start of the next row while the page has room
  // (y + h ≤ page height - 54). Place gives false when the page is full.
  void StartPage();
  bool Place(TRect& rect);

  // File names: Folder + Base + the number in Width digits + Ext. Width is the larger of MinWidth and the
  // digits of the run's largest number, so no number is cut and no name repeats.
  static int NumberWidth(int minWidth, long long largestNumber);
  static std::string FileName(const std::string& folder, const std::string& base, long long number, int width,
                              const std::string& ext);
  // The files in Folder named Base + Width digits + Ext (names compared exactly), as full paths.
  static std::set<std::string> ExistingFiles(const std::string& folder, const std::string& base, int width,
                                             const std::string& ext);
  // Whether Folder holds such a file.
  static bool AnyExisting(const std::string& folder, const std::string& base, int width, const std::string& ext);
  // What a run expects to find under File: a file that was there at its start (Existing) is replaced, as the
  // user agreed; any other name is made only while it is free, so that a file made there after the start
  // (by another run into the same folder) is never replaced.
  static platform::TFileStamp ExpectedAt(const std::set<std::string>& existing, const std::string& file);

 private:
  int column_ = 0, row_ = 0;
};

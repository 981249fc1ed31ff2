#pragma once
// The border rings drawn around the board. Ring 0 is the innermost, the last one the outermost.
#include <stdexcept>
#include <vector>

#include "platform/Color.h"

class TqxChessBrd;

// An index outside a list ("Index out of range.").
class ERangeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The widest border the board draws and the diagram file holds: the sum of all ring widths.
constexpr int MaxBorderWidth = 255;
// The most rings a border holds: every ring that shows takes a pixel of that width.
constexpr int MaxBorderRings = MaxBorderWidth;

struct TBorderInfo {
  int32_t Width = 0;             // pixels
  TColor TopColor = clBlack;     // top and left sides
  TColor BottomColor = clBlack;  // bottom and right sides
  bool operator==(const TBorderInfo&) const = default;
};

class TBorderArray {
 public:
  // An empty list bound to the board that owns it (nullptr: a free-standing list that repaints nothing).
  explicit TBorderArray(TqxChessBrd* board);
  TBorderArray(const TBorderArray&) = delete;
  TBorderArray& operator=(const TBorderArray&) = delete;

  int GetCount() const { return int(items_.size()); }
  // The sum of the rings' widths: the width of the whole border.
  int GetWidth() const { return width_; }
  // Copies ring Index into Info; ERangeError "Index out of range." outside 0..Count-1.
  void GetBorder(int index, TBorderInfo& info) const;
  // Appends a copy as the new outermost ring; repaints the board. A ring of negative width, one that would
  // make the whole border wider than MaxBorderWidth, or one past MaxBorderRings rings, is ignored.
  void Add(const TBorderInfo& info);
  // Drops all rings; repaints the board.
  void Clear();

 private:
  TqxChessBrd* board_;
  std::vector<TBorderInfo> items_;
  int width_ = 0;  // the sum of the widths in items_
};

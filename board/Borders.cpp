#include "board/Borders.h"

#include "board/QXChessBrd.h"

TBorderArray::TBorderArray(TqxChessBrd* board) : board_(board) {}

void TBorderArray::GetBorder(int index, TBorderInfo& info) const {
  if (index < 0 || index >= GetCount()) throw ERangeError("Index out of range.");
  info = items_[size_t(index)];
}

void TBorderArray::Add(const TBorderInfo& info) {
  // A ring the border cannot hold is not added, so that every border can be drawn, saved and loaded.
  if (info.Width < 0 || info.Width > MaxBorderWidth - width_ || GetCount() >= MaxBorderRings) return;
  items_.push_back(info);
  width_ += info.Width;
  if (board_) board_->Invalidate();
}

void TBorderArray::Clear() {
  items_.clear();
  width_ = 0;
  if (board_) board_->Invalidate();
}

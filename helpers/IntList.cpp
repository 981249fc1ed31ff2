/*
 * Appends, searches and sorts the integer list; AddUnique builds on the linear IndexOf, and
 * sorting orders through CompareIntegers.
 */
#include "helpers/IntList.h"

#include <algorithm>

int CompareIntegers(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

int TIntegerList::Add(int value) {
  items_.push_back(value);
  return int(items_.size()) - 1;
}

int TIntegerList::IndexOf(int value) const {
  auto it = std::find(items_.begin(), items_.end(), value);
  return it == items_.end() ? -1 : int(it - items_.begin());
}

// Each call scans the whole list once, and a value already present is left out.
void TIntegerList::AddUnique(int value) {
  if (IndexOf(value) == -1) Add(value);
}

void TIntegerList::SortAscending() {
  std::sort(items_.begin(), items_.end(), [](int a, int b) { return CompareIntegers(a, b) < 0; });
}

#pragma once
// A list of integers, as the PGN batch capture keeps its chosen game and position numbers.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

class TIntegerList {
 public:
  int Count() const { return int(items_.size()); }
  int Items(int index) const { return items_.at(size_t(index)); }
  int operator[](int index) const { return Items(index); }
  int Add(int value);
  int IndexOf(int value) const;
  void AddUnique(int value);
  bool Contains(int value) const { return IndexOf(value) >= 0; }
  void SortAscending();
  void Clear() { items_.clear(); }
  void Delete(int index) {
    if (index < 0 || index >= Count())
      throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    items_.erase(items_.begin() + index);
  }

 private:
  std::vector<int> items_;
};

// -1 when A is below B, 1 when above, 0 when equal.
int CompareIntegers(int a, int b);

// The PGN capture's logic without its window: selection, band texts, numbering.
#include "app/pgn/PGNCapture.h"

#include <algorithm>
#include <stdexcept>

#include "chess/Chess.h"
#include "chess/QXPgn.h"
#include "platform/Text.h"

// ---- selection ----

bool TPositionSelection::ValidateSelection(const std::string& text, std::vector<std::string>& items) {
  // Spaces anywhere are dropped first, so "3 - 7" reads as "3-7".
  std::string s;
  for (char c : text)
    if (c != ' ') s += c;
  items.clear();
  // Empty text, or text of commas only, is refused before any item is made.
  if (s.find_first_not_of(',') == std::string::npos) return false;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ',') ++i;
    if (i >= s.size()) break;
    const size_t j = s.find(',', i);
    items.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
    i = j == std::string::npos ? s.size() : j;
  }
  for (const std::string& item : items)
    if (!IsValidSelectionItem(item)) return false;
  return true;
}

// Checks one item against the forms "N", "-N", "N-" and "N-M". State 0 is the start, 1 is inside
// the first number, 2 follows a leading minus, 3 follows "N-", and 4 and 5 are inside the second
// number. A '0' never changes the state. So "0" and "-0" are refused, while "05" and "5-0" pass. A
// second minus is refused in every state that can see one.
bool TPositionSelection::IsValidSelectionItem(std::string_view item) {
  int state = 0;
  for (size_t i = 0;; ++i) {
    const bool end = i >= item.size();
    const char c = end ? '\0' : item[i];
    const bool minus = c == '-', zero = c == '0', digit = c >= '1' && c <= '9';
    if (!end && !minus && !zero && !digit) return false;
    switch (state) {
      case 0:
        if (minus) state = 2;
        else if (end) return false;
        else if (digit) state = 1;
        break;
      case 1:
        if (minus) state = 3;
        else if (end) return true;
        break;
      case 2:
        if (minus || end) return false;
        if (digit) state = 5;
        break;
      case 3:
        if (minus) return false;
        if (end) return true;
        if (digit) state = 4;
        break;
      case 4:
      case 5:
        if (minus) return false;
        if (end) return true;
        break;
    }
  }
}

namespace {

// The text is digits only, as validation guarantees. The check runs after each digit, so
// "2147483648" throws on its last digit.
int64_t ToInt(const std::string& digits) {
  // A decimal integer of the program's integer size, as the conversion of the selection texts reads it.
  int64_t v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    if (v > 2147483647) throw std::runtime_error("'" + digits + "' is not a valid integer value");
  }
  return v;
}

// Sorts by From, drops inverted ranges, and joins ranges that overlap or touch: {1,3},{4,6} become
// {1,6}. The result is sorted and disjoint, which InRanges' binary search and CoveredCount's plain
// sum both rely on.
std::vector<TSelectionRange> Merge(std::vector<TSelectionRange> r) {
  std::sort(r.begin(), r.end(), [](const TSelectionRange& a, const TSelectionRange& b) { return a.From < b.From; });
  std::vector<TSelectionRange> out;
  for (const TSelectionRange& x : r) {
    if (x.From > x.To) continue;
    if (!out.empty() && x.From <= out.back().To + 1) out.back().To = std::max(out.back().To, x.To);
    else out.push_back(x);
  }
  return out;
}

// Positions of 1..total that the ranges cover, counted once.
int64_t CoveredCount(const std::vector<TSelectionRange>& merged) {
  int64_t n = 0;
  for (const TSelectionRange& r : merged) n += r.To - r.From + 1;
  return n;
}

// upper_bound finds the first range starting after v. Only the range just before it can hold v.
bool InRanges(const std::vector<TSelectionRange>& ranges, int64_t v) {
  auto it =
      std::upper_bound(ranges.begin(), ranges.end(), v, [](int64_t x, const TSelectionRange& r) { return x < r.From; });
  return it != ranges.begin() && v <= std::prev(it)->To;
}

}  // namespace

std::vector<TSelectionRange> TPositionSelection::ParseSelection(const std::vector<std::string>& items) {
  std::vector<TSelectionRange> r;
  for (const std::string& item : items) {
    const size_t p = item.find('-');
    if (p == std::string::npos) {
      const int64_t n = ToInt(item);
      r.push_back({n, n});
    } else if (p == 0) {
      r.push_back({1, ToInt(item.substr(1))});
    } else if (p == item.size() - 1) {
      r.push_back({ToInt(item.substr(0, p)), 999});
    } else {
      int64_t a = ToInt(item.substr(0, p)), b = ToInt(item.substr(p + 1));
      // "7-3" is read as 3 to 7.
      if (b < a) std::swap(a, b);
      r.push_back({a, b});
    }
  }
  return Merge(std::move(r));
}

// Start counts from the first position and End from the last. With total 40, an End range {1,2}
// takes positions 40 and 39.
bool TPositionSelection::Taken(int64_t p, int64_t total) const {
  return InRanges(Start, p) || InRanges(End, total - p + 1);
}

int64_t TPositionSelection::CountSelectedPositions(int64_t total) const {
  if (total <= 0) return 0;
  std::vector<TSelectionRange> all;
  // Start ranges are clipped to 1..total, and End ranges are mirrored into positions from the
  // front. A range lying wholly outside 1..total becomes inverted and Merge drops it. With total
  // 30, Start {1,5} and End {1,3} give {1,5} and {28,30}, so the count is 8; overlapping parts
  // count once.
  for (const TSelectionRange& r : Start) all.push_back({std::max<int64_t>(1, r.From), std::min(total, r.To)});
  for (const TSelectionRange& r : End)
    all.push_back({std::max<int64_t>(1, total - r.To + 1), std::min(total, total - r.From + 1)});
  return CoveredCount(Merge(std::move(all)));
}

// ---- band texts ----

std::string CaptureMoveData(const TChessPosition* position) {
  if (!position || position->MoveNumber <= 0) return {};
  // With MoveNumber 11, WhiteToMove true and LastMoveText "Bf8", the text is "11... Bf8".
  return std::to_string(position->MoveNumber) + (position->WhiteToMove ? "... " : ". ") + position->LastMoveText;
}

TCaptureTags CaptureTagsOf(const TPGNRec& game, const TChessPosition* position) {
  TCaptureTags t;
  t.Event = game.Event;
  t.Site = game.Site;
  t.Date = game.Date;
  t.White = game.White;
  t.WhiteElo = game.WhiteElo;
  t.Black = game.Black;
  t.BlackElo = game.BlackElo;
  t.ECO = game.ECO;
  t.Result = game.Result;
  t.MoveData = CaptureMoveData(position);
  return t;
}

std::string BuildCaptureText(const TCaptureItems& items, const TCaptureTags& tags) {
  // Game files hold UTF-8 or Windows-1252; the band keeps Windows-1252.
  const auto b = [](std::string_view s) { return platform::Utf8ToCp1252(platform::DisplayText(s)); };
  std::string s;
  const auto add = [&](const std::string& item) { s += item + ", "; };
  if (items.Event) add(b(tags.Event));
  if (items.Site) add(b(tags.Site));
  if (items.Date) add(b(tags.Date));
  // When both player boxes are checked, Elos appear only if both Elo boxes are too. A single Elo
  // box then shows nothing.
  if (items.White && items.Black) {
    if (items.WhiteElo && items.BlackElo)
      add(b(tags.White) + " (" + b(tags.WhiteElo) + ") - " + b(tags.Black) + " (" + b(tags.BlackElo) + ")");
    else add(b(tags.White) + " - " + b(tags.Black));
  } else if (items.White) {
    add(b(tags.White) + (items.WhiteElo ? " (" + b(tags.WhiteElo) + ")" : std::string()));
  } else if (items.Black) {
    add(b(tags.Black) + (items.BlackElo ? " (" + b(tags.BlackElo) + ")" : std::string()));
  }
  if (items.ECO) add(b(tags.ECO));
  if (items.Result) add(b(tags.Result));
  if (items.Move && !tags.MoveData.empty()) add(b(tags.MoveData));
  // Every added item ends in ", ", so the last separator is cut off. No items give an empty
  // string.
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, ", ") == 0) s.resize(s.size() - 2);
  return s;
}

std::string CaptureExampleText(const TCaptureItems& items, const std::string& savedText) {
  // With no box checked, the example shows the band's saved text instead of a sample.
  if (!items.Any()) return savedText;
  TCaptureTags sample;
  sample.Event = "Moscow Open";
  sample.Site = "Moscow, RUS";
  sample.Date = "1989.10.04";
  sample.White = "Velmar, Jo.";
  sample.WhiteElo = "2710";
  sample.Black = "Drenton, K.";
  sample.BlackElo = "2645";
  sample.ECO = "A67";
  sample.Result = "1/2-1/2";
  sample.MoveData = "11... Bf8";
  return BuildCaptureText(items, sample);
}

// ---- numbering and progress ----

namespace {
// Counts decimal digits; 0 and negative values give 1.
int Digits(int64_t n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}
}  // namespace

TCaptureNumbering TCaptureNumbering::For(TCaptureMode mode, bool pictures, int64_t games, int64_t mostPositions) {
  TCaptureNumbering n;
  // Stride starts at 10 for fixed-position pictures and 500 otherwise. It is multiplied by ten
  // until it covers the most positions a game uses, so 1200 positions give 5000.
  const bool fixedPictures = mode == TCaptureMode::Fixed && pictures;
  n.Stride = fixedPictures ? 10 : 500;
  const int minWidth = fixedPictures ? 4 : 5;
  // Fixed positions give at most two positions a game.
  const int64_t used = mode == TCaptureMode::Fixed ? 2 : std::max<int64_t>(1, mostPositions);
  while (used > n.Stride) n.Stride *= 10;
  // Width is at least 4 or 5. It widens to the digits of the number that Number gives for the last
  // game at the highest used position.
  n.Width = std::max(minWidth, Digits(n.Number(std::max<int64_t>(1, games), std::min(used, n.Stride))));
  return n;
}

// Counts move tokens in movetext at the outermost level and adds one for the starting position.
// For "1. e4 e5 {ok} 2. Nf3 (2. f4) 1-0", e4, e5 and Nf3 count, giving 4. Comments, variations,
// move numbers, NAGs and results are skipped.
int64_t PositionBound(std::string_view text) {
  int64_t moves = 0;
  int depth = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '{') {
      const size_t e = text.find('}', i + 1);
      // An unclosed brace or semicolon comment skips the rest of the text.
      i = e == std::string_view::npos ? n : e + 1;
      continue;
    }
    if (c == ';') {
      const size_t e = text.find('\n', i + 1);
      i = e == std::string_view::npos ? n : e + 1;
      continue;
    }
    if (c == '(') {
      ++depth;
      ++i;
      continue;
    }
    if (c == ')') {
      // A stray ')' never takes depth below zero.
      if (depth > 0) --depth;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '.') {
      ++i;
      continue;
    }
    // Every delimiter was handled above, so the token has at least one character and tok[0] is in
    // range.
    size_t j = i;
    while (j < n && text[j] != ' ' && text[j] != '\t' && text[j] != '\r' && text[j] != '\n' && text[j] != '.' &&
           text[j] != '{' && text[j] != '(' && text[j] != ')' && text[j] != ';')
      ++j;
    const std::string_view tok = text.substr(i, j - i);
    const bool number = std::all_of(tok.begin(), tok.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    const bool nag = tok[0] == '$';
    const bool result = tok == "1-0" || tok == "0-1" || tok == "1/2-1/2" || tok == "*";
    if (depth == 0 && !number && !nag && !result) ++moves;
    i = j;
  }
  return moves + 1;
}

// game is counted from 1, and each game fills an equal share of the span, split further by
// done/total. For span 0..100, game 2 of 4 with 5 of 10 done gives (0.25 + 0.5·0.25)·100 = 37.5,
// truncated to 37. A total of 0 gives the start of the game's share.
int CaptureProgressValue(int minValue, int maxValue, int64_t game, int64_t games, int64_t done, int64_t total) {
  if (games <= 0) return minValue;
  const double part = total > 0 ? double(done) / double(total) : 0.0;
  const double f = (double(game - 1) / double(games) + part * (1.0 / double(games))) * double(maxValue - minValue);
  return minValue + int(f);
}

#include "chess/QXPgn.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "helpers/QXUtil.h"
#include "platform/Files.h"

namespace {

[[noreturn]] void FileFail(int code) { throw platform::EInOutError(code, platform::FileErrorText(code)); }

inline bool EndsLine(char c) { return c == '\n' || c == '\r' || c == '\0'; }

// The lines of a file, read in large blocks. A line ends at CR, LF or NUL (CR LF gives an empty line in
// between, which the reader skips anyway); Ctrl+Z ends the file; a UTF-8 byte-order mark is dropped. A line
// handed out stays valid until the next call.
class TLineSource {
 public:
  explicit TLineSource(const std::string& path) {
    if (path.empty()) FileFail(2);
    if (int code = platform::OpenRegularFile(path, FFd.Fd)) FileFail(code);
    struct stat st {};
    if (::fstat(FFd.Fd, &st) != 0) FileFail(platform::FileErrorCode(errno));
    if (S_ISDIR(st.st_mode)) FileFail(5);
    FRegular = S_ISREG(st.st_mode) && st.st_size > 0;  // some system files show size 0
    FRemaining = FRegular ? size_t(st.st_size) : 0;
    FCap = FRegular ? std::min(kBlock, FRemaining + 1) : size_t(1) << 16;
    FBuf = pgn_detail::TBlock(FCap);
    if (FRegular) {
      FBound = FRemaining;  // what grows while it is read is not read
    } else {
      // A pipe or device has no size to bound the output by: take it in whole first.
      while (!FEof) Fill();
      FBound = FHave;
    }
  }
  TLineSource(const TLineSource&) = delete;
  TLineSource& operator=(const TLineSource&) = delete;

  // At least the number of bytes the lines will hold, line ends included.
  size_t Bound() const { return FBound; }

  bool Next(const char*& ls, const char*& le) {
    if (FFirst) {
      FFirst = false;
      while (FHave < 3 && !FEof) Fill();
      if (FHave >= 3 && std::memcmp(FBuf.Data(), "\xEF\xBB\xBF", 3) == 0) FPos = FScanned = 3;
    }
    for (;;) {
      const char* b = FBuf.Data();
      size_t q = FScanned;
      while (q < FHave && !EndsLine(b[q])) ++q;
      if (q < FHave) {
        ls = b + FPos;
        le = b + q;
        FPos = FScanned = q + 1;
        return true;
      }
      FScanned = q;
      if (!FEof) {
        Fill();
        continue;
      }
      if (FPos < FHave) {
        ls = b + FPos;
        le = b + FHave;
        FPos = FScanned = FHave;
        return true;
      }
      return false;
    }
  }

 private:
  static constexpr size_t kBlock = size_t(8) << 20;

  void Fill() {
    if (FPos > 0) {
      std::memmove(FBuf.Data(), FBuf.Data() + FPos, FHave - FPos);
      FHave -= FPos;
      FScanned -= FPos;
      FPos = 0;
    }
    if (FHave == FCap) {  // a line longer than the buffer
      pgn_detail::TBlock bigger(FCap * 2);
      std::memcpy(bigger.Data(), FBuf.Data(), FHave);
      FBuf = std::move(bigger);
      FCap *= 2;
    }
    size_t want = FCap - FHave;
    if (FRegular) want = std::min(want, FRemaining);
    if (want == 0) {
      FEof = true;
      return;
    }
    ssize_t n;
    do n = ::read(FFd.Fd, FBuf.Data() + FHave, want);
    while (n < 0 && errno == EINTR);
    if (n < 0) FileFail(platform::FileErrorCode(errno));
    if (n == 0) {
      FEof = true;
      return;
    }
    if (FRegular) FRemaining -= size_t(n);
    char* fresh = FBuf.Data() + FHave;
    if (const void* z = std::memchr(fresh, 26, size_t(n))) {
      n = static_cast<const char*>(z) - fresh;
      FEof = true;
    }
    FHave += size_t(n);
  }

  struct TFd {  // closed however the reading ends
    int Fd = -1;
    ~TFd() {
      if (Fd >= 0) ::close(Fd);
    }
  } FFd;
  bool FRegular = false;
  bool FEof = false;
  bool FFirst = true;
  size_t FRemaining = 0;
  size_t FBound = 0;
  pgn_detail::TBlock FBuf;
  size_t FCap = 0;
  size_t FHave = 0;     // bytes in FBuf
  size_t FPos = 0;      // start of the next line
  size_t FScanned = 0;  // bytes from FPos on known to hold no line end
};

inline bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }
// Writes the tag value of Line to Out (room for the line's length) and gives its length.
size_t ExtractTagValue(const char* line, size_t len, char* out) {
  const char* q1 = static_cast<const char*>(std::memchr(line, '"', len));
  if (!q1) return 0;
  // The value ends at the second double quote, whatever stands before it (a backslash or an open comment).
  const char* end = static_cast<const char*>(std::memchr(q1 + 1, '"', size_t(line + len - (q1 + 1))));
  if (!end) return 0;
  size_t k = 0;
  for (const char* p = q1 + 1; p < end; ++p) {
    char c = *p;
    if (c == ';') break;
    if (c == '{') {
      const char* close = static_cast<const char*>(std::memchr(p + 1, '}', size_t(end - (p + 1))));
      if (!close) break;  // an unclosed comment drops the rest of the value
      p = close;
      continue;
    }
    out[k++] = c;
  }
  return k;
}

inline const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && IsBlankOrControl(*p)) ++p;
  return p;
}

// The end of the tag pair that starts at P (its "["): just behind the "]" that follows the value's closing
// double quote, or behind the first "]" when there is no quoted value; the end of the line when the pair is
// not closed.
const char* TagEnd(const char* p, const char* end) {
  const char* close = static_cast<const char*>(std::memchr(p, ']', size_t(end - p)));
  const char* q1 = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
  if (q1 && (!close || q1 < close)) {
    if (const char* q2 = static_cast<const char*>(std::memchr(q1 + 1, '"', size_t(end - (q1 + 1)))))
      close = static_cast<const char*>(std::memchr(q2, ']', size_t(end - q2)));
  }
  return close ? close + 1 : end;
}

struct TagPrefix {
  const char* Text;
  size_t Len;
};
constexpr TagPrefix kTags[] = {
    {"[EVENT ", 7}, {"[SITE ", 6},    {"[DATE ", 6},   {"[ROUND ", 7}, {"[WHITE ", 7}, {"[WHITEELO", 9},
    {"[BLACK ", 7}, {"[BLACKELO", 9}, {"[RESULT ", 8}, {"[SETUP ", 7}, {"[FEN ", 5},   {"[ECO ", 5},
};

}  // namespace

namespace pgn_detail {

TBlock::TBlock(size_t size) {
  constexpr size_t kLarge = size_t(2) << 20;
  if (size >= kLarge) {
    // Map a little more, so that the block can start on a large-page boundary.
    FLen = (size + 2 * kLarge - 1) & ~(kLarge - 1);
    void* p = ::mmap(nullptr, FLen, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    FBase = p;
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(p) + kLarge - 1) & ~uintptr_t(kLarge - 1);
    FData = reinterpret_cast<char*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(FData, FLen - size_t(FData - static_cast<char*>(p)), MADV_HUGEPAGE);
#endif
  } else {
    FData = new char[size ? size : 1];
  }
}

TBlock& TBlock::operator=(TBlock&& o) noexcept {
  if (this != &o) {
    this->~TBlock();
    FBase = o.FBase;
    FLen = o.FLen;
    FData = o.FData;
    o.FBase = nullptr;
    o.FData = nullptr;
  }
  return *this;
}

TBlock::~TBlock() {
  if (FBase) ::munmap(FBase, FLen);
  else delete[] FData;
  FBase = nullptr;
  FData = nullptr;
}

}  // namespace pgn_detail

TPGN::~TPGN() { Clear(); }

void TPGN::Clear() {
  First = nullptr;
  Current = nullptr;
  // Records hold only views and pointers: nothing to destroy one by one.
  FChunks.clear();
  FCount = 0;
  FText = pgn_detail::TBlock();
}

namespace {
// The chunk of a record index and its place in it.
inline void ChunkOf(size_t index, size_t first, size_t& chunk, size_t& offset) {
  chunk = size_t(std::bit_width(index / first + 1)) - 1;
  offset = index - first * ((size_t(1) << chunk) - 1);
}
}  // namespace

TPGNRec* TPGN::NewRecord() {
  static_assert(std::is_trivially_destructible_v<TPGNRec>);
  size_t chunk, offset;
  ChunkOf(FCount, kFirstChunk, chunk, offset);
  if (chunk == FChunks.size()) FChunks.emplace_back((kFirstChunk << chunk) * sizeof(TPGNRec));
  ++FCount;
  return new (FChunks[chunk].Data() + offset * sizeof(TPGNRec)) TPGNRec();
}

TPGNRec* TPGN::Game(int Index) {
  if (Index < 0 || size_t(Index) >= FCount) return nullptr;
  size_t chunk, offset;
  ChunkOf(size_t(Index), kFirstChunk, chunk, offset);
  return reinterpret_cast<TPGNRec*>(FChunks[chunk].Data()) + offset;
}

bool TPGN::NextGame() {
  if (!Current || !Current->Next) return false;
  Current = Current->Next;
  return true;
}

int TPGN::TagIndex(std::string_view Line) {
  for (int i = 0; i < int(std::size(kTags)); ++i) {
    const TagPrefix& t = kTags[i];
    if (Line.size() < t.Len) continue;
    bool same = true;
    for (size_t k = 0; k < t.Len && same; ++k) {
      char c = Line[k];
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      same = c == t.Text[k];
    }
    if (same) return i;
  }
  return -1;
}

std::string TPGN::TagValue(std::string_view Line) {
  std::string out(Line.size(), '\0');
  out.resize(ExtractTagValue(Line.data(), Line.size(), out.data()));
  return out;
}

bool TPGN::LoadFromFile(const std::string& FileName) {
  Clear();
  bool result = true;
  try {
    TLineSource lines(FileName);
    // Tag values and movetext are copied into one block: a value is shorter than its line, and a movetext
    // line with its blank is no longer than the line with its line end (one more byte for a last line
    // without one), so the block never fills up.
    FText = pgn_detail::TBlock(lines.Bound() + 2);
    char* w = FText.Data();
    enum { stNone, stTags, stMoveText } state = stNone;
    TPGNRec* rec = nullptr;
    char* moveStart = nullptr;
    // Inside a brace comment that runs on from an earlier line: a comment is text, and nothing in it (a
    // line that starts with "[" included) starts a tag or a new game.
    bool inComment = false;
    const char* ls;
    const char* le;
    while (lines.Next(ls, le)) {
      if (!inComment && ls < le && *ls == '%') continue;  // an escape line
      while (ls < le && IsBlankOrControl(*ls)) ++ls;
      while (le > ls && IsBlankOrControl(le[-1])) --le;
      // A line holds tag pairs and pieces of movetext; a "[" outside a comment starts a tag pair also after
      // movetext (a tag section glued to the result of the game before it).
      const char* p = ls;
      while (p < le) {
        if (!inComment && *p == '[') {
          const char* end = TagEnd(p, le);
          const size_t len = size_t(end - p);
          if (state != stTags) {
            TPGNRec* r = NewRecord();
            if (rec) {
              rec->Next = r;
              r->Prev = rec;
            } else {
              First = r;
            }
            rec = r;
            Current = rec;
            state = stTags;
          }
          p = SkipBlanks(end, le);
          int index = TagIndex(std::string_view(end - len, len));
          if (index < 0) continue;
          size_t vlen = ExtractTagValue(end - len, len, w);
          std::string_view value(w, vlen);
          switch (index) {
            case 0: rec->Event = value; break;
            case 1: rec->Site = value; break;
            case 2: rec->Date = value; break;
            case 3: rec->Round = value; break;
            case 4: rec->White = value; break;
            case 5: rec->WhiteElo = value; break;
            case 6: rec->Black = value; break;
            case 7: rec->BlackElo = value; break;
            case 8: rec->Result = value; break;
            case 9: rec->SetUp = value == "1"; continue;  // nothing kept in the buffer
            case 10:
              rec->FEN = value;
              rec->SetUp = true;
              break;
            case 11: rec->ECO = value; break;
          }
          w += vlen;
          continue;
        }
        // Movetext up to a "[" outside a comment or the end of the line; a ";" outside a comment drops the
        // rest of the line.
        const char* stop = le;
        const char* next = le;
        const char* text = nullptr;  // the first character outside a comment
        for (const char* q = p; q < le; ++q) {
          const char c = *q;
          if (inComment) {
            if (c == '}') inComment = false;
            continue;
          }
          if (c == '{') {
            inComment = true;
          } else if (c == ';') {
            stop = q;
            break;
          } else if (c == '[') {
            stop = next = q;
            break;
          } else if (!text && !IsBlankOrControl(c)) {
            text = q;
          }
        }
        const char* from = p;
        p = next;
        if (state != stMoveText) {
          // Comments before a game's first move are not kept (nor before the first tag).
          if (!text) continue;
          from = text;
        }
        if (state == stNone) throw EPGNFileError("Illegal file contents.");
        while (stop > from && IsBlankOrControl(stop[-1])) --stop;
        if (stop == from) continue;
        if (state == stTags) moveStart = w;
        const size_t len = size_t(stop - from);
        std::memcpy(w, from, len);
        w += len;
        *w++ = ' ';
        rec->MoveText = std::string_view(moveStart, size_t(w - moveStart));
        state = stMoveText;
      }
    }
  } catch (const EPGNFileError&) {
    result = false;
    BeepMessageDlg(FileName + " does not seem to\r\n be a valid PGN file.", platform::mtError, platform::mbOKOnly, 0);
  } catch (const platform::EInOutError& e) {
    result = false;
    BeepMessageDlg(platform::FileErrorText(e.ErrorCode), platform::mtError, platform::mbOKOnly, 0);
  } catch (const std::exception& e) {
    result = false;
    BeepMessageDlg(e.what(), platform::mtError, platform::mbOKOnly, 0);
  }
  Current = First;
  return result;
}

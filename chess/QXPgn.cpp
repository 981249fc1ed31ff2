#include "chess/QXPgn.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "board/QXUtil.h"
#include "platform/Files.h"

namespace {

// Reads the whole file into Buf (with one spare byte behind the data), in large blocks. Throws
// platform::EInOutError with the program's file error code.
template <class Block>
void ReadFileBuffer(const std::string& path, Block& buf, size_t& size) {
  auto fail = [](int code) { throw platform::EInOutError(code, platform::FileErrorText(code)); };
  if (path.empty()) fail(2);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(platform::FileErrorCode(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(platform::FileErrorCode(errno));
  if (S_ISDIR(st.st_mode)) fail(5);
  size_t capacity = st.st_size > 0 ? size_t(st.st_size) : 0;
  buf = Block(capacity + 1);
  size_t used = 0;
  constexpr size_t kBlock = size_t(8) << 20;
  for (;;) {
    if (used == capacity) {
      // The whole measured size is read: look for more only with a small probe, so the usual case
      // never copies the buffer.
      char probe[4096];
      ssize_t n = ::read(fd, probe, sizeof probe);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(platform::FileErrorCode(errno));
      }
      if (n == 0) break;
      // The file grew since it was measured: make room.
      size_t bigger = capacity + size_t(n) + kBlock;
      Block grown(bigger + 1);
      if (used) std::memcpy(grown.Data(), buf.Data(), used);
      std::memcpy(grown.Data() + used, probe, size_t(n));
      used += size_t(n);
      buf = std::move(grown);
      capacity = bigger;
      continue;
    }
    size_t want = capacity - used < kBlock ? capacity - used : kBlock;
    ssize_t n = ::read(fd, buf.Data() + used, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(platform::FileErrorCode(errno));
    }
    if (n == 0) break;
    used += size_t(n);
  }
  size = used;
}

inline bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }
inline bool EndsLine(char c) { return c == '\n' || c == '\r' || c == '\0'; }

// Writes the tag value of Line to Out and gives its length. Out may be Line itself or lie before it: every
// byte is read before anything is written at or past it.
size_t ExtractTagValue(const char* line, size_t len, char* out) {
  const char* end = line + len;
  const char* q1 = static_cast<const char*>(std::memchr(line, '"', len));
  if (!q1) return 0;
  if (!std::memchr(q1 + 1, '"', size_t(end - (q1 + 1)))) return 0;
  size_t k = 0;
  for (const char* p = q1 + 1; p < end; ++p) {
    char c = *p;
    if (c == '"' || c == ';') break;
    if (c == '{') {
      const char* close = static_cast<const char*>(std::memchr(p + 1, '}', size_t(end - (p + 1))));
      if (!close) break;  // an unclosed comment drops the rest of the line
      p = close;
      continue;
    }
    out[k++] = c;
  }
  return k;
}

struct TagPrefix {
  const char* Text;
  size_t Len;
};
constexpr TagPrefix kTags[] = {
    {"[EVENT ", 7}, {"[SITE ", 6},     {"[DATE ", 6},  {"[ROUND ", 7},  {"[WHITE ", 7}, {"[WHITEELO", 9},
    {"[BLACK ", 7}, {"[BLACKELO", 9}, {"[RESULT ", 8}, {"[SETUP ", 7}, {"[FEN ", 5},   {"[ECO ", 5},
};

}  // namespace

TPGN::TBlock::TBlock(size_t size) {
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

TPGN::TBlock& TPGN::TBlock::operator=(TBlock&& o) noexcept {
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

TPGN::TBlock::~TBlock() {
  if (FBase) ::munmap(FBase, FLen);
  else delete[] FData;
  FBase = nullptr;
  FData = nullptr;
}

TPGN::~TPGN() { Clear(); }

void TPGN::Clear() {
  First = nullptr;
  Current = nullptr;
  // Records hold only views and pointers: nothing to destroy one by one.
  FChunks.clear();
  FCount = 0;
  FText = TBlock();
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
    size_t size = 0;
    ReadFileBuffer(FileName, FText, size);
    char* buf = FText.Data();
    // Ctrl+Z ends the file.
    if (const void* eof = std::memchr(buf, 26, size)) size = size_t(static_cast<const char*>(eof) - buf);
    const char* p = buf;
    const char* end = buf + size;
    // A UTF-8 byte-order mark is not part of the text.
    if (size >= 3 && std::memcmp(buf, "\xEF\xBB\xBF", 3) == 0) p += 3;

    // Tag values and movetext are written back into the buffer at W, which never passes the line being
    // read: a value is shorter than its line, and a movetext line plus its blank is no longer than the line
    // plus its line end (the spare byte behind the buffer covers a last line without one).
    char* w = buf;
    enum { stNone, stTags, stMoveText } state = stNone;
    TPGNRec* rec = nullptr;
    char* moveStart = nullptr;
    while (p < end) {
      const char* ls = p;
      while (p < end && !EndsLine(*p)) ++p;
      const char* le = p;
      if (p < end) ++p;
      while (ls < le && IsBlankOrControl(*ls)) ++ls;
      while (le > ls && IsBlankOrControl(le[-1])) --le;
      if (ls == le) continue;
      size_t len = size_t(le - ls);
      if (*ls == '[') {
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
        int index = TagIndex(std::string_view(ls, len));
        if (index < 0) continue;
        size_t vlen = ExtractTagValue(ls, len, w);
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
          case 10: rec->FEN = value; rec->SetUp = true; break;
          case 11: rec->ECO = value; break;
        }
        w += vlen;
      } else {
        if (state == stNone) throw EPGNFileError("Illegal file contents.");
        if (state == stTags) moveStart = w;
        std::memmove(w, ls, len);
        w += len;
        *w++ = ' ';
        rec->MoveText = std::string_view(moveStart, size_t(w - moveStart));
        state = stMoveText;
      }
    }
  } catch (const EPGNFileError&) {
    result = false;
    BeepMessageDlg(FileName + " does not seem to\r\n be a valid PGN file.", platform::mtError,
                   platform::mbOKOnly, 0);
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

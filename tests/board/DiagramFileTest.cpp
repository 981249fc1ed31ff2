// The diagram file: byte layout, round trips, the reader's checks and its messages.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "board/QXChessBrd.h"
#include "platform/Doubles.h"
#include "platform/Files.h"
#include "tests/common/DiagramBytes.h"
#include "tests/common/HeapWatch.h"
#include "tests/common/PictureFixtures.h"
#include "tests/common/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The fixture default.zdg was written with exactly this header, so changing any field here breaks
// the byte-exact comparison.
THeaderFooterInfo SampleHeader() {
  THeaderFooterInfo h;
  h.Enabled = true;
  h.Text = "Diagram";
  h.Alignment = 1;
  h.Color = clWhite;
  h.Font = TCFont{clBlack, "Arial", 14, 1};
  return h;
}

// Reads a stored fixture from the source tree, not from the build directory.
std::string ReadFixture(const std::string& name) {
  return platform::ReadWholeFileOrThrow(std::string(DRAVIK_SOURCE_DIR) + "/tests/board/data/" + name);
}


// Builders for crafted files.
using namespace diagramtest;

// Gives neighbouring pixels different colours, so a misplaced or mis-decoded pixel shows in
// comparisons; the uint8_t casts wrap, so x = 7 gives 280, stored as 24.
TBitmap Picture(TPixelFormat pf, int w, int h) {
  TBitmap p(w, h, pf);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.SetPixel(x, y, RGB(uint8_t(x * 40), uint8_t(y * 30), uint8_t((x + y) * 10)));
  return p;
}

// Save format version 220 with the sample header and an empty footer must reproduce the stored
// fixture byte for byte.
TEST(DiagramFile, DefaultBoardIsByteExact) {
  TqxChessBrd b;
  std::string want = ReadFixture("default.zdg");
  std::string got = b.SaveToBytes(220, SampleHeader(), THeaderFooterInfo());
  // Checking the size first keeps the loop from reading past the end of want.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(uint8_t(got[i]), uint8_t(want[i])) << "at offset " << i;
}

// The old file is far longer than the diagram, so any leftover tail from writing in place would
// show in the comparison.
TEST(DiagramFile, SaveToFileIsAtomicAndReplacesLongerFiles) {
  testutil::TempDir dir;
  std::string path = (dir / "a.zdg");
  platform::WriteFileAtomic(path, std::string(10000, 'x'));
  TqxChessBrd b;
  b.SaveToFile(path, 220, SampleHeader(), THeaderFooterInfo());
  EXPECT_EQ(platform::ReadWholeFileOrThrow(path), ReadFixture("default.zdg"));
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// Boards that must come back exactly as saved. Each case changes a new board; the file written by the
// loaded board must equal the file it was loaded from, and the visible state must match.
struct RoundTrip {
  // Shown by SCOPED_TRACE when a case fails.
  const char* Name;
  // Modifies the board and the header and footer that are saved with it.
  std::function<void(TqxChessBrd&, THeaderFooterInfo&, THeaderFooterInfo&)> Change;
};

TEST(DiagramFile, RoundTrips) {
  const std::vector<RoundTrip> cases = {
      {"default board", [](TqxChessBrd&, THeaderFooterInfo&, THeaderFooterInfo&) {}},
      {"black view, other colours and settings",
       [](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) {
         b.SetView(vwBlackUnder);
         b.SetPieceStyle(psLinares);
         // Colours given as raw 32-bit values rather than named constants.
         b.SetLightSquares(0x00DDEEFF);
         b.SetDarkSquares(0x00112233);
         b.SetLightShading(shDiagonalLR);
         b.SetDarkShading(shDiagonalRL);
         b.SetLightShadingColor(clRed);
         b.SetDarkShadingColor(clBlue);
         b.SetCoordenateOrientation(CoordBit(North) | CoordBit(West));
         b.SetCoordenateInCapitals(true);
         b.SetCoordenateBackColor(clBtnFace);
         TBoardFont f = b.GetFont();
         f.Name = "DejaVu Sans";
         f.Color = clMaroon;
         f.Style = fsItalic | fsUnderline | fsStrikeOut;
         b.SetFont(f);
       }},
      {"several rings",
       [](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) {
         b.GetBorder().Clear();
         b.GetBorder().Add({1, clRed, clRed});
         b.GetBorder().Add({3, clBlue, clGreen});
         b.GetBorder().Add({12, 0x00123456, 0x00654321});
       }},
      {"no rings", [](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) { b.GetBorder().Clear(); }},
      {"selection, merged and plain highlights, marks",
       [](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) {
         b.ToggleFocus(TPoint(0, 0));
         b.ToggleFocus(TPoint(7, 7));
         b.HighlightSquare(clYellow, true, false, TPoint(4, 3));
         b.HighlightSquare(clRed, false, false, TPoint(3, 4));
         b.SetPiece(2, 2, pcWhiteCross);
         b.SetPiece(5, 5, pcBlackDot);
         // Rect is part of TSquareInfo and is compared after loading, so even negative and very
         // large coordinates must round-trip.
         b.Squares[1][1].Rect = TRect(-5, 7, 100000, -2);
       }},
      {"square pictures",
       [](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) {
         // Light and dark pictures use different pixel formats and sizes, so a loader that mixed
         // them up would fail.
         TBitmap light = Picture(pf24bit, 5, 3);
         TBitmap dark = Picture(pf8bit, 7, 9);
         b.SetLightSquareBitmap(&light);
         b.SetDarkSquareBitmap(&dark);
         b.SetDarkSquareAutoFit(true);
       }},
      {"4- and 32-bit pictures",
       [](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) {
         TBitmap light = Picture(pf4bit, 3, 7);
         TBitmap dark = Picture(pf32bit, 40, 40);
         b.SetLightSquareBitmap(&light);
         b.SetDarkSquareBitmap(&dark);
         b.SetLightSquareAutoFit(true);
       }},
      {"only a dark picture",
       [](TqxChessBrd& b, THeaderFooterInfo&, THeaderFooterInfo&) {
         // Only one of the two pictures is set, so the loader must keep the light one empty.
         TBitmap dark = Picture(pf1bit, 9, 2);
         b.SetDarkSquareBitmap(&dark);
       }},
      {"Windows-1252 header and footer text",
       [](TqxChessBrd&, THeaderFooterInfo& h, THeaderFooterInfo& f) {
         // Bytes above 127 must pass through save and load unchanged.
         h.Text =
             "Caf\xE9 \x80 \x93Sch\xE4"
             "ch\x94 \xFF";
         h.Font.Name = "Times \xC9";
         f.Enabled = true;
         // 255 bytes is the longest text the field keeps, as the 300-character header in
         // HeaderTextAndFontNameFields shows.
         f.Text = std::string(255, '\xE9');
         f.Alignment = 2;
         f.Color = 0x00ABCDEF;
         f.Font = TCFont{clNavy, "Courier", 9, 15};
       }},
      {"at the limits",
       [](TqxChessBrd& b, THeaderFooterInfo& h, THeaderFooterInfo&) {
         b.GetBorder().Clear();
         // The widths MaxBorderWidth - 5, 0 and 5 sum to exactly MaxBorderWidth, the largest
         // border accepted.
         b.GetBorder().Add({MaxBorderWidth - 5, clRed, clBlue});
         b.GetBorder().Add({0, clGreen, clGreen});
         b.GetBorder().Add({5, clBlack, clWhite});
         b.SetSquareSize(MaxSquareSize);
         b.SetGridLineWidth(MaxGridLineWidth);
         b.SetGridLineColor(0x00FEDCBA);
         TBoardFont f = b.GetFont();
         f.Size = MaxFontSize;
         // A 255-byte font name fills its field with no terminating zero.
         f.Name = std::string(255, 'n');
         b.SetFont(f);
         h.Font.Size = MaxFontSize;
         h.Alignment = 2;
         h.Font.Style = 15;
       }},
      {"small square and thin grid",
       [](TqxChessBrd& b, THeaderFooterInfo& h, THeaderFooterInfo&) {
         b.SetSquareSize(MinSquareSize);
         b.SetGridLineWidth(1);
         TBoardFont f = b.GetFont();
         // A zero size, no style and an empty name must round-trip as well.
         f.Size = 0;
         f.Style = 0;
         f.Name = "";
         b.SetFont(f);
         h.Font.Size = 0;
       }},
  };
  // Each case starts from a new board, so only its own changes differ from the defaults.
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.Name);
    TqxChessBrd saved;
    THeaderFooterInfo header = SampleHeader(), footer;
    c.Change(saved, header, footer);
    // Both halves of the round trip use format version 220.
    std::string bytes = saved.SaveToBytes(220, header, footer);

    TqxChessBrd loaded;
    loaded.ResetSettings();  // differs from a new board, so every record has to take effect
    // The squares then hold no pieces, so only the squares record can bring them back.
    loaded.ClearPieces();
    THeaderFooterInfo h2, f2;
    // A value the load has to overwrite, showing that the header is replaced rather than merged.
    h2.Text = "stale";
    loaded.LoadFromBytes(bytes, h2, f2);

    // Saving the loaded board again gives the same bytes only when every record was read and
    // applied.
    EXPECT_EQ(loaded.SaveToBytes(220, h2, f2), bytes);
    EXPECT_EQ(h2, header);
    EXPECT_EQ(f2, footer);
    for (int f = 0; f < 8; ++f)
      for (int r = 0; r < 8; ++r) EXPECT_EQ(loaded.Squares[f][r], saved.Squares[f][r]) << f << r;
    EXPECT_EQ(loaded.GetView(), saved.GetView());
    EXPECT_EQ(loaded.GetSquareSize(), saved.GetSquareSize());
    EXPECT_EQ(loaded.GetFont(), saved.GetFont());
    EXPECT_EQ(loaded.GetCoordenateOrientation(), saved.GetCoordenateOrientation());
    ASSERT_EQ(loaded.GetBorder().GetCount(), saved.GetBorder().GetCount());
    for (int i = 0; i < saved.GetBorder().GetCount(); ++i) {
      TBorderInfo a, b;
      saved.GetBorder().GetBorder(i, a);
      loaded.GetBorder().GetBorder(i, b);
      EXPECT_EQ(a, b) << i;
    }
    // Both picture kinds are compared pixel by pixel, including the empty ones.
    for (bool light : {true, false}) {
      const TBitmap& p = light ? saved.GetLightSquareBitmap() : saved.GetDarkSquareBitmap();
      const TBitmap& q = light ? loaded.GetLightSquareBitmap() : loaded.GetDarkSquareBitmap();
      ASSERT_EQ(p.Width(), q.Width());
      ASSERT_EQ(p.Height(), q.Height());
      EXPECT_EQ(p.PixelFormat(), q.PixelFormat());
      for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x) EXPECT_EQ(p.GetPixel(x, y), q.GetPixel(x, y));
    }
  }
}

TEST(DiagramFile, LoadFromFileAppliesInsideOneUpdate) {
  testutil::TempDir dir;
  std::string path = (dir / "b.zdg");
  TqxChessBrd saved;
  saved.SetView(vwBlackUnder);
  saved.SetPieceStyle(psHastings);
  saved.SaveToFile(path, 220, SampleHeader(), THeaderFooterInfo());

  TqxChessBrd b;
  int styleEvents = 0, repaintsWhileUnlocked = 0;
  b.OnPieceStyleChange = [&](TqxChessBrd*) { ++styleEvents; };
  // Repaints asked for while the update lock is held are not counted, so the count shows what
  // escapes the bracket.
  b.OnInvalidate = [&] { repaintsWhileUnlocked += b.GetUpdateLock() ? 0 : 1; };
  platform::FakeMessages msgs;
  // The fake message service records any message box for as long as use lives.
  platform::ScopedService use(msgs);
  THeaderFooterInfo h, f;
  ASSERT_TRUE(b.LoadFromFile(path, h, f));
  EXPECT_TRUE(msgs.Calls.empty());
  // The loaded style differs from the board's default, so exactly one style event is expected.
  EXPECT_EQ(styleEvents, 1);
  EXPECT_EQ(repaintsWhileUnlocked, 1);  // the one of EndUpdate
  EXPECT_FALSE(b.GetUpdateLock());
  EXPECT_EQ(b.GetView(), vwBlackUnder);
  EXPECT_EQ(h, SampleHeader());
}

TEST(DiagramFile, HeaderTextAndFontNameFields) {
  TqxChessBrd b;
  THeaderFooterInfo h;
  // 300 characters, more than the 255 the field holds.
  h.Text = std::string(300, 'a');
  TBoardFont f = b.GetFont();
  f.Name = "Arial";
  b.SetFont(f);
  std::string bytes = b.SaveToBytes(220, h, THeaderFooterInfo());
  // Tag 43: length byte 255, the name, then zeros.
  size_t at = bytes.find(B({43, 255}) + "Arial");
  // at points at the tag byte; the name starts at at + 2.
  ASSERT_NE(at, std::string::npos);
  // The name ends at at + 2 + 5 = at + 7, and 250 zero bytes fill the rest of the 255-byte field.
  EXPECT_EQ(bytes.substr(at + 7, 250), std::string(250, '\0'));
  // Right after the field, at at + 2 + 255, comes the next record, tag 44.
  EXPECT_EQ(uint8_t(bytes[at + 257]), 44);

  TqxChessBrd loaded;
  THeaderFooterInfo h2, f2;
  loaded.LoadFromBytes(bytes, h2, f2);
  // The header text comes back cut to the first 255 characters.
  EXPECT_EQ(h2.Text, std::string(255, 'a'));
  EXPECT_EQ(loaded.GetFont().Name, "Arial");
}

TEST(DiagramFile, AnyCodeOnASquareStillSavesALoadableFile) {
  TqxChessBrd b;
  b.ToggleFocus(TPoint(4, 3));
  b.ToggleFocus(TPoint(0, 0));
  b.SetFocusedPiece(42);
  // -3 and the 42 written above are codes the reader refuses (see "piece code 17" and "piece code
  // -1" among the corrupt files).
  b.Squares[7][7].Piece = -3;
  std::string bytes = b.SaveToBytes(220, THeaderFooterInfo(), THeaderFooterInfo());
  TqxChessBrd loaded;
  THeaderFooterInfo h, f;
  ASSERT_NO_THROW(loaded.LoadFromBytes(bytes, h, f));
  // Squares that held codes the reader refuses come back empty, while the rest of the position is
  // kept.
  EXPECT_EQ(loaded.Squares[4][3].Piece, 0);
  EXPECT_EQ(loaded.Squares[0][0].Piece, 0);
  EXPECT_EQ(loaded.Squares[7][7].Piece, 0);
  EXPECT_EQ(loaded.Squares[0][1].Piece, pcWhitePawn);
}

TEST(DiagramFile, OutOfRangeHeaderValuesAreSavedWithinTheReadersRanges) {
  TqxChessBrd b;
  THeaderFooterInfo h;
  // Alignment 7, size 200 and style 0x31 lie outside what the reader accepts (alignment up to 2,
  // style up to 15).
  h.Alignment = 7;
  h.Font.Size = 200;
  h.Font.Style = 0x31;
  std::string bytes = b.SaveToBytes(220, h, THeaderFooterInfo());
  TqxChessBrd loaded;
  THeaderFooterInfo h2, f2;
  ASSERT_NO_THROW(loaded.LoadFromBytes(bytes, h2, f2));
  EXPECT_EQ(h2.Alignment, 2);
  EXPECT_EQ(h2.Font.Size, MaxFontSize);
  // Style 0x31 comes back as 1, which is 0x31 with only its low four bits kept; alignment and size
  // come back at their maximum.
  EXPECT_EQ(h2.Font.Style, 1);
}

// Files that the reader accepts, with the effect each has on a board that starts as a new one.
struct Accepted {
  // Shown by SCOPED_TRACE when a case fails.
  const char* Name;
  std::string Data;
  // Runs on the board after a load that must not throw.
  std::function<void(const TqxChessBrd&)> Check;
};

TEST(DiagramFile, ReaderAcceptsPartialAndLaterFiles) {
  // 64 squares of 36 bytes each make 2304 bytes.
  std::string squares(2304, '\0');
  // The first byte is the low byte of a1's 32-bit piece code.
  squares[0] = 7;  // a black king on a1, everything else empty and dark, nothing selected
  const std::vector<Accepted> cases = {
      {"signature, version and squares only", Signature() + Version(220) + B({25}) + squares,
       [](const TqxChessBrd& b) {
         EXPECT_EQ(b.Squares[0][0].Piece, 7);
         EXPECT_EQ(b.Squares[4][0].Piece, 0);
         // The all-zero record marks every square dark, whatever its place on the board.
         EXPECT_FALSE(b.Squares[0][1].IsLight);  // taken from the file as it is
         EXPECT_EQ(b.Squares[0][1].HLColor, 0u);
         // The file holds no ring records and the board keeps none, so the board's own default
         // ring does not survive the load.
         EXPECT_EQ(b.GetBorder().GetCount(), 0);
         // The light picture set before the load is dropped because the file holds none.
         EXPECT_TRUE(b.LightSquareBitmapEmpty());
         EXPECT_EQ(b.GetSquareSize(), 36);
         EXPECT_EQ(b.GetCoordenateOrientation(), 12);
       }},
      {"piece style 7 is the first set", B({6, 2, 6, 7}),
       [](const TqxChessBrd& b) { EXPECT_EQ(b.GetPieceStyle(), psSmartReg); }},
      {"piece style 2", B({6, 2}), [](const TqxChessBrd& b) { EXPECT_EQ(b.GetPieceStyle(), psLinares); }},
      {"square size 50", B({15, 50}), [](const TqxChessBrd& b) { EXPECT_EQ(b.GetSquareSize(), 50); }},
      {"square size 33 is ignored", B({15, 33}), [](const TqxChessBrd& b) { EXPECT_EQ(b.GetSquareSize(), 36); }},
      {"square size 0 is ignored", B({15, 0}), [](const TqxChessBrd& b) { EXPECT_EQ(b.GetSquareSize(), 36); }},
      {"orientation 9 is North and South", B({40, 9}),
       [](const TqxChessBrd& b) { EXPECT_EQ(b.GetCoordenateOrientation(), CoordBit(North) | CoordBit(South)); }},
      {"orientation 6 is West and East", B({40, 6}),
       [](const TqxChessBrd& b) { EXPECT_EQ(b.GetCoordenateOrientation(), CoordBit(West) | CoordBit(East)); }},
      {"unknown tag after version 220 is one byte", Version(220) + B({99, 7, 1}),
       [](const TqxChessBrd& b) {
         EXPECT_EQ(b.GetView(), vwBlackUnder);  // 99 alone is skipped, then tag 7 with value 1
       }},
      {"font name up to its first zero", B({43}) + Field("Arial"),
       [](const TqxChessBrd& b) { EXPECT_EQ(b.GetFont().Name, "Arial"); }},
      {"rings are appended outward", B({50}) + Le32(1) + Le32(2) + Le32(3) + B({50}) + Le32(4) + Le32(5) + Le32(6),
       [](const TqxChessBrd& b) {
         // The second ring is the one from the second record.
         ASSERT_EQ(b.GetBorder().GetCount(), 2);
         TBorderInfo r;
         b.GetBorder().GetBorder(1, r);
         // Width 4 and colours 5 and 6, in the order the record holds them.
         EXPECT_EQ(r, (TBorderInfo{4, 5, 6}));
       }},
      {"an empty file", "", [](const TqxChessBrd& b) { EXPECT_EQ(b.GetBorder().GetCount(), 0); }},
      {"as many rings as a border holds", Rings(MaxBorderRings, 0),
       [](const TqxChessBrd& b) {
         EXPECT_EQ(b.GetBorder().GetCount(), MaxBorderRings);
         // Every ring is zero wide, so the full number of rings still gives width 0.
         EXPECT_EQ(b.GetBorder().GetWidth(), 0);
       }},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.Name);
    TqxChessBrd b;
    // Every case starts with a light picture, which shows whether a file without one clears it.
    TBitmap p(2, 2);
    b.SetLightSquareBitmap(&p);
    THeaderFooterInfo h, f;
    ASSERT_NO_THROW(b.LoadFromBytes(c.Data, h, f));
    c.Check(b);
  }
}

TEST(DiagramFile, MissingFileIsSilentAndChangesNothing) {
  platform::FakeMessages msgs;
  platform::ScopedService use(msgs);
  TqxChessBrd b;
  b.SetView(vwBlackUnder);
  std::string before = b.SaveToBytes(220, SampleHeader(), THeaderFooterInfo());
  int repaints = 0;
  b.OnInvalidate = [&] { ++repaints; };
  THeaderFooterInfo h = SampleHeader(), f;
  // A missing file returns false without a message.
  EXPECT_FALSE(b.LoadFromFile("/nonexistent/dir/none.zdg", h, f));
  EXPECT_TRUE(msgs.Calls.empty());
  EXPECT_EQ(repaints, 0);
  // Board, header and footer all save as before, so nothing was changed.
  EXPECT_EQ(b.SaveToBytes(220, h, f), before);
}

// A path that exists but cannot be opened as a file is reported as an unknown error with the reason, at
// once (a FIFO without a writer must not block the reader), and changes nothing.
TEST(DiagramFile, PathsThatCannotBeOpenedAreUnknownErrors) {
  testutil::TempDir dir;
  const std::string fifo = (dir / "pipe.zdg"), sock = (dir / "socket.zdg");
  // A FIFO with no writer.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path has a fixed size, so the path plus its terminating zero must fit before strcpy.
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock.c_str());
  // Binding creates the socket file at the path.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  TqxChessBrd b;
  b.SetView(vwBlackUnder);
  const std::string before = b.SaveToBytes(220, SampleHeader(), THeaderFooterInfo());
  for (const std::string& path : {fifo, sock}) {
    SCOPED_TRACE(path);
    platform::FakeMessages msgs;
    platform::ScopedService use(msgs);
    THeaderFooterInfo h = SampleHeader(), f;
    EXPECT_FALSE(b.LoadFromFile(path, h, f));
    ASSERT_EQ(msgs.Calls.size(), 1u);
    // rfind at position 0 checks only the prefix, since the reason the system gives follows and
    // varies.
    EXPECT_EQ(msgs.Calls[0].Msg.rfind("Unknown error ocurred: Cannot open file \"" + path + "\". ", 0), 0u)
        << msgs.Calls[0].Msg;
    EXPECT_EQ(b.SaveToBytes(220, h, f), before);
  }
  ::close(s);
}

// Corrupt files: each is refused with one error message and leaves board, header and footer untouched.
struct Corrupt {
  const char* Name;
  // The whole file content that the reader is given.
  std::string Data;
  // The expected error text.
  std::string Message = "Invalid diagram file.";
  // When set, the message only has to start with Message, because a reason text follows.
  bool MessageIsPrefix = false;
};

std::vector<Corrupt> CorruptFiles() {
  // A valid file that cutting and changing bytes turn into corrupt ones.
  std::string good = TqxChessBrd().SaveToBytes(220, SampleHeader(), THeaderFooterInfo());
  std::string sig = Signature() + Version(220);
  std::string squares(2304, '\0');
  // Returns a file with one squares record, all zero except the given bytes at offset. Square i
  // starts at 36 * i; its piece code is at +0, and the cases below use +4, +24, +25 and +32 for
  // IsLight, Focused, HighLighted and Merged.
  auto squaresWith = [&](size_t offset, std::string bytes) {
    std::string s = squares;
    s.replace(offset, bytes.size(), bytes);
    return sig + B({25}) + s;
  };
  // A valid picture stream used whole or cut as a payload in the picture cases.
  std::string bmp = Picture(pf24bit, 3, 2).SaveToStream();
  std::string badSig = good;
  // Changes a single byte inside the signature text.
  badSig[5] = 'X';

  std::vector<Corrupt> v = {
      {"one signature character changed", badSig},
      {"signature length byte", B({0, 21}) + "Chess Dravik Diagram"},
      // Out-of-range single-byte values.
      {"piece size 1", sig + B({5, 1})},
      {"piece style 10", sig + B({6, 10})},
      {"view 2", sig + B({7, 2})},
      {"grid width 9", sig + B({10, 9})},
      {"square size 65", sig + B({15, 65})},
      {"light shading 5", sig + B({18, 5})},
      {"dark shading 5", sig + B({19, 5})},
      {"light auto-fit 2", sig + B({22, 2})},
      {"dark auto-fit 2", sig + B({23, 2})},
      {"orientation 16", sig + B({40, 16})},
      {"font size 73", sig + B({42, 73})},
      {"font style 16", sig + B({44, 16})},
      {"capitals 2", sig + B({46, 2})},
      {"header alignment 3", sig + B({61, 3})},
      {"header enabled 2", sig + B({63, 2})},
      {"header font style 16", sig + B({64, 16})},
      {"header font size 73", sig + B({67, 73})},
      {"footer alignment 3", sig + B({71, 3})},
      {"footer enabled 2", sig + B({73, 2})},
      {"footer font size 255", sig + B({77, 255})},
      // Squares record.
      {"piece code 17", squaresWith(36 * 10, Le32(17))},
      {"piece code -1", squaresWith(0, Le32(0xFFFFFFFF))},
      {"IsLight byte 2", squaresWith(36 * 5 + 4, B({2}))},
      {"Focused byte 255", squaresWith(36 * 63 + 24, B({255}))},
      {"HighLighted byte 3", squaresWith(25, B({3}))},
      {"Merged byte 2", squaresWith(36 * 8 + 32, B({2}))},
      // Unknown tags depend on the version read so far.
      {"unknown tag before any version", Signature() + B({99})},
      {"unknown tag under version 200", Signature() + Version(200) + B({99})},
      {"unknown tag 68 under version 0", Version(0) + B({68})},
      {"unknown tag before a later version record", B({99}) + Version(220)},
      // Truncated payloads.
      {"signature cut", Signature().substr(0, 15)},
      {"version cut", B({1, 220})},
      {"colour cut", sig + B({11, 1, 2, 3})},
      {"byte payload missing", sig + B({7})},
      {"squares cut", sig + B({25}) + squares.substr(0, 2303)},
      {"font name cut", sig + B({43}) + Field("Arial").substr(0, 100)},
      {"ring cut", sig + B({50}) + Le32(2) + Le32(0) + B({0, 0, 0})},
      // Ring widths: a border the renderer could not lay out (negative, or wider than MaxBorderWidth in all).
      {"ring of negative width", sig + B({50}) + Le32(0xFFFFFFFF) + Le32(0) + Le32(0)},
      {"ring of width 2^31 - 1", sig + B({50}) + Le32(0x7FFFFFFF) + Le32(0) + Le32(0)},
      {"rings together one pixel too wide",
       sig + B({50}) + Le32(MaxBorderWidth - 1) + Le32(0) + Le32(0) + B({50}) + Le32(2) + Le32(0) + Le32(0)},
      {"one ring more than a border holds", sig + Rings(MaxBorderRings + 1, 0)},
      {"a huge ring offset by a negative one",
       sig + B({50}) + Le32(0x40000000) + Le32(0) + Le32(0) + B({50}) + Le32(0xC0000000) + Le32(0) + Le32(0)},
      {"header text cut", sig + B({60}) + Field("x").substr(0, 255)},
      {"the default file cut short", good.substr(0, good.size() - 1)},
      // Square pictures.
      {"picture length past the end", sig + B({200}) + bmp.substr(0, bmp.size() - 1)},
      {"picture header cut", sig + B({201, 'B', 'M', 1})},
      {"picture length below its header", sig + B({200, 'B', 'M'}) + Le32(13) + std::string(20, '\0')},
      {"picture without its mark", sig + B({200, 'X', 'M'}) + bmp.substr(2)},
      {"picture the bitmap reader refuses", sig + B({200}) + bmp.substr(0, 14) + std::string(bmp.size() - 14, '\xFF'),
       "Unknown error ocurred: ", true},
  };
  // Pictures larger than a square picture may be, whatever their code; the first two are tiny files.
  auto declared = [](int w, int h, int bpp, int compression, const std::string& pixels) {
    // The standard 40-byte BMP info header with the given size, bit depth and compression; at 8
    // bits or fewer it is followed by a two-colour palette.
    std::string head = Le32(40) + Le32(uint32_t(w)) + Le32(uint32_t(h)) + B({1, 0, bpp, 0}) +
                       Le32(uint32_t(compression)) + Le32(uint32_t(pixels.size())) + Le32(0) + Le32(0) +
                       Le32(bpp <= 8 ? 2 : 0) + Le32(0) + (bpp <= 8 ? Le32(0) + Le32(0xFFFFFF) : std::string());
    // The 14-byte BMP file header: the 'BM' mark, the total size, a reserved field, and the pixel
    // offset 14 plus the info header.
    return B({'B', 'M'}) + Le32(uint32_t(14 + head.size() + pixels.size())) + Le32(0) +
           Le32(uint32_t(14 + head.size())) + head + pixels;
  };
  // Two bytes of run-length data in a file of under a hundred bytes that declares 16384 x 16384
  // pixels; the declared size alone has to be refused.
  v.push_back({"run-length picture declared 16384 x 16384", sig + B({200}) + declared(16384, 16384, 8, 1, B({0, 1}))});
  v.push_back({"plain picture declared 16384 x 16384", sig + B({201}) + declared(16384, 16384, 24, 0, "")});
  // 4097 is one past the 4096 pixels a side that square pictures may have.
  v.push_back({"picture 4097 pixels wide", sig + B({200}) + Picture(pf1bit, 4097, 1).SaveToStream()});
  v.push_back({"picture 4097 pixels high", sig + B({201}) + Picture(pf1bit, 1, 4097).SaveToStream()});
  // The stated length is too short for the pixels: the rest would be read as further records.
  std::string shortLength = bmp;
  // The length field at bytes 2 to 5 is set 6 bytes short, so the last 6 pixel bytes would be read
  // as further records.
  shortLength.replace(2, 4, Le32(uint32_t(bmp.size() - 6)));
  v.push_back(
      {"picture length shorter than its pixels", sig + B({200}) + shortLength, "Unknown error ocurred: ", true});
  std::string hugeLength = bmp;
  // A length near 4 GB must be refused before anything of that size is read or allocated.
  hugeLength.replace(2, 4, Le32(0xFFFFFFF0));
  v.push_back({"picture length near 4 GB", sig + B({201}) + hugeLength});
  // A picture that a later one replaces is checked as the one that shows: here its code ends before its rows.
  std::string cut = RunLengthPicture(4, 4, clRed);
  // Cuts the last 6 bytes of the run-length code.
  cut.resize(cut.size() - 6);
  // Restates the length so that the length itself is right and only the picture's own data is
  // broken.
  cut.replace(2, 4, Le32(uint32_t(cut.size())));
  // The broken picture is followed by a valid one of the same kind, and the load must still fail.
  v.push_back({"a broken picture that a later one replaces", sig + B({200}) + cut + B({200}) + bmp,
               "Unknown error ocurred: ", true});
  // A valid file with a corrupt record at its very end: nothing of the valid part may be applied either.
  TqxChessBrd changed;
  // A board with a different view, an extra ring and a dark picture, so applying any of the valid
  // part would show.
  changed.SetView(vwBlackUnder);
  changed.GetBorder().Add({9, clRed, clRed});
  TBitmap pic = Picture(pf24bit, 2, 2);
  changed.SetDarkSquareBitmap(&pic);
  THeaderFooterInfo other;
  other.Text = "changed";
  // View 5 is out of range, just as view 2 is in the case above.
  v.push_back({"a good file with a bad last record", changed.SaveToBytes(220, other, other) + B({7, 5})});
  return v;
}

TEST(DiagramFile, SquarePicturesAreBoundedAsTheReaderBoundsThem) {
  TqxChessBrd b;
  TBitmap small = Picture(pf8bit, 3, 3);
  b.SetLightSquareBitmap(&small);
  // One past the limit in each direction.
  for (auto [w, h] : {std::pair{4097, 1}, std::pair{1, 4097}}) {
    TBitmap big(w, h, pf1bit);
    // A refused picture throws and leaves both pictures as they were: the light one 3 wide, the
    // dark one empty.
    EXPECT_THROW(b.SetLightSquareBitmap(&big), EInvalidGraphicOperation) << w << " x " << h;
    EXPECT_THROW(b.SetDarkSquareBitmap(&big), EInvalidGraphicOperation) << w << " x " << h;
    EXPECT_EQ(b.GetLightSquareBitmap().Width(), 3);
    EXPECT_TRUE(b.DarkSquareBitmapEmpty());
  }
  // The largest allowed picture saves, and what saves loads.
  TBitmap edge(4096, 2, pf1bit);
  b.SetDarkSquareBitmap(&edge);
  THeaderFooterInfo h, f;
  TqxChessBrd r;
  // Loading what was saved must not throw, and must give back the full 4096-wide picture.
  r.LoadFromBytes(b.SaveToBytes(220, h, f), h, f);
  EXPECT_EQ(r.GetDarkSquareBitmap().Width(), 4096);
}

TEST(DiagramFile, CorruptFilesAreRefusedAndChangeNothing) {
  testutil::TempDir dir;
  // One board for all cases (building its piece images is not free), put back into the same state each time.
  TqxChessBrd b;
  // Non-default size, a selection and a light picture, so a partial load would leave a visible
  // change.
  b.SetSquareSize(40);
  b.ToggleFocus(TPoint(3, 3));
  TBitmap light = Picture(pf8bit, 4, 4);
  b.SetLightSquareBitmap(&light);
  THeaderFooterInfo h0 = SampleHeader(), f0;
  f0.Text = "foot";
  // The saved state that each case restores and then compares against.
  const std::string before = b.SaveToBytes(220, h0, f0);
  for (const Corrupt& c : CorruptFiles()) {
    SCOPED_TRACE(c.Name);
    // The same path is rewritten for every case.
    std::string path = (dir / "bad.zdg");
    platform::WriteFileAtomic(path, c.Data);
    THeaderFooterInfo h = h0, f = f0;
    // Callbacks are cleared so the restoring load below is not counted.
    b.OnInvalidate = nullptr;
    b.OnPieceStyleChange = nullptr;
    // Restores the board, header and footer to the reference state, whatever an earlier case may
    // have changed.
    b.LoadFromBytes(before, h, f);
    // Stops the case if the restore itself failed, since the comparisons below would then mean
    // nothing.
    ASSERT_EQ(b.SaveToBytes(220, h, f), before);
    int repaints = 0, events = 0;
    b.OnInvalidate = [&] { ++repaints; };
    b.OnPieceStyleChange = [&](TqxChessBrd*) { ++events; };

    platform::FakeMessages msgs;
    platform::ScopedService use(msgs);
    EXPECT_FALSE(b.LoadFromFile(path, h, f));
    ASSERT_EQ(msgs.Calls.size(), 1u);
    // Messages carrying a reason text are checked by prefix only, using rfind at position 0.
    if (c.MessageIsPrefix) {
      EXPECT_EQ(msgs.Calls[0].Msg.rfind(c.Message, 0), 0u) << msgs.Calls[0].Msg;
    } else {
      EXPECT_EQ(msgs.Calls[0].Msg, c.Message);
    }
    // One error box with only an OK button.
    EXPECT_EQ(msgs.Calls[0].Type, platform::mtError);
    EXPECT_EQ(msgs.Calls[0].Buttons, platform::mbOKOnly);
    // Saves as before, so no record of the corrupt file, not even a valid leading part, was
    // applied to board, header or footer.
    EXPECT_EQ(b.SaveToBytes(220, h, f), before);
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(events, 0);
    // The update lock is released even when the load fails.
    EXPECT_FALSE(b.GetUpdateLock());
  }
}


double CpuSeconds() {
  // CPU time of the calling thread, so time spent waiting or in other threads does not count.
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Files whose records make a reader take far more than the file: many pictures of which only the last of
// each kind shows, many rings, many tiny records. Each must be read, or refused, in memory and time that
// follow its size: the heap it takes at its peak is at most twice the file (reading the file is once its
// size) plus the pixels of the pictures that the board keeps, and its processor time stays far below what
// a reader that keeps or decodes every record takes: here 2 to 150 s (the bound allows for a sanitized
// build on a loaded machine; an optimised build is some ten times faster).
struct Costly {
  const char* Name;
  std::string Data;
  // Added to the heap bound in the test below.
  size_t KeptPixelBytes;  // of the pictures that the board keeps
  std::function<void(const TqxChessBrd&, const THeaderFooterInfo& header)> Check;  // nullptr: refused as invalid
};

TEST(DiagramFile, CostFollowsTheFileSize) {
  // Signature and version 220, the start most cases build on.
  const std::string sig = Signature() + Version(220);
  const std::vector<Costly> cases = {
      {"200 pictures of 1024 x 1024 pixels", ManyPictures(100, 1024, 1024), 2 << 20,
       [](const TqxChessBrd& b, const THeaderFooterInfo&) {
         EXPECT_EQ(b.GetLightSquareBitmap().Width(), 1000);
         EXPECT_EQ(b.GetLightSquareBitmap().GetPixel(5, 5), clRed);
         EXPECT_EQ(b.GetDarkSquareBitmap().GetPixel(5, 5), clGreen);
       }},
      {"100,000 one-pixel pictures", sig + Repeated(B({201}) + RunLengthPicture(1, 1, clGreen), 100000), 4,
       [](const TqxChessBrd& b, const THeaderFooterInfo&) {
         EXPECT_EQ(b.GetDarkSquareBitmap().GetPixel(0, 0), clGreen);
       }},
      {"100,000 rings of width 0", ManyRings(100000), 0, nullptr},
      {"two million view records", sig + Repeated(B({7, 1, 7, 0}), 1000000) + B({7, 1}), 0,
       [](const TqxChessBrd& b, const THeaderFooterInfo&) { EXPECT_EQ(b.GetView(), vwBlackUnder); }},
      {"seven million records of seven kinds", ManyTinyRecords(1000000), 0,
       [](const TqxChessBrd& b, const THeaderFooterInfo& h) {
         // The expected values are the last ones of each kind in the file.
         EXPECT_EQ(b.GetGridLineColor(), clRed);
         EXPECT_EQ(b.GetFont().Size, 20);
         EXPECT_EQ(b.GetSquareSize(), 40);  // 33 is not a size the board takes
         EXPECT_EQ(h.Alignment, 2);
         EXPECT_EQ(h.Font.Style, 3);
       }},
      {"100,000 header texts", sig + Repeated(B({60}) + Field("a header"), 100000), 0,
       [](const TqxChessBrd&, const THeaderFooterInfo& h) { EXPECT_EQ(h.Text, "a header"); }},
  };
  testutil::TempDir dir(testutil::TempDir::InMemory());
  for (const Costly& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir / "costly.zdg";
    platform::WriteFileAtomic(path, c.Data);
    TqxChessBrd b;
    THeaderFooterInfo h, f;
    platform::FakeMessages msgs;
    platform::ScopedService use(msgs);
    // Counts the pixel buffers created while it lives; the count is checked below.
    picturetest::PixelBuffers buffers;
    const double start = CpuSeconds();
    bool loaded;
    size_t peak;
    {
      // The watch covers only the load, and its peak is read before the watch ends.
      testutil::HeapWatch heap;
      loaded = b.LoadFromFile(path, h, f);
      peak = heap.Peak();
    }
    const double seconds = CpuSeconds() - start;
    const double megabytes = double(c.Data.size()) / (1 << 20);
    // The bound is twice the file size, plus the kept pixels, plus 2 MiB of slack; a 10 MiB file
    // keeping 2 MiB of pixels may peak at 24 MiB.
    EXPECT_LE(peak, 2 * c.Data.size() + c.KeptPixelBytes + (2 << 20)) << "bytes for a file of " << c.Data.size();
    // One second plus half a second per MiB; a 100 MiB file is allowed 51 s.
    EXPECT_LT(seconds, 1 + 0.5 * megabytes) << "s for " << megabytes << " MB";
    // A picture is decoded only when the board keeps it.
    if (c.KeptPixelBytes) {
      // At most one buffer for each of the two picture kinds.
      EXPECT_LE(buffers.count, 2u);
    }
    // A case without a check must be refused with the generic invalid-file message.
    if (c.Check) {
      EXPECT_TRUE(loaded);
      EXPECT_TRUE(msgs.Calls.empty());
      c.Check(b, h);
    } else {
      EXPECT_FALSE(loaded);
      ASSERT_EQ(msgs.Calls.size(), 1u);
      EXPECT_EQ(msgs.Calls[0].Msg, "Invalid diagram file.");
    }
  }
}

}  // namespace

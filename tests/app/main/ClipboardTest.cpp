// The clipboard commands on a clipboard double: the seven formats, Cut, Paste, the Paste button, Empty,
// the format items and the cached text state.
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include "WindowTestSupport.h"
#include "app/main/CDravik.h"
#include "app/pgn/Pgn.h"
#include "app/main/ProgramMain.h"
#include "app/base/uUndoList.h"
#include "board/BoardWidget.h"
#include "helpers/QXUtil.h"
#include "platform/qt/QtServices.h"

namespace {

// The exact error text shown when a picture cannot be put on the clipboard; tests compare the
// whole message list against it.
const char* const kNotCopied = "The diagram could not be copied to the clipboard...";
// The information text for clipboard text that holds no position; the embedded \r\n is part of the
// expected message, so a match must be byte for byte.
const char* const kNoChessData = "Clipboard text does not appear to contain any \r\nvalid chess data...";

// Each test installs clip_ as the clipboard service through use_ and reads back from clip_ what
// the window's commands wrote. The sound_ and messages_ doubles record the sounds played and the
// messages shown.
class ClipboardTest : public apptest::WindowTest {
 protected:
  void SetUp() override {
    apptest::WindowTest::SetUp();
    // The clipboard commands act only while the main window holds the focus, so every test starts
    // with it active; the assertion stops a test early if activation did not take.
    QApplication::setActiveWindow(frmCDravik);
    ASSERT_TRUE(W().HoldsFocus());
  }
  TfrmCDravik& W() { return *frmCDravik; }
  TqxChessBrd& B() { return *frmCDravik->qxChessBrd1; }
  // Only the texts, in call order, so a test can compare the whole list at once; the message types
  // stay in messages_.Calls.
  std::vector<std::string> Messages() {
    std::vector<std::string> r;
    for (auto& c : messages_.Calls) r.push_back(c.Msg);
    return r;
  }
  // Drops the alpha channel so that a decoded QImage pixel can be compared directly with a TBitmap
  // pixel.
  static TColor Rgb(QRgb q) { return RGB(qRed(q), qGreen(q), qBlue(q)); }
  // Declared before use_ so that it is built before use_ refers to it and destroyed after use_ is.
  platform::FakeClipboard clip_;
  platform::ScopedService<platform::IClipboardService> use_{clip_};
};

// Formats 0 to 3 are pictures at 1, 4, 8 and 24 bits per pixel; formats 4, 5 and 6 are the FEN
// placement, the board text and the setup text, and format 9 also writes the setup text.
TEST_F(ClipboardTest, EachFormatPutsItsOwnContent) {
  std::string fen, board, setup;
  B().GetFENPlacement(fen);
  B().GetBoardText(board);
  B().GetSetupText(setup);
  struct Case {
    int format;
    int depth;  // 0: text
    std::string text;
  } cases[] = {{0, 1, ""},  {1, 4, ""},    {2, 8, ""},    {3, 24, ""},
               {4, 0, fen}, {5, 0, board}, {6, 0, setup}, {9, 0, setup}};
  TBitmap composed;
  // One reference picture is composed before the loop; each picture case reduces a copy of it to
  // its own depth.
  ComposeDiagramBitmap(*frmCDravik->qxChessBrd1, composed, true, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ProgramSettings.ClipboardFormat = c.format;
    sound_.Played.clear();
    // The count is taken before the click, so every case checks for exactly one clear.
    const int clears = clip_.Clears;
    W().spbClipboardClick();
    EXPECT_EQ(clip_.Clears, clears + 1);  // emptied first
    // Text cases offer only text/plain and play no sound.
    if (c.depth == 0) {
      EXPECT_EQ(clip_.Formats(), std::vector<std::string>{"text/plain"});
      EXPECT_EQ(clip_.Text(), c.text);
      EXPECT_TRUE(sound_.Played.empty());
      continue;
    }
    // Picture cases offer the same diagram both as BMP and as PNG, and play the camera sound.
    EXPECT_EQ(clip_.Formats(), (std::vector<std::string>{"image/bmp", "image/png"}));
    EXPECT_EQ(sound_.Played, std::vector<std::string>{"camra2.wav"});
    const std::string bmp = clip_.Data("image/bmp"), png = clip_.Data("image/png");
    // The BMP file is at the chosen depth: bits per pixel at offset 28 of the file.
    ASSERT_GT(bmp.size(), 54u);
    // The bit count is a little-endian 16-bit field: bytes 0x18 0x00 read as 24. The 54-byte
    // minimum above is the 14-byte file header plus the 40-byte info header.
    EXPECT_EQ(uint8_t(bmp[28]) | uint8_t(bmp[29]) << 8, c.depth);
    QImage fromBmp = QImage::fromData(reinterpret_cast<const uchar*>(bmp.data()), int(bmp.size()), "BMP");
    QImage fromPng = QImage::fromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "PNG");
    ASSERT_FALSE(fromBmp.isNull());
    ASSERT_FALSE(fromPng.isNull());
    TBitmap atDepth = composed;
    // Indexed by format, which works because formats 0 to 3 run in order of depth.
    static const TPixelFormat kPf[] = {pf1bit, pf4bit, pf8bit, pf24bit};
    atDepth.SetPixelFormat(kPf[c.format]);
    ASSERT_EQ(fromBmp.size(), QSize(atDepth.Width(), atDepth.Height()));
    ASSERT_EQ(fromPng.size(), fromBmp.size());
    // A pixel counts as wrong if either decoding differs from the reduced reference, so a total of
    // zero proves both images match everywhere.
    int wrong = 0;
    for (int y = 0; y < atDepth.Height(); ++y)
      for (int x = 0; x < atDepth.Width(); ++x)
        wrong +=
            Rgb(fromBmp.pixel(x, y)) != atDepth.GetPixel(x, y) || Rgb(fromPng.pixel(x, y)) != atDepth.GetPixel(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(ClipboardTest, PictureFollowsTheImageScale) {
  ProgramSettings.ClipboardFormat = 3;
  TBitmap plain;
  ComposeDiagramBitmap(*frmCDravik->qxChessBrd1, plain, false, false);
  // The expected size is the plain diagram's size times the chosen scale factor, rounded by
  // RoundAway, checked for two different scale indices.
  for (int index : {4, 0}) {
    ProgramSettings.ImageScaleIndex = index;
    ProgramSettings.ImageScaleFactor = ImageScaleFactors[index];
    W().spbClipboardClick();
    TBitmap got;
    got.LoadFromStream(clip_.Data("image/bmp"));
    EXPECT_EQ(got.Width(), RoundAway(double(ImageScaleFactors[index]) * plain.Width()));
    EXPECT_EQ(got.Height(), RoundAway(double(ImageScaleFactors[index]) * plain.Height()));
  }
}

TEST_F(ClipboardTest, CrossesAndDotsCopyAsEmptySquares) {
  // The only piece that counts is the king on (7,7), which the placement writes as h8 in its first
  // rank "7K". The cross on (4,3) and the dot on (0,0) add no letters, so they are written as
  // empty squares.
  B().ClearPieces();
  B().SetPiece(4, 3, pcWhiteCross);
  B().SetPiece(0, 0, pcBlackDot);
  B().SetPiece(7, 7, pcWhiteKing);
  ProgramSettings.ClipboardFormat = 4;
  W().spbClipboardClick();
  EXPECT_EQ(clip_.Text(), "7K/8/8/8/8/8/8/8");
}

TEST_F(ClipboardTest, CommandsNeedTheMainWindowToHoldTheFocus) {
  // With the PGN window active, copy, cut and paste must all do nothing: the change count stays
  // the same, the board keeps its pieces, and no king appears on a1.
  frmPGN->show();
  QApplication::setActiveWindow(frmPGN);
  ASSERT_FALSE(W().HoldsFocus());
  const uint64_t changes = clip_.Changes;
  W().spbClipboardClick();
  W().mnuEditCutClick();
  clip_.Content = {{"text/plain", "8/8/8/8/8/8/8/K7"}};
  W().mnuEditPasteClick();
  EXPECT_EQ(clip_.Changes, changes);
  EXPECT_FALSE(B().IsEmpty());
  EXPECT_NE(B().PieceAt(TPoint(0, 0)), pcWhiteKing);
  EXPECT_FALSE(ProgramSettings.Modified);
}

TEST_F(ClipboardTest, CutClearsTheBoardOnlyAfterASuccessfulCopy) {
  const int steps = W().UndoList->Count();
  // A refused picture: the message, and the board stays as it was.
  clip_.Refuse = true;
  ProgramSettings.ClipboardFormat = 3;
  W().mnuEditCutClick();
  EXPECT_EQ(Messages(), std::vector<std::string>{kNotCopied});
  EXPECT_EQ(messages_.Calls[0].Type, platform::mtError);
  EXPECT_FALSE(B().IsEmpty());
  EXPECT_EQ(W().UndoList->Count(), steps);
  EXPECT_FALSE(ProgramSettings.Modified);
  // A refused text is the clipboard's error, passed on; the board stays too.
  ProgramSettings.ClipboardFormat = 6;
  // The text path lets the clipboard's exception propagate; the board is still full, and no
  // override cursor is left behind by the cut.
  EXPECT_THROW(W().mnuEditCutClick(), std::runtime_error);
  EXPECT_FALSE(B().IsEmpty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ClipboardTest, CutInTextKeepsTheSelectionAndInPictureUnselectsFirst) {
  // Setup text (6) keeps the focused square, while a picture (3) unselects it. This is why the
  // undo list grows by one step for text and by two for a picture.
  for (int format : {6, 3}) {
    SCOPED_TRACE(format);
    ASSERT_TRUE(B().SetPlacementFromFEN("4k3/8/8/8/8/8/8/4K3"));
    B().Squares[1][1].Focused = true;
    ProgramSettings.ClipboardFormat = format;
    const int steps = W().UndoList->Count();
    W().mnuEditCutClick();
    EXPECT_TRUE(B().IsEmpty());
    EXPECT_EQ(B().Squares[1][1].Focused, format == 6);
    // The cut is one step; the unselection while composing is one more.
    EXPECT_EQ(W().UndoList->Count(), steps + (format == 6 ? 1 : 2));
    EXPECT_TRUE(ProgramSettings.Modified);
    // Once the position is modified, the window title carries a '*'.
    EXPECT_NE(W().windowTitle().toStdString().find('*'), std::string::npos);
    // Resets the focus so the next case starts unselected.
    B().Squares[1][1].Focused = false;
  }
}

// Leading and trailing white space is skipped, including tabs, CR LF and the UTF-8 bytes C2 A0.
// Fields after the placement are accepted. In "3R2K1" the rook is on d1, which is TPoint(3, 0):
// file first, then rank, both from zero.
TEST_F(ClipboardTest, PasteTakesAPlacementOrASetupTextAndRefusesJunk) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
    TPoint square;
    int piece;
  } cases[] = {
      {"placement", "8/8/8/8/8/8/8/K7", true, {0, 0}, pcWhiteKing},
      {"setup text", "wKa1/bKh8", true, {7, 7}, pcBlackKing},
      // Text copied from a web page: white space before and after the position.
      {"placement after blanks", "  6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", true, {3, 0}, pcWhiteRook},
      {"placement after a line break", "\n3k4/8/8/8/8/8/8/K7\n", true, {0, 0}, pcWhiteKing},
      {"placement after a tab", "\t4k3/8/8/8/8/8/8/K7 w", true, {0, 0}, pcWhiteKing},
      {"placement after a no-break space",
       "\xC2\xA0"
       "5k2/8/8/8/8/8/8/K7",
       true,
       {0, 0},
       pcWhiteKing},
      {"setup text between blanks", "\r\n\twKa1/bKh8\t\r\n", true, {7, 7}, pcBlackKing},
      {"junk", "hello world", false, {}, 0},
      {"white space only", " \t\r\n", false, {}, 0},
      {"nothing", "", false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the starting position, so a refused paste can be checked by the white
    // king still standing on (4,0).
    B().SetStartPosition();
    // A focused square must survive a valid paste, which shows that only the pieces change.
    B().Squares[3][3].Focused = true;
    messages_.Calls.clear();
    clip_.Content = {{"text/plain", c.text}};
    const int steps = W().UndoList->Count();
    W().mnuEditPasteClick();
    if (c.valid) {
      EXPECT_TRUE(Messages().empty());
      EXPECT_EQ(B().PieceAt(c.square), c.piece);
      EXPECT_EQ(W().UndoList->Count(), steps + 1);
      EXPECT_TRUE(B().Squares[3][3].Focused);  // only the pieces change
    } else {
      EXPECT_EQ(Messages(), std::vector<std::string>{kNoChessData});
      EXPECT_EQ(messages_.Calls[0].Type, platform::mtInformation);
      EXPECT_EQ(B().PieceAt(TPoint(4, 0)), pcWhiteKing);  // still the starting position
      EXPECT_EQ(W().UndoList->Count(), steps);
    }
    B().Squares[3][3].Focused = false;
  }
}

// The text forms that the help page shows are the ones Copy writes, and Paste takes them back.
TEST_F(ClipboardTest, TheHelpPagesFormsAreTheOnesCopyWritesAndPasteReads) {
  // Reads the help page from the source tree named by DRAVIK_SOURCE_DIR.
  QFile page(QString(DRAVIK_SOURCE_DIR) + "/data/help/clipboard.html");
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(page.readAll());
  struct Case {
    const char* term;
    int format;
  };
  for (const Case& c : {Case{"EPD Text", 4}, Case{"Setup Text", 6}}) {
    SCOPED_TRACE(c.term);
    // The example is the term's last piece of code.
    const QRegularExpression re(QString("</a>") + c.term + "</dt><dd>(.*?)</dd>",
                                QRegularExpression::DotMatchesEverythingOption);
    const QString example = re.match(html).captured(1).section("<code>", -1).section("</code>", 0, 0);
    ASSERT_FALSE(example.isEmpty());
    // The board is cleared so that only the paste can place the pieces. Copying back in the
    // matching format must reproduce the example exactly.
    B().ClearPieces();
    messages_.Calls.clear();
    clip_.Content = {{"text/plain", example.toStdString()}};
    W().mnuEditPasteClick();
    EXPECT_TRUE(Messages().empty());
    ProgramSettings.ClipboardFormat = c.format;
    W().spbClipboardClick();
    EXPECT_EQ(clip_.Content["text/plain"], example.toStdString());
  }
  // A setup text needs a black piece; the readable list the page once showed is not a setup text.
  for (const char* refused : {"wKe1/b", "White: Kg1, Qd1 Black: Kg8"}) {
    messages_.Calls.clear();
    clip_.Content = {{"text/plain", refused}};
    W().mnuEditPasteClick();
    EXPECT_EQ(Messages(), std::vector<std::string>{kNoChessData}) << refused;
  }
}

// With no text, the Paste button shows no message, unlike the menu Paste on junk. Changes is
// bumped each time so the window reads the clipboard again.
TEST_F(ClipboardTest, PasteButtonDoesNothingWithoutText) {
  clip_.Content.clear();
  ++clip_.Changes;
  W().spbPasteClick();
  EXPECT_TRUE(Messages().empty());
  clip_.Content = {{"text/plain", "8/8/8/8/8/8/8/K7"}};
  ++clip_.Changes;
  W().spbPasteClick();
  EXPECT_EQ(B().PieceAt(TPoint(0, 0)), pcWhiteKing);
}

// ClipboardHasText uses a cached answer and reads the clipboard again only after Changes has
// moved. The button timer enables Paste from that cached state.
TEST_F(ClipboardTest, TextStateIsReadAgainOnlyAfterAChange) {
  clip_.Content.clear();
  ++clip_.Changes;
  EXPECT_FALSE(W().ClipboardHasText());
  clip_.Content = {{"text/plain", "x"}};  // changed behind the change signal's back: not seen
  EXPECT_FALSE(W().ClipboardHasText());
  W().tmrButtonsEnableTimer();
  EXPECT_FALSE(W().spbPaste->isEnabled());
  ++clip_.Changes;
  EXPECT_TRUE(W().ClipboardHasText());
  W().tmrButtonsEnableTimer();
  EXPECT_TRUE(W().spbPaste->isEnabled());
}

// Another program holds the clipboard and does not answer: whatever the last answer said, there may be text,
// so Paste is on (the button, the item and Ctrl+V) and, pressed, says that the clipboard cannot be read; once
// the holder answers, the state follows its answer.
TEST_F(ClipboardTest, HolderThatDoesNotAnswerLeavesPasteOnAndPasteSaysSo) {
  const char* const kUnreadable = "The clipboard cannot be read: the program that holds it does not answer.";
  // A picture-only clipboard turns Paste off first. An unanswered clipboard must then turn it on
  // even though the last answer had no text.
  clip_.Content = {{"image/png", "?"}};
  ++clip_.Changes;
  W().tmrButtonsEnableTimer();
  ASSERT_FALSE(W().spbPaste->isEnabled());
  clip_.Unanswered = true;
  ++clip_.Changes;
  W().tmrButtonsEnableTimer();
  EXPECT_TRUE(W().spbPaste->isEnabled());
  B().SetStartPosition();
  // The three ways to paste: the menu item, the button, and Ctrl+V sent to the main window.
  const std::function<void()> pastes[] = {
      [&] { W().mnuEditPasteClick(); },
      [&] { W().spbPasteClick(); },
      [&] { QTest::keyClick(&W(), Qt::Key_V, Qt::ControlModifier); },
  };
  for (const auto& paste : pastes) {
    messages_.Calls.clear();
    paste();
    EXPECT_EQ(Messages(), std::vector<std::string>{kUnreadable});
    EXPECT_EQ(B().PieceAt(TPoint(4, 0)), pcWhiteKing);  // the board unchanged
  }
  // The tests call mnuEditClick before reading a menu item's enabled state, so the items are
  // brought up to date first.
  W().mnuEditClick();
  EXPECT_TRUE(W().mnuEditPaste->isEnabled());
  // Once the holder answers with a picture and no text, Paste turns off while Empty stays on.
  clip_.Unanswered = false;  // it answers at last: a picture, no text
  W().tmrButtonsEnableTimer();
  EXPECT_FALSE(W().spbPaste->isEnabled());
  W().mnuEditClick();
  EXPECT_TRUE(W().mnuEditEmpty->isEnabled());
}

// Output leaves the board as it shows it: the selection the picture leaves out is gone from the board on
// screen too, not only from the model.
TEST_F(ClipboardTest, OutputUnselectsTheSquaresOnScreenToo) {
  ProgramSettings.ClipboardFormat = 3;
  // A few passes of the event loop let queued repaints reach the view before its picture is taken.
  const auto settle = [] {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  };
  // Renders the board's own diagram into one pixel format, so QImage equality compares pixels with
  // the view's picture.
  const auto model = [&] {
    B().RenderBoard();
    return B().DiagramBitmap->ToQImage().convertToFormat(QImage::Format_RGB32);
  };
  struct Case {
    const char* Name;
    std::function<void()> Output;
  } cases[] = {
      {"Copy", [&] { W().spbClipboardClick(); }},
      {"Cut", [&] { W().mnuEditCutClick(); }},
      {"a printed or captured picture",
       [] {
         TBitmap picture;
         ComposeDiagramBitmap(*frmCDravik->qxChessBrd1, picture, false, false);
       }},
      {"a saved picture",
       [] {
         TBitmap picture;
         ComposeDiagramBitmap(*frmCDravik->qxChessBrd1, picture, true, true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    B().SetStartPosition();
    // Two squares are selected and redrawn. The assertion checks that the view matches the model
    // while they are selected, so the comparisons after the output are meaningful.
    B().ToggleFocus(TPoint(4, 6));
    B().ToggleFocus(TPoint(3, 1));
    B().Redraw();
    settle();
    const QImage selected = W().boardView->Picture();
    ASSERT_EQ(selected, model());
    c.Output();
    settle();
    EXPECT_EQ(B().FocusedCount(), 0);
    const QImage shown = W().boardView->Picture();
    // The shown board must lose the selection, differing from before and matching the freshly
    // rendered model.
    EXPECT_NE(shown, selected);
    EXPECT_EQ(shown, model());
  }
}

TEST_F(ClipboardTest, EmptyAndTheFormatItems) {
  ProgramSettings.ClipboardFormat = 3;
  // After a picture is copied, Empty is enabled; after emptying, the clipboard offers no formats
  // and Empty is disabled.
  W().spbClipboardClick();
  W().mnuEditClick();
  EXPECT_TRUE(W().mnuEditEmpty->isEnabled());
  W().mnuEditEmptyClick();
  EXPECT_TRUE(clip_.Formats().empty());
  W().mnuEditClick();
  EXPECT_FALSE(W().mnuEditEmpty->isEnabled());

  EXPECT_EQ(W().mnuEditEmpty->statusTip().toStdString(), "Remove any bitmap image from the clipboard");

  // Listed in format order, so each item's index is the format it sets.
  const std::pair<const char*, const char*> items[] = {
      {"mnuEditClipBmp1", "Set the format to 2-color (B/W) bitmap image"},
      {"mnuEditClipBmp4", "Set the format to 16-color bitmap image"},
      {"mnuEditClipBmp8", "Set the format to 256-color bitmap image"},
      {"mnuEditClipBmpT", "Set the format to true color bitmap image"},
      {"mnuEditClipEPD", "Set format to the not so readable epd format"},
      {"mnuEditClipPlain", "Set format to ASCII text impersonating a chess diagram"},
      {"mnuEditClipSetup", "Set format to a readable text format"},
  };
  // Every item, when triggered, sets ClipboardFormat to its index and stores that value under
  // "Clipboard Format".
  for (int i = 6; i >= 0; --i) {
    SCOPED_TRACE(i);
    QAction* item = W().findChild<QAction*>(items[i].first);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->statusTip().toStdString(), items[i].second);
    item->trigger();
    EXPECT_EQ(ProgramSettings.ClipboardFormat, i);
    EXPECT_EQ(StoredInt(RegMainKey, "Clipboard Format"), i);
  }
}

}  // namespace

namespace {

// Runs on the real Qt clipboard without the fixture. processEvents lets the change notice arrive
// before the count is read again.
TEST(QtClipboard, OffersWhatWasPutAndCountsItsChanges) {
  std::unique_ptr<platform::IClipboardService> clip = platform::NewQtClipboard();
  const uint64_t before = clip->ChangeCount();
  // The explicit length keeps the embedded NUL byte in the BMP data, and the text holds non-ASCII
  // UTF-8 bytes; both must come back unchanged.
  ASSERT_TRUE(clip->SetFormats({{"image/bmp", std::string("BM\0\1", 4)}, {"text/plain", "K\xC3\xA9"}}));
  QCoreApplication::processEvents();
  EXPECT_GT(clip->ChangeCount(), before);
  std::vector<std::string> formats = clip->Formats();
  EXPECT_NE(std::find(formats.begin(), formats.end(), "image/bmp"), formats.end());
  EXPECT_NE(std::find(formats.begin(), formats.end(), "text/plain"), formats.end());
  EXPECT_EQ(clip->Data("image/bmp"), std::string("BM\0\1", 4));
  EXPECT_EQ(clip->Text(), "K\xC3\xA9");
  const uint64_t set = clip->ChangeCount();
  // After Clear, both the text and the data read back empty, and the change count moves again.
  clip->Clear();
  QCoreApplication::processEvents();
  EXPECT_GT(clip->ChangeCount(), set);
  EXPECT_EQ(clip->Text(), "");
  EXPECT_EQ(clip->Data("image/bmp"), "");
}

}  // namespace

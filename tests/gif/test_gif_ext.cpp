// Extension blocks: exact bytes as written, reading back, the registries and the frame's graphic control.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "gif/GIFPicture.h"

namespace {

// Builds a byte string from integer values, so expected encodings can be written out byte by byte.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += char(v);
  return s;
}

// Serialises one extension on its own, and the expected bytes in these tests include the
// introducer, the label and the terminator.
std::string Write(TGIFExtension& ext) {
  std::ostringstream out;
  ext.SaveToStream(out);
  return out.str();
}

// Reads the extension list of a fresh frame from the bytes (followed by a trailer).
struct Reader {
  TGIFPicture Pic;
  TGIFSubImage* Frame = new TGIFSubImage(&Pic);
  std::vector<std::string> Warnings;
  Reader() {
    Pic.AddFrame(Frame);
    // Every warning text raised while reading is collected so tests can compare the exact list.
    Pic.OnWarningMessage = [this](const void*, int, const std::string& t) { Warnings.push_back(t); };
  }
  void Read(const std::string& bytes) {
    // The ';' trailer gives the list reader a non-extension byte after the last block, as in a
    // real file.
    std::istringstream in(bytes + ";");
    Frame->Extensions().LoadFromStream(in, Frame);
  }
  TGIFExtension* Ext(size_t i) { return Frame->Extensions().Extension(i); }
};

// Returns the message of the GIFException that reading throws, or an empty string when reading
// succeeds.
std::string Raised(const std::string& bytes) {
  Reader r;
  try {
    r.Read(bytes);
  } catch (const GIFException& e) {
    return e.what();
  }
  return "";
}

// The layout is 0x21, label 0xF9, block size 4, the packed byte, the delay little-endian, the
// transparent index, then the terminator. Transparency is bit 0 and disposal sits in bits 2-4, so
// disposal 2 gives (2<<2)|1 = 0x09. A delay of 0x1234 is written as 0x34 0x12.
TEST(GifExt, GraphicControlBytesAndFields) {
  TGIFPicture pic;
  TGIFSubImage frame(&pic);
  TGIFGraphicControlExtension gce(&frame);
  gce.SetTransparencyFlag(true);
  gce.SetTransparentIndex(1);
  EXPECT_EQ(Write(gce), Bytes({0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x01, 0x00}));
  // gce was made with the frame but never appended to its list, and setting the flag is still
  // enough for the frame to report transparency.
  EXPECT_TRUE(frame.Transparent());
  gce.SetDisposalMethod(2);
  EXPECT_EQ(gce.Packed(), 0x09);
  EXPECT_EQ(gce.DisposalMethod(), 2);
  gce.SetDelayTime(0x1234);
  EXPECT_EQ(Write(gce), Bytes({0x21, 0xF9, 0x04, 0x09, 0x34, 0x12, 0x01, 0x00}));
}

// With an empty colour table any index is kept. Once the table has 5 entries, index 5 is out of
// range, so it falls to 0 and exactly one warning is raised.
TEST(GifExt, TransparentIndexBeyondTheTable) {
  TGIFPicture pic;
  std::vector<std::string> warnings;
  pic.OnWarningMessage = [&](const void*, int, const std::string& t) { warnings.push_back(t); };
  TGIFSubImage frame(&pic);
  TGIFGraphicControlExtension gce(&frame);
  gce.SetTransparentIndex(200);  // empty table: any value
  EXPECT_EQ(gce.TransparentIndex(), 200);
  for (int i = 0; i < 5; ++i) frame.ColorMap().AppendColor(clRed);
  gce.SetTransparentIndex(5);
  EXPECT_EQ(gce.TransparentIndex(), 0);
  EXPECT_EQ(warnings, std::vector<std::string>{"Invalid color index"});
}

// When two control extensions are appended, the frame uses the first one, and both stay in the
// list.
TEST(GifExt, FrameKeepsItsFirstGraphicControl) {
  TGIFPicture pic;
  auto* frame = new TGIFSubImage(&pic);
  pic.AddFrame(frame);
  auto* first = new TGIFGraphicControlExtension(frame);
  auto* second = new TGIFGraphicControlExtension(frame);
  frame->Extensions().AppendItem(first);
  frame->Extensions().AppendItem(second);
  EXPECT_EQ(frame->GraphicControlExtension(), first);
  EXPECT_EQ(frame->Extensions().ItemCount(), 2u);
  first->SetTransparencyFlag(true);
  EXPECT_TRUE(frame->Transparent());
  delete first;  // takes itself out of the list and makes the frame opaque
  EXPECT_FALSE(frame->Transparent());
  // The second extension does not become the frame's control extension after the first is deleted.
  EXPECT_EQ(frame->GraphicControlExtension(), nullptr);
  EXPECT_EQ(frame->Extensions().ItemCount(), 1u);
  EXPECT_EQ(frame->Extensions().Extension(0), second);
}

// A sub-block holds at most 255 bytes, so 300 characters are written as a 255-byte block, then a
// 45-byte block (300 - 255), then the zero terminator. Reading back turns each sub-block into its
// own line.
TEST(GifExt, CommentOfThreeHundredCharacters) {
  TGIFPicture pic;
  TGIFSubImage frame(&pic);
  TGIFCommentExtension c(&frame);
  c.CommentLines = {std::string(300, 'x')};
  const std::string s = Write(c);
  EXPECT_EQ(s, Bytes({0x21, 0xFE, 0xFF}) + std::string(255, 'x') + Bytes({45}) + std::string(45, 'x') + Bytes({0}));
  Reader r;
  r.Read(s);
  auto* back = dynamic_cast<TGIFCommentExtension*>(r.Ext(0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->CommentLines, (std::vector<std::string>{std::string(255, 'x'), std::string(45, 'x')}));
}

TEST(GifExt, LoopAndApplicationBlocks) {
  TGIFPicture pic;
  TGIFSubImage frame(&pic);
  TGIFAppExtNSLoop loop(&frame);
  // A new loop block writes count 0 in the sub-block {1, count low, count high}. A BufferSize adds
  // the sub-block {2, four bytes little-endian}, so 0x0A0B0C0D is written as 0D 0C 0B 0A.
  EXPECT_EQ(Write(loop), Bytes({0x21, 0xFF, 0x0B}) + "NETSCAPE2.0" + Bytes({3, 1, 0, 0, 0}));
  loop.LoopCount = 0x0102;
  loop.BufferSize = 0x0A0B0C0D;
  const std::string withBuffer = Write(loop);
  EXPECT_EQ(withBuffer,
            Bytes({0x21, 0xFF, 0x0B}) + "NETSCAPE2.0" + Bytes({3, 1, 0x02, 0x01, 5, 2, 0x0D, 0x0C, 0x0B, 0x0A, 0}));

  struct Case {
    std::string Ident;
    bool Loop;
  };
  // Both NETSCAPE2.0 and ANIMEXTS1.0 read as loop blocks and take count 7 from the first
  // sub-block. The third identifier reads as an unknown application extension, which keeps its two
  // sub-blocks.
  for (const auto& c : {Case{"NETSCAPE2.0", true}, Case{"ANIMEXTS1.0", true}, Case{"XMP DataXMP", false}}) {
    SCOPED_TRACE(c.Ident);
    const std::string block = Bytes({0x21, 0xFF, 0x0B}) + c.Ident + Bytes({3, 1, 7, 0, 4, 4, 8, 7, 6, 0});
    Reader r;
    r.Read(block);
    ASSERT_EQ(r.Frame->Extensions().ItemCount(), 1u);
    if (c.Loop) {
      auto* l = dynamic_cast<TGIFAppExtNSLoop*>(r.Ext(0));
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(l->LoopCount, 7);
    } else {
      auto* u = dynamic_cast<TGIFUnknownAppExtension*>(r.Ext(0));
      ASSERT_NE(u, nullptr);
      EXPECT_EQ(u->Blocks.size(), 2u);
      EXPECT_EQ(Write(*u), block);  // written back unchanged
    }
  }
}

// Registering an identifier again replaces its class, so after this call XMP DataXMP reads as a
// loop block with count 5.
TEST(GifExt, LaterRegistrationWins) {
  RegisterAppExtension("XMP DataXMP", &TGIFAppExtNSLoop::ClassInfo);
  Reader r;
  r.Read(Bytes({0x21, 0xFF, 0x0B}) + "XMP DataXMP" + Bytes({3, 1, 5, 0, 0}));
  auto* l = dynamic_cast<TGIFAppExtNSLoop*>(r.Ext(0));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->LoopCount, 5);
  // Puts the mapping back so that tests run later in the same process read this identifier as an
  // unknown extension again.
  RegisterAppExtension("XMP DataXMP", &TGIFUnknownAppExtension::ClassInfo);
}

TEST(GifExt, BlocksOfAnotherSizeAreWrittenWithTheirOwn) {
  // A graphic control block that claims 5 bytes and a text block that claims 10: both are read up to their
  // real end and written back with the sizes 4 and 12.
  Reader r;
  // The control block claims 5 bytes: packed 0x01, delay 0x0010, index 3 and one extra byte 0xEE.
  // The text block claims 10 header bytes and then holds a "hi" sub-block.
  r.Read(Bytes({0x21, 0xF9, 0x05, 0x01, 0x10, 0x00, 0x03, 0xEE, 0x00}) +
         Bytes({0x21, 0x01, 0x0A, 1, 0, 2, 0, 3, 0, 4, 0, 5, 6, 2, 'h', 'i', 0}));
  ASSERT_EQ(r.Frame->Extensions().ItemCount(), 2u);
  auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(r.Ext(0));
  ASSERT_NE(gce, nullptr);
  EXPECT_EQ(gce->TransparentIndex(), 3);
  EXPECT_TRUE(r.Frame->Transparent());
  // The extra 0xEE is dropped, while the flag, the delay 0x0010 and index 3 are kept.
  EXPECT_EQ(Write(*gce), Bytes({0x21, 0xF9, 0x04, 0x01, 0x10, 0x00, 0x03, 0x00}));
  auto* text = dynamic_cast<TGIFTextExtension*>(r.Ext(1));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->TextLines, std::vector<std::string>{"hi"});
  EXPECT_EQ(Write(*text).substr(0, 3), Bytes({0x21, 0x01, 0x0C}));
  TGIFTextExtension fresh(r.Frame);
  // A fresh text extension writes a header of 12 zero bytes and no text sub-blocks.
  EXPECT_EQ(Write(fresh), Bytes({0x21, 0x01, 0x0C}) + std::string(12, '\0') + Bytes({0}));
}

TEST(GifExt, MalformedBlocks) {
  struct Case {
    const char* Name;
    std::string Bytes;
    std::string Error;
  };
  const Case cases[] = {
      {"unknown label", Bytes({0x21, 0x77, 0x00}), "Unknown extension type"},
      {"application size 9", Bytes({0x21, 0xFF, 0x09, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0}),
       "Unsupported Application Extension block size"},
      {"application size 12", Bytes({0x21, 0xFF, 0x0C}) + std::string(12, 'a') + Bytes({0}),
       "Unsupported Application Extension block size"},
      {"loop block too short", Bytes({0x21, 0xFF, 0x0B}) + "NETSCAPE2.0" + Bytes({2, 1, 0, 0}), "Invalid GIF data"},
      {"buffer block too short", Bytes({0x21, 0xFF, 0x0B}) + "NETSCAPE2.0" + Bytes({4, 2, 0, 0, 0, 0}),
       "Invalid GIF data"},
      {"application identifier cut", Bytes({0x21, 0xFF, 0x0B}) + "NETS", "Premature end of data"},
      {"text block cut", Bytes({0x21, 0x01, 0x0C, 1, 2, 3}), "Premature end of data"},
      {"comment cut", Bytes({0x21, 0xFE, 0x05, 'a'}), "Premature end of data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string bytes = c.Bytes;
    // Cut cases are read without the ';' that Raised appends, so the stream really ends inside the
    // block.
    if (c.Error == "Premature end of data") {
      Reader r;
      std::istringstream in(bytes);
      try {
        r.Frame->Extensions().LoadFromStream(in, r.Frame);
        FAIL();
      } catch (const GIFException& e) {
        EXPECT_EQ(e.what(), c.Error);
      }
    } else {
      EXPECT_EQ(Raised(bytes), c.Error);
    }
  }
}

TEST(GifExt, ListEndsAtABadIntroducerOrACutGraphicControl) {
  Reader r;
  // After one comment block, 0x55 is not the 0x21 introducer. The list stops there with one
  // warning and leaves that byte unread.
  std::istringstream in(Bytes({0x21, 0xFE, 1, 'a', 0, 0x55, 0x2C}));
  r.Frame->Extensions().LoadFromStream(in, r.Frame);
  EXPECT_EQ(r.Frame->Extensions().ItemCount(), 1u);
  EXPECT_EQ(r.Warnings, std::vector<std::string>{"Invalid extension introducer"});
  EXPECT_EQ(in.get(), 0x55);  // the byte that ended the list is read again by the frame

  // A control block cut after its packed byte is still kept in the list, and reading ends with a
  // warning rather than an exception.
  Reader cut;
  std::istringstream in2(Bytes({0x21, 0xF9, 0x04, 0x01}));
  cut.Frame->Extensions().LoadFromStream(in2, cut.Frame);
  EXPECT_EQ(cut.Frame->Extensions().ItemCount(), 1u);
  EXPECT_EQ(cut.Warnings, std::vector<std::string>{"Premature end of data"});
}

}  // namespace

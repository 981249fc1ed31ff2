// The shared string helpers, rounding, file extensions, the integer list and the message helper.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "helpers/IntList.h"
#include "helpers/QXUtil.h"
#include "helpers/strings.h"
#include "platform/Doubles.h"

using namespace platform;

namespace {

// A count past the length gives the whole string; zero or a negative count gives an empty one.
TEST(StringHelpers, LeftAndRight) {
  struct Case {
    const char* s;
    int count;
    const char* left;
    const char* right;
  } cases[] = {
      {"abc", 2, "ab", "bc"}, {"abc", 3, "abc", "abc"}, {"abc", 5, "abc", "abc"},
      {"abc", 0, "", ""},     {"abc", -1, "", ""},      {"", 2, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LeftStr(c.s, c.count), c.left) << c.s << " " << c.count;
    EXPECT_EQ(RightStr(c.s, c.count), c.right) << c.s << " " << c.count;
  }
}

// Positions are 1-based and the start is included; 0 means not found or a start outside 1 to the
// length. "a,b,c" from 3 finds the comma at 4; from 5 there is none left.
TEST(StringHelpers, PosCharFrom) {
  struct Case {
    const char* s;
    char ch;
    int start;
    int pos;
  } cases[] = {
      {"a,b,c", ',', 1, 2},  {"a,b,c", ',', 2, 2}, {"a,b,c", ',', 3, 4}, {"a,b,c", ',', 5, 0}, {"a,b,c", ',', 0, 0},
      {"a,b,c", ',', -3, 0}, {"a,b,c", ',', 6, 0}, {"a,b,c", 'x', 1, 0}, {"", ',', 1, 0},      {"abc", 'c', 3, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(PosCharFrom(c.s, c.ch, c.start), c.pos) << c.s << " from " << c.start;
}

// The result is the last `width` characters of the zero-padded decimal text: 1234 with width 3
// gives "234", and -5 gives "0-5", with the zero padded before the sign. A width of zero or less
// gives "".
TEST(StringHelpers, IntToStrPadded) {
  struct Case {
    int value, width;
    const char* text;
  } cases[] = {
      {7, 3, "007"},
      {1234, 3, "234"},
      {12345, 3, "345"},
      {42, 0, ""},
      {42, -2, ""},
      {0, 1, "0"},
      {999, 3, "999"},
      {-5, 3, "0-5"},
      {-5, 1, "5"},
      {-123, 3, "123"},
      {INT_MIN, 11, "-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(IntToStrPadded(c.value, c.width), c.text) << c.value << "/" << c.width;
}

TEST(StringHelpers, DeleteCharsAndRepeat) {
  EXPECT_EQ(DeleteFirstChar("a.b.c", '.'), "ab.c");
  EXPECT_EQ(DeleteAllChars("a.b.c", '.'), "abc");
  EXPECT_EQ(DeleteFirstChar("abc", '.'), "abc");
  EXPECT_EQ(DeleteAllChars("...", '.'), "");
  EXPECT_EQ(DeleteFirstChar("", '.'), "");
  EXPECT_EQ(RepeatChar('-', 3), "---");
  EXPECT_EQ(RepeatChar('-', 0), "");
  EXPECT_EQ(RepeatChar('-', -1), "");
}

// The search is 1-based and case-sensitive; 0 means not found, an empty pattern or an empty text.
TEST(StringHelpers, PosText) {
  struct Case {
    const char* s;
    const char* sub;
    int pos;
  } cases[] = {
      {"AAAB", "AAB", 2},  // an occurrence starting inside a failed partial match
      {"abcabc", "cab", 3}, {"abc", "abc", 1}, {"abc", "c", 3},
      {"abc", "", 0},       {"", "a", 0},      {"", "", 0},
      {"ab", "abc", 0},     {"AB", "ab", 0},   {"\"C:\\DRAVIK.EXE\" \"%1\"", "DRAVIK.EXE", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(PosText(c.s, c.sub), c.pos) << c.s << " / " << c.sub;
  // Bytes compare as they are, also past the ASCII range.
  EXPECT_EQ(PosText(std::string("x\xE9y\0z", 5), std::string("\0z", 2)), 4);
  EXPECT_EQ(PosText("\xC9", "\xE9"), 0);
}

// Any fraction rounds away from zero, so 2.1 gives 3 and -2.1 gives -3; values outside int clamp
// to INT_MAX or INT_MIN, and NaN gives 0.
TEST(RoundAway, RoundsAwayFromZeroAboveAndDownOtherwise) {
  struct Case {
    double x;
    int result;
  } cases[] = {
      {0.0, 0},   {0.0001, 1}, {-0.0001, -1}, {3.0, 3},        {2.1, 3},         {-2.1, -3},
      {-3.0, -3}, {-0.0, 0},   {0.5, 1},      {1e12, INT_MAX}, {-1e12, INT_MIN}, {NAN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundAway(c.x), c.result) << c.x;
  // A single-precision factor times a size, computed in double: 40 % of 330 pixels.
  EXPECT_EQ(RoundAway(double(0.4f) * 330), 133);
}

// The extension is compared without regard to case and is appended in lower case (".GIF" on "a"
// gives "a.gif"); a name ending in a bare dot reuses that dot.
TEST(ForceExtension, KeepsAMatchingExtensionAndAppendsOtherwise) {
  struct Case {
    const char* ext;
    const char* name;
    const char* result;
  } cases[] = {
      {".GIF", "pic.Gif", "pic.Gif"},
      {".GIF", "A.GIF", "A.GIF"},
      {".GIF", "a.gif", "a.gif"},
      {".GIF", "a", "a.gif"},
      {".GIF", "a.", "a.gif"},
      {".GIF", "pic.bmp", "pic.bmp.gif"},
      {".ZDG", "/home/u/my.dir/game", "/home/u/my.dir/game.zdg"},  // a dot in a folder is no extension
      {"bmp", "a.BMP", "a.BMP"},                                   // without a dot: upper-cased first
      {"bmp", "a", "a.bmp"},
      {".gif", "a.gif", "a.gif.gif"},  // a dotted Ext is taken as it stands
      {".JPG", "", ".jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(ForceExtension(c.ext, c.name), c.result) << c.ext << " " << c.name;
}

TEST(GetTempDir, IsTheSystemTemporaryFolderCutTo255) {
  FakePaths paths;
  ScopedService use(paths);
  paths.SysTemp = "/var/tmp/";
  EXPECT_EQ(GetTempDir(), "/var/tmp/");
  // A 302-character folder is cut to its first 255 characters.
  paths.SysTemp = "/" + std::string(300, 'x') + "/";
  EXPECT_EQ(GetTempDir().size(), 255u);
}

// Add returns the new index and accepts duplicates, while AddUnique skips a value already held.
// IndexOf gives the first match, and sorting keeps duplicates.
TEST(IntegerList, AddFindUniqueSort) {
  TIntegerList list;
  list.SortAscending();  // empty: nothing happens
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.IndexOf(1), -1);
  EXPECT_EQ(list.Add(5), 0);
  EXPECT_EQ(list.Add(-2), 1);
  EXPECT_EQ(list.Add(5), 2);
  EXPECT_EQ(list.IndexOf(5), 0);
  EXPECT_TRUE(list.Contains(-2));
  EXPECT_FALSE(list.Contains(7));
  list.AddUnique(-2);
  EXPECT_EQ(list.Count(), 3);
  list.AddUnique(INT_MIN);
  list.AddUnique(INT_MAX);
  EXPECT_EQ(list.Count(), 5);
  list.SortAscending();
  std::vector<int> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
  EXPECT_EQ(items, (std::vector<int>{INT_MIN, -2, 5, 5, INT_MAX}));
  // Items and Delete check their index and throw std::out_of_range outside 0 to Count-1.
  EXPECT_THROW(list.Items(5), std::out_of_range);
  EXPECT_THROW(list.Delete(-1), std::out_of_range);
  list.Delete(0);
  EXPECT_EQ(list[0], -2);
  // INT_MIN against INT_MAX must still give -1; comparing by subtraction would overflow for this
  // pair.
  EXPECT_EQ(CompareIntegers(INT_MIN, INT_MAX), -1);
  EXPECT_EQ(CompareIntegers(INT_MAX, INT_MIN), 1);
  EXPECT_EQ(CompareIntegers(3, 3), 0);
}

// Each message type maps to its own beep, which sounds only when a sound device exists; then the
// dialog gets the text, type, buttons and help context unchanged, and its answer is returned.
TEST(BeepMessageDlg, BeepsByKindWhenADeviceExistsThenShowsTheDialog) {
  struct Case {
    TMsgDlgType type;
    unsigned beep;
  } cases[] = {
      {mtWarning, MB_ICONEXCLAMATION},   {mtError, MB_ICONHAND}, {mtInformation, MB_ICONASTERISK},
      {mtConfirmation, MB_ICONQUESTION}, {mtCustom, MB_OK},
  };
  for (bool device : {true, false}) {
    for (const Case& c : cases) {
      FakeSound sound;
      sound.Device = device;
      FakeMessages messages;
      messages.Answers.push_back(mrNo);
      ScopedService useSound(sound);
      ScopedService useMessages(messages);
      EXPECT_EQ(BeepMessageDlg("Save changes?", c.type, mbYesNoCancel, 40), mrNo);
      ASSERT_EQ(messages.Calls.size(), 1u);
      EXPECT_EQ(messages.Calls[0].Msg, "Save changes?");
      EXPECT_EQ(messages.Calls[0].Type, c.type);
      EXPECT_EQ(messages.Calls[0].Buttons, mbYesNoCancel);
      EXPECT_EQ(messages.Calls[0].HelpCtx, 40);
      if (device) EXPECT_EQ(sound.Beeps, std::vector<unsigned>{c.beep}) << c.type;
      else EXPECT_TRUE(sound.Beeps.empty()) << c.type;
      // Only the beep is used; no sound file is ever played.
      EXPECT_TRUE(sound.Played.empty());
    }
  }
}

}  // namespace

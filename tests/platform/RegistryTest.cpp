#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <signal.h>

#include <ctime>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Services.h"
#include "tests/common/StoreSessionChild.h"
#include "tests/common/TempDir.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace platform;

namespace {

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.Path();
    path_ = (dir_ / "registry").string();
    ::setenv("DRAVIK_REGISTRY", path_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("DRAVIK_REGISTRY"); }
  std::string FileText() { return ReadWholeFileOrThrow(path_); }
  // Puts Text in as the store file (a new file, so every reader sees it).
  void SetFileText(const std::string& text) { WriteFileAtomic(path_, text); }
  // Rewrites the file with its own contents, so the next access parses what was saved.
  void Reload() { SetFileText(FileText()); }

  testutil::TempDir tmp_;
  fs::path dir_;
  std::string path_;
};

TRegistry& Open(TRegistry& reg, const std::string& key, HKEY root = HKEY_LOCAL_MACHINE) {
  reg.SetRootKey(root);
  EXPECT_TRUE(reg.OpenKey(key, true));
  return reg;
}

std::string AllBytes() {
  std::string s;
  for (int c = 0; c < 256; ++c) s += char(c);
  return s;
}

TEST_F(Store, StorePathFollowsTheEnvironment) {
  EXPECT_EQ(TRegistry::StorePath(), path_);
  ::unsetenv("DRAVIK_REGISTRY");
  std::string oldCfg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  ::setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
  EXPECT_EQ(TRegistry::StorePath(), "/x/cfg/chess-dravik/registry");
  ::unsetenv("XDG_CONFIG_HOME");
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/x/home", 1);
  EXPECT_EQ(TRegistry::StorePath(), "/x/home/.config/chess-dravik/registry");
  // Without HOME the user's home comes from the password database, never from a shared folder.
  ::unsetenv("HOME");
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(TRegistry::StorePath(), std::string(pw->pw_dir) + "/.config/chess-dravik/registry");
  EXPECT_EQ(HomeFolder(), pw->pw_dir);
  // The program's TEMP folder comes from the same home.
  std::string oldCache = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(Services::Paths().ProgramTempDir(), std::string(pw->pw_dir) + "/.cache/chess-dravik/TEMP/");
  if (!oldCache.empty()) ::setenv("XDG_CACHE_HOME", oldCache.c_str(), 1);
  if (!oldHome.empty()) ::setenv("HOME", oldHome.c_str(), 1);
  if (!oldCfg.empty()) ::setenv("XDG_CONFIG_HOME", oldCfg.c_str(), 1);
}

TEST_F(Store, ValuesKeepTheirTypeAndBytesThroughTheFile) {
  {
    TRegistry reg;
    Open(reg, "Software\\Orvanex\\Chess Dravik\\2.20");
    reg.WriteInteger("Zero", 0);
    reg.WriteInteger("Negative", -5);
    reg.WriteInteger("Lowest", INT32_MIN);
    reg.WriteInteger("Colour", 0x00C0FFEE);
    reg.WriteBool("Yes", true);
    reg.WriteBool("No", false);
    reg.WriteString("Empty", "");
    reg.WriteString("Bytes", AllBytes());
    reg.WriteString("", "the default");
    reg.WriteString("Quote\"and\\slash", "\"x\\y\"");
    reg.WriteBinaryData("Nothing", nullptr, 0);
    std::string bin = AllBytes();
    reg.WriteBinaryData("Layout", bin.data(), int(bin.size()));
  }
  Reload();
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("Software\\Orvanex\\Chess Dravik\\2.20", false));
  EXPECT_EQ(reg.ReadInteger("Zero"), 0);
  EXPECT_EQ(reg.ReadInteger("Negative"), -5);
  EXPECT_EQ(reg.ReadInteger("Lowest"), INT32_MIN);
  EXPECT_EQ(reg.ReadInteger("Colour"), 0x00C0FFEE);
  EXPECT_TRUE(reg.ReadBool("Yes"));
  EXPECT_FALSE(reg.ReadBool("No"));
  EXPECT_EQ(reg.ReadInteger("Yes"), 1);
  EXPECT_EQ(reg.GetDataType("Empty"), TRegDataType::rdString);
  EXPECT_EQ(reg.ReadString("Empty"), "");
  EXPECT_EQ(reg.ReadString("Bytes"), AllBytes());
  EXPECT_EQ(reg.ReadString(""), "the default");
  EXPECT_EQ(reg.ReadString("Quote\"and\\slash"), "\"x\\y\"");
  EXPECT_EQ(reg.GetDataType("Nothing"), TRegDataType::rdBinary);
  EXPECT_TRUE(reg.ReadBinary("Nothing").empty());
  std::vector<uint8_t> bin = reg.ReadBinary("Layout");
  EXPECT_EQ(std::string(bin.begin(), bin.end()), AllBytes());
  // A short buffer gets the first bytes and learns the full size.
  char four[4] = {};
  EXPECT_EQ(reg.ReadBinaryData("Layout", four, 4), 256);
  EXPECT_EQ(std::string(four, 4), std::string("\0\1\2\3", 4));

  std::vector<std::string> names;
  reg.GetValueNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Zero", "Negative", "Lowest", "Colour", "Yes", "No", "Empty", "Bytes", "",
                                             "Quote\"and\\slash", "Nothing", "Layout"}));
  // A rewrite of a value changes its type in place.
  reg.WriteString("Zero", "now text");
  EXPECT_EQ(reg.GetDataType("Zero"), TRegDataType::rdString);
  reg.GetValueNames(names);
  EXPECT_EQ(names.front(), "Zero");
}

TEST_F(Store, FileIsPlainTextWithOneLinePerValue) {
  {
    TRegistry reg;
    Open(reg, "Software\\Orvanex");
    reg.WriteInteger("Width", 42);
    reg.WriteString("Name", "caf\xE9 \"1\"");
    uint8_t b[2] = {0x01, 0xFF};
    reg.WriteBinaryData("Data", b, 2);
  }
  std::string text = FileText();
  EXPECT_NE(text.find("\n[HKEY_LOCAL_MACHINE\\Software]\n\n[HKEY_LOCAL_MACHINE\\Software\\Orvanex]\n"
                      "\"Width\"=dword:0000002a\n\"Name\"=\"caf\\xe9 \\\"1\\\"\"\n\"Data\"=hex:01,ff\n"),
            std::string::npos)
      << text;
}

TEST_F(Store, ReadingTheWrongTypeOrAMissingValueIsAnError) {
  TRegistry reg;
  Open(reg, "K");
  reg.WriteString("Text", "12");
  reg.WriteInteger("Number", 12);
  uint8_t b = 1;
  reg.WriteBinaryData("Bin", &b, 1);
  struct Case {
    const char* what;
    std::function<void()> read;
    const char* message;
  };
  char buf[8];
  const Case cases[] = {
      {"integer from text", [&] { reg.ReadInteger("Text"); }, "Invalid data type for 'Text'"},
      {"Boolean from binary", [&] { reg.ReadBool("Bin"); }, "Invalid data type for 'Bin'"},
      {"text from integer", [&] { reg.ReadString("Number"); }, "Invalid data type for 'Number'"},
      {"binary from text", [&] { reg.ReadBinary("Text"); }, "Invalid data type for 'Text'"},
      {"binary buffer from integer", [&] { reg.ReadBinaryData("Number", buf, 8); }, "Invalid data type for 'Number'"},
      {"missing integer", [&] { reg.ReadInteger("Gone"); }, "Failed to get data for 'Gone'"},
      {"missing Boolean", [&] { reg.ReadBool("Gone"); }, "Failed to get data for 'Gone'"},
      {"missing binary", [&] { reg.ReadBinary("Gone"); }, "Failed to get data for 'Gone'"},
  };
  for (const Case& c : cases) {
    try {
      c.read();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const ERegistryException& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
  // A missing text value reads as empty, as the callers expect.
  EXPECT_EQ(reg.ReadString("Gone"), "");
  EXPECT_EQ(reg.GetDataType("Gone"), TRegDataType::rdUnknown);
}

TEST_F(Store, WritesNeedAnOpenWritableKey) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_THROW(reg.WriteInteger("X", 1), ERegistryException);
  Open(reg, "K");
  reg.CloseKey();
  EXPECT_THROW(reg.WriteString("X", "a"), ERegistryException);
  ASSERT_TRUE(reg.OpenKeyReadOnly("K"));
  EXPECT_THROW(reg.WriteBool("X", true), ERegistryException);
  EXPECT_FALSE(reg.DeleteValue("X"));
  // The open key was deleted by someone else meanwhile: the write fails instead of bringing it back.
  Open(reg, "K");
  TRegistry other;
  other.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(other.DeleteKey("K"));
  EXPECT_THROW(reg.WriteInteger("X", 1), ERegistryException);
  EXPECT_FALSE(other.KeyExists("K"));
}

TEST_F(Store, NamesMatchWithoutCaseAndKeepTheCaseTheyWereMadeWith) {
  TRegistry reg;
  Open(reg, "Software\\Orvanex\\Chess Dravik");
  reg.WriteInteger("Width", 1);
  reg.WriteInteger("WIDTH", 2);
  reg.WriteString("\xC4rger", "a");  // Windows-1252 letters fold too
  reg.WriteString("\xE4RGER", "b");
  std::vector<std::string> names;
  reg.GetValueNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Width", "\xC4rger"}));
  EXPECT_EQ(reg.ReadInteger("width"), 2);
  EXPECT_EQ(reg.ReadString("\xC4RGER"), "b");
  EXPECT_TRUE(reg.ValueExists("wIdTh"));
  EXPECT_TRUE(reg.DeleteValue("wIDTH"));
  EXPECT_FALSE(reg.ValueExists("Width"));

  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\orvanex\\CHESS DRAVIK\\Board", true));
  EXPECT_TRUE(reg.KeyExists("\\software\\ORVANEX"));
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey("software", false));
  reg.GetKeyNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"Orvanex"});
  ASSERT_TRUE(reg.OpenKey("ORVANEX\\chess dravik", false));
  reg.GetKeyNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"Board"});
}

TEST_F(Store, KeyTreesAndPaths) {
  TRegistry reg;
  Open(reg, "Software\\Orvanex\\Chess Dravik\\2.20");
  for (const char* sub : {"HighLighting", "Board", "ViewerCols", "PGN Layout"}) {
    ASSERT_TRUE(reg.OpenKey(sub, true)) << sub;  // relative to the open key
    reg.WriteInteger("In", 1);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Orvanex\\Chess Dravik\\2.20", false));  // from the root
  }
  EXPECT_EQ(reg.CurrentPath(), "Software\\Orvanex\\Chess Dravik\\2.20");
  EXPECT_TRUE(reg.HasSubKeys());
  std::vector<std::string> names;
  reg.GetKeyNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"HighLighting", "Board", "ViewerCols", "PGN Layout"}));
  ASSERT_TRUE(reg.OpenKey("Board\\Deeper\\Deepest", true));
  EXPECT_FALSE(reg.HasSubKeys());

  reg.CloseKey();
  EXPECT_EQ(reg.CurrentPath(), "");
  EXPECT_FALSE(reg.OpenKey("Software\\Nobody", false));
  EXPECT_FALSE(reg.KeyExists("Software\\Nobody"));
  EXPECT_FALSE(reg.DeleteKey("Software\\Nobody"));
  EXPECT_FALSE(reg.DeleteKeyTree("Software\\Nobody"));
  // A key with sub-keys is not deleted on its own; the tree goes with DeleteKeyTree.
  EXPECT_FALSE(reg.DeleteKey("Software\\Orvanex\\Chess Dravik\\2.20"));
  EXPECT_TRUE(reg.DeleteKey("Software\\Orvanex\\Chess Dravik\\2.20\\Board\\Deeper\\Deepest"));
  EXPECT_TRUE(reg.DeleteKeyTree("Software\\Orvanex\\Chess Dravik\\2.20"));
  EXPECT_FALSE(reg.KeyExists("Software\\Orvanex\\Chess Dravik\\2.20"));
  EXPECT_FALSE(reg.KeyExists("Software\\Orvanex\\Chess Dravik\\2.20\\Board"));
  EXPECT_TRUE(reg.KeyExists("Software\\Orvanex\\Chess Dravik"));
  // Roots are never deleted, whatever the path looks like.
  for (const char* root : {"", "\\", "\\\\"}) {
    EXPECT_FALSE(reg.DeleteKeyTree(root)) << root;
    EXPECT_TRUE(reg.KeyExists("Software\\Orvanex")) << root;
  }
  // An empty key survives the file.
  Reload();
  EXPECT_TRUE(reg.KeyExists("Software\\Orvanex\\Chess Dravik"));
}

TEST_F(Store, ClassesRootIsAViewOfMachineSoftwareClasses) {
  TRegistry cr;
  Open(cr, ".PGN", HKEY_CLASSES_ROOT).WriteString("", "PGN Chess File");
  TRegistry lm;
  lm.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(lm.OpenKey("Software\\Classes\\.pgn", false));
  EXPECT_EQ(lm.ReadString(""), "PGN Chess File");
  Open(lm, "Software\\Classes\\PGN Chess File\\Shell\\Open\\Command").WriteString("", "\"/usr/bin/dravik\" \"%1\"");
  cr.CloseKey();
  EXPECT_TRUE(cr.KeyExists("PGN Chess File\\Shell\\Open\\Command"));
  EXPECT_FALSE(cr.KeyExists("Software"));  // the view starts below Software\Classes
  ASSERT_TRUE(cr.OpenKey("", false));
  std::vector<std::string> names;
  cr.GetKeyNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{".PGN", "PGN Chess File"}));
  EXPECT_FALSE(cr.DeleteKeyTree(""));
  EXPECT_TRUE(lm.KeyExists("\\Software\\Classes"));
  EXPECT_TRUE(cr.DeleteKeyTree("\\PGN Chess File"));
  EXPECT_FALSE(lm.KeyExists("\\Software\\Classes\\PGN Chess File"));
  // The current user's tree is a tree of its own.
  TRegistry cu;
  Open(cu, "Software\\Classes\\.PGN", HKEY_CURRENT_USER);
  EXPECT_EQ(cu.ReadString(""), "");
  cr.CloseKey();
  ASSERT_TRUE(cr.OpenKey(".PGN", false));
  EXPECT_EQ(cr.ReadString(""), "PGN Chess File");
}

TEST_F(Store, HandEditedFileIsRead) {
  SetFileText(
      "\xEF\xBB\xBF# edited by hand, saved with a byte-order mark\r\n"
      "  ; indented comment\r\n"
      "[HKEY_CLASSES_ROOT\\.ZDG]\r\n"
      "@ = \"Chess Dravik Diagram\"\r\n"
      "\r\n"
      "[hkey_local_machine\\Software\\Orvanex\\Odd%25Name]   \n"
      "\"Count\"=DWORD:FF\n"
      "\"Raw\"=\"caf\xC3\xA9\"\n"  // bytes outside the escapes are taken as they stand
      "\"Bytes\"=hex: 0A , 0b,ff\n"
      "\"None\"=hex:\n"
      "\"Tab\"=\"a\\x09b\"");  // no line end at the end of the file
  TRegistry reg;
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKey(".zdg", false));
  EXPECT_EQ(reg.ReadString(""), "Chess Dravik Diagram");
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("Software\\Orvanex", false));
  std::vector<std::string> names;
  reg.GetKeyNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"Odd%Name"});
  ASSERT_TRUE(reg.OpenKey("odd%name", false));
  EXPECT_EQ(reg.ReadInteger("Count"), 255);
  EXPECT_EQ(reg.ReadString("Raw"), "caf\xC3\xA9");
  EXPECT_EQ(reg.ReadBinary("Bytes"), (std::vector<uint8_t>{0x0A, 0x0B, 0xFF}));
  EXPECT_TRUE(reg.ReadBinary("None").empty());
  EXPECT_EQ(reg.ReadString("Tab"), "a\tb");
  reg.CloseKey();
  reg.OpenKey("Software", false);
  std::vector<std::string> soft;
  reg.GetKeyNames(soft);
  EXPECT_EQ(soft, (std::vector<std::string>{"Classes", "Orvanex"}));
}

TEST_F(Store, DamagedFileIsReportedAndNeverOverwritten) {
  const char* cases[] = {
      "\"Orphan\"=dword:1\n",                     // value before any key
      "[HKEY_LOCAL_MACHINE\\K\n",                 // header without ]
      "[HKEY_NOWHERE\\K]\n",                      // unknown root
      "[HKEY_LOCAL_MACHINE\\\\K]\n",              // empty key name
      "[HKEY_LOCAL_MACHINE\\K%4]\n",              // short escape
      "[HKEY_LOCAL_MACHINE\\K%5c]\n",             // a separator inside a name
      "[HKEY_LOCAL_MACHINE\\K] x\n",              // text after the header
      "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=dword:\n",  // no digits
      "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=dword:123456789\n",
      "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=dword:12z\n",
      "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=hex:1,2\n",
      "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=hex:01 02\n",
      "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"open\n",
      "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"bad \\q escape\"\n",
      "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"\\x4\"\n",
      "[HKEY_LOCAL_MACHINE\\K]\n\"A\"\"x\"\n",
      "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=float:1\n",
      "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=\"1\"\n\"a\"=\"2\"\n",  // the same value twice
      "[HKEY_LOCAL_MACHINE\\K]\nWidth=1\n",
  };
  for (const char* text : cases) {
    SetFileText(text);
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    try {
      reg.KeyExists("K");
      ADD_FAILURE() << "read accepted: " << text;
    } catch (const ERegistryException& e) {
      EXPECT_NE(std::string(e.what()).find(path_), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("line"), std::string::npos) << e.what();
    }
    EXPECT_THROW(reg.OpenKey("New", true), ERegistryException) << text;
    EXPECT_EQ(FileText(), text);
  }
  // Once mended by hand, the store works again.
  SetFileText("[HKEY_LOCAL_MACHINE\\K]\n\"A\"=dword:1\n");
  TRegistry reg;
  Open(reg, "K").WriteInteger("B", 2);
  EXPECT_EQ(reg.ReadInteger("A"), 1);
}

TEST_F(Store, UnusableStoreLocationIsAnError) {
  std::string blocker = (dir_ / "file").string();
  WriteFileAtomic(blocker, "x");
  ::setenv("DRAVIK_REGISTRY", (blocker + "/registry").c_str(), 1);
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_THROW(reg.OpenKey("K", true), ERegistryException);
  ::setenv("DRAVIK_REGISTRY", dir_.c_str(), 1);  // a folder in place of the file
  EXPECT_THROW(reg.KeyExists("K"), ERegistryException);
}

TEST_F(Store, NewStoreFileIsPrivate) {
  TRegistry reg;
  Open(reg, "K").WriteInteger("A", 1);
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat((path_ + ".lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(Store, FifoOrDeviceAsTheStoreIsRefusedAtOnce) {
  std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& p : {fifo, std::string("/dev/zero")}) {
    ::setenv("DRAVIK_REGISTRY", p.c_str(), 1);
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    try {
      reg.KeyExists("K");
      ADD_FAILURE() << p << " was read";
    } catch (const ERegistryException& e) {
      EXPECT_NE(std::string(e.what()).find("Access to file denied. Try again later."), std::string::npos) << e.what();
    }
  }
}

TEST_F(Store, ManyValuesInOneKeyStayFast) {
  // 50,000 values: reading the file, one look-up per value and one more write each stay linear. The bound
  // is on this process's processor time, so a machine busy with other work does not fail it.
  std::string text = "[HKEY_LOCAL_MACHINE\\Big]\n";
  constexpr int kCount = 50000;
  for (int i = 0; i < kCount; ++i) text += "\"Value" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
  SetFileText(text);
  const std::clock_t start = std::clock();
  TRegistry reg;
  Open(reg, "Big");
  int64_t sum = 0;
  for (int i = 0; i < kCount; ++i) sum += reg.ReadInteger("VALUE" + std::to_string(i));
  EXPECT_EQ(sum, int64_t(kCount / 10) * 45);
  reg.WriteInteger("Value997", 7);
  reg.WriteInteger("Fresh", 1);
  EXPECT_TRUE(reg.DeleteValue("Value3"));
  std::vector<std::string> names;
  reg.GetValueNames(names);
  ASSERT_EQ(names.size(), size_t(kCount));
  EXPECT_EQ(names[3], "Value4");  // the stored order survives a deletion
  EXPECT_EQ(names.back(), "Fresh");
  EXPECT_EQ(reg.ReadInteger("value997"), 7);
  EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 20.0);
}

// A batch saves its writes once, at the end of the outermost batch; reads see them at once.
TEST_F(Store, ABatchSavesItsWritesOnceAtItsEnd) {
  {
    TRegistry reg;
    Open(reg, "Kept");
    reg.WriteInteger("Before", 1);
  }
  const std::string before = FileText();
  {
    TRegistryBatch batch;
    TRegistry reg;
    Open(reg, "Kept");
    reg.WriteInteger("First", 2);
    reg.WriteString("Second", "two");
    {
      TRegistryBatch inner;
      TRegistry other;
      Open(other, "Other");
      other.WriteBool("Third", true);
    }
    EXPECT_TRUE(reg.DeleteValue("Before"));
    EXPECT_EQ(FileText(), before);  // nothing saved yet
    TRegistry reader;
    Open(reader, "Kept");
    EXPECT_EQ(reader.ReadInteger("First"), 2);
    EXPECT_EQ(reader.ReadString("Second"), "two");
    EXPECT_FALSE(reader.ValueExists("Before"));
  }
  const std::string after = FileText();
  EXPECT_NE(after.find("\"First\"=dword:00000002"), std::string::npos) << after;
  EXPECT_NE(after.find("\"Second\"=\"two\""), std::string::npos) << after;
  EXPECT_NE(after.find("\"Third\"=dword:00000001"), std::string::npos) << after;
  EXPECT_EQ(after.find("\"Before\""), std::string::npos) << after;
  // A batch without writes saves nothing, and writes after a batch are saved at once again.
  { TRegistryBatch idle; }
  EXPECT_EQ(FileText(), after);
  TRegistry reg;
  Open(reg, "Kept");
  reg.WriteInteger("Later", 3);
  EXPECT_NE(FileText().find("\"Later\"=dword:00000003"), std::string::npos);
}

// Another store file used during a batch (DRAVIK_REGISTRY changed meanwhile) never ends up in the batch's file.
TEST_F(Store, ABatchSavesOnlyItsOwnFile) {
  const std::string other = (dir_ / "other").string();
  WriteFileAtomic(other, "[HKEY_LOCAL_MACHINE\\There]\n\"Had\"=dword:00000005\n");
  {
    TRegistry reg;
    Open(reg, "Kept").WriteInteger("Before", 1);
  }
  {
    TRegistryBatch batch;
    TRegistry reg;
    Open(reg, "Kept").WriteInteger("First", 2);
    ::setenv("DRAVIK_REGISTRY", other.c_str(), 1);
    TRegistry there;
    there.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(there.OpenKey("There", false));
    EXPECT_EQ(there.ReadInteger("Had"), 5);
    there.WriteInteger("New", 6);
    ::setenv("DRAVIK_REGISTRY", path_.c_str(), 1);
    EXPECT_TRUE(reg.ValueExists("First"));
    reg.WriteInteger("Second", 3);
    // The batch ends while the other file is the one last read.
    ::setenv("DRAVIK_REGISTRY", other.c_str(), 1);
    EXPECT_EQ(there.ReadInteger("New"), 6);
  }
  ::setenv("DRAVIK_REGISTRY", path_.c_str(), 1);
  const std::string own = FileText();
  for (const char* line : {"\"Before\"=dword:00000001", "\"First\"=dword:00000002", "\"Second\"=dword:00000003"})
    EXPECT_NE(own.find(line), std::string::npos) << line << "\n" << own;
  EXPECT_EQ(own.find("There"), std::string::npos) << own;
  const std::string theirs = ReadWholeFileOrThrow(other);
  for (const char* line : {"\"Had\"=dword:00000005", "\"New\"=dword:00000006"})
    EXPECT_NE(theirs.find(line), std::string::npos) << line << "\n" << theirs;
  EXPECT_EQ(theirs.find("Kept"), std::string::npos) << theirs;
}

TEST_F(Store, UnwritableFolderKeepsChangesInMemoryAndSaysSoOnce) {
  std::vector<std::string> told;
  SetUnsavedSettingsHandler([&](const std::string& why) { told.push_back(why); });
  // A folder that cannot be made or written, even with every privilege.
  std::string store = "/proc/dravik-nowhere/registry";
  if (::geteuid() != 0) {
    // The store the user has, in a folder that became read-only.
    fs::create_directories(dir_ / "ro");
    store = (dir_ / "ro" / "registry").string();
    WriteFileAtomic(store, "[HKEY_LOCAL_MACHINE\\K]\n\"Had\"=dword:00000005\n");
    ::chmod((dir_ / "ro").c_str(), 0500);
  }
  ::setenv("DRAVIK_REGISTRY", store.c_str(), 1);
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("K", true));
    reg.WriteInteger("A", 1);
    reg.WriteString("B", "two");
    if (::geteuid() != 0) {
      EXPECT_EQ(reg.ReadInteger("Had"), 5);
    }
  }
  TRegistry other;
  other.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(other.OpenKey("K", false));
  EXPECT_EQ(other.ReadInteger("A"), 1);
  EXPECT_EQ(other.ReadString("B"), "two");
  other.WriteInteger("A", 3);
  EXPECT_EQ(other.ReadInteger("A"), 3);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(store), std::string::npos) << told[0];
  EXPECT_FALSE(FileExists(store) && ::geteuid() == 0);
  ::chmod((dir_ / "ro").c_str(), 0700);
  SetUnsavedSettingsHandler(nullptr);
}

// The store file as a reader found it when the error was raised; Present is false when the error is not the file's.
TStoreFileState FoundDamaged(const std::function<void()>& read) {
  try {
    read();
  } catch (const ERegistryException& e) {
    return e.File;
  }
  ADD_FAILURE() << "no error";
  return {};
}

void AnyRead() {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.KeyExists("K");
}

const char kDamaged[] = "[HKEY_LOCAL_MACHINE\\K]\nWidth=500\n";

TEST_F(Store, ErrorsInTheFileTellWhichFileTheyWereFoundIn) {
  SetFileText(kDamaged);
  EXPECT_TRUE(FoundDamaged(AnyRead).Present);
  SetFileText("[HKEY_LOCAL_MACHINE\\K]\n\"Text\"=\"t\"\n");
  TRegistry reg;
  Open(reg, "K");
  EXPECT_TRUE(FoundDamaged([&] { reg.ReadInteger("Text"); }).Present);      // a value of the wrong type
  EXPECT_FALSE(FoundDamaged([&] { reg.ReadInteger("Missing"); }).Present);  // not the file's fault
}

// Two editors found one damaged file. The first keeps it aside and writes a fresh store; the second's keeping aside
// then finds another file in its place and leaves it: the first editor's settings stay where they are.
TEST_F(Store, OnlyTheFileFoundDamagedIsKeptAside) {
  struct Case {
    const char* what;
    std::function<void(const std::string& store)> meanwhile;  // what happens between the finding and the keeping aside
    bool renamed;
  } cases[] = {
      {"unchanged", [](const std::string&) {}, true},
      {"replaced by another editor's fresh store",
       [](const std::string& store) {
         ASSERT_EQ(KeepDamagedStoreAside(store, FoundDamaged(AnyRead)).Outcome, TStoreAside::Renamed);
         TRegistry reg;
         Open(reg, "K").WriteInteger("Width", 640);
       },
       false},
      {"gone", [](const std::string& store) { fs::remove(store); }, false},
      {"rewritten in place, same size",
       [](const std::string& store) {
         ::usleep(20000);  // past the file system's clock tick
         std::ofstream(store, std::ios::in | std::ios::out) << "[HKEY_LOCAL_MACHINE\\K]\nWidth=501\n";
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    SetFileText(kDamaged);
    const TStoreFileState found = FoundDamaged(AnyRead);
    ASSERT_TRUE(found.Present);
    c.meanwhile(path_);
    const std::string before = fs::exists(path_) ? FileText() : std::string();
    const TStoreAside r = KeepDamagedStoreAside(path_, found);
    if (c.renamed) {
      EXPECT_EQ(r.Outcome, TStoreAside::Renamed);
      EXPECT_EQ(r.Name, path_ + ".damaged");
      EXPECT_EQ(ReadWholeFileOrThrow(path_ + ".damaged"), kDamaged);
      EXPECT_FALSE(fs::exists(path_));
      continue;
    }
    EXPECT_EQ(r.Outcome, TStoreAside::NotThere);
    EXPECT_FALSE(fs::exists(path_ + ".damaged-2"));
    if (!before.empty()) {
      EXPECT_EQ(FileText(), before);
    }
    EXPECT_EQ(fs::exists(path_), !before.empty());
  }
  // The first editor's fresh store is read as it is.
  SetFileText(kDamaged);
  const TStoreFileState found = FoundDamaged(AnyRead);
  ASSERT_EQ(KeepDamagedStoreAside(path_, found).Outcome, TStoreAside::Renamed);
  {
    TRegistry reg;
    Open(reg, "K").WriteInteger("Width", 640);
  }
  EXPECT_EQ(KeepDamagedStoreAside(path_, found).Outcome, TStoreAside::NotThere);
  TRegistry reg;
  EXPECT_EQ(Open(reg, "K").ReadInteger("Width"), 640);
  EXPECT_FALSE(fs::exists(path_ + ".damaged-2"));
}

// A damaged file in a folder that cannot be written stays as it is; this run reads an empty store in its place,
// keeps its changes in memory and says once that they cannot be saved.
TEST_F(Store, DamagedFileThatCannotBeKeptAsideIsLeftAndTheStoreReadsEmpty) {
  std::vector<std::string> stores;
  // A file no writer can touch, even with every privilege, and a user's folder that became read-only.
  if (FileExists("/sys/devices/system/cpu/online")) stores.push_back("/sys/devices/system/cpu/online");
  if (::geteuid() != 0) {
    fs::create_directories(dir_ / "ro");
    WriteFileAtomic((dir_ / "ro" / "registry").string(), kDamaged);
    ::chmod((dir_ / "ro").c_str(), 0500);
    stores.push_back((dir_ / "ro" / "registry").string());
  }
  if (stores.empty()) GTEST_SKIP() << "no folder that cannot be written";
  for (const std::string& store : stores) {
    SCOPED_TRACE(store);
    std::vector<std::string> told;
    SetUnsavedSettingsHandler([&](const std::string& why) { told.push_back(why); });
    ::setenv("DRAVIK_REGISTRY", store.c_str(), 1);
    const std::string text = ReadWholeFileOrThrow(store);
    const TStoreFileState found = FoundDamaged(AnyRead);
    ASSERT_TRUE(found.Present);
    const TStoreAside r = KeepDamagedStoreAside(store, found);
    EXPECT_EQ(r.Outcome, TStoreAside::LeftInPlace);
    EXPECT_FALSE(r.Reason.empty());
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.KeyExists("K"));
    ASSERT_TRUE(reg.OpenKey("K", true));
    reg.WriteInteger("Width", 640);
    reg.WriteInteger("Height", 480);
    EXPECT_EQ(reg.ReadInteger("Width"), 640);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(store), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("cannot be kept aside"), std::string::npos) << told[0];
    EXPECT_EQ(ReadWholeFileOrThrow(store), text);
    SetUnsavedSettingsHandler(nullptr);
  }
  ::chmod((dir_ / "ro").c_str(), 0700);
}

// The editor's close writes what it holds; what it did not change itself is not written back over what another
// program (the clean-up tool, another editor) did meanwhile.
TEST_F(Store, AChangedOnlyBatchSavesOnlyWhatThisProcessChanged) {
  SetFileText(
      "[HKEY_LOCAL_MACHINE\\K]\n\"A\"=dword:00000001\n\"B\"=dword:00000002\n\"C\"=dword:00000003\n"
      "[HKEY_LOCAL_MACHINE\\K\\Sub]\n\"D\"=dword:00000004\n");
  StartStoreSession();
  {
    TRegistry reg;
    Open(reg, "K").WriteInteger("F", 6);  // this process's own change, saved at once
  }
  // Another program removes nearly everything and changes C.
  SetFileText("[HKEY_LOCAL_MACHINE\\K]\n\"C\"=dword:0000001e\n");
  {
    TRegistryBatch batch(TBatchWrites::ChangedOnly);
    TRegistry reg;
    Open(reg, "K");
    reg.WriteInteger("A", 1);  // as this process knew it
    reg.DeleteValue("B");
    reg.WriteInteger("B", 20);  // changed
    reg.WriteInteger("C", 3);   // as known: the other program's value stays
    reg.WriteInteger("F", 6);   // as this process last wrote it
    Open(reg, "\\K\\Sub").WriteInteger("D", 4);
    Open(reg, "\\K\\Opened");
    Open(reg, "\\K\\New\\Deep").WriteString("G", "seven");
    EXPECT_EQ(reg.ReadString("G"), "seven");  // reads in the batch see its writes
  }
  Reload();
  TRegistry reg;
  Open(reg, "K");
  std::vector<std::string> names;
  reg.GetValueNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"C", "B"}));
  EXPECT_EQ(reg.ReadInteger("C"), 30);
  EXPECT_EQ(reg.ReadInteger("B"), 20);
  reg.GetKeyNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"New"}));
  EXPECT_EQ(Open(reg, "\\K\\New\\Deep").ReadString("G"), "seven");
}

// The editor marks its use of the store for as long as it runs; the clean-up tool looks for that mark.
TEST_F(Store, ASessionShowsWhileItsProcessRuns) {
  EXPECT_FALSE(StoreInUse(path_));
  TStoreSessionChild editor;
  EXPECT_TRUE(StoreInUse(path_));
  EXPECT_FALSE(StoreInUse(path_ + "-another"));
  editor.End();
  EXPECT_FALSE(StoreInUse(path_));
}

int Spawn(const std::vector<std::string>& args, pid_t* pid) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return posix_spawn(pid, argv[0], nullptr, nullptr, argv.data(), environ);
}

TEST_F(Store, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kCount = 150;
  pid_t a, b;
  ASSERT_EQ(Spawn({REGWRITER_PATH, "Software\\Shared", "A", std::to_string(kCount)}, &a), 0);
  ASSERT_EQ(Spawn({REGWRITER_PATH, "Software\\Shared", "B", std::to_string(kCount)}, &b), 0);
  // This process writes at the same time.
  TRegistry reg;
  Open(reg, "Software\\Shared");
  for (int i = 0; i < kCount; ++i) reg.WriteString("C" + std::to_string(i), std::to_string(i));
  for (pid_t p : {a, b}) {
    int status = 0;
    ASSERT_EQ(waitpid(p, &status, 0), p);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::vector<std::string> names;
  reg.GetValueNames(names);
  EXPECT_EQ(names.size(), size_t(3 * kCount));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(reg.ReadInteger("A" + std::to_string(i)), i);
    EXPECT_EQ(reg.ReadInteger("B" + std::to_string(i)), i);
    EXPECT_EQ(reg.ReadString("C" + std::to_string(i)), std::to_string(i));
  }
  EXPECT_TRUE(reg.KeyExists("A"));
  EXPECT_TRUE(reg.KeyExists("B"));
}

}  // namespace

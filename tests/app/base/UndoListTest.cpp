// The undo history: snapshots as diagram files in a private folder, 40 steps, undo and redo.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <atomic>
#include <functional>

#include <fstream>

#include "AppTestSupport.h"
#include "app/base/uUndoList.h"
#include "board/QXChessBrd.h"

// The syncs to the disk that this test program makes, counted on their way to the C library's.
std::atomic<int> g_syncs{0};
extern "C" int fsync(int fd) {
  ++g_syncs;
  static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  return next(fd);
}
extern "C" int fdatasync(int fd) {
  ++g_syncs;
  static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
  return next(fd);
}

namespace {

namespace fs = std::filesystem;

class UndoListTest : public apptest::AppTest {
 protected:
  // Makes one edit: a piece on a3 whose code counts the edits, and a header text that does too.
  void Edit(int n) {
    board.SetPiece(0, 2, 1 + n % 12);
    header.Text = "edit " + std::to_string(n);
  }
  void Push(TUndoList& list) { list.AddStep(board, header, footer); }
  static int FilesOnDisk(const TUndoList& list) {
    if (list.SnapshotFolder().empty()) return 0;
    int n = 0;
    for (auto& e : fs::directory_iterator(list.SnapshotFolder()))
      n += e.is_regular_file() && e.path().extension() == ".tmp";
    return n;
  }
  static void ExpectState(const TUndoList& list, int count, int current) {
    EXPECT_EQ(list.Count(), count);
    EXPECT_EQ(list.Current, current);
    EXPECT_EQ(list.CanUndo(), current > 1);
    EXPECT_EQ(list.CanRedo(), current < count);
    EXPECT_EQ(FilesOnDisk(list), count);
  }

  TqxChessBrd board;
  THeaderFooterInfo header, footer;
};

// A step that changes nothing is none: a second snapshot of the same state adds nothing, and after an Undo the
// steps beyond stay for Redo until a change comes.
TEST_F(UndoListTest, AStepThatChangesNothingIsNone) {
  TUndoList list(dir_.Path());
  Push(list);
  Push(list);
  ExpectState(list, 1, 1);
  Edit(1);
  Push(list);
  Push(list);
  ExpectState(list, 2, 2);
  list.Undo(board, header, footer);
  Push(list);
  ExpectState(list, 2, 1);
  list.Redo(board, header, footer);
  EXPECT_EQ(header.Text, "edit 1");
  list.Undo(board, header, footer);
  Edit(2);
  Push(list);
  ExpectState(list, 2, 2);
  EXPECT_EQ(board.Squares[0][2].Piece, 3);
}

// A snapshot is the editor's own scratch, gone when the editor ends: a step, an undo and a redo wait for no disk.
// (A busy disk held every edit up for a second, so that the next keys found the board as it was.)
TEST_F(UndoListTest, StepsWaitForNoDisk) {
  TUndoList list(dir_.Path());
  Push(list);  // the private folder is made
  const int before = g_syncs;
  for (int n = 1; n <= 3; ++n) {
    Edit(n);
    Push(list);
  }
  list.Undo(board, header, footer);
  EXPECT_EQ(header.Text, "edit 2");
  list.Redo(board, header, footer);
  EXPECT_EQ(header.Text, "edit 3");
  EXPECT_EQ(g_syncs - before, 0);
  ExpectState(list, 4, 4);
}

TEST_F(UndoListTest, UndoAndRedoWalkTheSnapshots) {
  TUndoList list(dir_.Path());
  ExpectState(list, 0, 0);
  Push(list);  // the state at start
  ExpectState(list, 1, 1);
  Edit(1);
  Push(list);
  ExpectState(list, 2, 2);

  list.Undo(board, header, footer);
  ExpectState(list, 2, 1);
  EXPECT_EQ(board.Squares[0][2].Piece, 0);
  EXPECT_EQ(header.Text, "");
  list.Undo(board, header, footer);  // nothing before the first snapshot
  ExpectState(list, 2, 1);

  list.Redo(board, header, footer);
  ExpectState(list, 2, 2);
  EXPECT_EQ(board.Squares[0][2].Piece, 2);
  EXPECT_EQ(header.Text, "edit 1");
  list.Redo(board, header, footer);
  ExpectState(list, 2, 2);
  EXPECT_TRUE(messages_.Calls.empty());
}

TEST_F(UndoListTest, AnEditAfterUndoDropsTheRedoSteps) {
  TUndoList list(dir_.Path());
  Push(list);
  Edit(1);
  Push(list);
  Edit(2);
  Push(list);
  const std::string third = list.Files[2];
  list.Undo(board, header, footer);
  Edit(3);
  Push(list);
  ExpectState(list, 3, 3);
  EXPECT_FALSE(fs::exists(third));
  EXPECT_NE(list.Files[2], third);
  list.Undo(board, header, footer);
  EXPECT_EQ(header.Text, "edit 1");
}

TEST_F(UndoListTest, FortyStepsAreKept) {
  TUndoList list(dir_.Path());
  Push(list);
  const std::string first = list.Files[0];
  for (int n = 1; n <= 39; ++n) {
    Edit(n);
    Push(list);
  }
  ExpectState(list, 40, 40);
  EXPECT_TRUE(fs::exists(first));
  Edit(40);
  Push(list);  // the 41st snapshot replaces the first
  ExpectState(list, 40, 40);
  EXPECT_FALSE(fs::exists(first));
  for (int n = 0; n < 39; ++n) list.Undo(board, header, footer);
  ExpectState(list, 40, 1);
  EXPECT_EQ(header.Text, "edit 1");  // the oldest step left
}

TEST_F(UndoListTest, ClearDeletesEverySnapshot) {
  std::string folder;
  {
    TUndoList list(dir_.Path());
    Push(list);
    Edit(1);
    Push(list);
    folder = list.SnapshotFolder();
    list.Clear();
    ExpectState(list, 0, 0);
    Push(list);
    ExpectState(list, 1, 1);
  }
  // Destroying the list removes its files and its folder.
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(UndoListTest, SnapshotsLiveInAPrivateFolderOfTheList) {
  TUndoList a(dir_.Path() + "/"), b(dir_.Path());
  EXPECT_EQ(a.Folder, b.Folder);
  Push(a);
  Push(b);
  ASSERT_FALSE(a.SnapshotFolder().empty());
  EXPECT_NE(a.SnapshotFolder(), b.SnapshotFolder());
  EXPECT_EQ(fs::path(a.SnapshotFolder()).parent_path(), fs::path(dir_.Path()));
  struct stat st {};
  ASSERT_EQ(::stat(a.SnapshotFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string name = fs::path(a.Files[0]).filename().string();
  ASSERT_EQ(name.size(), 12u);
  EXPECT_EQ(name.substr(8), ".tmp");
  for (char c : name.substr(0, 8)) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c))) << name;
}

TEST_F(UndoListTest, ADrawnNameInUseIsDrawnAgainWhateverItsCase) {
  platform::FakeRandom random;
  for (int v : {0, 0, 0, 0, 0, 0, 0, 0, 26, 26, 26, 26, 26, 26, 26, 26, 1, 1, 1, 1, 1, 1, 1, 1})
    random.Values.push_back(v);
  platform::ScopedService use(random);
  TUndoList list(dir_.Path());
  Push(list);
  Edit(1);
  Push(list);
  EXPECT_EQ(fs::path(list.Files[0]).filename(), "AAAAAAAA.tmp");
  EXPECT_EQ(fs::path(list.Files[1]).filename(), "BBBBBBBB.tmp");

  // A file that is already there (not one of the list's) is not overwritten either.
  random.Values.assign(8, 2);
  for (int i = 0; i < 8; ++i) random.Values.push_back(3);
  { std::ofstream(list.SnapshotFolder() + "/CCCCCCCC.tmp") << "someone else's"; }
  Edit(2);
  Push(list);
  EXPECT_EQ(fs::path(list.Files[2]).filename(), "DDDDDDDD.tmp");
  std::ifstream in(list.SnapshotFolder() + "/CCCCCCCC.tmp");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "someone else's");
}

TEST_F(UndoListTest, AnUnreadableSnapshotIsReportedAndTheHistoryMovesOn) {
  TUndoList list(dir_.Path());
  Push(list);
  Edit(1);
  Push(list);
  Edit(2);
  Push(list);
  list.Undo(board, header, footer);  // at 2, "edit 1"
  std::ofstream(list.Files[0], std::ios::trunc) << "not a diagram";
  fs::remove(list.Files[2]);

  list.Undo(board, header, footer);  // snapshot 1 is corrupt: the board stays, the step is taken
  EXPECT_EQ(list.Current, 1);
  EXPECT_FALSE(list.CanUndo());
  EXPECT_EQ(header.Text, "edit 1");
  EXPECT_EQ(board.Squares[0][2].Piece, 2);
  ASSERT_EQ(messages_.Calls.size(), 1u);
  EXPECT_EQ(messages_.Calls[0].Msg, "Invalid diagram file.");
  list.Redo(board, header, footer);  // snapshot 2 reads again
  EXPECT_EQ(list.Current, 2);
  EXPECT_EQ(header.Text, "edit 1");
  list.Redo(board, header, footer);  // snapshot 3 is gone (the reader is silent about a missing file)
  EXPECT_EQ(list.Current, 3);
  EXPECT_FALSE(list.CanRedo());
  EXPECT_EQ(header.Text, "edit 1");
  EXPECT_EQ(messages_.Calls.size(), 1u);
  list.Undo(board, header, footer);  // and the readable step before it is still reached
  EXPECT_EQ(list.Current, 2);
  EXPECT_EQ(header.Text, "edit 1");
}

TEST_F(UndoListTest, TheFolderIsCheckedBeforeEachSnapshotAndALinkNeverFollowed) {
  const fs::path root(dir_.Path());
  struct Case {
    const char* what;
    std::function<void(const std::string& folder)> spoil;
  } cases[] = {
      {"gone", [](const std::string& f) { fs::remove_all(f); }},
      {"a link planted in its place",
       [root](const std::string& f) {
         fs::remove_all(f);
         fs::create_directories(root / "elsewhere");
         fs::create_directory_symlink(root / "elsewhere", f);
       }},
      {"opened to others", [](const std::string& f) { ::chmod(f.c_str(), 0777); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "elsewhere");
    TUndoList list(root.string());
    Push(list);
    Edit(1);
    Push(list);
    const std::string old = list.SnapshotFolder();
    c.spoil(old);
    Edit(2);
    Push(list);
    EXPECT_NE(list.SnapshotFolder(), old);
    struct stat st {};
    ASSERT_EQ(::lstat(list.SnapshotFolder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The steps of the spoiled folder are forgotten; the new snapshot begins the history.
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Current, 1);
    EXPECT_EQ(fs::path(list.Files[0]).parent_path(), fs::path(list.SnapshotFolder()));
    if (fs::exists(root / "elsewhere")) {
      EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    }
    list.Clear();
    if (fs::is_symlink(old)) fs::remove(old);
  }
}

TEST_F(UndoListTest, FoldersOfEditorsThatNoLongerRunAreRemoved) {
  const fs::path root(dir_.Path());
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = "dravik-undo-" + std::to_string(gone) + "-";
  auto folder = [&](const std::string& name, mode_t mode) {
    fs::create_directories(root / name);
    std::ofstream(root / name / "ABCDEFGH.tmp") << "snapshot";
    ::chmod((root / name).c_str(), mode);
  };
  folder(dead + "aaaaaa", 0700);  // removed: an earlier version's, long untouched
  const timeval longAgo[2] = {{::time(nullptr) - 2 * 24 * 60 * 60, 0}, {::time(nullptr) - 2 * 24 * 60 * 60, 0}};
  ::utimes((root / (dead + "aaaaaa")).c_str(), longAgo);
  folder("dravik-undo-" + std::to_string(::getpid()) + "-bbbbbb", 0700);  // a running editor's
  folder("dravik-undo-1-cccccc", 0700);                                   // a running process
  folder(dead + "dddddd", 0755);                                          // not one the editor made
  fs::create_directories(root / "target");
  std::ofstream(root / "target" / "keep.tmp") << "keep";
  fs::create_directory_symlink(root / "target", root / (dead + "eeeeee"));  // a link: never followed
  TUndoList list(root.string());
  EXPECT_FALSE(fs::exists(root / (dead + "aaaaaa")));
  EXPECT_TRUE(fs::exists(root / ("dravik-undo-" + std::to_string(::getpid()) + "-bbbbbb/ABCDEFGH.tmp")));
  EXPECT_TRUE(fs::exists(root / "dravik-undo-1-cccccc/ABCDEFGH.tmp"));
  EXPECT_TRUE(fs::exists(root / (dead + "dddddd/ABCDEFGH.tmp")));
  EXPECT_TRUE(fs::exists(root / "target/keep.tmp"));
  EXPECT_TRUE(fs::is_symlink(root / (dead + "eeeeee")));
}

TEST_F(UndoListTest, AFailedSnapshotKeepsTheHistory) {
  const std::string parent = dir_ / "undo";
  fs::create_directories(parent);
  TUndoList list(parent);
  Push(list);
  Edit(1);
  Push(list);
  list.Undo(board, header, footer);
  const std::vector<std::string> files = list.Files;
  // The folder is gone and a plain file stands in its place: no snapshot can be written.
  fs::remove_all(parent);
  { std::ofstream(parent) << "x"; }
  Edit(2);
  EXPECT_THROW(Push(list), std::exception);
  EXPECT_EQ(list.Files, files);  // the redo step was not dropped before the write
  EXPECT_EQ(list.Current, 1);
}

}  // namespace

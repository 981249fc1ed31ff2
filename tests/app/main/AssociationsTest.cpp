// The file associations: the start-up question and its answers, what the store and the desktop get, and the
// desktop's own tools reading what was written, on temporary XDG folders.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <set>

#include "AppTestSupport.h"
#include "app/main/CDravik.h"
#include "app/dialogs/FileType.h"
#include "app/main/ProgramMain.h"
#include "platform/Associations.h"
#include "platform/Files.h"
#include "platform/Registry.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::HKEY_CLASSES_ROOT;
using platform::kFileKinds;

enum class Answer { Yes, No, Close };
enum class Before { None, StoreOnly, DesktopOnly, Both, BothOtherCase, Other };

struct ToolRun {
  int Status = -1;
  std::string Out;
};

// Runs a program with the test's environment and collects its standard output.
ToolRun Execute(const std::vector<std::string>& argv, const std::string& outFile) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = 0;
  ToolRun r;
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  std::ifstream in(outFile);
  r.Out.assign(std::istreambuf_iterator<char>(in), {});
  return r;
}

class Associations : public apptest::AppTest {
 protected:
  void SetUp() override {
    apptest::AppTest::SetUp();
    CreateApplicationWindows({});
    FileTypeDialogRunner = [this](TfrmFileType& d) { AnswerDialog(d); };
  }
  void TearDown() override {
    FreeApplicationWindows();
    apptest::AppTest::TearDown();
  }

  fs::path D() const { return fs::path(dir_.Path()); }
  platform::TXdgFolders Xdg() const { return platform::TXdgFolders::FromEnvironment(); }
  platform::TDesktopAssociations Desktop() const {
    return platform::TDesktopAssociations(Xdg(), paths_.File, paths_.Dir + "icons/hicolor");
  }
  // Every test starts from an empty store and empty desktop folders.
  void Reset() {
    fs::remove(D() / "registry");
    fs::remove_all(D() / "xdg-data");
    fs::remove_all(D() / "xdg-config");
    questions_.clear();
    answers_.clear();
  }
  void AnswerDialog(TfrmFileType& d) {
    d.show();
    questions_.push_back(
        {d.windowTitle().toStdString(), d.lblQuery->text().toStdString(), d.chkRegister->text().toStdString()});
    ASSERT_FALSE(answers_.empty()) << "unexpected question";
    auto [answer, checked] = answers_.front();
    answers_.erase(answers_.begin());
    d.chkRegister->setChecked(checked);
    if (answer == Answer::Yes) QTest::keyClick(&d, Qt::Key_Return);
    else if (answer == Answer::No) QTest::keyClick(&d, Qt::Key_Escape);
    else d.close();  // the title-bar button runs neither handler
    EXPECT_FALSE(d.isVisible());
  }
  static void PutStore(int kind, const std::string& command) {
    platform::TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    reg.OpenKey(kFileKinds[kind].Ext, true);
    reg.WriteString("", kFileKinds[kind].TypeName);
    reg.CloseKey();
    reg.OpenKey(std::string(kFileKinds[kind].TypeName) + "\\Shell\\Open\\Command", true);
    reg.WriteString("", command);
    reg.CloseKey();
  }
  static std::string StoreCommand(int kind) {
    platform::TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    if (!reg.OpenKeyReadOnly(std::string(kFileKinds[kind].TypeName) + "\\Shell\\Open\\Command")) return "";
    return reg.ReadString("");
  }
  std::string DefaultApp(int kind) const {
    std::string text;
    platform::ReadWholeFile(Xdg().ConfigHome + "/mimeapps.list", text);
    return platform::DefaultApplication(text, kFileKinds[kind].Mime);
  }
  void Prepare(int kind, Before b) {
    switch (b) {
      case Before::None: break;
      case Before::StoreOnly: PutStore(kind, platform::OpenCommand(paths_.File)); break;
      case Before::DesktopOnly: Desktop().Register(kind); break;
      case Before::Both:
        PutStore(kind, platform::OpenCommand(paths_.File));
        Desktop().Register(kind);
        break;
      case Before::BothOtherCase: {
        std::string upper = paths_.File;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        PutStore(kind, platform::OpenCommand(upper));
        Desktop().Register(kind);
        break;
      }
      case Before::Other: {
        PutStore(kind, "/usr/bin/scid \"%1\"");
        std::string list = Xdg().ConfigHome + "/mimeapps.list", text;
        platform::ReadWholeFile(list, text);
        fs::create_directories(Xdg().ConfigHome);
        platform::WriteFileAtomic(list, platform::WithDefaultApplication(text, kFileKinds[kind].Mime, "scid.desktop"));
        break;
      }
    }
  }
  void QuestionTable(Before before);
  bool Ours(int kind) const { return StoreOpensWithEditor(kind) && Desktop().IsOurs(kind); }

  struct Question {
    std::string title, text, box;
  };
  std::vector<Question> questions_;
  std::vector<std::pair<Answer, bool>> answers_;
};

// Ask x Do x answer x box for one state of the PGN and EPD associations before the start.
void Associations::QuestionTable(Before before) {
  {
    for (bool ask : {false, true})
      for (bool doReg : {false, true})
        for (Answer answer : {Answer::Yes, Answer::No, Answer::Close})
          for (bool checked : {false, true}) {
            SCOPED_TRACE(testing::Message() << "before " << int(before) << " ask " << ask << " do " << doReg
                                            << " answer " << int(answer) << " checked " << checked);
            const bool wasOurs = before == Before::Both || before == Before::BothOtherCase;
            const bool asked = !wasOurs && ask;
            // Without a question the answer does not matter: one round is enough.
            if (!asked && (answer != Answer::Yes || checked)) continue;
            Reset();
            // PGN and EPD start alike; diagrams start from nothing.
            for (int kind : {0, 1}) Prepare(kind, before);
            TProgramSettings& ps = ProgramSettings;
            ps.AskPGNReg = ps.AskEPDReg = ask;
            ps.DoPGNReg = ps.DoEPDReg = doReg;
            if (asked) answers_ = {{answer, checked}, {answer, checked}};
            frmCDravik->CheckAssociations();

            ASSERT_EQ(questions_.size(), asked ? 2u : 0u);
            if (asked) {
              EXPECT_NE(questions_[0].text.find("view PGN files."), std::string::npos);
              EXPECT_NE(questions_[1].text.find("view EPD files."), std::string::npos);
            }
            bool expectAsk = ask, expectDo = doReg;
            if (asked && answer != Answer::Close) {
              expectAsk = !checked;
              expectDo = answer == Answer::Yes;
            }
            EXPECT_EQ(ps.AskPGNReg, expectAsk);
            EXPECT_EQ(ps.DoPGNReg, expectDo);
            EXPECT_EQ(ps.AskEPDReg, expectAsk);
            EXPECT_EQ(ps.DoEPDReg, expectDo);
            const bool stored = asked && answer != Answer::Close;
            for (const char* name : {"AskPGNReg", "DoPGNReg", "AskEPDReg", "DoEPDReg"}) {
              auto v = StoredInt(RegMainKey, name);
              ASSERT_EQ(v.has_value(), stored) << name;
              if (stored) {
                EXPECT_EQ(*v, std::string(name).rfind("Ask", 0) == 0 ? expectAsk : expectDo) << name;
              }
            }
            const bool registered = wasOurs || expectDo;
            for (int kind : {0, 1}) {
              EXPECT_EQ(Ours(kind), registered) << kind;
              if (registered) continue;
              // Left as it was.
              EXPECT_EQ(StoreOpensWithEditor(kind), before == Before::StoreOnly) << kind;
              EXPECT_EQ(Desktop().IsOurs(kind), before == Before::DesktopOnly) << kind;
              if (before == Before::Other) {
                EXPECT_EQ(StoreCommand(kind), "/usr/bin/scid \"%1\"");
                EXPECT_EQ(DefaultApp(kind), "scid.desktop");
              }
            }
            if (before == Before::BothOtherCase) {
              EXPECT_NE(StoreCommand(0), platform::OpenCommand(paths_.File));
            }
            EXPECT_TRUE(Ours(2));  // diagrams, silently
          }
  }
}

TEST_F(Associations, QuestionWhenNothingIsAssociated) { QuestionTable(Before::None); }
TEST_F(Associations, QuestionWhenOnlyTheStoreIsOurs) { QuestionTable(Before::StoreOnly); }
TEST_F(Associations, QuestionWhenOnlyTheDesktopIsOurs) { QuestionTable(Before::DesktopOnly); }
TEST_F(Associations, NoQuestionWhenBothAreOurs) { QuestionTable(Before::Both); }
TEST_F(Associations, NoQuestionWhenBothAreOursInOtherLetterCase) { QuestionTable(Before::BothOtherCase); }
TEST_F(Associations, AnotherProgramsAssociationIsTakenOnlyWithDo) { QuestionTable(Before::Other); }

TEST_F(Associations, TheQuestionsTextsAndTheStoreEntries) {
  Reset();
  answers_ = {{Answer::Yes, true}, {Answer::No, false}};
  frmCDravik->CheckAssociations();
  ASSERT_EQ(questions_.size(), 2u);
  EXPECT_EQ(questions_[0].title, "File Extensions...");
  EXPECT_EQ(questions_[0].text,
            "Chess Dravik is currently not the default program to view PGN files.\r\n\r\nDo you want to use Chess "
            "Dravik to view PGN files when eg. double clicking them in Explorer?");
  EXPECT_EQ(questions_[0].box, "Do not ask anymore for PGN Files");
  EXPECT_EQ(questions_[1].box, "Do not ask anymore for EPD Files");
  // Yes with the box checked for PGN; No without it for EPD: asked again next time.
  EXPECT_EQ(StoredInt(RegMainKey, "AskPGNReg"), 0);
  EXPECT_EQ(StoredInt(RegMainKey, "DoPGNReg"), 1);
  EXPECT_EQ(StoredInt(RegMainKey, "AskEPDReg"), 1);
  EXPECT_EQ(StoredInt(RegMainKey, "DoEPDReg"), 0);
  const std::string program = paths_.File;
  platform::TRegistry reg;
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  struct Entry {
    const char* key;
    std::string value;
  };
  const Entry entries[] = {
      {".PGN", "PGN Chess File"},
      {"PGN Chess File", "PGN Chess File"},
      {"PGN Chess File\\Shell\\Open\\Command", "\"" + program + "\" \"%1\""},
      {"PGN Chess File\\DefaultIcon", program + ",1"},
      {".ZDG", "Chess Dravik Diagram"},
      {"Chess Dravik Diagram", "Chess Dravik Diagram"},
      {"Chess Dravik Diagram\\Shell\\Open\\Command", "\"" + program + "\" \"%1\""},
      {"Chess Dravik Diagram\\DefaultIcon", program + ",3"},
  };
  for (const Entry& e : entries) {
    ASSERT_TRUE(reg.OpenKeyReadOnly(e.key)) << e.key;
    EXPECT_EQ(reg.ReadString(""), e.value) << e.key;
    reg.CloseKey();
  }
  EXPECT_FALSE(reg.KeyExists(".EPD"));
  questions_.clear();
  answers_ = {{Answer::No, true}};
  frmCDravik->CheckAssociations();  // only EPD is asked again
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].box, "Do not ask anymore for EPD Files");
  questions_.clear();
  frmCDravik->CheckAssociations();  // and now never again
  EXPECT_TRUE(questions_.empty());
}

TEST_F(Associations, FailedWritesAreSkippedAndStartUpGoesOn) {
  ShipDefaultDiagram();
  // The data folder cannot be made (a file stands in its place), and the store cannot be saved.
  Reset();
  FreeApplicationWindows();
  { std::ofstream(D() / "xdg-data") << "not a folder"; }
  ProgramSettings = TProgramSettings();
  CreateApplicationWindows({});
  answers_ = {{Answer::Yes, false}, {Answer::Yes, false}};
  frmCDravik->show();
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(questions_.size(), 2u);
  EXPECT_FALSE(frmCDravik->qxChessBrd1->IsEmpty());  // the default diagram was loaded
  EXPECT_FALSE(Desktop().IsOurs(0));
  EXPECT_TRUE(StoreOpensWithEditor(0));
}

// A program folder whose name is not valid UTF-8 cannot stand in a desktop entry: Yes says why, the store's
// part is written, and the question does not come back at the next start.
TEST_F(Associations, AProgramFolderThatIsNotUtf8IsSaidOnYesAndNotAskedAgain) {
  Reset();
  fs::create_directories(D() / "caf\xe9");
  paths_.File = (D() / "caf\xe9" / "dravik").string();
  paths_.Dir = (D() / "caf\xe9").string() + "/";
  answers_ = {{Answer::Yes, false}, {Answer::Yes, false}};
  messages_.Calls.clear();
  frmCDravik->CheckAssociations();
  EXPECT_EQ(questions_.size(), 2u);
  const std::string reason = platform::DesktopExecRefusal(paths_.File);
  EXPECT_NE(reason, "");
  std::vector<std::string> said;
  for (const auto& c : messages_.Calls) said.push_back(c.Msg);
  EXPECT_EQ(said, (std::vector<std::string>{"The desktop cannot open PGN files with the editor:\r\n" + reason,
                                            "The desktop cannot open EPD files with the editor:\r\n" + reason}));
  EXPECT_TRUE(StoreOpensWithEditor(0));
  EXPECT_FALSE(fs::exists(D() / "xdg-data" / "applications" / "chess-dravik.desktop"));
  questions_.clear();
  messages_.Calls.clear();
  frmCDravik->CheckAssociations();  // the next start
  EXPECT_TRUE(questions_.empty());
  EXPECT_TRUE(messages_.Calls.empty());
}

// ---- The desktop's own tools on temporary folders ----

class DesktopTools : public Associations {
 protected:
  void SetUp() override {
    Associations::SetUp();
    // The system's lists and the desktop's name are the test's too.
    for (const char* var : {"XDG_CONFIG_DIRS", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"}) {
      const char* v = std::getenv(var);
      savedXdg_.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("XDG_CONFIG_DIRS", (D() / "sys-config").c_str(), 1);
    setenv("XDG_DATA_DIRS", ((D() / "sys-data").string() + ":/usr/share").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    InstallProgram("prog dir/a \"b$HOME`touch pwned`");
    platform::SetToolRunner([this](const std::vector<std::string>& argv) {
      runs_.push_back(argv);
      platform::SpawnTool(argv);
    });
    Reset();
    fs::create_directories(Xdg().ConfigHome);
    platform::WriteFileAtomic(Xdg().ConfigHome + "/mimeapps.list", kOtherLines);
    fs::create_directories(Xdg().DataHome + "/applications");
    platform::WriteFileAtomic(Xdg().DataHome + "/applications/other.desktop",
                              "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n");
  }
  void TearDown() override {
    for (auto& [var, value] : savedXdg_) {
      if (value) setenv(var, value->c_str(), 1);
      else unsetenv(var);
    }
    Associations::TearDown();
  }
  // The "editor" in a folder of that name below the test's folder: it writes its arguments, one per line, into
  // a file (written beside and renamed, so that the file is whole once it exists).
  void InstallProgram(const std::string& folder) {
    progDir_ = D() / "progs" / folder;
    fs::create_directories(progDir_);
    fs::copy(std::string(DRAVIK_SOURCE_DIR) + "/data/icons", progDir_ / "icons",
             fs::copy_options::recursive | fs::copy_options::skip_existing);
    paths_.Dir = progDir_.string() + "/";
    paths_.File = (progDir_ / "dravik").string();
    std::ofstream(paths_.File) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << (D() / "started~").string()
                               << "'\nmv '" << (D() / "started~").string() << "' '" << (D() / "started").string()
                               << "'\n";
    fs::permissions(paths_.File, fs::perms::owner_all);
  }
  // The arguments the "editor" was started with, once it has written them.
  std::vector<std::string> Started() {
    for (int i = 0; i < 500 && !fs::exists(D() / "started"); ++i) usleep(20000);
    std::vector<std::string> args;
    std::ifstream in(D() / "started");
    for (std::string a; std::getline(in, a);) args.push_back(a);
    fs::remove(D() / "started");
    return args;
  }
  // Another program's desktop entry that the desktop counts as installed.
  void InstallOther(const std::string& id, const std::string& folder = "") {
    fs::path dir = folder.empty() ? fs::path(Xdg().DataHome) / "applications" : fs::path(folder);
    fs::create_directories(dir);
    platform::WriteFileAtomic((dir / id).string(), "[Desktop Entry]\nType=Application\nName=" + id +
                                                       "\nExec=true %f\nMimeType=" + kFileKinds[0].Mime + ";" +
                                                       kFileKinds[1].Mime + ";" + kFileKinds[2].Mime + ";\n");
  }
  ToolRun Tool(const std::vector<std::string>& argv) { return Execute(argv, (D() / "tool-output").string()); }
  // The type's default application as GLib finds it.
  std::string GioDefault(const std::string& mime) {
    ToolRun g = Tool({"gio", "mime", mime});
    std::string first = g.Out.substr(0, g.Out.find('\n'));
    if (first.rfind("Default application", 0) != 0) return "";
    return first.substr(first.rfind(": ") + 2);
  }
  // xdg-open as it runs in a session with the given desktop ("": none known), where its own launcher reads our
  // entry; the launcher runs the program and waits for it.
  ToolRun XdgOpen(const std::string& desktop, const std::string& file) {
    std::vector<std::string> argv = {"env"};
    for (const char* var : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                            "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "DESKTOP", "WAYLAND_DISPLAY"})
      argv.insert(argv.end(), {"-u", var});
    if (!desktop.empty()) argv.push_back("XDG_CURRENT_DESKTOP=" + desktop);
    // A display it only checks for; no session bus to ask; no browser to fall back on.
    argv.insert(argv.end(), {"DISPLAY=:1999", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "BROWSER=false",
                             "xdg-open", file});
    return Tool(argv);
  }
  static std::string Text(const std::string& path) {
    std::string text;
    platform::ReadWholeFile(path, text);
    return text;
  }
  static void Put(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    platform::WriteFileAtomic(path, text);
  }
  // Every file below the two XDG folders with its contents, without the caches the desktop's tools make.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> r;
    for (const fs::path& root : {D() / "xdg-data", D() / "xdg-config"})
      for (auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), D()).string();
        bool cache = rel.rfind("xdg-data/mime/", 0) == 0 && rel.rfind("xdg-data/mime/packages/", 0) != 0;
        if (cache || e.path().filename() == "mimeinfo.cache" || e.path().filename() == "icon-theme.cache") continue;
        r[rel] = Text(e.path().string());
      }
    return r;
  }
  // The folders below the data folder's icons, and the icons folder itself.
  std::set<std::string> IconFolders() const {
    std::set<std::string> r;
    std::error_code ec;
    if (fs::is_directory(D() / "xdg-data/icons")) r.insert("icons");
    for (auto& e : fs::recursive_directory_iterator(D() / "xdg-data/icons", ec))
      if (e.is_directory()) r.insert(fs::relative(e.path(), D() / "xdg-data").string());
    return r;
  }
  void RegisterAll() {
    questions_.clear();
    answers_ = {{Answer::Yes, false}, {Answer::Yes, false}};
    frmCDravik->CheckAssociations();
    ASSERT_EQ(questions_.size(), 2u);
  }

  static constexpr const char* kOtherLines =
      "[Default Applications]\ntext/plain=other.desktop;\n\n[Added Associations]\nimage/png=other.desktop;\n";
  fs::path progDir_;
  std::vector<std::vector<std::string>> runs_;
  std::vector<std::pair<const char*, std::optional<std::string>>> savedXdg_;
};

TEST_F(DesktopTools, TheDesktopReadsWhatWasWritten) {
  RegisterAll();
  const std::string entry = Xdg().DataHome + "/applications/chess-dravik.desktop";
  ToolRun v = Tool({"desktop-file-validate", entry});
  EXPECT_EQ(v.Status, 0) << v.Out;
  EXPECT_EQ(v.Out, "");
  for (const platform::TFileKind& k : kFileKinds) {
    ToolRun q = Tool({"xdg-mime", "query", "default", k.Mime});
    EXPECT_EQ(q.Out, "chess-dravik.desktop\n") << k.Mime;
    EXPECT_EQ(GioDefault(k.Mime), "chess-dravik.desktop") << k.Mime;
  }
  // Sample files get our types, a diagram also by its signature alone.
  fs::copy_file(std::string(DRAVIK_SOURCE_DIR) + "/data/default.zdg", D() / "a.zdg");
  fs::copy_file(std::string(DRAVIK_SOURCE_DIR) + "/data/default.zdg", D() / "diagram-without-extension");
  std::ofstream(D() / "b.epd") << "8/8/8/8/8/8/8/K6k w - - id \"x\";\n";
  std::ofstream(D() / "c.pgn") << "[Event \"x\"]\n\n1. e4 *\n";
  struct Sample {
    const char* file;
    const char* type;
  };
  for (const Sample& s : {Sample{"a.zdg", "application/x-chess-dravik-diagram"},
                          Sample{"diagram-without-extension", "application/x-chess-dravik-diagram"},
                          Sample{"b.epd", "application/x-chess-epd"}, Sample{"c.pgn", "application/vnd.chess-pgn"}}) {
    ToolRun i = Tool({"gio", "info", "-a", "standard::content-type", (D() / s.file).string()});
    EXPECT_NE(i.Out.find(std::string("standard::content-type: ") + s.type), std::string::npos) << s.file << i.Out;
  }
  // The lines of others were kept.
  std::string list = Text(Xdg().ConfigHome + "/mimeapps.list");
  EXPECT_EQ(list.rfind("[Default Applications]\ntext/plain=other.desktop;\n", 0), 0u) << list;
  EXPECT_NE(list.find("[Added Associations]\nimage/png=other.desktop;\n"), std::string::npos) << list;
  EXPECT_EQ(runs_.size(), 3u);  // the mime and desktop databases and the icon theme's cache, once each
}

// The desktop starts the program with the file, from its entry and as the type's default, wherever the program
// lives and whatever the names hold; nothing in the program's path runs.
TEST_F(DesktopTools, TheDesktopStartsTheProgramFromOddFolders) {
  const fs::path odd = D() / "odd 100% dir";
  fs::create_directories(odd);
  const std::string game = "game 100%f %U.pgn";
  std::ofstream(odd / game) << "[Event \"x\"]\n\n1. e4 *\n";
  const char* const folders[] = {
      "prog dir/a \"b$HOME`touch pwned`",
      "odd 100% dir",
      "odd %f %U %% dir",
      "it's;#~|&<>*?()[] dir",
      "back\\slash \\\\$x dir",
      "a=b dir",
      "50%",
      "chess-2.21_x+y,z@w=v",
      "\xc3\xa9t\xc3\xa9",
  };
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    Reset();
    InstallProgram(folder);
    RegisterAll();
    const std::string entry = Xdg().DataHome + "/applications/chess-dravik.desktop";
    ToolRun v = Tool({"desktop-file-validate", entry});
    EXPECT_EQ(v.Status, 0) << v.Out;
    EXPECT_EQ(v.Out, "");
    fs::current_path(odd);
    ToolRun l = Tool({"gio", "launch", entry, game});
    EXPECT_EQ(l.Status, 0) << l.Out;
    EXPECT_EQ(Started(), std::vector<std::string>{(odd / game).string()});
    ToolRun o = Tool({"gio", "open", game});
    EXPECT_EQ(o.Status, 0) << o.Out;
    EXPECT_EQ(Started(), std::vector<std::string>{(odd / game).string()});
    fs::current_path(D());
    EXPECT_FALSE(fs::exists(D() / "pwned"));
    EXPECT_FALSE(fs::exists(odd / "pwned"));
    EXPECT_FALSE(fs::exists(progDir_ / "pwned"));
  }
}

// xdg-open's own launcher (no desktop known, or LXDE without its file manager) starts the program for each kind
// where its path needs no quoting and holds no '%'.
TEST_F(DesktopTools, XdgOpenStartsTheProgramWithoutAKnownDesktop) {
  if (std::system("command -v xdg-open >/dev/null && command -v mimetype >/dev/null") != 0)
    GTEST_SKIP() << "xdg-open or mimetype missing (scripts/deps.sh --test installs them)";
  const fs::path files = D() / "my files";
  fs::create_directories(files);
  fs::copy_file(std::string(DRAVIK_SOURCE_DIR) + "/data/default.zdg", files / "a diagram.zdg");
  std::ofstream(files / "b 100%.epd") << "8/8/8/8/8/8/8/K6k w - - id \"x\";\n";
  std::ofstream(files / "c.pgn") << "[Event \"x\"]\n\n1. e4 *\n";
  struct Run {
    const char* folder;
    const char* desktop;
    const char* file;
  };
  const Run runs[] = {
      {"chess-2.21_x+y,z@w=v", "", "a diagram.zdg"},
      {"chess-2.21_x+y,z@w=v", "", "b 100%.epd"},
      {"chess-2.21_x+y,z@w=v", "", "c.pgn"},
      {"chess-2.21_x+y,z@w=v", "LXDE", "c.pgn"},
      {"\xc3\xa9t\xc3\xa9", "", "c.pgn"},
  };
  std::string installed;
  for (const Run& r : runs) {
    SCOPED_TRACE(std::string(r.folder) + " " + (*r.desktop ? r.desktop : "no desktop") + " " + r.file);
    if (installed != r.folder) {
      Reset();
      InstallProgram(r.folder);
      RegisterAll();
      installed = r.folder;
    }
    fs::current_path(files);
    ToolRun x = XdgOpen(r.desktop, r.file);
    fs::current_path(D());
    EXPECT_EQ(x.Status, 0) << x.Out;
    EXPECT_EQ(Started(), std::vector<std::string>{r.file});  // as xdg-open was given it
  }
}

// From a folder whose path needs quoting, or holds '%', that launcher starts nothing, and nothing in the path runs
// either.
TEST_F(DesktopTools, XdgOpenRunsNothingOfAPathThatNeedsQuoting) {
  if (std::system("command -v xdg-open >/dev/null && command -v mimetype >/dev/null") != 0)
    GTEST_SKIP() << "xdg-open or mimetype missing (scripts/deps.sh --test installs them)";
  std::ofstream(D() / "c.pgn") << "[Event \"x\"]\n\n1. e4 *\n";
  for (const char* folder : {"prog dir/a \"b$HOME`touch pwned`", "it's;#~|&<>*?()[] dir", "50% $(touch pwned)"}) {
    SCOPED_TRACE(folder);
    Reset();
    InstallProgram(folder);
    RegisterAll();
    ToolRun x = XdgOpen("", "c.pgn");
    // The launcher waits for what it starts: the program would have written its arguments by now.
    EXPECT_FALSE(fs::exists(D() / "started")) << x.Out;
    EXPECT_FALSE(fs::exists(D() / "pwned"));
    EXPECT_FALSE(fs::exists(progDir_ / "pwned"));
  }
}

TEST_F(DesktopTools, ASecondStartWritesNothingAndRunsNothing) {
  RegisterAll();
  auto files = Files();
  std::string store = Text((D() / "registry").string());
  struct stat before {};
  stat((Xdg().ConfigHome + "/mimeapps.list").c_str(), &before);
  runs_.clear();
  questions_.clear();
  usleep(20000);
  frmCDravik->CheckAssociations();
  EXPECT_TRUE(questions_.empty());
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(Files(), files);
  EXPECT_EQ(Text((D() / "registry").string()), store);
  struct stat after {};
  stat((Xdg().ConfigHome + "/mimeapps.list").c_str(), &after);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// The type's default as GLib finds it, through every list the rules read, and ours agrees.
TEST_F(DesktopTools, TheDefaultIsFoundAsTheDesktopFindsIt) {
  const std::string D_ = "[Default Applications]\napplication/vnd.chess-pgn=";
  struct Case {
    const char* what;
    const char* desktop;                                     // XDG_CURRENT_DESKTOP
    std::vector<std::pair<std::string, std::string>> lists;  // file below the test's folder, its text
    const char* expected;
  };
  const Case cases[] = {
      {"the user's list", "", {{"xdg-config/mimeapps.list", D_ + "scid.desktop;\n"}}, "scid.desktop"},
      {"the desktop's own list first",
       "X-Test:GNOME",
       {{"xdg-config/gnome-mimeapps.list", D_ + "scid.desktop;\n"},
        {"xdg-config/mimeapps.list", D_ + "chess-dravik.desktop;\n"}},
       "scid.desktop"},
      {"another desktop's list is not read",
       "KDE",
       {{"xdg-config/gnome-mimeapps.list", D_ + "scid.desktop;\n"},
        {"xdg-config/mimeapps.list", D_ + "chess-dravik.desktop;\n"}},
       "chess-dravik.desktop"},
      {"a program that is not installed is passed over",
       "GNOME",
       {{"xdg-config/gnome-mimeapps.list", D_ + "missing.desktop;\n"},
        {"xdg-config/mimeapps.list", D_ + "missing.desktop;dravik-tools.desktop;chess-dravik.desktop;\n"}},
       "dravik-tools.desktop"},
      {"the system's lists after the user's",
       "",
       {{"sys-config/mimeapps.list", D_ + "scid.desktop;\n"},
        {"xdg-data/applications/mimeapps.list", D_ + "chess-dravik.desktop;\n"}},
       "scid.desktop"},
      {"the old place in the data folder",
       "",
       {{"xdg-data/applications/mimeapps.list", D_ + "chess-dravik.desktop;\n"},
        {"sys-data/applications/mimeapps.list", D_ + "scid.desktop;\n"}},
       "chess-dravik.desktop"},
      {"an id that names a sub-folder",
       "",
       {{"xdg-config/mimeapps.list", D_ + "kde-tools.desktop;scid.desktop;\n"}},
       "kde-tools.desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    fs::remove_all(D() / "sys-config");
    fs::remove_all(D() / "sys-data");
    InstallOther("scid.desktop");
    InstallOther("dravik-tools.desktop", (D() / "sys-data/applications").string());
    InstallOther("tools.desktop", Xdg().DataHome + "/applications/kde");
    Desktop().Register(0);  // our entry; the lists are the case's alone
    fs::remove(Xdg().ConfigHome + "/mimeapps.list");
    for (const auto& [file, text] : c.lists) Put((D() / file).string(), text);
    if (*c.desktop) setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
    else unsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_EQ(GioDefault(kFileKinds[0].Mime), c.expected);
    EXPECT_EQ(platform::EffectiveDefaultApplication(Xdg(), kFileKinds[0].Mime), c.expected);
    EXPECT_EQ(Desktop().IsOurs(0), std::string(c.expected) == "chess-dravik.desktop");
  }
}

// Yes keeps the other programs of every list the desktop reads, ours first; the clean-up tool takes out only
// ours again, from every list of the user.
TEST_F(DesktopTools, TakingOverKeepsTheOtherProgramsAndTheCleanUpTakesOutOnlyOurs) {
  const std::string D_ = "[Default Applications]\n", A_ = "[Added Associations]\n";
  const std::string pgn = "application/vnd.chess-pgn=", epd = "application/x-chess-epd=",
                    zdg = "application/x-chess-dravik-diagram=", ours = "chess-dravik.desktop;";
  struct List {
    std::string file, before, taken, cleaned;
  };
  struct Case {
    const char* what;
    std::vector<List> lists;
  };
  const Case cases[] = {
      {"other programs listed before and after ours",
       {{"xdg-config/mimeapps.list", D_ + zdg + "dravik-tools.desktop;" + ours + "\n" + pgn + "scid.desktop;\n",
         D_ + zdg + ours + "dravik-tools.desktop;\n" + pgn + ours + "scid.desktop;\n" + epd + ours + "\n",
         D_ + zdg + "dravik-tools.desktop;\n" + pgn + "scid.desktop;\n"}}},
      {"both groups",
       {{"xdg-config/mimeapps.list",
         A_ + pgn + "scid.desktop;" + ours + "dravik-tools.desktop;\n\n" + D_ + pgn + "scid.desktop;\n",
         A_ + pgn + ours + "scid.desktop;dravik-tools.desktop;\n\n" + D_ + pgn + ours + "scid.desktop;\n" + epd + ours +
             "\n" + zdg + ours + "\n",
         A_ + pgn + "scid.desktop;dravik-tools.desktop;\n\n" + D_ + pgn + "scid.desktop;\n"}}},
      {"the desktop's own list, read first",
       {{"xdg-config/gnome-mimeapps.list", D_ + pgn + "scid.desktop;\n" + epd + ours + "scid.desktop;\n",
         D_ + pgn + ours + "scid.desktop;\n" + epd + ours + "scid.desktop;\n",
         D_ + pgn + "scid.desktop;\n" + epd + "scid.desktop;\n"},
        {"xdg-config/mimeapps.list", "", D_ + pgn + ours + "\n" + epd + ours + "\n" + zdg + ours + "\n", ""}}},
      {"lists the editor does not write",
       {{"xdg-config/kde-mimeapps.list", D_ + zdg + "dravik-tools.desktop;" + ours + "\n",
         D_ + zdg + "dravik-tools.desktop;" + ours + "\n", D_ + zdg + "dravik-tools.desktop;\n"},
        {"xdg-data/applications/mimeapps.list", A_ + pgn + ours + "scid.desktop;\n",
         A_ + pgn + ours + "scid.desktop;\n", A_ + pgn + "scid.desktop;\n"},
        {"xdg-config/mimeapps.list", D_ + pgn + "scid.desktop;\n",
         D_ + pgn + ours + "scid.desktop;\n" + epd + ours + "\n" + zdg + ours + "\n", D_ + pgn + "scid.desktop;\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    InstallOther("scid.desktop");
    InstallOther("dravik-tools.desktop");
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    for (const List& l : c.lists) Put((D() / l.file).string(), l.before);
    RegisterAll();
    for (const List& l : c.lists) EXPECT_EQ(Text((D() / l.file).string()), l.taken) << l.file;
    for (int kind = 0; kind < platform::kFileKindCount; ++kind) {
      EXPECT_TRUE(Desktop().IsOurs(kind)) << kind;
      EXPECT_EQ(GioDefault(kFileKinds[kind].Mime), "chess-dravik.desktop") << kind;
    }
    ToolRun w = Tool({WIPSEL_PATH, "/q"});
    EXPECT_EQ(w.Status, 0) << w.Out;
    for (const List& l : c.lists) EXPECT_EQ(Text((D() / l.file).string()), l.cleaned) << l.file;
    EXPECT_EQ(GioDefault(kFileKinds[0].Mime), "scid.desktop");
  }
}

// What the editor wrote goes, with the folders it leaves empty and our types and entry in the caches; the files
// and folders of others stay, and a theme's icon cache is made again over what is left.
TEST_F(DesktopTools, WipselRemovesExactlyWhatTheEditorWrote) {
  const std::string hicolor = Xdg().DataHome + "/icons/hicolor";
  static constexpr const char* kOtherPackage =
      "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"application/x-other\"><glob pattern=\"*.other\"/></mime-type>\n</mime-info>\n";
  struct Case {
    const char* what;
    std::vector<std::string> others;  // files of others below the data folder, before the editor starts
    bool cache;                       // the theme has an icon cache, made before and after the editor's icons
  };
  const Case cases[] = {
      {"nothing of others", {}, false},
      {"nothing of others, with an icon cache", {}, true},
      {"others' icon, folders and packages",
       {"icons/hicolor/32x32/apps/other.png", "icons/hicolor/scalable/apps/", "icons/hicolor/22x22/apps/",
        "mime/packages/other.xml"},
       false},
      {"others' icon with an icon cache", {"icons/hicolor/48x48/apps/other.png"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Put(Xdg().ConfigHome + "/mimeapps.list", kOtherLines);
    Put(Xdg().DataHome + "/applications/other.desktop",
        "[Desktop Entry]\nType=Application\nName=Other\nExec=true %f\n");
    for (const std::string& f : c.others) {
      if (f.back() == '/') fs::create_directories(Xdg().DataHome + "/" + f);  // an empty folder
      else if (f.rfind("mime/", 0) == 0) Put(Xdg().DataHome + "/" + f, kOtherPackage);
      else Put(Xdg().DataHome + "/" + f, "png");
    }
    if (c.cache && fs::exists(hicolor)) Tool({"gtk-update-icon-cache", "-f", "-t", "-q", hicolor});
    auto before = Files();
    auto folders = IconFolders();
    RegisterAll();
    auto registered = Files();
    EXPECT_GT(registered.size(), before.size() + 10);
    EXPECT_TRUE(registered.count("xdg-data/icons/hicolor/48x48/mimetypes/application-x-chess-epd.png"));
    EXPECT_TRUE(registered.count("xdg-data/mime/packages/chess-dravik.xml"));
    if (c.cache) Tool({"gtk-update-icon-cache", "-f", "-t", "-q", hicolor});
    fs::copy_file(std::string(DRAVIK_SOURCE_DIR) + "/data/default.zdg", D() / "a.zdg",
                  fs::copy_options::overwrite_existing);
    EXPECT_NE(
        Tool({"gio", "info", "-a", "standard::content-type", (D() / "a.zdg").string()}).Out.find("x-chess-dravik"),
        std::string::npos);

    ToolRun w = Tool({WIPSEL_PATH, "/q"});
    EXPECT_EQ(w.Status, 0) << w.Out;
    EXPECT_NE(w.Out.find("Task completed."), std::string::npos);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(IconFolders(), folders);
    EXPECT_FALSE(StoreOpensWithEditor(0));
    EXPECT_FALSE(StoreOpensWithEditor(2));
    // The caches know nothing of ours.
    std::string types = Text(Xdg().DataHome + "/mime/types");
    EXPECT_EQ(types.find("chess"), std::string::npos) << types;
    EXPECT_EQ(
        Tool({"gio", "info", "-a", "standard::content-type", (D() / "a.zdg").string()}).Out.find("x-chess-dravik"),
        std::string::npos);
    EXPECT_EQ(Text(Xdg().DataHome + "/applications/mimeinfo.cache").find("chess-dravik"), std::string::npos);
    const std::string cache = hicolor + "/icon-theme.cache";
    if (c.cache && !c.others.empty()) {
      EXPECT_EQ(Text(cache).find("chess-dravik"), std::string::npos);
      EXPECT_NE(Text(cache).find("other"), std::string::npos);
      EXPECT_GE(fs::last_write_time(cache), fs::last_write_time(hicolor));  // the desktop takes it as current
      EXPECT_EQ(Tool({"gtk-update-icon-cache", "--validate", hicolor}).Status, 0);
    }
    // A second run finds nothing and says the same.
    auto after = Files();
    ToolRun again = Tool({WIPSEL_PATH, "/q"});
    EXPECT_EQ(again.Out, w.Out);
    EXPECT_EQ(Files(), after);
    EXPECT_EQ(IconFolders(), folders);
  }
}

// Icons come as desktop installers bring them: with the theme's cache rebuilt and newer than every folder
// of the theme (else Qt and GTK programs ignore it and search every folder for every icon name).
TEST_F(DesktopTools, IconsComeWithAFreshThemeCache) {
  if (std::system("command -v gtk-update-icon-cache >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "gtk-update-icon-cache missing";
  RegisterAll();
  const fs::path hicolor = Xdg().DataHome + "/icons/hicolor", cache = hicolor / "icon-theme.cache";
  ASSERT_TRUE(fs::exists(cache));
  const auto cacheTime = fs::last_write_time(cache);
  EXPECT_GE(cacheTime, fs::last_write_time(hicolor));
  for (auto& e : fs::recursive_directory_iterator(hicolor))
    if (e.is_directory()) {
      EXPECT_GE(cacheTime, e.last_write_time()) << e.path();
    }
  std::string data;
  platform::ReadWholeFile(cache.string(), data);
  for (const char* name : {"chess-dravik", "application-x-chess-epd", "application-x-chess-dravik-diagram"})
    EXPECT_NE(data.find(name), std::string::npos) << name;
  // Without our icons the folder holds no cache of them.
  ToolRun w = Tool({WIPSEL_PATH, "/q"});
  EXPECT_EQ(w.Status, 0) << w.Out;
  EXPECT_FALSE(fs::exists(cache));
}

// A profile that held nothing of the desktop's before the first start holds nothing after the clean-up: no
// database made again of nothing, no folder left empty, no empty group or list, no empty classes key.
TEST_F(DesktopTools, WipselLeavesAFreshProfileAsItWas) {
  Reset();
  fs::create_directories(Xdg().DataHome);
  fs::create_directories(Xdg().ConfigHome);
  // Every file and folder below the two, caches included.
  auto tree = [this] {
    std::map<std::string, std::string> r;
    for (const fs::path& root : {D() / "xdg-data", D() / "xdg-config"})
      for (auto& e : fs::recursive_directory_iterator(root))
        r[fs::relative(e.path(), D()).string()] = e.is_directory() ? "folder" : Text(e.path().string());
    return r;
  };
  RegisterAll();
  EXPECT_TRUE(fs::exists(Xdg().DataHome + "/mime/mime.cache"));
  EXPECT_TRUE(fs::exists(Xdg().DataHome + "/applications/mimeinfo.cache"));
  ToolRun w = Tool({WIPSEL_PATH, "/q"});
  EXPECT_EQ(w.Status, 0) << w.Out;
  EXPECT_EQ(tree(), (std::map<std::string, std::string>{}));
  platform::TRegistry reg;
  reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.KeyExists("Software\\Classes"));
  EXPECT_TRUE(reg.KeyExists("Software\\Orvanex\\Chess Dravik"));  // the settings' parents stay
  // Where others have classes of their own, the key stays with them.
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKey(".txt", true));
  reg.WriteString("", "txtfile");
  reg.CloseKey();
  RegisterAll();
  w = Tool({WIPSEL_PATH, "/q"});
  EXPECT_EQ(w.Status, 0) << w.Out;
  EXPECT_TRUE(reg.KeyExists(".txt"));
  EXPECT_FALSE(reg.KeyExists(".PGN"));
}

// An entry that an older version wrote for this program is brought up to date at start-up, and the kinds it opens
// stay ours without a question.
TEST_F(DesktopTools, AnOlderEntryOfThisProgramIsRewrittenWithoutAQuestion) {
  Reset();
  InstallProgram("plain");
  RegisterAll();
  const std::string entry = Xdg().DataHome + "/applications/chess-dravik.desktop";
  std::string current = Text(entry), older = current;
  const std::string exec = "Exec=" + paths_.File + " %f\n";
  ASSERT_NE(older.find(exec), std::string::npos) << older;
  older.replace(older.find(exec), exec.size(), "Exec=\"" + paths_.File + "\" %f\n");
  Put(entry, older);
  questions_.clear();
  runs_.clear();
  frmCDravik->CheckAssociations();
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(Text(entry), current);
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0][0], "update-desktop-database");
}

TEST_F(DesktopTools, WipselLeavesAnEntryOfTheSameNameThatStartsAnotherProgram) {
  platform::WriteFileAtomic(
      Xdg().DataHome + "/applications/chess-dravik.desktop",
      "[Desktop Entry]\nType=Application\nName=X\nExec=/usr/bin/other --base /home/dravikova %f\n");
  auto before = Files();
  ToolRun w = Tool({WIPSEL_PATH, "/q"});
  EXPECT_EQ(w.Status, 0);
  EXPECT_EQ(Files(), before);
}

}  // namespace

#include "platform/Associations.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

#include "platform/Files.h"
#include "platform/Text.h"

extern char** environ;

namespace platform {

namespace fs = std::filesystem;

const TFileKind kFileKinds[kFileKindCount] = {
    {".PGN", "PGN Chess File", 1, "application/vnd.chess-pgn", "application-vnd.chess-pgn"},
    {".EPD", "EPD Chess File", 2, "application/x-chess-epd", "application-x-chess-epd"},
    {".ZDG", "Chess Dravik Diagram", 3, "application/x-chess-dravik-diagram", "application-x-chess-dravik-diagram"},
};

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Whether a program path has the base name ProgramFileName, without regard to letter case.
bool PathNamesProgram(const std::string& program, const std::string& programFileName) {
  const std::string base = ExtractFileName(program);
  return !base.empty() && Lower(base) == Lower(programFileName);
}

// Valid UTF-8 without control characters.
bool PrintableUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return false;
    int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0) return false;
    for (int k = 1; k <= n; ++k)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string r;
  for (const std::string& l : lines) r += l + "\n";
  return r;
}

bool IsSection(const std::string& line) {
  std::string t = Trim(line);
  return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// The key of a "key=value" line ("" for comments, sections and other lines).
std::string KeyOf(const std::string& line, std::string* value = nullptr) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == '#' || t[0] == '[') return std::string();
  size_t eq = t.find('=');
  if (eq == std::string::npos) return std::string();
  if (value) *value = Trim(t.substr(eq + 1));
  return Trim(t.substr(0, eq));
}

std::vector<std::string> SplitList(const std::string& value) {
  std::vector<std::string> r;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    std::string item = Trim(value.substr(start, end - start));
    if (!item.empty()) r.push_back(item);
    start = end + 1;
  }
  return r;
}

std::string ReadOrEmpty(const std::string& path) {
  std::string data;
  return ReadWholeFile(path, data) == 0 ? data : std::string();
}

}  // namespace

bool SpawnTool(const std::vector<std::string>& argv, int timeoutMs) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;  // not installed
  // Wait for the end or the deadline: on the process's descriptor where the kernel has them, else in short steps.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  bool ended = false;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      ended = true;
      break;
    }
    if (r < 0 && errno != EINTR) break;  // reaped elsewhere
    long left = long(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, int(std::min(left, 1000L)));
    } else {
      timespec step{0, 10 * 1000 * 1000};
      ::nanosleep(&step, nullptr);
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return ended;
}

namespace {

TToolRunner& Runner() {
  static TToolRunner runner;
  return runner;
}

// The icons below the folder: pairs of (path relative to the hicolor folder) for the given names.
std::vector<std::string> IconFiles(const std::string& iconFolder, const std::vector<std::string>& relNames) {
  std::vector<std::string> r;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(iconFolder, ec)) {
    if (!entry.is_directory(ec)) continue;
    std::string size = entry.path().filename().string();
    for (const std::string& name : relNames)
      if (fs::is_regular_file(entry.path() / name, ec)) r.push_back(size + "/" + name);
  }
  return r;
}

std::vector<std::string> AllIconNames() {
  std::vector<std::string> r = {std::string("apps/") + kProgramIconName + ".png"};
  for (const TFileKind& k : kFileKinds) r.push_back(std::string("mimetypes/") + k.IconName + ".png");
  return r;
}

}  // namespace

// ---- Commands ----

std::string CommandProgram(const std::string& command) {
  size_t i = command.find_first_not_of(" \t");
  if (i == std::string::npos) return std::string();
  std::string word;
  if (command[i] == '"') {
    for (++i; i < command.size() && command[i] != '"'; ++i) {
      if (command[i] == '\\' && i + 1 < command.size()) ++i;
      word += command[i];
    }
  } else {
    size_t end = command.find_first_of(" \t", i);
    word = command.substr(i, end == std::string::npos ? std::string::npos : end - i);
  }
  return word;
}

bool CommandNamesProgram(const std::string& command, const std::string& programFileName) {
  return PathNamesProgram(CommandProgram(command), programFileName);
}

std::string QuoteArgument(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') r += '\\';
    r += c;
  }
  return r + "\"";
}

std::string OpenCommand(const std::string& programPath) { return QuoteArgument(programPath) + " \"%1\""; }

// ---- The desktop side ----

TXdgFolders TXdgFolders::FromEnvironment() {
  // Only absolute paths count; anything else is ignored, as the base directory rules say.
  auto dir = [](const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    if (v && v[0] == '/') return std::string(v);
    return HomeFolder() + "/" + fallback;
  };
  auto list = [](const char* var, std::vector<std::string> fallback, bool lower) {
    const char* v = std::getenv(var);
    std::vector<std::string> r;
    std::string all = v ? v : "";
    size_t start = 0;
    while (start <= all.size()) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      std::string item = all.substr(start, end - start);
      if (lower) item = Lower(item);
      while (item.size() > 1 && item.back() == '/') item.pop_back();
      if (!item.empty() && (lower || item[0] == '/')) r.push_back(item);
      start = end + 1;
    }
    return r.empty() ? fallback : r;
  };
  TXdgFolders f;
  f.DataHome = dir("XDG_DATA_HOME", ".local/share");
  f.ConfigHome = dir("XDG_CONFIG_HOME", ".config");
  f.DataDirs = list("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"}, false);
  f.ConfigDirs = list("XDG_CONFIG_DIRS", {"/etc/xdg"}, false);
  f.Desktops = list("XDG_CURRENT_DESKTOP", {}, true);
  return f;
}

std::string DesktopExecRefusal(const std::string& programPath) {
  if (programPath.empty()) return "The editor's path is not known.";
  if (!IsValidUtf8(programPath))
    return "The editor's path is not valid UTF-8, and a desktop entry holds only UTF-8 text.";
  if (!PrintableUtf8(programPath))
    return "The editor's path holds a control character, which a desktop entry cannot start.";
  if (programPath.find('%') != std::string::npos && programPath.find('=') != std::string::npos)
    return "The editor's path holds both '%' and '=', which a desktop entry cannot start.";
  return std::string();
}

std::string DesktopExec(const std::string& programPath) {
  if (!DesktopExecRefusal(programPath).empty()) return std::string();
  const bool percent = programPath.find('%') != std::string::npos;
  // A path without reserved characters stands bare: xdg-open's own launcher (no desktop set, LXDE, unknown
  // desktops) takes the first word of Exec as it stands, quotes included, and cannot start a quoted path.
  // Otherwise first the quoting of the command line, then the escapes of a string value (a backslash doubled);
  // a percent sign is doubled so that it is no field code. A '[' is quoted too: that launcher would take it for
  // a pattern, and might start another program.
  const bool reserved = programPath.find_first_of(" \t\n\"'\\><~|&;$*?#`()[") != std::string::npos;
  std::string value;
  for (char c : reserved ? QuoteArgument(programPath) : programPath) {
    if (c == '\\') value += "\\\\";
    else if (c == '%') value += "%%";
    else value += c;
  }
  return (percent ? "env " : "") + value + " %f";
}

std::vector<std::string> DesktopExecArgs(const std::string& exec) {
  // The string escapes of a desktop entry value.
  std::string line;
  for (size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] != '\\' || i + 1 == exec.size()) {
      line += exec[i];
      continue;
    }
    char c = exec[++i];
    line += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  // The words: blanks separate them; inside double quotes a backslash takes the next character as it is.
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\n') {
      ++i;
      continue;
    }
    std::string word;
    bool quoted = false;
    while (i < line.size() && !(line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) {
      if (line[i] == '"') {
        quoted = true;
        for (++i; i < line.size() && line[i] != '"'; ++i) {
          if (line[i] == '\\' && i + 1 < line.size()) ++i;
          word += line[i];
        }
        if (i == line.size()) return {};  // the quote does not close
        ++i;
      } else {
        word += line[i++];
      }
    }
    // "%%" is a percent sign; the other field codes stand for what the launcher puts in.
    std::string expanded;
    bool code = false;
    for (size_t k = 0; k < word.size(); ++k) {
      if (word[k] != '%' || k + 1 == word.size()) {
        expanded += word[k];
      } else if (word[++k] == '%') {
        expanded += '%';
      } else {
        code = true;
      }
    }
    if (!expanded.empty() || quoted || !code) words.push_back(expanded);
  }
  return words;
}

namespace {

// The program an Exec value starts, after env and the variables it sets; "" when there is none.
std::string DesktopExecProgram(const std::string& exec) {
  std::vector<std::string> words = DesktopExecArgs(exec);
  size_t i = 0;
  if (!words.empty() && PathNamesProgram(words[0], "env")) {
    i = 1;
    while (i < words.size() && words[i].find('=') != std::string::npos) ++i;
  }
  return i < words.size() ? words[i] : std::string();
}

// The Exec value of a desktop entry's text ("" when it has none).
std::string EntryExec(const std::string& entry) {
  for (const std::string& line : Lines(entry))
    if (line.rfind("Exec=", 0) == 0) return line.substr(5);
  return std::string();
}

}  // namespace

bool DesktopExecNamesProgram(const std::string& exec, const std::string& programFileName) {
  return PathNamesProgram(DesktopExecProgram(exec), programFileName);
}

std::string DesktopEntryText(const std::string& programPath) {
  std::string exec = DesktopExec(programPath);
  if (exec.empty()) return std::string();
  std::string types;
  for (const TFileKind& k : kFileKinds) types += std::string(k.Mime) + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Chess Dravik\n"
         "GenericName=Chess Diagram Editor\n"
         "Comment=Edit chess diagrams and browse PGN games and EPD positions\n"
         "Exec=" +
         exec +
         "\n"
         "Icon=" +
         kProgramIconName +
         "\n"
         "Terminal=false\n"
         "Categories=Game;BoardGame;\n"
         "MimeType=" +
         types + "\n";
}

std::string MimePackageText() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!-- Written by Chess Dravik: its EPD position files and diagram files. -->\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"application/x-chess-epd\">\n"
         "    <comment>EPD chess positions</comment>\n"
         "    <sub-class-of type=\"text/plain\"/>\n"
         "    <icon name=\"application-x-chess-epd\"/>\n"
         "    <glob pattern=\"*.epd\"/>\n"
         "  </mime-type>\n"
         "  <mime-type type=\"application/x-chess-dravik-diagram\">\n"
         "    <comment>Chess Dravik diagram</comment>\n"
         "    <icon name=\"application-x-chess-dravik-diagram\"/>\n"
         "    <magic priority=\"80\">\n"
         "      <match type=\"string\" offset=\"1\" value=\"\\x14Chess Dravik Diagram\"/>\n"
         "    </magic>\n"
         "    <glob pattern=\"*.zdg\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

namespace {

constexpr char kDefaultGroup[] = "Default Applications";
constexpr char kAddedGroup[] = "Added Associations";

std::string GroupName(const std::string& line) {
  std::string t = Trim(line);
  return t.substr(1, t.size() - 2);
}

std::string ListLine(const std::string& key, const std::vector<std::string>& apps) {
  std::string l = key + "=";
  for (const std::string& a : apps) l += a + ";";
  return l;
}

// Hands the list of every line of the groups (of one type, or of every type when Mime is "") to Edit; a line
// whose list Edit changes is written anew, and dropped when the list is left empty. Returns whether such a line
// was found.
bool EditLists(std::vector<std::string>& lines, const std::vector<std::string>& groups, const std::string& mime,
               const std::function<void(std::vector<std::string>&)>& edit) {
  bool found = false, inGroup = false;
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (IsSection(line)) {
      inGroup = std::find(groups.begin(), groups.end(), GroupName(line)) != groups.end();
      out.push_back(line);
      continue;
    }
    std::string value, key = inGroup ? KeyOf(line, &value) : std::string();
    if (key.empty() || (!mime.empty() && key != mime)) {
      out.push_back(line);
      continue;
    }
    found = true;
    std::vector<std::string> apps = SplitList(value), edited = apps;
    edit(edited);
    if (edited == apps) out.push_back(line);
    else if (!edited.empty()) out.push_back(ListLine(key, edited));
  }
  lines = std::move(out);
  return found;
}

void PutFirst(std::vector<std::string>& apps, const std::string& desktop) {
  apps.erase(std::remove(apps.begin(), apps.end(), desktop), apps.end());
  apps.insert(apps.begin(), desktop);
}

// Whether any line of the text, in any group, lists Desktop.
bool AnyListNames(const std::string& text, const std::string& desktop) {
  std::vector<std::string> lines = Lines(text);
  bool named = false;
  for (const std::string& line : lines) {
    std::string value;
    if (IsSection(line) || KeyOf(line, &value).empty()) continue;
    std::vector<std::string> apps = SplitList(value);
    if (std::find(apps.begin(), apps.end(), desktop) != apps.end()) named = true;
  }
  return named;
}

// The desktop entry of an id below one applications folder: the id itself, or a '-' of it standing for a
// sub-folder.
std::string FindBelow(const fs::path& folder, const std::string& id) {
  std::error_code ec;
  if (fs::is_regular_file(folder / id, ec)) return (folder / id).string();
  for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
    fs::path sub = folder / id.substr(0, dash);
    if (dash + 1 < id.size() && fs::is_directory(sub, ec)) {
      std::string found = FindBelow(sub, id.substr(dash + 1));
      if (!found.empty()) return found;
    }
  }
  return std::string();
}

}  // namespace

std::vector<std::string> ListedApplications(const std::string& mimeappsText, const std::string& group,
                                            const std::string& mime) {
  std::vector<std::string> lines = Lines(mimeappsText), r;
  EditLists(lines, {group}, mime, [&r](std::vector<std::string>& apps) {
    if (r.empty()) r = apps;  // the first line of the type counts
  });
  return r;
}

std::string DefaultApplication(const std::string& mimeappsText, const std::string& mime) {
  std::vector<std::string> apps = ListedApplications(mimeappsText, kDefaultGroup, mime);
  return apps.empty() ? std::string() : apps[0];
}

std::string WithDefaultApplication(const std::string& mimeappsText, const std::string& mime,
                                   const std::string& desktop) {
  std::vector<std::string> lines = Lines(mimeappsText);
  const std::vector<std::string> before = lines;
  auto first = [&desktop](std::vector<std::string>& apps) { PutFirst(apps, desktop); };
  EditLists(lines, {kAddedGroup}, mime, first);
  if (EditLists(lines, {kDefaultGroup}, mime, first)) return lines == before ? mimeappsText : Joined(lines);
  const std::string entry = ListLine(mime, {desktop});
  int section = -1;
  for (size_t i = 0; i < lines.size() && section < 0; ++i)
    if (IsSection(lines[i]) && GroupName(lines[i]) == kDefaultGroup) section = int(i);
  if (section < 0) {
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
    lines.push_back(std::string("[") + kDefaultGroup + "]");
    lines.push_back(entry);
  } else {
    // At the end of the section, before any blank lines that separate it from the next.
    size_t at = size_t(section) + 1;
    while (at < lines.size() && !IsSection(lines[at])) ++at;
    while (at > size_t(section) + 1 && Trim(lines[at - 1]).empty()) --at;
    lines.insert(lines.begin() + long(at), entry);
  }
  return Joined(lines);
}

std::string WithoutApplication(const std::string& mimeappsText, const std::string& desktop) {
  std::vector<std::string> lines = Lines(mimeappsText);
  const std::vector<std::string> before = lines;
  EditLists(lines, {kDefaultGroup, kAddedGroup}, "", [&desktop](std::vector<std::string>& apps) {
    apps.erase(std::remove(apps.begin(), apps.end(), desktop), apps.end());
  });
  if (lines == before) return mimeappsText;
  // A group that this leaves without lines goes too (the editor may have added it), and when it was the last
  // one, the blank lines that then end the text.
  auto filled = [](const std::vector<std::string>& ls) {  // the lines other than blank ones of each group
    std::vector<int> n;
    for (const std::string& l : ls)
      if (IsSection(l)) n.push_back(0);
      else if (!n.empty() && !Trim(l).empty()) ++n.back();
    return n;
  };
  const std::vector<int> was = filled(before), now = filled(lines);
  std::vector<std::string> kept;
  int group = -1;
  bool dropping = false;
  for (const std::string& l : lines) {
    if (IsSection(l)) {
      ++group;
      dropping = now[size_t(group)] == 0 && was[size_t(group)] > 0;
    }
    if (!dropping) kept.push_back(l);
  }
  if (dropping)
    while (!kept.empty() && Trim(kept.back()).empty()) kept.pop_back();
  return Joined(kept);
}

std::vector<std::string> MimeappsFiles(const TXdgFolders& folders) {
  std::vector<std::string> r;
  auto add = [&](const std::string& folder) {
    for (const std::string& d : folders.Desktops) r.push_back(folder + "/" + d + "-mimeapps.list");
    r.push_back(folder + "/mimeapps.list");
  };
  add(folders.ConfigHome);
  for (const std::string& d : folders.ConfigDirs) add(d);
  add(folders.DataHome + "/applications");
  for (const std::string& d : folders.DataDirs) add(d + "/applications");
  return r;
}

std::vector<std::string> UserMimeappsFiles(const TXdgFolders& folders) {
  std::vector<std::string> r;
  std::error_code ec;
  for (const std::string& folder : {folders.ConfigHome, folders.DataHome + "/applications"}) {
    std::vector<std::string> here;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      std::string name = e.path().filename().string();
      const std::string suffix = "-mimeapps.list";
      bool list = name == "mimeapps.list" || (name.size() > suffix.size() &&
                                              name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0);
      if (list && e.is_regular_file(ec)) here.push_back(e.path().string());
    }
    std::sort(here.begin(), here.end());
    r.insert(r.end(), here.begin(), here.end());
  }
  return r;
}

std::string FindDesktopFile(const TXdgFolders& folders, const std::string& desktopId) {
  if (desktopId.empty() || desktopId.find('/') != std::string::npos) return std::string();
  std::string found = FindBelow(folders.DataHome + "/applications", desktopId);
  for (size_t i = 0; found.empty() && i < folders.DataDirs.size(); ++i)
    found = FindBelow(folders.DataDirs[i] + "/applications", desktopId);
  return found;
}

std::string EffectiveDefaultApplication(const TXdgFolders& folders, const std::string& mime) {
  for (const std::string& list : MimeappsFiles(folders))
    for (const std::string& app : ListedApplications(ReadOrEmpty(list), kDefaultGroup, mime))
      if (!FindDesktopFile(folders, app).empty()) return app;
  return std::string();
}

void SetToolRunner(TToolRunner runner) { Runner() = std::move(runner); }

void RunTool(const std::vector<std::string>& argv) {
  if (argv.empty()) return;
  if (Runner()) Runner()(argv);
  else SpawnTool(argv);
}

TDesktopAssociations::TDesktopAssociations(TXdgFolders folders, std::string programPath, std::string iconFolder)
    : folders_(std::move(folders)), program_(std::move(programPath)), icons_(std::move(iconFolder)) {}

bool TDesktopAssociations::IsOurs(int kind) const {
  if (kind < 0 || kind >= kFileKindCount) return false;
  if (EffectiveDefaultApplication(folders_, kFileKinds[kind].Mime) != kDesktopFileName) return false;
  std::string entry = DesktopEntryText(program_);
  return !entry.empty() && ReadOrEmpty(folders_.DataHome + "/applications/" + kDesktopFileName) == entry;
}

void TDesktopAssociations::UpdateEntry() {
  const std::string path = folders_.DataHome + "/applications/" + kDesktopFileName;
  const std::string entry = DesktopEntryText(program_);
  std::string old;
  if (entry.empty() || ReadWholeFile(path, old) != 0 || old == entry) return;
  if (DesktopExecProgram(EntryExec(old)) != program_) return;
  if (WriteIfChanged(path, entry)) desktopChanged_ = true;
}

bool TDesktopAssociations::CanWriteEntry() const { return DesktopExecRefusal(program_).empty(); }

bool TDesktopAssociations::WriteIfChanged(const std::string& path, const std::string& text) {
  std::string old;
  if (ReadWholeFile(path, old) == 0 && old == text) return false;
  std::string folder = ExtractFilePath(path);
  if (!ForceDirectories(folder)) throw std::runtime_error("Cannot create the folder " + folder);
  WriteFileAtomic(path, text, 0644);
  return true;
}

void TDesktopAssociations::Register(int kind) {
  if (kind < 0 || kind >= kFileKindCount) return;
  std::string entry = DesktopEntryText(program_);
  if (entry.empty()) throw std::runtime_error(DesktopExecRefusal(program_));
  if (WriteIfChanged(folders_.DataHome + "/applications/" + kDesktopFileName, entry)) desktopChanged_ = true;
  if (kind != 0 && WriteIfChanged(folders_.DataHome + "/mime/packages/" + kMimePackageFileName, MimePackageText()))
    mimeChanged_ = true;
  std::vector<std::string> names = {std::string("apps/") + kProgramIconName + ".png",
                                    std::string("mimetypes/") + kFileKinds[kind].IconName + ".png"};
  for (const std::string& rel : IconFiles(icons_, names)) {
    std::string data;
    if (ReadWholeFile(icons_ + "/" + rel, data) != 0) continue;
    if (WriteIfChanged(folders_.DataHome + "/icons/hicolor/" + rel, data)) iconsChanged_ = true;
  }
  // Ours first in the user's list, the other programs after it. A current desktop's own list of the user is read
  // before that one: where it lists the kind, ours goes first there too.
  const std::string mime = kFileKinds[kind].Mime;
  for (const std::string& desktopName : folders_.Desktops) {
    const std::string list = folders_.ConfigHome + "/" + desktopName + "-mimeapps.list";
    std::string text = ReadOrEmpty(list);
    if (!ListedApplications(text, kDefaultGroup, mime).empty())
      WriteIfChanged(list, WithDefaultApplication(text, mime, kDesktopFileName));
  }
  const std::string list = folders_.ConfigHome + "/mimeapps.list";
  WriteIfChanged(list, WithDefaultApplication(ReadOrEmpty(list), mime, kDesktopFileName));
}

void TDesktopAssociations::Finish() {
  if (mimeChanged_) RunTool({"update-mime-database", folders_.DataHome + "/mime"});
  if (desktopChanged_) RunTool({"update-desktop-database", folders_.DataHome + "/applications"});
  if (iconsChanged_) RefreshIconTheme(folders_.DataHome + "/icons/hicolor");
  mimeChanged_ = desktopChanged_ = iconsChanged_ = false;
}

void RefreshIconTheme(const std::string& themeFolder) {
  const std::string cache = themeFolder + "/icon-theme.cache";
  std::error_code ec;
  bool anyIcon = false;
  for (auto it = fs::recursive_directory_iterator(themeFolder, ec); !ec && !anyIcon && it != fs::end(it);
       it.increment(ec))
    anyIcon = it->is_regular_file(ec) && it->path() != cache;
  if (!anyIcon) {
    // A cache of nothing would only keep the empty folder alive.
    fs::remove(cache, ec);
    return;
  }
  // The folder's time tells the desktop that the theme changed, also where the cache tool is missing.
  ::utimensat(AT_FDCWD, themeFolder.c_str(), nullptr, 0);
  // The tool runner bounds its time (a full disk, a folder on a dead network mount). Without index.theme in the
  // user's folder (-t), and replacing a cache it finds there (-f).
  RunTool({"gtk-update-icon-cache", "-f", "-t", "-q", themeFolder});
}

namespace {

// Removes an empty folder; false when it is not there or holds anything.
bool RemoveEmptyFolder(const fs::path& folder) { return ::rmdir(folder.c_str()) == 0; }

// Our icons below IconsFolder/hicolor, and then the folders of their paths that this leaves empty, up to the icons
// folder itself; a folder that holds anything stays. Where the theme has an icon cache, it is refreshed; a cache
// that is all that is left of the theme goes with it.
void RemoveIcons(const std::string& iconsFolder) {
  const fs::path hicolor = fs::path(iconsFolder) / "hicolor";
  std::error_code ec;
  std::set<fs::path> folders;  // "<size>/apps" and "<size>/mimetypes", below hicolor
  for (const std::string& rel : IconFiles(hicolor.string(), AllIconNames()))
    if (fs::remove(hicolor / rel, ec)) folders.insert((hicolor / rel).parent_path());
  if (folders.empty()) return;
  for (const fs::path& folder : folders)
    if (RemoveEmptyFolder(folder)) RemoveEmptyFolder(folder.parent_path());
  if (fs::is_regular_file(hicolor / "icon-theme.cache", ec)) RefreshIconTheme(hicolor.string());
  if (RemoveEmptyFolder(hicolor)) RemoveEmptyFolder(iconsFolder);
}

// What update-mime-database makes of the packages below a mime folder, beside the types' own files.
constexpr const char* kMimeDatabaseFiles[] = {"XMLnamespaces", "aliases",   "generic-icons", "globs",
                                              "globs2",        "icons",     "magic",         "mime.cache",
                                              "subclasses",    "treemagic", "types",         "version"};

// Whether the folder holds anything but the named files; a missing folder holds nothing.
bool HoldsOtherThan(const fs::path& folder, const std::set<std::string>& names) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (!names.count(e.path().filename().string())) return true;
  return false;
}

// A mime folder without packages: its database describes nothing, so it goes, with the folders this leaves empty,
// rather than being made again as a database of nothing.
void RemoveEmptyMimeDatabase(const fs::path& mime) {
  std::error_code ec;
  for (const char* name : kMimeDatabaseFiles) fs::remove(mime / name, ec);
  std::set<fs::path> mediaFolders;
  for (int kind = 1; kind < kFileKindCount; ++kind) {  // the types of our package
    const fs::path typeFile = mime / (std::string(kFileKinds[kind].Mime) + ".xml");
    if (fs::remove(typeFile, ec)) mediaFolders.insert(typeFile.parent_path());
  }
  for (const fs::path& folder : mediaFolders) RemoveEmptyFolder(folder);
  RemoveEmptyFolder(mime / "packages");
  RemoveEmptyFolder(mime);
}

}  // namespace

void RemoveDesktopAssociations(const TXdgFolders& folders, const std::string& programFileName) {
  try {
    const std::string applications = folders.DataHome + "/applications";
    const std::string desktop = applications + "/" + kDesktopFileName;
    std::string entry = ReadOrEmpty(desktop);
    bool desktopRemoved = false, mimeRemoved = false;
    if (!entry.empty()) {
      // The entry is ours when its command names the program; a file of that name from elsewhere stays.
      if (!DesktopExecNamesProgram(EntryExec(entry), programFileName)) return;
      desktopRemoved = DeleteFile(desktop);
    }
    const std::string mime = folders.DataHome + "/mime";
    const std::string package = mime + "/packages/" + kMimePackageFileName;
    if (ReadOrEmpty(package) == MimePackageText()) mimeRemoved = DeleteFile(package);
    RemoveIcons(folders.DataHome + "/icons");
    for (const std::string& list : UserMimeappsFiles(folders)) {
      std::string text = ReadOrEmpty(list);
      std::string kept = WithoutApplication(text, kDesktopFileName);
      if (kept == text) continue;
      // A list left with nothing was the editor's alone.
      if (kept.find_first_not_of(" \t\r\n") == std::string::npos) DeleteFile(list);
      else WriteFileAtomic(list, kept);
    }
    // The caches are made again when they still know our types or our entry, also where an earlier run could
    // not make them.
    const std::vector<std::string> known = Lines(ReadOrEmpty(mime + "/types"));
    bool typesKnown = false;
    for (int kind = 1; kind < kFileKindCount; ++kind)  // the types of our package; PGN is the system's
      if (std::find(known.begin(), known.end(), kFileKinds[kind].Mime) != known.end()) typesKnown = true;
    if (mimeRemoved || typesKnown) {
      if (HoldsOtherThan(mime + "/packages", {})) RunTool({"update-mime-database", mime});
      else RemoveEmptyMimeDatabase(mime);
    }
    // Likewise the applications folder: a cache of no entries goes with the folder it leaves empty.
    if (desktopRemoved || AnyListNames(ReadOrEmpty(applications + "/mimeinfo.cache"), kDesktopFileName)) {
      if (HoldsOtherThan(applications, {"mimeinfo.cache"})) {
        RunTool({"update-desktop-database", applications});
      } else {
        DeleteFile(applications + "/mimeinfo.cache");
        RemoveEmptyFolder(applications);
      }
    }
  } catch (const std::exception&) {
    // Nothing of the desktop side is worth stopping the clean-up for.
  }
}

}  // namespace platform

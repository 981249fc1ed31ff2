#include "platform/Associations.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/Files.h"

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

bool SpawnTool(const std::vector<std::string>& argv) {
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
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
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
  std::string program = CommandProgram(command);
  size_t slash = program.find_last_of('/');
  std::string base = slash == std::string::npos ? program : program.substr(slash + 1);
  return !base.empty() && Lower(base) == Lower(programFileName);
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
  auto dir = [](const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    // Only absolute paths count; anything else is ignored, as the base directory rules say.
    if (v && v[0] == '/') return std::string(v);
    return HomeFolder() + "/" + fallback;
  };
  return {dir("XDG_DATA_HOME", ".local/share"), dir("XDG_CONFIG_HOME", ".config")};
}

std::string DesktopExec(const std::string& programPath) {
  if (programPath.empty() || !PrintableUtf8(programPath)) return std::string();
  // First the quoting of the command line, then the escapes of a string value (a backslash doubled); a
  // percent sign is doubled so that it is no field code.
  std::string value;
  for (char c : QuoteArgument(programPath)) {
    if (c == '\\') value += "\\\\";
    else if (c == '%') value += "%%";
    else value += c;
  }
  return value + " %f";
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
         "Exec=" + exec + "\n"
         "Icon=" + kProgramIconName + "\n"
         "Terminal=false\n"
         "Categories=Game;BoardGame;\n"
         "MimeType=" + types + "\n";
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

std::string DefaultApplication(const std::string& mimeappsText, const std::string& mime) {
  bool inDefaults = false;
  for (const std::string& line : Lines(mimeappsText)) {
    if (IsSection(line)) {
      inDefaults = Trim(line) == "[Default Applications]";
      continue;
    }
    std::string value;
    if (inDefaults && KeyOf(line, &value) == mime) {
      std::vector<std::string> apps = SplitList(value);
      return apps.empty() ? std::string() : apps[0];
    }
  }
  return std::string();
}

std::string WithDefaultApplication(const std::string& mimeappsText, const std::string& mime,
                                   const std::string& desktop) {
  std::vector<std::string> lines = Lines(mimeappsText);
  const std::string entry = mime + "=" + desktop + ";";
  int section = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsSection(lines[i])) {
      if (section >= 0) break;
      if (Trim(lines[i]) == "[Default Applications]") section = int(i);
      continue;
    }
    if (section >= 0 && KeyOf(lines[i]) == mime) {
      lines[i] = entry;
      return Joined(lines);
    }
  }
  if (section < 0) {
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
    lines.push_back("[Default Applications]");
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
  std::vector<std::string> out;
  bool inLists = false;
  for (const std::string& line : Lines(mimeappsText)) {
    if (IsSection(line)) {
      std::string t = Trim(line);
      inLists = t == "[Default Applications]" || t == "[Added Associations]";
      out.push_back(line);
      continue;
    }
    std::string value, key = inLists ? KeyOf(line, &value) : std::string();
    if (key.empty()) {
      out.push_back(line);
      continue;
    }
    std::vector<std::string> apps = SplitList(value);
    std::vector<std::string> kept;
    for (const std::string& a : apps)
      if (a != desktop) kept.push_back(a);
    if (kept.size() == apps.size()) {
      out.push_back(line);
    } else if (!kept.empty()) {
      std::string l = key + "=";
      for (const std::string& a : kept) l += a + ";";
      out.push_back(l);
    }
  }
  return Joined(out);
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
  if (DefaultApplication(ReadOrEmpty(folders_.ConfigHome + "/mimeapps.list"), kFileKinds[kind].Mime) !=
      kDesktopFileName)
    return false;
  std::string entry = DesktopEntryText(program_);
  return !entry.empty() && ReadOrEmpty(folders_.DataHome + "/applications/" + kDesktopFileName) == entry;
}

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
  if (entry.empty()) throw std::runtime_error("The program path cannot be written in a desktop entry");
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
  const std::string list = folders_.ConfigHome + "/mimeapps.list";
  std::string text = ReadOrEmpty(list);
  if (DefaultApplication(text, kFileKinds[kind].Mime) != kDesktopFileName)
    WriteIfChanged(list, WithDefaultApplication(text, kFileKinds[kind].Mime, kDesktopFileName));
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
  // The tool may hang (a full disk, a folder on a dead network mount): it gets a few seconds and is then
  // killed. Without index.theme in the user's folder (-t), and replacing a cache it finds there (-f).
  RunTool({"timeout", "-s", "KILL", "5", "gtk-update-icon-cache", "-f", "-t", "-q", themeFolder});
}

void RemoveDesktopAssociations(const TXdgFolders& folders, const std::string& programFileName) {
  try {
    const std::string desktop = folders.DataHome + "/applications/" + kDesktopFileName;
    std::string entry = ReadOrEmpty(desktop);
    bool desktopRemoved = false, mimeRemoved = false;
    if (!entry.empty()) {
      // The entry is ours when its command names the program; a file of that name from elsewhere stays.
      std::string exec;
      for (const std::string& line : Lines(entry))
        if (line.rfind("Exec=", 0) == 0) {
          exec = line.substr(5);
          break;
        }
      // Undo the string escapes before reading the command line.
      std::string command;
      for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\') ++i;
        command += exec[i];
      }
      if (!CommandNamesProgram(command, programFileName)) return;
      desktopRemoved = DeleteFile(desktop);
    }
    const std::string package = folders.DataHome + "/mime/packages/" + kMimePackageFileName;
    if (ReadOrEmpty(package) == MimePackageText()) mimeRemoved = DeleteFile(package);
    std::error_code ec;
    const std::string hicolor = folders.DataHome + "/icons/hicolor";
    bool iconsRemoved = false;
    for (const std::string& rel : IconFiles(hicolor, AllIconNames()))
      iconsRemoved = fs::remove(hicolor + "/" + rel, ec) || iconsRemoved;
    if (iconsRemoved) RefreshIconTheme(hicolor);
    const std::string list = folders.ConfigHome + "/mimeapps.list";
    std::string text;
    if (ReadWholeFile(list, text) == 0) {
      std::string kept = WithoutApplication(text, kDesktopFileName);
      if (kept != text) WriteFileAtomic(list, kept);
    }
    if (mimeRemoved) RunTool({"update-mime-database", folders.DataHome + "/mime"});
    if (desktopRemoved) RunTool({"update-desktop-database", folders.DataHome + "/applications"});
  } catch (const std::exception&) {
    // Nothing of the desktop side is worth stopping the clean-up for.
  }
}

}  // namespace platform

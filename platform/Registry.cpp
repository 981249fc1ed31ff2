#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>  // renameat2
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/Files.h"

// The store file, one line at a time:
//   ; comment                       (also '#'; blank lines are ignored)
//   [HKEY_LOCAL_MACHINE\Software\Orvanex]
//   "Name"="text"                   \\ \" and \xHH stand for a backslash, a quote and any byte
//   "Name"=dword:0000002a           an integer (DWORD), 1 to 8 hex digits
//   "Name"=hex:01,ff                binary, comma-separated bytes (may be empty)
//   @="text"                        the key's default value
// In key paths, '\' separates the names and %HH stands for any byte. Every key is written with its own
// [path] line, parents before children, so empty keys and the order of sub-keys survive a round trip.

namespace platform {
namespace {

// Case folding of Windows-1252 letters, so that names match the way the registry matches them.
unsigned char Fold(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(uint8_t(a[i])) != Fold(uint8_t(b[i]))) return false;
  return true;
}

struct Value {
  std::string Name;
  TRegDataType Type = TRegDataType::rdUnknown;
  std::string Data;  // string bytes, binary bytes
  uint32_t Dword = 0;
};

std::string Folded(const std::string& name) {
  std::string f = name;
  for (char& c : f) c = char(Fold(uint8_t(c)));
  return f;
}

// A key's values and sub-keys stay in their stored order; an index by folded name keeps every look-up
// constant in time, so reading or writing a key with many values stays linear in the size of the store.
struct Key {
  std::string Name;
  std::vector<Value> Values;
  std::vector<std::unique_ptr<Key>> Subs;

  Key* Sub(const std::string& name) const {
    auto it = SubIndex.find(Folded(name));
    return it == SubIndex.end() ? nullptr : Subs[it->second].get();
  }
  Key* AddSub(const std::string& name) {
    Subs.push_back(std::make_unique<Key>());
    Subs.back()->Name = name;
    SubIndex[Folded(name)] = Subs.size() - 1;
    return Subs.back().get();
  }
  bool EraseSub(const std::string& name, bool withSubKeys) {
    auto it = SubIndex.find(Folded(name));
    if (it == SubIndex.end()) return false;
    if (!withSubKeys && !Subs[it->second]->Subs.empty()) return false;
    Subs.erase(Subs.begin() + std::ptrdiff_t(it->second));
    SubIndex.clear();
    for (size_t i = 0; i < Subs.size(); ++i) SubIndex[Folded(Subs[i]->Name)] = i;
    return true;
  }
  Value* Val(const std::string& name) {
    auto it = ValIndex.find(Folded(name));
    return it == ValIndex.end() ? nullptr : &Values[it->second];
  }
  const Value* Val(const std::string& name) const { return const_cast<Key*>(this)->Val(name); }
  Value& AddVal(Value v) {
    ValIndex[Folded(v.Name)] = Values.size();
    Values.push_back(std::move(v));
    return Values.back();
  }
  bool EraseVal(const std::string& name) {
    auto it = ValIndex.find(Folded(name));
    if (it == ValIndex.end()) return false;
    Values.erase(Values.begin() + std::ptrdiff_t(it->second));
    ValIndex.clear();
    for (size_t i = 0; i < Values.size(); ++i) ValIndex[Folded(Values[i].Name)] = i;
    return true;
  }

 private:
  std::unordered_map<std::string, size_t> SubIndex, ValIndex;
};

struct Tree {
  Key Machine;  // HKEY_LOCAL_MACHINE; HKEY_CLASSES_ROOT is its Software\Classes
  Key User;     // HKEY_CURRENT_USER
};

using Path = std::vector<std::string>;

Path Split(const std::string& key) {
  Path p;
  size_t i = 0;
  while (i <= key.size()) {
    size_t j = key.find('\\', i);
    if (j == std::string::npos) j = key.size();
    if (j > i) p.push_back(key.substr(i, j - i));
    i = j + 1;
  }
  return p;
}

std::string Join(const Path& p) {
  std::string s;
  for (size_t i = 0; i < p.size(); ++i) {
    if (i) s += '\\';
    s += p[i];
  }
  return s;
}

// The tree a root lives in and the full path of a root-relative path within it.
Key& RootOf(Tree& t, HKEY root) { return root == HKEY_CURRENT_USER ? t.User : t.Machine; }
Path Physical(HKEY root, const Path& p) {
  if (root != HKEY_CLASSES_ROOT) return p;
  Path full{"Software", "Classes"};
  full.insert(full.end(), p.begin(), p.end());
  return full;
}

Key* Find(Tree& t, HKEY root, const Path& logical) {
  Key* k = &RootOf(t, root);
  for (const auto& name : Physical(root, logical)) {
    k = k->Sub(name);
    if (!k) return nullptr;
  }
  return k;
}

// Returns the key, creating it and its missing parents; Created tells whether anything was added.
Key* FindOrCreate(Tree& t, HKEY root, const Path& logical, bool& created) {
  Key* k = &RootOf(t, root);
  for (const auto& name : Physical(root, logical)) {
    Key* next = k->Sub(name);
    if (!next) {
      next = k->AddSub(name);
      created = true;
    }
    k = next;
  }
  return k;
}

// ---- reading and writing the file ----

const char kHex[] = "0123456789abcdef";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendQuoted(std::string& out, const std::string& s) {
  out += '"';
  for (char ch : s) {
    uint8_t c = uint8_t(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
}

void AppendKeyName(std::string& out, const std::string& s) {
  for (char ch : s) {
    uint8_t c = uint8_t(ch);
    if (c < 0x20 || c >= 0x7F || ch == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
}

void WriteKey(std::string& out, const Key& k, const std::string& path, bool isRoot) {
  if (!isRoot || !k.Values.empty()) {
    out += "\n[" + path + "]\n";
    for (const Value& v : k.Values) {
      if (v.Name.empty()) out += '@';
      else AppendQuoted(out, v.Name);
      out += '=';
      switch (v.Type) {
        case TRegDataType::rdInteger: {
          char buf[16];
          std::snprintf(buf, sizeof buf, "dword:%08x", unsigned(v.Dword));
          out += buf;
          break;
        }
        case TRegDataType::rdBinary:
          out += "hex:";
          for (size_t i = 0; i < v.Data.size(); ++i) {
            if (i) out += ',';
            out += kHex[uint8_t(v.Data[i]) >> 4];
            out += kHex[uint8_t(v.Data[i]) & 15];
          }
          break;
        default: AppendQuoted(out, v.Data); break;
      }
      out += '\n';
    }
  }
  for (const auto& sub : k.Subs) {
    std::string p = path + "\\";
    AppendKeyName(p, sub->Name);
    WriteKey(out, *sub, p, false);
  }
}

std::string Serialize(const Tree& t) {
  std::string out =
      "; Chess Dravik settings store. Each [key] line is followed by the key's values:\n"
      ";   \"Name\"=\"text\"   \"Name\"=dword:0000002a   \"Name\"=hex:01,ff   @=\"default value\"\n"
      "; In quotes \\\\ \\\" and \\xHH stand for a backslash, a quote and any byte; in [key] lines %HH stands "
      "for any byte.\n";
  WriteKey(out, t.Machine, "HKEY_LOCAL_MACHINE", true);
  WriteKey(out, t.User, "HKEY_CURRENT_USER", true);
  return out;
}

class Parser {
 public:
  Parser(const std::string& path, const std::string& text) : path_(path), text_(text) {}

  std::unique_ptr<Tree> Run() {
    auto tree = std::make_unique<Tree>();
    size_t pos = text_.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a text editor's byte-order mark
    while (pos < text_.size()) {
      size_t end = text_.find_first_of("\r\n", pos);
      if (end == std::string::npos) end = text_.size();
      line_ = std::string_view(text_).substr(pos, end - pos);
      ++lineNo_;
      if (end < text_.size() && text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') ++end;
      pos = end + 1;
      i_ = 0;
      SkipBlanks();
      if (i_ == line_.size() || line_[i_] == ';' || line_[i_] == '#') continue;
      if (line_[i_] == '[') key_ = Header(*tree);
      else if (line_[i_] == '"' || line_[i_] == '@') ValueLine();
      else Fail("a line must be a [key], a value or a comment");
    }
    return tree;
  }

 private:
  [[noreturn]] void Fail(const std::string& why) {
    throw ERegistryException("The settings store \"" + path_ + "\" is damaged (line " + std::to_string(lineNo_) +
                             "): " + why);
  }
  void SkipBlanks() {
    while (i_ < line_.size() && (line_[i_] == ' ' || line_[i_] == '\t')) ++i_;
  }
  void ExpectEnd() {
    SkipBlanks();
    if (i_ != line_.size()) Fail("unexpected text after the value");
  }

  Key* Header(Tree& tree) {
    size_t close = line_.find_last_of(']');
    if (close == std::string_view::npos || close <= i_) Fail("a [key] line lacks its ']'");
    for (size_t k = close + 1; k < line_.size(); ++k)
      if (line_[k] != ' ' && line_[k] != '\t') Fail("unexpected text after ']'");
    std::string_view inside = line_.substr(i_ + 1, close - i_ - 1);
    Path names;
    size_t s = 0;
    for (;;) {
      size_t e = inside.find('\\', s);
      std::string_view part = inside.substr(s, e == std::string_view::npos ? std::string_view::npos : e - s);
      std::string name;
      for (size_t k = 0; k < part.size(); ++k) {
        if (part[k] == '%') {
          int h = k + 2 < part.size() ? HexDigit(part[k + 1]) : -1;
          int l = h >= 0 ? HexDigit(part[k + 2]) : -1;
          if (l < 0) Fail("'%' in a key name must be followed by two hex digits");
          if (h * 16 + l == '\\') Fail("a key name cannot hold a backslash");
          name += char(h * 16 + l);
          k += 2;
        } else {
          name += part[k];
        }
      }
      if (name.empty()) Fail("empty key name");
      names.push_back(name);
      if (e == std::string_view::npos) break;
      s = e + 1;
    }
    HKEY root;
    if (SameName(names[0], "HKEY_LOCAL_MACHINE")) root = HKEY_LOCAL_MACHINE;
    else if (SameName(names[0], "HKEY_CURRENT_USER")) root = HKEY_CURRENT_USER;
    else if (SameName(names[0], "HKEY_CLASSES_ROOT")) root = HKEY_CLASSES_ROOT;
    else Fail("unknown root \"" + names[0] + "\"");
    names.erase(names.begin());
    bool created = false;
    return FindOrCreate(tree, root, names, created);
  }

  std::string Quoted() {
    // At the opening quote.
    ++i_;
    std::string s;
    for (;;) {
      if (i_ >= line_.size()) Fail("a quoted text is not closed");
      char c = line_[i_++];
      if (c == '"') return s;
      if (c != '\\') {
        s += c;
        continue;
      }
      if (i_ >= line_.size()) Fail("a quoted text is not closed");
      char e = line_[i_++];
      if (e == '\\' || e == '"') {
        s += e;
      } else if (e == 'x' || e == 'X') {
        int h = i_ + 1 < line_.size() ? HexDigit(line_[i_]) : -1;
        int l = h >= 0 ? HexDigit(line_[i_ + 1]) : -1;
        if (l < 0) Fail("\\x must be followed by two hex digits");
        s += char(h * 16 + l);
        i_ += 2;
      } else {
        Fail(std::string("unknown escape \\") + e);
      }
    }
  }

  bool Prefix(const char* word) {
    size_t n = std::strlen(word);
    if (line_.size() - i_ < n) return false;
    for (size_t k = 0; k < n; ++k)
      if (Fold(uint8_t(line_[i_ + k])) != Fold(uint8_t(word[k]))) return false;
    i_ += n;
    return true;
  }

  void ValueLine() {
    if (!key_) Fail("a value before the first [key] line");
    Value v;
    if (line_[i_] == '@') ++i_;
    else v.Name = Quoted();
    SkipBlanks();
    if (i_ >= line_.size() || line_[i_] != '=') Fail("'=' expected after the value name");
    ++i_;
    SkipBlanks();
    if (i_ < line_.size() && line_[i_] == '"') {
      v.Type = TRegDataType::rdString;
      v.Data = Quoted();
    } else if (Prefix("dword:")) {
      uint32_t n = 0;
      int digits = 0;
      while (i_ < line_.size() && HexDigit(line_[i_]) >= 0) {
        n = n * 16 + uint32_t(HexDigit(line_[i_++]));
        ++digits;
      }
      if (digits < 1 || digits > 8) Fail("dword: needs 1 to 8 hex digits");
      v.Type = TRegDataType::rdInteger;
      v.Dword = n;
    } else if (Prefix("hex:")) {
      v.Type = TRegDataType::rdBinary;
      SkipBlanks();
      bool first = true;
      while (i_ < line_.size()) {
        if (!first) {
          if (line_[i_] != ',') Fail("hex: bytes are separated by commas");
          ++i_;
          SkipBlanks();
        }
        int h = i_ + 1 < line_.size() ? HexDigit(line_[i_]) : -1;
        int l = h >= 0 ? HexDigit(line_[i_ + 1]) : -1;
        if (l < 0) Fail("hex: needs two hex digits per byte");
        v.Data += char(h * 16 + l);
        i_ += 2;
        first = false;
        SkipBlanks();
      }
    } else {
      Fail("a value must be \"text\", dword:… or hex:…");
    }
    ExpectEnd();
    if (key_->Val(v.Name)) Fail("the value \"" + v.Name + "\" occurs twice in its key");
    key_->AddVal(std::move(v));
  }

  const std::string& path_;
  const std::string& text_;
  std::string_view line_;
  size_t i_ = 0;
  int lineNo_ = 0;
  Key* key_ = nullptr;
};

// ---- the file, its cache and its lock ----

using FileId = TStoreFileState;

FileId IdOf(const struct stat& st) {
  FileId id;
  id.Present = true;
  id.Device = uint64_t(st.st_dev);
  id.Inode = uint64_t(st.st_ino);
  id.Size = int64_t(st.st_size);
  id.Modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.Changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}

[[noreturn]] void FileFail(const std::string& what, const std::string& path, int err) {
  throw ERegistryException("Cannot " + what + " the settings store \"" + path + "\": " + std::strerror(err));
}

// Reads and parses the store file. A missing file is an empty store.
std::shared_ptr<Tree> LoadFile(const std::string& path, FileId* id, const FileId* known,
                               const std::shared_ptr<Tree>& knownTree) {
  // The file as it is known, or still missing (the usual case: every read of a setting asks), costs one stat.
  if (known && knownTree) {
    struct stat st {};
    const bool found = ::stat(path.c_str(), &st) == 0;
    if ((found && IdOf(st) == *known) || (!found && errno == ENOENT && !known->Present)) {
      *id = *known;
      return knownTree;
    }
  }
  int fd = -1;
  if (int code = OpenRegularFile(path, fd)) {
    if (code == 2 && !FileExists(path)) {
      *id = FileId{};
      return std::make_shared<Tree>();
    }
    struct stat st {};
    throw ERegistryException("Cannot read the settings store \"" + path + "\": " + FileErrorText(code),
                             ::stat(path.c_str(), &st) == 0 ? IdOf(st) : FileId{});
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    FileFail("read", path, e);
  }
  *id = IdOf(st);
  const FileId found = *id;
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      throw ERegistryException("Cannot read the settings store \"" + path + "\": " + std::strerror(e), found);
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
  }
  ::close(fd);
  try {
    return std::shared_ptr<Tree>(Parser(path, text).Run());
  } catch (const ERegistryException& e) {
    throw ERegistryException(e.what(), found);
  }
}

// The store's file lock. When it cannot be had (the folder cannot be made or written), Error tells why.
class FileLock {
 public:
  explicit FileLock(const std::string& storePath) {
    std::string dir = ExtractFilePath(storePath);
    if (!dir.empty() && !DirectoryExists(dir) && !ForceDirectories(dir)) {
      error_ = errno ? errno : EACCES;
      return;
    }
    std::string lockPath = storePath + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  int Error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

struct Cache {
  std::mutex M;
  std::string Path;
  FileId Id;
  std::shared_ptr<Tree> Data;
  // Data holds changes that could not be saved; Id is the file as it was when they were made.
  bool Unsaved = false;
  bool Told = false;  // the handler has been told that changes cannot be saved
  std::function<void(const std::string&)> UnsavedHandler;
  // An open batch (TRegistryBatch): how deep, the lock it holds from its first change on, and whether the
  // cache's Data holds changes it has still to save.
  int BatchDepth = 0;
  std::unique_ptr<FileLock> BatchLock;
  std::string BatchPath;
  bool BatchChanged = false;
  // A batch of ChangedOnly writes: the store as the batch found it at its first change (under its lock), and what
  // this process knew of the store then.
  TBatchWrites BatchWrites = TBatchWrites::All;
  std::shared_ptr<Tree> BatchBase, SeenAtBatch;
  // What this process knows of the store file SeenPath: the store as it first read it (or as it was at the start
  // of its session), with its own changes on top and never another program's.
  std::string SeenPath;
  std::shared_ptr<Tree> Seen;
  // A damaged file that could not be kept aside (its folder cannot be written): while it is there unchanged, this
  // process uses an empty store in its place and never saves over it.
  std::string LeftDamagedPath;
  FileId LeftDamaged;
  std::string LeftDamagedWhy;
  int SessionFd = -1;  // the shared lock of this process's session
};

Cache& TheCache() {
  static Cache c;
  return c;
}

void CopyKey(const Key& from, Key& to) {
  for (const Value& v : from.Values) to.AddVal(v);
  for (const auto& sub : from.Subs) CopyKey(*sub, *to.AddSub(sub->Name));
}

std::shared_ptr<Tree> Copy(const Tree& t) {
  auto copy = std::make_shared<Tree>();
  CopyKey(t.Machine, copy->Machine);
  CopyKey(t.User, copy->User);
  return copy;
}

// Saves Work, the store as changed from the file as it was (Id), under Lock. When it cannot be saved (the folder
// is not writable, the disk is full), the changes are kept in memory for this run, on top of the file as it is,
// and Tell receives the handler's message the first time. Called with the cache's mutex held.
void Save(Cache& c, const std::string& path, const FileLock& lock, std::shared_ptr<Tree> work, const FileId& id,
          std::string& tell, std::function<void(const std::string&)>& handler) {
  std::string failure;
  if (c.LeftDamaged.Present && c.LeftDamagedPath == path && id == c.LeftDamaged) {
    failure = c.LeftDamagedWhy;
  } else if (lock.Error()) {
    // The lock file beside the store could not be made: the folder is named when it refused.
    failure = WriteFailureText(path, lock.Error(), true);
  } else {
    // Whatever happens next, the cache must not claim to know the file.
    c.Data.reset();
    c.Id = FileId{};
    try {
      WriteFileAtomic(path, Serialize(*work), 0600);
    } catch (const EInOutError& e) {
      failure = e.what();
    }
  }
  if (!failure.empty()) {
    c.Id = id;
    c.Data = std::move(work);
    c.Unsaved = true;
    if (!c.Told) {
      c.Told = true;
      tell = "Cannot save the settings store \"" + path + "\": " + failure;
      handler = c.UnsavedHandler;
    }
  } else {
    c.Unsaved = false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      c.Id = IdOf(st);
      c.Data = std::move(work);
    }
  }
}

bool SameData(const Value& a, const Value& b) { return a.Type == b.Type && a.Data == b.Data && a.Dword == b.Dword; }

// Puts into Base what this process changed from Before (the key as it knew it; nullptr when it did not know the
// key) to After: values written with other data or deleted, keys deleted. A key missing from Base is made only to
// hold a changed value. True when Base changed.
bool ApplyOwnChanges(const Key* before, const Key& after, Key& base) {
  bool changed = false;
  for (const Value& v : after.Values) {
    const Value* was = before ? before->Val(v.Name) : nullptr;
    if (was && SameData(*was, v)) continue;
    Value* now = base.Val(v.Name);
    if (now && SameData(*now, v)) continue;
    if (now) {
      now->Type = v.Type;
      now->Data = v.Data;
      now->Dword = v.Dword;
    } else {
      base.AddVal(v);
    }
    changed = true;
  }
  if (before)
    for (const Value& v : before->Values)
      if (!after.Val(v.Name) && base.EraseVal(v.Name)) changed = true;
  for (const auto& sub : after.Subs) {
    const Key* was = before ? before->Sub(sub->Name) : nullptr;
    if (Key* target = base.Sub(sub->Name)) {
      if (ApplyOwnChanges(was, *sub, *target)) changed = true;
      continue;
    }
    Key made;
    if (!ApplyOwnChanges(was, *sub, made)) continue;
    CopyKey(made, *base.AddSub(sub->Name));
    changed = true;
  }
  if (before)
    for (const auto& sub : before->Subs)
      if (!after.Sub(sub->Name) && base.EraseSub(sub->Name, true)) changed = true;
  return changed;
}

// What this process knows of the store file Path, taken from Loaded when it knows nothing of that file yet.
// Called with the cache's mutex held.
void KnowStore(Cache& c, const std::string& path, const Tree& loaded) {
  if (c.Seen && c.SeenPath == path) return;
  c.SeenPath = path;
  c.Seen = Copy(loaded);
}

// Saves the changes an open batch has pending in the cache to the batch's file, under the lock it keeps to its end.
// The cache holds one store file's tree at a time, so this is done at the batch's end and before the cache turns to
// another file. Called with the cache's mutex held.
void SaveBatch(Cache& c, std::string& tell, std::function<void(const std::string&)>& handler) {
  if (!c.BatchChanged) return;
  c.BatchChanged = false;
  std::shared_ptr<Tree> base = std::move(c.BatchBase), before = std::move(c.SeenAtBatch);
  if (!c.Data || !c.BatchLock || c.Path != c.BatchPath) return;
  if (c.BatchWrites == TBatchWrites::ChangedOnly && base && before && c.Seen && c.SeenPath == c.BatchPath) {
    // Only this process's own changes go onto the store as the batch found it.
    const bool machine = ApplyOwnChanges(&before->Machine, c.Seen->Machine, base->Machine);
    const bool user = ApplyOwnChanges(&before->User, c.Seen->User, base->User);
    if (!machine && !user) {
      c.Data = std::move(base);
      return;
    }
    Save(c, c.BatchPath, *c.BatchLock, std::move(base), c.Id, tell, handler);
    return;
  }
  Save(c, c.BatchPath, *c.BatchLock, c.Data, c.Id, tell, handler);
}

// The store as it is in the file now (shared with other readers; not to be changed).
std::shared_ptr<Tree> Current(const std::string& path, FileId* read = nullptr) {
  Cache& c = TheCache();
  std::string tell;
  std::function<void(const std::string&)> handler;
  std::shared_ptr<Tree> t;
  {
    std::lock_guard<std::mutex> g(c.M);
    bool same = c.Path == path;
    FileId id;
    t = LoadFile(path, &id, same ? &c.Id : nullptr, same ? c.Data : nullptr);
    if (read) *read = id;
    KnowStore(c, path, *t);
    if (!same) SaveBatch(c, tell, handler);
    if (!same || t != c.Data) c.Unsaved = false;
    c.Path = path;
    c.Id = id;
    c.Data = t;
  }
  if (!tell.empty() && handler) handler(tell);
  return t;
}

// Runs Change on a fresh copy of the store under the file lock and saves the result when Change reports a
// change. The file is always looked at first, under the lock, and read again when it has changed, so changes of
// other processes are kept; a damaged file raises before anything is written. Inside a batch the lock is held
// from the batch's first change to its end, the changes pile up in the cache (where reads see them) and the
// batch's end saves them once; a store file other than the batch's is read and written as outside a batch, once
// the batch's pending changes are saved to its own file.
// Known, when given, makes the same change in what this process knows of the store (it is called whatever Change
// found in the file: it is this process's intent).
void Modify(const std::string& path, const std::function<bool(Tree&)>& change,
            const std::function<void(Tree&)>& known = nullptr) {
  Cache& c = TheCache();
  std::string tell;
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard<std::mutex> g(c.M);
    std::optional<FileLock> own;
    const FileLock* lock = nullptr;
    const bool batch = c.BatchDepth > 0 && (!c.BatchLock || c.BatchPath == path);
    if (batch) {
      if (!c.BatchLock) {
        c.BatchLock = std::make_unique<FileLock>(path);
        c.BatchPath = path;
      }
      lock = c.BatchLock.get();
    } else {
      lock = &own.emplace(path);
    }
    // The file as the cache knows it is the cache's tree, with this run's unsaved or batched changes on top; a file
    // changed since is read again, and the changes the cache held for its old state are given up.
    const bool same = c.Path == path;
    FileId id;
    std::shared_ptr<Tree> work = LoadFile(path, &id, same ? &c.Id : nullptr, same ? c.Data : nullptr);
    KnowStore(c, path, *work);
    if (!same) SaveBatch(c, tell, handler);
    if (batch && !c.BatchBase && c.BatchWrites == TBatchWrites::ChangedOnly) {
      c.BatchBase = Copy(*work);
      c.SeenAtBatch = Copy(*c.Seen);
    }
    // The cache may be held by readers, so it is replaced, never changed in place.
    if (same && work == c.Data) work = Copy(*work);
    else c.Unsaved = false;
    c.Path = path;
    const bool changed = change(*work);
    if (known) known(*c.Seen);
    if (!changed) {
      c.Id = id;
      c.Data = std::move(work);
      return;
    }
    if (batch) {
      c.BatchChanged = true;
      c.Id = id;
      c.Data = std::move(work);
      return;
    }
    Save(c, path, *lock, std::move(work), id, tell, handler);
  }
  if (!tell.empty() && handler) handler(tell);
}

std::string ValueLabel(const std::string& name) { return "'" + name + "'"; }

}  // namespace

struct TRegistry::Impl {
  HKEY Root = HKEY_CURRENT_USER;
  bool Open = false;
  bool ReadOnly = false;
  Path Cur;  // the open key, from the root

  Path Absolute(const std::string& key) const {
    if (!key.empty() && key[0] == '\\') return Split(key);
    if (!Open) return Split(key);
    Path p = Cur;
    for (auto& n : Split(key)) p.push_back(n);
    return p;
  }
  bool Exists(Tree& t, const Path& p) const { return p.empty() || Find(t, Root, p); }
  // The open key in a snapshot; nullptr when none is open or it is gone.
  Key* OpenIn(Tree& t) const { return Open ? Find(t, Root, Cur) : nullptr; }
  Value* ValueIn(Tree& t, const std::string& name) const {
    Key* k = OpenIn(t);
    return k ? k->Val(name) : nullptr;
  }
  void Write(const std::string& name, const std::function<void(Value&)>& set) {
    if (!Open || ReadOnly) throw ERegistryException("Failed to set data for " + ValueLabel(name));
    Path cur = Cur;
    HKEY root = Root;
    bool missing = false;
    auto put = [&](Key& k) {
      Value* v = k.Val(name);
      if (!v) {
        Value fresh;
        fresh.Name = name;
        v = &k.AddVal(std::move(fresh));
      }
      v->Data.clear();
      v->Dword = 0;
      set(*v);
    };
    Modify(
        StorePath(),
        [&](Tree& t) {
          Key* k = Find(t, root, cur);
          if (!k && cur.empty()) {  // the view of the classes root exists before its first value
            bool created = false;
            k = FindOrCreate(t, root, cur, created);
          }
          if (!k) {
            missing = true;
            return false;
          }
          put(*k);
          return true;
        },
        [&](Tree& seen) {
          bool created = false;
          if (!missing) put(*FindOrCreate(seen, root, cur, created));
        });
    if (missing) throw ERegistryException("Failed to set data for " + ValueLabel(name));
  }
  // Deletes a key (with its sub-keys when Tree is set); false when missing, a root, or not empty.
  bool Delete(const std::string& key, bool tree) {
    Path p = Absolute(key);
    if (p.empty()) return false;
    HKEY root = Root;
    bool done = false;
    const Path parentPath(p.begin(), p.end() - 1);
    Modify(
        StorePath(),
        [&](Tree& t) {
          Key* parent = Find(t, root, parentPath);
          if (!parent) return false;
          done = parent->EraseSub(p.back(), tree);
          return done;
        },
        [&](Tree& seen) {
          if (Key* parent = done ? Find(seen, root, parentPath) : nullptr) parent->EraseSub(p.back(), true);
        });
    return done;
  }
};

TStoreAside KeepDamagedStoreAside(const std::string& path, const TStoreFileState& found) {
  Cache& c = TheCache();
  std::lock_guard<std::mutex> g(c.M);
  TStoreAside result;
  // Only the file that was found damaged, unchanged: another editor may have kept it aside and written a new one.
  auto stillThere = [&] {
    struct stat st {};
    return found.Present && ::stat(path.c_str(), &st) == 0 && IdOf(st) == found;
  };
  auto forget = [&] {
    if (c.SeenPath == path) c.Seen.reset();
    if (c.Path != path) return;
    c.Data.reset();
    c.Id = FileId{};
    c.Unsaved = false;
  };
  // A folder this user cannot write: the file stays, and this run uses an empty store in its place.
  auto leaveInPlace = [&](int e) {
    result.Outcome = TStoreAside::LeftInPlace;
    result.Reason = std::strerror(e);
    c.Path = path;
    c.Id = found;
    c.Data = std::make_shared<Tree>();
    c.Unsaved = false;
    c.LeftDamagedPath = path;
    c.LeftDamaged = found;
    c.LeftDamagedWhy = "the damaged file cannot be kept aside, so it stays as it is and nothing is saved over it (" +
                       result.Reason + ")";
    if (c.SeenPath == path) c.Seen.reset();
    return result;
  };
  auto unwritable = [](int e) { return e == EACCES || e == EPERM || e == EROFS; };
  FileLock lock(path);
  if (lock.Error()) {
    if (!unwritable(lock.Error())) FileFail("lock", path, lock.Error());
    if (!stillThere()) {
      forget();
      return result;
    }
    return leaveInPlace(lock.Error());
  }
  if (!stillThere()) {
    forget();
    return result;
  }
  for (int n = 1; n < 1000; ++n) {
    const std::string aside = path + ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n));
    // Renamed without replacing a file that is there; where the file system cannot rename so, a hard link
    // (which never replaces one either) and the store's own name removed.
    int r = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
    if (r != 0 && errno == EINVAL) {
      r = ::link(path.c_str(), aside.c_str());
      if (r == 0 && ::unlink(path.c_str()) != 0) {
        const int e = errno;
        ::unlink(aside.c_str());
        if (unwritable(e)) return leaveInPlace(e);
        FileFail("keep aside", path, e);
      }
    }
    if (r != 0) {
      if (errno == EEXIST) continue;
      if (unwritable(errno)) return leaveInPlace(errno);
      if (errno == ENOENT) {  // gone meanwhile, by a hand other than the editors'
        forget();
        return result;
      }
      FileFail("keep aside", path, errno);
    }
    const std::string dir = ExtractFilePath(path);
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
    forget();
    result.Outcome = TStoreAside::Renamed;
    result.Name = aside;
    return result;
  }
  FileFail("keep aside", path, EEXIST);
}

void StartStoreSession() {
  const std::string path = TRegistry::StorePath();
  Cache& c = TheCache();
  std::lock_guard<std::mutex> g(c.M);
  // What this process knows of the store is taken afresh at its next read.
  c.Seen.reset();
  c.SeenPath.clear();
  if (c.SessionFd >= 0) ::close(c.SessionFd);
  c.SessionFd = -1;
  const std::string dir = ExtractFilePath(path);
  if (!dir.empty() && !DirectoryExists(dir)) ForceDirectories(dir);
  // A folder that cannot be written has no mark; the store cannot be changed there either.
  const int fd = ::open((path + ".in-use").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // The clean-up tool's look takes the lock for a moment: a few tries, never a wait on it.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
      c.SessionFd = fd;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    ::usleep(2000);
  }
  ::close(fd);
}

bool StoreInUse(const std::string& path) {
  const int fd = ::open((path + ".in-use").c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool inUse = false;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::flock(fd, LOCK_UN);
  else inUse = errno == EWOULDBLOCK;
  ::close(fd);
  return inUse;
}

void SetUnsavedSettingsHandler(std::function<void(const std::string&)> handler) {
  Cache& c = TheCache();
  std::lock_guard<std::mutex> g(c.M);
  c.UnsavedHandler = std::move(handler);
  c.Told = false;
}

TRegistryBatch::TRegistryBatch(TBatchWrites writes) {
  Cache& c = TheCache();
  std::lock_guard<std::mutex> g(c.M);
  if (c.BatchDepth++ == 0) c.BatchWrites = writes;
}

void TRegistryBatch::Lock() {
  Modify(TRegistry::StorePath(), [](Tree&) { return false; });
}

TRegistryBatch::~TRegistryBatch() {
  Cache& c = TheCache();
  std::string tell;
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard<std::mutex> g(c.M);
    if (--c.BatchDepth > 0) return;
    try {
      SaveBatch(c, tell, handler);
    } catch (...) {
      // An end of scope raises nothing; what could not be saved stays in memory as any unsaved change does.
      c.Unsaved = true;
    }
    c.BatchLock.reset();
    c.BatchPath.clear();
    c.BatchBase.reset();
    c.SeenAtBatch.reset();
    c.BatchWrites = TBatchWrites::All;
  }
  if (!tell.empty() && handler) handler(tell);
}

TRegistry::TRegistry() : d_(new Impl) {}
TRegistry::~TRegistry() { delete d_; }

std::string TRegistry::StorePath() {
  const char* over = std::getenv("DRAVIK_REGISTRY");
  if (over && *over) return over;
  std::string base;
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  if (cfg && *cfg) {
    base = cfg;
  } else {
    base = HomeFolder() + "/.config";
  }
  if (base.back() != '/') base += '/';
  return base + "chess-dravik/registry";
}

HKEY TRegistry::RootKey() const { return d_->Root; }

void TRegistry::SetRootKey(HKEY root) {
  CloseKey();
  d_->Root = root;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  Path p = d_->Absolute(key);
  auto t = Current(StorePath());
  if (!d_->Exists(*t, p)) {
    if (!canCreate) return false;
    HKEY root = d_->Root;
    auto make = [&](Tree& w) {
      bool created = false;
      FindOrCreate(w, root, p, created);
      return created;
    };
    Modify(StorePath(), make, make);
  }
  d_->Open = true;
  d_->ReadOnly = false;
  d_->Cur = p;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  if (!OpenKey(key, false)) return false;
  d_->ReadOnly = true;
  return true;
}

void TRegistry::CloseKey() {
  d_->Open = false;
  d_->ReadOnly = false;
  d_->Cur.clear();
}

std::string TRegistry::CurrentPath() const { return d_->Open ? Join(d_->Cur) : std::string(); }

bool TRegistry::KeyExists(const std::string& key) {
  auto t = Current(StorePath());
  return d_->Exists(*t, d_->Absolute(key));
}

bool TRegistry::DeleteKey(const std::string& key) { return d_->Delete(key, false); }
bool TRegistry::DeleteKeyTree(const std::string& key) { return d_->Delete(key, true); }

bool TRegistry::HasSubKeys() {
  auto t = Current(StorePath());
  Key* k = d_->OpenIn(*t);
  return k && !k->Subs.empty();
}

void TRegistry::GetKeyNames(std::vector<std::string>& names) {
  names.clear();
  auto t = Current(StorePath());
  if (Key* k = d_->OpenIn(*t))
    for (auto& s : k->Subs) names.push_back(s->Name);
}

void TRegistry::GetValueNames(std::vector<std::string>& names) {
  names.clear();
  auto t = Current(StorePath());
  if (Key* k = d_->OpenIn(*t))
    for (auto& v : k->Values) names.push_back(v.Name);
}

bool TRegistry::ValueExists(const std::string& name) {
  auto t = Current(StorePath());
  return d_->ValueIn(*t, name) != nullptr;
}

TRegDataType TRegistry::GetDataType(const std::string& name) {
  auto t = Current(StorePath());
  Value* v = d_->ValueIn(*t, name);
  return v ? v->Type : TRegDataType::rdUnknown;
}

bool TRegistry::DeleteValue(const std::string& name) {
  if (!d_->Open || d_->ReadOnly) return false;
  Path cur = d_->Cur;
  HKEY root = d_->Root;
  bool done = false;
  Modify(
      StorePath(),
      [&](Tree& t) {
        Key* k = Find(t, root, cur);
        if (!k) return false;
        done = k->EraseVal(name);
        return done;
      },
      [&](Tree& seen) {
        if (Key* k = Find(seen, root, cur)) k->EraseVal(name);
      });
  return done;
}

int32_t TRegistry::ReadInteger(const std::string& name) {
  FileId file;
  auto t = Current(StorePath(), &file);
  Value* v = d_->ValueIn(*t, name);
  if (!v) throw ERegistryException("Failed to get data for " + ValueLabel(name));
  if (v->Type != TRegDataType::rdInteger) throw ERegistryException("Invalid data type for " + ValueLabel(name), file);
  return int32_t(v->Dword);
}

bool TRegistry::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

std::string TRegistry::ReadString(const std::string& name) {
  FileId file;
  auto t = Current(StorePath(), &file);
  Value* v = d_->ValueIn(*t, name);
  if (!v) return std::string();
  if (v->Type != TRegDataType::rdString) throw ERegistryException("Invalid data type for " + ValueLabel(name), file);
  return v->Data;
}

int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int size) {
  FileId file;
  auto t = Current(StorePath(), &file);
  Value* v = d_->ValueIn(*t, name);
  if (!v) throw ERegistryException("Failed to get data for " + ValueLabel(name));
  if (v->Type != TRegDataType::rdBinary) throw ERegistryException("Invalid data type for " + ValueLabel(name), file);
  size_t n = size > 0 ? std::min(size_t(size), v->Data.size()) : 0;
  if (n) std::memcpy(buffer, v->Data.data(), n);
  return int(v->Data.size());
}

std::vector<uint8_t> TRegistry::ReadBinary(const std::string& name) {
  FileId file;
  auto t = Current(StorePath(), &file);
  Value* v = d_->ValueIn(*t, name);
  if (!v) throw ERegistryException("Failed to get data for " + ValueLabel(name));
  if (v->Type != TRegDataType::rdBinary) throw ERegistryException("Invalid data type for " + ValueLabel(name), file);
  return std::vector<uint8_t>(v->Data.begin(), v->Data.end());
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  d_->Write(name, [&](Value& v) {
    v.Type = TRegDataType::rdInteger;
    v.Dword = uint32_t(value);
  });
}

void TRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  d_->Write(name, [&](Value& v) {
    v.Type = TRegDataType::rdString;
    v.Data = value;
  });
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int size) {
  if (size < 0 || (size > 0 && !buffer)) throw ERegistryException("Failed to set data for " + ValueLabel(name));
  d_->Write(name, [&](Value& v) {
    v.Type = TRegDataType::rdBinary;
    if (size > 0) v.Data.assign(static_cast<const char*>(buffer), size_t(size));
  });
}

}  // namespace platform

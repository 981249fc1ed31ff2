#pragma once
// The settings store in place of the Windows registry: one readable text file per user,
// $XDG_CONFIG_HOME/chess-dravik/registry (DRAVIK_REGISTRY overrides the path). Keys form a tree under two
// roots; HKEY_CLASSES_ROOT is a view of HKEY_LOCAL_MACHINE\Software\Classes. Key and value names are matched
// without regard to case and kept with the case they were created with. Values are typed: integer (DWORD),
// string, binary. Every write is saved atomically under a file lock, and re-reads the file first, so two
// processes writing at once lose nothing. The interface follows the VCL's TRegistry.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

enum class HKEY { HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_CURRENT_USER };
constexpr HKEY HKEY_LOCAL_MACHINE = HKEY::HKEY_LOCAL_MACHINE;
constexpr HKEY HKEY_CLASSES_ROOT = HKEY::HKEY_CLASSES_ROOT;
constexpr HKEY HKEY_CURRENT_USER = HKEY::HKEY_CURRENT_USER;  // kept as its own tree

// A store file as it was when it was read: which file it was and its state then, so that a later look can tell
// whether it is still the same, unchanged. Present is false for a missing file.
struct TStoreFileState {
  bool Present = false;
  uint64_t Device = 0, Inode = 0;
  int64_t Size = 0, Modified = 0, Changed = 0;  // nanoseconds
  bool operator==(const TStoreFileState&) const = default;
};

// Raised for a value of the wrong type, a missing value that has no empty form, a write without an open key,
// and a store file that cannot be read or saved (with the file's name and the reason). An error found in the
// store file itself (damaged, unreadable, a value of the wrong type) carries the file as it was read (File);
// File.Present is false for the other errors.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ERegistryException(const std::string& message, const TStoreFileState& file)
      : std::runtime_error(message), File(file) {}
  TStoreFileState File;
};

// Keeps a store file that cannot be used aside, the file Found and no other: under the store's lock, when Path
// still is that file, unchanged, it is renamed to the first free name of Path + ".damaged", Path + ".damaged-2",
// ... beside it (never over another file, never deleting it) and the store then reads as empty. When Path is gone
// or is another file by now (another editor kept it aside and wrote a new one), nothing is done: the store reads
// what is there now. When the folder cannot be written, the file stays as it is and this process uses an empty
// store in its place: its changes are kept in memory and never saved over that file, and the unsaved-settings
// handler is told at the first one. Raises ERegistryException with the reason for any other failure.
struct TStoreAside {
  enum { Renamed, NotThere, LeftInPlace } Outcome = NotThere;
  std::string Name;    // Renamed: the file's new name
  std::string Reason;  // LeftInPlace: why it could not be renamed
};
TStoreAside KeepDamagedStoreAside(const std::string& path, const TStoreFileState& found);

// A change that cannot be saved to the store file (its folder cannot be written, the disk is full) raises no
// error: it is kept in memory for the rest of the run, so the program goes on with the settings it has, and
// Handler is called once, with the reason, the first time it happens. Setting a handler arms it again.
void SetUnsavedSettingsHandler(std::function<void(const std::string& reason)> handler);

// The editor's use of the store, from its start to its end. StartStoreSession marks this process as a user of the
// store file now in use (a shared lock on Path + ".in-use", held to the process's end or the next session) and
// takes the store as it is now as what this process knows of it; from then on only this process's own changes are
// added to what it knows, never another program's. StoreInUse tells whether a process holds such a session on
// the store file Path (the clean-up tool asks before it removes the editor's settings).
void StartStoreSession();
bool StoreInUse(const std::string& path);

// Holds this process's writes to the store from its making to its end and saves them once, under one file lock
// taken at the first write (another process's write waits meanwhile); reads see the writes at once. For a
// command that writes many values, such as closing the editor. Nested batches save at the outermost one's end. A
// store file other than the batch's (DRAVIK_REGISTRY changed meanwhile) is used as outside a batch, and the
// batch's writes so far are first saved to the batch's own file.
// A batch of ChangedOnly writes (the outermost batch decides) saves only what differs from what this process knew
// of the store when the batch began: a value written as this process knew it, or a key opened, is not saved, so a
// value that another program removed or changed meanwhile stays as that program left it.
enum class TBatchWrites { All, ChangedOnly };
class TRegistryBatch {
 public:
  explicit TRegistryBatch(TBatchWrites writes = TBatchWrites::All);
  ~TRegistryBatch();
  // Takes the store file's lock now, before the batch's first write, and reads the store as it is under it:
  // what is read from here to the batch's end and what is written are one step, with no other process's write
  // between them (for a value merged from what is stored and what this process changed).
  void Lock();
  TRegistryBatch(const TRegistryBatch&) = delete;
  TRegistryBatch& operator=(const TRegistryBatch&) = delete;
};

enum class TRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

class TRegistry {
 public:
  TRegistry();
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Path of the store file in use (DRAVIK_REGISTRY or the default).
  static std::string StorePath();

  HKEY RootKey() const;
  void SetRootKey(HKEY root);  // closes an open key

  // Key paths use '\' between names. A path that begins with '\' or is used while no key is open counts from
  // the root; otherwise from the open key. OpenKey makes the key current; false when it is missing and
  // CanCreate is false (or cannot be created).
  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  std::string CurrentPath() const;  // path of the open key from the root, "" when none
  bool KeyExists(const std::string& key);
  // Deletes a key that has no sub-keys; false when it is missing or has sub-keys.
  bool DeleteKey(const std::string& key);
  // Deletes a key with everything below it; false when it was missing.
  bool DeleteKeyTree(const std::string& key);
  bool HasSubKeys();
  void GetKeyNames(std::vector<std::string>& names);    // sub-keys of the open key, in stored order
  void GetValueNames(std::vector<std::string>& names);  // values of the open key, in stored order

  // Values of the open key; the name "" is the key's default value.
  bool ValueExists(const std::string& name);
  TRegDataType GetDataType(const std::string& name);
  bool DeleteValue(const std::string& name);
  // Integer and Boolean: a missing value raises "Failed to get data for 'Name'", another type
  // "Invalid data type for 'Name'".
  int32_t ReadInteger(const std::string& name);
  bool ReadBool(const std::string& name);
  // String: a missing value reads as ""; another type raises "Invalid data type for 'Name'".
  std::string ReadString(const std::string& name);
  // Binary: copies at most Size bytes and returns the number of bytes of the value; missing raises
  // "Failed to get data for 'Name'", another type "Invalid data type for 'Name'".
  int ReadBinaryData(const std::string& name, void* buffer, int size);
  std::vector<uint8_t> ReadBinary(const std::string& name);
  void WriteInteger(const std::string& name, int32_t value);
  void WriteBool(const std::string& name, bool value);
  void WriteString(const std::string& name, const std::string& value);  // Windows-1252 bytes
  void WriteBinaryData(const std::string& name, const void* buffer, int size);

 private:
  struct Impl;
  Impl* d_;
};

}  // namespace platform

#pragma once
// Shared set-up of the editor tests: a private settings store, program folder and temporary folders, the
// services doubled, and the settings records back at their defaults.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/FileType.h"
#include "app/main/CDravik.h"
#include "app/main/ProgramMain.h"
#include "app/base/GenUtil.h"
#include "platform/Associations.h"
#include "platform/Doubles.h"
#include "platform/Registry.h"
#include "tests/common/Pump.h"
#include "tests/common/TempDir.h"

namespace apptest {

namespace fs = std::filesystem;

using TempDir = testutil::TempDir;

// Every test gets its own store file, program folder (with the shipped default diagram) and temp folders.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = fs::current_path().string();
    setenv("DRAVIK_REGISTRY", (dir_ / "registry").c_str(), 1);
    fs::create_directories(dir_ / "prog");
    fs::create_directories(dir_ / "tmp");
    paths_.Dir = dir_ / "prog/";
    paths_.File = dir_ / "prog/dravik";
    paths_.SysTemp = dir_ / "tmp/";
    paths_.ProgTemp = dir_ / "cache/TEMP/";
    platform::Services::SetPaths(&paths_);
    platform::Services::SetMessages(&messages_);
    platform::Services::SetSound(&sound_);
    platform::Services::SetTiming(&timing_);
    ProgramSettings = TProgramSettings();
    BoardSettings = TBoardSettings();
    // The desktop's files go to the test's folder; the association question is closed unanswered and the
    // desktop's cache programs are not run, unless a test says otherwise.
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* v = std::getenv(var);
      savedEnv_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("XDG_DATA_HOME", (dir_ / "xdg-data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "xdg-config").c_str(), 1);
    savedRunner_ = FileTypeDialogRunner;
    FileTypeDialogRunner = [](TfrmFileType&) {};
    platform::SetToolRunner([](const std::vector<std::string>&) {});
  }
  void TearDown() override {
    platform::Services::SetPaths(nullptr);
    platform::Services::SetMessages(nullptr);
    platform::Services::SetSound(nullptr);
    platform::Services::SetTiming(nullptr);
    unsetenv("DRAVIK_REGISTRY");
    const char* vars[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    for (size_t i = 0; i < savedEnv_.size(); ++i) {
      if (savedEnv_[i]) setenv(vars[i], savedEnv_[i]->c_str(), 1);
      else unsetenv(vars[i]);
    }
    FileTypeDialogRunner = savedRunner_;
    platform::SetToolRunner(nullptr);
    std::error_code ec;
    fs::current_path(cwd_, ec);
  }
  // Puts the shipped default diagram into the program folder.
  void ShipDefaultDiagram() {
    fs::copy_file(std::string(DRAVIK_SOURCE_DIR) + "/data/default.zdg", paths_.Dir + "default.zdg",
                  fs::copy_options::overwrite_existing);
  }
  // The editor's windows made as the program starts them, and the main window shown.
  static TfrmCDravik& StartEditor() {
    CreateApplicationWindows({});
    frmCDravik->show();
    Pump();
    return *frmCDravik;
  }

  static std::optional<int> StoredInt(const std::string& key, const std::string& name) {
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name)) return std::nullopt;
    return reg.ReadInteger(name);
  }
  static std::optional<std::string> StoredString(const std::string& key, const std::string& name) {
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name)) return std::nullopt;
    return reg.ReadString(name);
  }
  static void StoreInt(const std::string& key, const std::string& name, int value) {
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    reg.OpenKey(key, true);
    reg.WriteInteger(name, value);
  }
  static void StoreString(const std::string& key, const std::string& name, const std::string& value) {
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    reg.OpenKey(key, true);
    reg.WriteString(name, value);
  }

  TempDir dir_;
  platform::FakePaths paths_;
  platform::FakeMessages messages_;
  platform::FakeSound sound_;
  platform::FakeTiming timing_;
  std::string cwd_;
  std::vector<std::optional<std::string>> savedEnv_;
  std::function<void(TfrmFileType&)> savedRunner_;
};

}  // namespace apptest

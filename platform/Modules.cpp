/*
 * Loads each module once and hands out its functions. ModuleFunction and ModuleError share one map
 * of load results, guarded by one mutex; the first lookup of a name calls Load and stores its
 * handle or the loader's error.
 */
#include "platform/Modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "platform/Services.h"

#ifndef DRAVIK_MODULE_DIR
// When empty, Load skips this folder, so only the program's own folder is searched.
#define DRAVIK_MODULE_DIR ""
#endif

namespace platform {
namespace {

struct Loaded {
  void* handle = nullptr;
  std::string error;
};

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

std::map<std::string, Loaded>& Modules() {
  static auto* modules = new std::map<std::string, Loaded>;  // handles stay open until the process ends
  return *modules;
}

Loaded Load(const std::string& module) {
  Loaded result;
  for (const std::filesystem::path& dir :
       {std::filesystem::path(Services::Paths().ProgramDir()), std::filesystem::path(DRAVIK_MODULE_DIR)}) {
    if (dir.empty()) continue;
    const std::filesystem::path file = dir / module;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) continue;
    // A file that exists but fails to load ends the search: the build's folder is not tried after
    // it.
    if ((result.handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL))) return result;
    const char* why = ::dlerror();
    result.error = why ? why : "cannot be loaded";
    return result;
  }
  result.error = module + " is not installed beside the program";
  return result;
}

}  // namespace

void* ModuleFunction(const std::string& module, const char* function) {
  std::lock_guard<std::mutex> guard(Lock());
  auto it = Modules().find(module);
  // A failed load is stored as well, so later calls return nullptr without trying again.
  if (it == Modules().end()) it = Modules().emplace(module, Load(module)).first;
  return it->second.handle ? ::dlsym(it->second.handle, function) : nullptr;
}

std::string ModuleError(const std::string& module) {
  std::lock_guard<std::mutex> guard(Lock());
  auto it = Modules().find(module);
  return it == Modules().end() ? std::string() : it->second.error;
}

}  // namespace platform

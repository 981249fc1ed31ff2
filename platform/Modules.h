#pragma once
// Parts of the program that bring large libraries of their own (the sound output with its audio and codec
// libraries, the CUPS client with its network and crypto libraries) are built as modules and loaded when they
// are first used, so that a start that needs neither never loads them. A module is looked for beside the
// executable first, then in the module folder of the build it came from (where the tests find it).
#include <string>

namespace platform {

// The module's function of that name (extern "C"), or nullptr when the module cannot be loaded or does not
// have it. A module, once loaded, stays loaded; the loading happens once per module and process.
void* ModuleFunction(const std::string& module, const char* function);

template <class F>
F* ModuleFunctionAs(const std::string& module, const char* function) {
  return reinterpret_cast<F*>(ModuleFunction(module, function));
}

// Why the module cannot be loaded (the loader's words), empty when it is loaded or not yet tried.
std::string ModuleError(const std::string& module);

}  // namespace platform

// Test helper: writes Count integer values named Prefix0..Prefix<Count-1> into Key under HKEY_LOCAL_MACHINE of
// the store that DRAVIK_REGISTRY names, each write on its own, and a sub-key Prefix of Key. Exit 0 on success.
//   regwriter KEY PREFIX COUNT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Registry.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  try {
    std::string key = argv[1], prefix = argv[2];
    int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
      platform::TRegistry reg;
      reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
      reg.OpenKey(key, true);
      reg.WriteInteger(prefix + std::to_string(i), i);
    }
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    reg.OpenKey(key + "\\" + prefix, true);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

#include "wipsel/RegStuff.h"

#include <vector>

#include "platform/Associations.h"

using platform::HKEY;
using platform::TRegDataType;
using platform::TRegistry;

namespace {

// True when Key names no key below the root.
bool NamesRoot(const std::string& key) { return key.find_first_not_of('\\') == std::string::npos; }

// The key's default value when it is text; "" otherwise.
std::string DefaultText(TRegistry& reg, const std::string& key) {
  std::string text;
  if (reg.OpenKey(key, false)) {
    if (reg.GetDataType("") == TRegDataType::rdString) text = reg.ReadString("");
    reg.CloseKey();
  }
  return text;
}

}  // namespace

void DeleteKeyTree(const std::string& key, HKEY root) {
  if (NamesRoot(key)) return;
  TRegistry reg;
  reg.SetRootKey(root);
  if (!reg.KeyExists(key)) return;
  std::vector<std::string> names;
  if (reg.OpenKey(key, false)) {
    if (reg.HasSubKeys()) {
      reg.GetKeyNames(names);
      for (const std::string& name : names) DeleteKeyTree(key + "\\" + name, root);
    }
    reg.CloseKey();
  }
  reg.DeleteKey(key);
}

void RemoveAssociation(const std::string& ext, const std::string& programFileName) {
  TRegistry reg;
  reg.SetRootKey(platform::HKEY_CLASSES_ROOT);
  const std::string extKey = "." + ext;
  if (!reg.KeyExists(extKey)) return;
  const std::string typeName = DefaultText(reg, extKey);
  // Without a type name the extension points nowhere; "" would stand for the whole root.
  if (NamesRoot(typeName)) return;
  const std::string commandKey = typeName + "\\Shell\\Open\\Command";
  if (!reg.KeyExists(typeName) || !reg.KeyExists(commandKey)) return;
  if (!platform::CommandNamesProgram(DefaultText(reg, commandKey), programFileName)) return;
  DeleteKeyTree(extKey, platform::HKEY_CLASSES_ROOT);
  DeleteKeyTree(typeName, platform::HKEY_CLASSES_ROOT);
  DeleteKeyTree("Software\\Classes\\" + extKey, platform::HKEY_LOCAL_MACHINE);
  DeleteKeyTree("Software\\Classes\\" + typeName, platform::HKEY_LOCAL_MACHINE);
  // The classes key that this leaves empty goes too: the editor made it with its first association.
  reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey("Software\\Classes", false)) return;
  std::vector<std::string> values;
  reg.GetValueNames(values);
  const bool empty = !reg.HasSubKeys() && values.empty();
  reg.CloseKey();
  if (empty) reg.DeleteKey("Software\\Classes");
}

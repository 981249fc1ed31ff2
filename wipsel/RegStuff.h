#pragma once
// The clean-up tool's settings-store routines. Failures of single keys are silent: a key that cannot be opened
// or deleted is left as it is. A damaged or unusable store file raises platform::ERegistryException.
#include <string>

#include "platform/Registry.h"

// Deletes Key under Root with everything below it, depth first. A path that names the root itself ("" or only
// separators) deletes nothing.
void DeleteKeyTree(const std::string& key, platform::HKEY root);

// Removes the association of one extension (given without its dot) when the open command of its file type
// starts the program ProgramFileName (the command's executable has that base name, without regard to case): the
// extension key and the type key under HKEY_CLASSES_ROOT, and the same two under HKEY_LOCAL_MACHINE\Software\Classes;
// that classes key goes too when this leaves it empty.
void RemoveAssociation(const std::string& ext, const std::string& programFileName);

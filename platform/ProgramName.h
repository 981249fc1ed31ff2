#pragma once
// The file name of the editor's executable. The editor's file associations name it in their open commands, and
// the clean-up tool removes only associations whose command contains it.

namespace platform {

inline constexpr char kProgramFileName[] = "dravik";

}  // namespace platform

#pragma once

#include <string>

namespace platform {

// Whether a file could be made in the folder, tried with a file that has no
// name (O_TMPFILE): nothing appears in the folder, and a process that dies
// meanwhile leaves nothing behind. Goes through the current IFileSystem.
enum class FolderWrite { kWritable, kNotWritable, kUnknown };
// kUnknown where the file system cannot make such files: the caller then
// probes another way.
FolderWrite probeFolderWrite(const std::string& folder);

}  // namespace platform

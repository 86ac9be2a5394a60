// File names as the runner takes them apart and resolves them.
#pragma once

#include <string>

namespace runner {

// The folder of path ("." for a bare name, "/" for a name at the root).
std::string FolderOf(const std::string& path);
// The last name of path (empty when it ends in '/').
std::string NameOf(const std::string& path);

// path made absolute with every link and "." or ".." resolved, as far as it
// exists: the whole of it, else its folder followed by its name; path itself
// when not even its folder exists.
std::string ResolvedPath(const std::string& path);

// The runner executable's path (empty when it cannot be told) and its
// folder, with a final '/' ("./" when it cannot be told); found once per run.
const std::string& RunnerPath();
const std::string& RunnerFolder();

}  // namespace runner

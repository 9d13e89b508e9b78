// Checks the command-line tools make before any work: paths on disk, and the
// one-line usage messages they return. No GL, so every tool can link them.
#pragma once

#include <string>

// Sets `*error` (when given) to `message` and returns false, so a check can
// end with `return fail(error, "...")`.
bool fail(std::string* error, const std::string& message);

// `text` in lower case (ASCII), for names compared without case.
std::string lowerCase(std::string text);

// The extension of the file `path` names, dot included, in lower case; ""
// when its last part has none.
std::string lowerExtension(const std::string& path);

// True when `path` names an existing folder (links followed).
bool isFolder(const std::string& path);

// The output folder exists and the name is not a folder. A folder on the
// way that is a plain file is named as such. With `folderMissing` given, a
// folder that does not exist yet but could be made (the nearest existing
// one above it is a folder) is no error: `*folderMissing` names it instead.
bool checkOutputPath(const std::string& path, std::string* error, std::string* folderMissing = nullptr);

// `path` as the file system resolves it: absolute, with links and ".."
// followed, also for a file that does not exist yet (its folder resolved).
// The path as given when even its folder cannot be resolved.
std::string resolvedPath(const std::string& path);

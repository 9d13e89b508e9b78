// Finding finished frames and a killed run's leftovers. Each folder is
// listed once, so a range of hundreds of frames costs one scan per folder.
#include "ranges/Resume.h"

#include "io/AtomicFile.h"

#include <cctype>
#include <dirent.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Output paths are turned into name starts grouped by folder, and each folder is listed once
// against its own group. An entry goes only when a known start is followed by exactly the random
// tail isRandomTail accepts and the entry is a regular file. A folder that cannot be opened is
// skipped, and the returned count covers successful unlinks alone.
bool isRandomTail(const std::string& name, std::size_t from)
{
    if (name.size() != from + std::size_t(AtomicFile::kRandomCharacters))
        return false;
    for (std::size_t i = from; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

}  // namespace

int removeLeftoverTemporaries(const std::vector<std::string>& outputs)
{
    // Folder ("" for the working folder) -> the ".name." starts of its temporaries.
    std::map<std::string, std::set<std::string>> prefixes;
    for (const std::string& output : outputs) {
        const std::string prefix = AtomicFile::temporaryPrefix(output);
        if (prefix.empty())
            continue;
        const std::string::size_type slash = prefix.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : prefix.substr(0, slash + 1);
        // The folder keeps its trailing slash, so folder + name is already a path: "out/.a.png."
        // splits into "out/" and ".a.png.".
        prefixes[folder].insert(prefix.substr(folder.size()));
    }
    int removed = 0;
    for (const auto& entry : prefixes) {
        const std::string& folder = entry.first;
        DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
        if (listing == nullptr)
            continue;
        std::vector<std::string> doomed;
        while (const dirent* item = readdir(listing)) {
            const std::string name = item->d_name;
            // Without this check the unsigned subtraction below would wrap for a short name.
            if (name.size() <= std::size_t(AtomicFile::kRandomCharacters))
                continue;
            const std::size_t stem = name.size() - std::size_t(AtomicFile::kRandomCharacters);
            if (entry.second.count(name.substr(0, stem)) != 0 && isRandomTail(name, stem))
                doomed.push_back(folder + name);
        }
        closedir(listing);
        // Unlinking waits until the listing is closed, so the folder does not change under
        // readdir.
        for (const std::string& path : doomed) {
            struct stat info;
            // lstat does not follow links, so a symbolic link with a matching name stays.
            if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && unlink(path.c_str()) == 0)
                ++removed;
        }
    }
    return removed;
}

// Resolving and reading texture pictures. Both paths are made canonical
// with realpath, so ".." and symbolic links are followed before the folder
// check.
#include "rayscene/PictureFile.h"

#include "io/Bmp.h"
#include "io/InputFile.h"
#include "io/Png.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Finds the file that a scene's picture name leads to and decodes it into a Texture.
// resolvePicturePath joins the name to the scene file's folder, makes the result canonical and,
// unless allowAnyPath is set, compares it with the canonical folder. readPicture then takes a path
// and picks the BMP or PNG reader from the first bytes, not from the extension.
std::string folderOf(const std::string& file)
{
    const std::string::size_type slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

bool canonical(const std::string& path, std::string& out)
{
    char buffer[PATH_MAX];
    // realpath fails for a file that does not exist and leaves the reason in errno, which the
    // callers turn into their message.
    if (realpath(path.c_str(), buffer) == nullptr)
        return false;
    out = buffer;
    return true;
}

}  // namespace

bool resolvePicturePath(const std::string& sceneFile, const std::string& name, bool allowAnyPath,
                        std::string& path, std::string* why)
{
    const bool absolute = !name.empty() && name[0] == '/';
    if (absolute && !allowAnyPath) {
        *why = "an absolute path is refused (--allow-any-path allows it)";
        return false;
    }
    const std::string folder = folderOf(sceneFile);
    const std::string joined = absolute ? name : folder + "/" + name;
    std::string real, realFolder;
    if (!canonical(joined, real)) {
        *why = std::strerror(errno);
        return false;
    }
    if (!allowAnyPath) {
        if (!canonical(folder, realFolder)) {
            *why = std::strerror(errno);
            return false;
        }
        // The closing slash makes the comparison stop at a whole folder name: without it
        // "/a/scenes/x.png" would pass for folder "/a/scene". The root already ends in one, and
        // "//" would match no canonical path.
        const std::string inside = realFolder == "/" ? "/" : realFolder + "/";
        if (real.compare(0, inside.size(), inside) != 0) {
            *why = "it leads out of the scene file's folder (--allow-any-path allows it)";
            return false;
        }
    }
    // Set on success alone. Being canonical, it is the same text for different names of one file,
    // which lets SceneBuilder use it as a key.
    path = real;
    return true;
}

bool readPicture(const std::string& path, Texture& texture, std::string* why)
{
    // Opened once: its first bytes say which reader decodes the rest.
    long long size = 0;
    std::FILE* file = openInputFile(path, &size, why);
    if (file == nullptr)
        return false;
    unsigned char magic[8] = {};
    const std::size_t got = std::fread(magic, 1, sizeof magic, file);
    // The reader has to see the signature again, so the file goes back to its start.
    std::rewind(file);
    bool ok = false;
    if (got >= 2 && magic[0] == 'B' && magic[1] == 'M') {
        int width = 0, height = 0;
        // The pixels are released with std::free once they have been copied into the texture.
        std::unique_ptr<unsigned char, void (*)(void*)> rgb(readBmpFrom(file, width, height), std::free);
        if (rgb == nullptr) {
            *why = "not a 24-bit BMP picture that can be read";
        } else {
            texture.width = width;
            texture.height = height;
            texture.rgb.assign(rgb.get(), rgb.get() + std::size_t(width) * std::size_t(height) * 3);
            ok = true;
        }
    } else if (got == 8 && std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0) {
        // Decoded into a vector of its own, so texture.rgb is replaced only when the whole picture
        // was read.
        std::vector<unsigned char> rgb;
        ok = readPngFrom(file, size, texture.width, texture.height, rgb, why);
        if (ok)
            texture.rgb = std::move(rgb);
    } else {
        *why = "not a BMP or PNG picture";
    }
    std::fclose(file);
    return ok;
}

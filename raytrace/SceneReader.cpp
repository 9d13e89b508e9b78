// Reading a scene: the whole file into memory, then the parser over it; a
// refused file leaves the caller's scene empty. The text is freed on return,
// before the caller builds the hierarchy.
#include "raytrace/SceneReader.h"

#include "raytrace/SceneParser.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

bool readSceneText(const char* text, std::size_t size, const std::string& name, Scene& scene,
                   std::string* error)
{
    Scene read;
    SceneParser parser(text, size, name);
    if (!parser.file(read)) {
        if (error != nullptr)
            *error = parser.error();
        scene = Scene();
        return false;
    }
    scene = std::move(read);
    return true;
}

bool readSceneFile(const std::string& path, Scene& scene, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string text;
    bool ok = file != nullptr;
    int reason = errno;
    if (ok) {
        // Room for the whole file at once: grown by doubling, the text would
        // briefly take twice its size.
        struct stat info;
        if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
            text.reserve(std::size_t(info.st_size));
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, got);
        reason = errno;
        ok = !std::ferror(file);
        std::fclose(file);
    }
    if (!ok) {
        if (error != nullptr)
            *error = path + ": cannot read: " + std::strerror(reason);
        scene = Scene();
        return false;
    }
    return readSceneText(text.data(), text.size(), path, scene, error);
}

// Reading scenes: each file whole into memory, the parser over it into
// records, the builder from the records; a refused file leaves the caller's
// scene empty. Each file's text and records are freed before the next file
// is read and before the caller builds the hierarchy.
#include "rayscene/SceneReader.h"

#include "io/InputFile.h"
#include "rayscene/SceneParser.h"

namespace {

bool readText(const std::string& path, std::string& text, std::string* error)
{
    std::string why;
    if (readInputFile(path, kSceneFileCap, "a scene", text, &why))
        return true;
    if (error != nullptr)
        *error = path + ": cannot read: " + why;
    return false;
}

// Parses one file's text and adds it to the scene being built.
bool addText(const char* text, std::size_t size, const std::string& name, SceneBuilder& builder,
             std::string* error, std::vector<std::string>* warnings)
{
    SceneRecords records;
    SceneParser parser(text, size, name);
    const bool parsed = parser.file(records);
    if (warnings != nullptr)
        warnings->insert(warnings->end(), parser.warnings().begin(), parser.warnings().end());
    if (!parsed) {
        if (error != nullptr)
            *error = parser.error();
        return false;
    }
    return builder.add(records, error);
}

}  // namespace

bool readSceneText(const char* text, std::size_t size, const std::string& name, Scene& scene,
                   std::string* error, std::vector<std::string>* warnings, const ReadOptions& options)
{
    Scene read;
    SceneBuilder builder(read, options);
    if (!addText(text, size, name, builder, error, warnings)) {
        scene = Scene();
        return false;
    }
    builder.finish();
    scene = std::move(read);
    return true;
}

bool readSceneFile(const std::string& path, Scene& scene, std::string* error)
{
    return readSceneFiles({path}, ReadOptions(), scene, error, nullptr);
}

bool readSceneFiles(const std::vector<std::string>& paths, const ReadOptions& options, Scene& scene,
                    std::string* error, std::vector<std::string>* warnings)
{
    Scene read;
    SceneBuilder builder(read, options);
    for (const std::string& path : paths) {
        std::string text;
        if (!readText(path, text, error) || !addText(text.data(), text.size(), path, builder, error, warnings)) {
            scene = Scene();
            return false;
        }
    }
    builder.finish();
    scene = std::move(read);
    return true;
}

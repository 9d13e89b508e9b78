// The scene language's parser, shared by the reader's files: tokens,
// values and the file's outline in SceneParser.cpp, camera and lights in
// SceneCameraAndLights.cpp, materials in SceneMaterials.cpp, transforms and
// primitives in SceneShapes.cpp, meshes in SceneMeshes.cpp. It fills plain
// records (see SceneRecords.h); nothing here throws. Internal to the reader.
#pragma once

#include "rayscene/SceneLexer.h"
#include "rayscene/SceneRecords.h"

#include <map>
#include <unordered_map>
#include <string>
#include <vector>

class SceneParser {
public:
    SceneParser(const char* text, std::size_t size, const std::string& name)
        : lexer_(text, size), name_(name)
    {
        token_ = lexer_.next();
    }

    bool file(SceneRecords& records);
    const std::string& error() const { return error_; }
    // "FILE:LINE:COLUMN: unknown field 'x' ignored", one per unknown field.
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    // Material fields given in a block, as bits 1 << MaterialColour and the two below.
    enum { SET_SHININESS = 1 << kMaterialColours, SET_INDEX = 2 << kMaterialColours };
    struct MaterialPatch {
        Material values;
        unsigned set = 0;
    };

    // Tokens.
    std::string placeOf(const Token& at) const
    {
        return name_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": ";
    }
    bool fail(const std::string& expected, const Token& at)
    {
        error_ = placeOf(at) + "expected " + expected + ", found " + lexer_.describe(at);
        return false;
    }
    bool fail(const std::string& expected) { return fail(expected, token_); }
    void advance() { token_ = lexer_.next(); }
    bool at(const char* literal) const { return lexer_.is(token_, literal); }
    // `word` as a field or item name; "color" also matches "colour".
    bool isName(const Token& token, const char* word) const;
    bool expect(const char* literal)
    {
        if (!at(literal))
            return fail(std::string("'") + literal + "'");
        advance();
        return true;
    }

    // Values.
    bool number(double& value);
    bool numberIn(double& value, double lo, double hi, const char* what);
    bool vec(Vec3& value);
    bool nonZeroVec(Vec3& value);
    bool boolean(bool& value);
    bool nameValue(std::string& value);       // a word or a string
    bool skipValue();
    void warnUnknown(const Token& field);
    // Reads "{", then fields until "}": calls `field` at each field's name
    // token (the "=" already taken); stray ";" and missing ones are fine.
    template <typename Field>
    bool block(Field field);

    // Items.
    bool header(SceneRecords& records);
    bool camera(SceneRecords& records);
    bool ambientLight(SceneRecords& records);
    bool directionalLight(SceneRecords& records);
    bool pointLight(SceneRecords& records);

    // Materials.
    bool topLevelMaterial(SceneRecords& records);
    bool materialBody(SceneRecords& records, MaterialPatch& patch, std::string* name);
    bool materialValue(SceneRecords& records, Material& material);
    bool materialField(SceneRecords& records, const Token& field, MaterialPatch& patch, std::string* name);
    bool colourValue(SceneRecords& records, Material& material, int which);
    static void apply(const MaterialPatch& patch, Material& material);
    std::uint32_t addMaterial(SceneRecords& records, const Material& material);

    // Shapes.
    bool isShapeStart() const;
    bool geometry(SceneRecords& records);
    bool transformHead(Affine& own);
    bool primitive(SceneRecords& records, const Affine& matrix);
    bool mesh(SceneRecords& records, ShapeRecord& shape, Material& material);
    bool points(std::vector<Vec3>& list);
    bool faces(MeshRecord& mesh, bool pointsKnown, Token& largest, double& largestIndex);
    bool vertexMaterials(SceneRecords& records, std::vector<std::uint32_t>& patches);
    std::uint32_t addPatch(const MaterialPatch& patch);
    bool addShape(SceneRecords& records, ShapeRecord shape, const Affine& matrix, const Material& material);

    SceneLexer lexer_;
    std::string name_;
    Token token_;
    std::string error_;
    std::vector<std::string> warnings_;
    Material default_;                          // what an object's material starts from
    std::map<std::string, Material> named_;     // material { name = x; ... }
    // Equal materials and per-point patches are kept once: a mesh's points
    // mostly repeat a few.
    std::unordered_multimap<std::size_t, std::uint32_t> materialsByHash_;
    std::vector<MaterialPatch> patches_;
    std::unordered_multimap<std::size_t, std::uint32_t> patchesByHash_;
};

template <typename Field>
bool SceneParser::block(Field field)
{
    if (!expect("{"))
        return false;
    for (;;) {
        if (at("}")) {
            advance();
            return true;
        }
        if (at(";")) {
            advance();
            continue;
        }
        if (token_.kind != TOKEN_WORD)
            return fail("a field name or '}'");
        const Token name = token_;
        advance();
        if (!field(name))
            return false;
    }
}

// The scene language's recursive-descent parser, shared by the reader's
// files: tokens, numbers and the camera and light in SceneParser.cpp, the
// shape records in SceneRecords.cpp. Internal to the reader.
#pragma once

#include "raytrace/Scene.h"
#include "raytrace/SceneLexer.h"

#include <string>

// Turns tokens into scene records with one token of lookahead: token_ is the token not yet
// consumed, at() looks at it and expect() steps past it on a match. The constructor must load the
// first token before file() runs. On a mismatch fail() stores the message and returns false, so
// grammar methods chain their steps with && and hand the false up to the caller, who then reads
// error().
class SceneParser {
public:
    SceneParser(const char* text, std::size_t size, const std::string& name)
        : lexer_(text, size), name_(name)
    {
        token_ = lexer_.next();
    }

    bool file(Scene& scene);
    const std::string& error() const { return error_; }

private:
    // A later call replaces the stored message; polymesh() uses this to widen the "','" that
    // expect() reported into "',' or ')'".
    bool fail(const std::string& expected, const Token& at)
    {
        error_ = name_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": expected "
                 + expected + ", found " + lexer_.describe(at);
        return false;
    }
    bool fail(const std::string& expected) { return fail(expected, token_); }
    void advance() { token_ = lexer_.next(); }
    bool at(const char* literal) const { return lexer_.is(token_, literal); }
    bool expect(const char* literal)
    {
        if (!at(literal))
            return fail(std::string("'") + literal + "'");
        advance();
        return true;
    }
    bool number(double& value);
    bool vec(Vec3& value);
    bool field(const char* name, double& value);
    bool field(const char* name, Vec3& value);
    bool camera(SceneCamera& camera);
    bool light(DirectionalLight& light);
    bool transform(Scene& scene);
    bool row(double values[4]);
    bool material(Material& material);
    bool sphere(Scene& scene, const Affine& matrix);
    bool cone(Scene& scene, const Affine& matrix);
    bool polymesh(Scene& scene, const Affine& matrix);

    SceneLexer lexer_;
    std::string name_;
    Token token_;
    std::string error_;
};


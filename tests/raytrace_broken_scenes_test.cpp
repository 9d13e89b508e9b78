// modeler-raytrace on broken scenes: every construct cut short, counts that
// do not match, indices out of range, pictures that are missing, are not
// pictures or lie outside the scene's folder, non-finite numbers in every
// kind of numeric field, nesting 100,000 deep cut short, other versions.
// Each gives exactly one line "SCENE:LINE:COLUMN: ...", exit status 1, and
// leaves the output file as it was. The place is marked by '@' in the
// scene text, so the expected line and column come from the text itself.
#include "io/Bmp.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <string>

namespace {

// One row of the table: a scene with a single fault and the message expected for it. The line and
// column are not stored, but worked out from the mark when the test runs.
struct BrokenScene {
    const char* name;
    std::string text;        // after the header line unless it starts with a header; '@' marks the place
    std::string message;     // after "SCENE:LINE:COLUMN: "
};

// GoogleTest calls this to show a parameter. Printing the name keeps the deep nesting case, over
// 1.6 million characters of text, out of the test output.
void PrintTo(const BrokenScene& c, std::ostream* os) { *os << c.name; }

// Opens 100,000 translate calls but closes only 99,999, so the outermost one lacks its
// parenthesis. The program must get through the whole depth and still report an ordinary syntax
// error, which a reader that ran out of stack would not do.
std::string deepNestingCutShort()
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "translate(0,0,0,";
    text += "sphere {}";
    for (int i = 0; i < 99999; ++i)
        text += ")";
    // The mark goes at the very end, since the missing parenthesis is noticed only when the text
    // runs out.
    return text + "@";
}

// Leaves the trimesh block open so that a row can append its own fields and the closing brace.
// With three points, valid indices run from 0 to 2, and normals or materials must number exactly
// three.
const std::string kTriangle = "trimesh { points = ((0,0,0), (1,0,0), (0,1,0)); ";

// The mark stands where the faulty token begins, or at the end of the text when something is cut
// short. Faults of a whole value, such as a zero vector or a wrong number of normals, are placed
// at its opening parenthesis. IndexBeforeThePoints names the index even though the points that
// make it invalid come later. This table must stay below kTriangle: both are set up at run time in
// order of definition, and rows would otherwise use an unconstructed string.
const BrokenScene kBroken[] = {
    {"OtherVersion", "SBT-raytracer @2.0\n", "expected version 1.0 or 1.1, found '2.0'"},
    {"OtherHeader", "@Qel-raytracer3 1.0\n", "expected 'SBT-raytracer' or 'Qel-raytracer', found 'Qel-raytracer3'"},
    {"CameraCutShort", "camera { position = (0, 0, @", "expected a number, found end of file"},
    {"CameraBlockOpen", "camera { fov = 30; @", "expected a field name or '}', found end of file"},
    {"SecondCamera", "camera { } @camera { }", "expected one camera in a file, found 'camera'"},
    {"FovNaN", "camera { fov = @nan; }", "expected a finite number, found 'nan'"},
    {"Fov180", "camera { fov = @180; }", "expected a field of view between 0 and 180 degrees, found '180'"},
    {"ViewdirInfinite", "camera { viewdir = (0, @inf, -1); }", "expected a finite number, found 'inf'"},
    {"ViewdirZero", "camera { viewdir = @(0, 0, 0); }", "expected a direction of non-zero length, found '('"},
    {"AspectNaN", "camera { aspectratio = @-nan; }", "expected a finite number, found '-nan'"},
    {"QuaternionZero", "camera { quaternion = @(0, 0, 0, 0); }",
     "expected a quaternion of non-zero length, found '('"},
    {"AmbientCutShort", "ambient_light { color = (1, 1@", "expected ',', found end of file"},
    {"DirectionalNaN", "directional_light { direction = (0, -1, 0); color = (1, @NaN, 1); }",
     "expected a finite number, found 'NaN'"},
    {"PointLightCoefficientInfinite",
     "point_light { position = (0,0,0); color = (1,1,1); linear_attenuation_coeff = @1e999; }",
     "expected a finite number, found '1e999'"},
    {"PointLightCutShort", "point_light { position = (0,0,0)@", "expected a field name or '}', found end of file"},
    {"DefaultMaterialCutShort", "material = { diffuse = (1, 1, 1)@", "expected a field name or '}', found end of file"},
    {"ShininessNaN", "sphere { material = { shininess = @nan; } }", "expected a finite number, found 'nan'"},
    {"ShininessNegative", "sphere { material = { shininess = @-1; } }", "expected a shininess of 0 or more, found '-1'"},
    {"IndexInfinite", "sphere { material = { index = @inf; } }", "expected a finite number, found 'inf'"},
    {"NotANumber", "sphere { material = { shininess = @1.2.3; } }", "expected a number, found '1.2.3'"},
    {"UnknownMaterialName", "sphere { material = @nosuch; }",
     "expected the name of a material defined above, found 'nosuch'"},
    {"NamedMaterialWithoutName", "material @{ diffuse = (1,1,1); }",
     "expected a 'name' field in a material outside a shape, found '{'"},
    {"SphereCutShort", "sphere { material = { diffuse = (1,0,0); } @", "expected a field name or '}', found end of file"},
    {"BoxCutShort", "box @", "expected '{', found end of file"},
    {"SquareMaterialMissing", "square { material = @) }", "expected '{' or a material's name, found ')'"},
    {"CappedNotBoolean", "cylinder { capped = @maybe; }", "expected 'true' or 'false', found 'maybe'"},
    {"ConeHeightNaN", "cone { height = @nan; }", "expected a finite number, found 'nan'"},
    {"ConeCutShort", "cone { height = 1; bottom_radius = @", "expected a number, found end of file"},
    {"PointsCutShort", "trimesh { points = ((0,0,0), (1,0,0)@", "expected ',' or ')', found end of file"},
    {"PointNaN", "trimesh { points = ((0, @nan, 0)); }", "expected a finite number, found 'nan'"},
    {"NormalInfinite", "trimesh { points = ((0,0,0)); normals = ((0, 0, @inf)); }", "expected a finite number, found 'inf'"},
    {"TooFewNormals", kTriangle + "faces = ((0,1,2)); normals = @((0,0,1)); }",
     "expected 3 normals, one per point, found 1"},
    {"TooManyMaterials", kTriangle + "materials = @({}, {}, {}, {}); }", "expected 3 materials, one per point, found 4"},
    {"IndexOutOfRange", kTriangle + "faces = ((0, 1, @3)); }", "expected a point index from 0 to 2, found '3'"},
    {"IndexHundredMillion", kTriangle + "faces = ((0, 1, @100000000)); }",
     "expected a point index from 0 to 2, found '100000000'"},
    {"IndexBeforeThePoints", "trimesh { faces = ((0, 1, @7)); points = ((0,0,0), (1,0,0), (0,1,0)); }",
     "expected a point index from 0 to 2, found '7'"},
    {"TwoCornerFace", kTriangle + "faces = (@(0, 1)); }", "expected a face of three or more corners, found '('"},
    {"FacesCutShort", kTriangle + "faces = ((0, 1, 2)@", "expected ',' or ')', found end of file"},
    {"TranslateCutShort", "translate(1, 2, 3, sphere {}@", "expected ')', found end of file"},
    {"TranslateNaN", "translate(@nan, 0, 0, sphere {})", "expected a finite number, found 'nan'"},
    {"ScaleInfinite", "scale(@-inf, sphere {})", "expected a finite number, found '-inf'"},
    {"ScaleOfNoShape", "scale(2, @torus {})", "expected a number or a shape, found 'torus'"},
    {"RotateAngleNaN", "rotate(1, 0, 0, @nan, sphere {})", "expected a finite number, found 'nan'"},
    {"RotateAxisZero", "rotate(@0, 0, 0, 1, sphere {})", "expected a rotation axis of non-zero length, found '0'"},
    {"MatrixNaN", "transform((1,0,0,0), (0,1,0,0), (0,0,1,0), (0,0,0,@nan), sphere {})",
     "expected a finite number, found 'nan'"},
    {"MatrixProjective", "transform((1,0,0,0), (0,1,0,0), (0,0,1,0), @(0,0,1,1), sphere {})",
     "expected the last matrix row (0,0,0,1), found '('"},
    {"GroupCutShort", "{ sphere {} @", "expected a shape or '}', found end of file"},
    {"DeepNestingCutShort", deepNestingCutShort(), "expected ')', found end of file"},
    {"CommentNeverClosed", "@/* never closed", "expected a camera, a light, a material or a shape, found a comment "
                                                "that is never closed"},
    {"StringNeverClosed", "sphere { material = @\"red; }",
     "expected '{' or a material's name, found a string that is never closed"},
    {"UnknownItem", "@spot_light { }", "expected a camera, a light, a material or a shape, found 'spot_light'"},
    {"MissingTexture", "square { material = { diffuse = map(@missing.bmp); } }",
     "cannot use texture 'missing.bmp': No such file or directory"},
    {"TextureNotAPicture", "square { material = { diffuse = map(@notes.txt); } }",
     "cannot use texture 'notes.txt': not a BMP or PNG picture"},
    {"TextureBrokenBmp", "square { material = { diffuse = map(@broken.bmp); } }",
     "cannot use texture 'broken.bmp': not a 24-bit BMP picture that can be read"},
    {"TextureAbsolutePath", "square { material = { diffuse = map(@\"/etc/hostname\"); } }",
     "cannot use texture '/etc/hostname': an absolute path is refused (--allow-any-path allows it)"},
    {"TextureOutsideTheFolder", "square { material = { diffuse = map(@../outside.bmp); } }",
     "cannot use texture '../outside.bmp': it leads out of the scene file's folder (--allow-any-path allows it)"},
};

class BrokenScenes : public ::testing::TestWithParam<BrokenScene> {};

// Builds the scene's surroundings, turns the mark into a line and column, then runs the real
// program and checks its status, its error text and the files it leaves.
TEST_P(BrokenScenes, OneLineExitOneNothingWritten)
{
    const BrokenScene& c = GetParam();
    TempDir dir;
    // The scene gets a folder of its own below the temporary one, so that ../outside.bmp really
    // leads out of the scene's folder.
    const std::string folder = dir.path("scenes");
    ASSERT_EQ(system(("mkdir " + folder).c_str()), 0);
    writeFile(folder + "/notes.txt", "not a picture");
    // The leading BM makes this look like a BMP, so it is refused with a different message from
    // notes.txt, which is no known kind of picture.
    writeFile(folder + "/broken.bmp", "BM, but no picture after it");
    const unsigned char bmp[] = {'B', 'M'};
    // The file exists, so the refusal expected for it comes from where it lies and not from a
    // failed open.
    writeFile(dir.path("outside.bmp"), std::string(reinterpret_cast<const char*>(bmp), 2));

    // Looks at the first line only. Without a newline find returns npos, and substr then takes the
    // whole text.
    const bool ownHeader = c.text.substr(0, c.text.find('\n')).find("raytracer") != std::string::npos;
    std::string text = ownHeader ? c.text : "SBT-raytracer 1.0\n" + c.text;
    const std::size_t mark = text.find('@');
    ASSERT_NE(mark, std::string::npos);
    int line = 1, column = 1;
    for (std::size_t i = 0; i < mark; ++i) {
        column = text[i] == '\n' ? 1 : column + 1;
        line += text[i] == '\n';
    }
    // Must follow the counting and come before the file is written. Removing the mark moves the
    // faulty token to exactly the counted place.
    text.erase(mark, 1);
    const std::string scene = folder + "/broken.ray", out = dir.path("out.png");
    writeFile(scene, text);
    // Known contents in the output file reveal a run that truncates or replaces it before failing.
    writeFile(out, "earlier picture");
    const ProgramRun r = runProgram(MODELER_RAYTRACE_PATH, {scene, "-o", out, "--size", "8x8"}, ProgramOptions());
    EXPECT_EQ(r.status, 1);
    // Compares the whole of standard error, so a second message or a missing newline fails too.
    EXPECT_EQ(r.errorText, scene + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + c.message + "\n");
    EXPECT_EQ(readFile(out), "earlier picture");
    // The three entries are scenes, outside.bmp and out.png; the files inside scenes are not
    // counted.
    EXPECT_EQ(listFolder(dir.dir()).size(), 3u) << "a temporary file was left behind";
}

// Each row's name becomes part of a test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, BrokenScenes, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<BrokenScene>& info) { return info.param.name; });

// The same texture outside the folder is used with --allow-any-path.
TEST(BrokenScenesAllowed, AnyPathLetsTheOutsidePictureIn)
{
    TempDir dir;
    ASSERT_EQ(system(("mkdir " + dir.path("scenes")).c_str()), 0);
    const unsigned char rgb[3] = {255, 0, 0};
    // Header and shape share one line here: no newline is needed after the version.
    writeFile(dir.path("scenes/s.ray"), "SBT-raytracer 1.0 square { material = { emissive = map(../red.bmp); } }");
    // A real picture of one red pixel, written beside the scenes folder, so that the load can
    // succeed once the path is permitted.
    ASSERT_TRUE(writeBmp(dir.path("red.bmp").c_str(), 1, 1, rgb));
    // Running without the option first shows that the path is what stops the scene.
    const ProgramRun refused = runProgram(MODELER_RAYTRACE_PATH, {dir.path("scenes/s.ray"), "-o", dir.path("o.png")},
                                          ProgramOptions());
    EXPECT_EQ(refused.status, 1);
    // Same scene and output as before, now with the option; the small size keeps the render short.
    const ProgramRun allowed = runProgram(MODELER_RAYTRACE_PATH, {dir.path("scenes/s.ray"), "-o", dir.path("o.png"),
                                                                  "--allow-any-path", "--size", "8x8"}, ProgramOptions());
    EXPECT_EQ(allowed.status, 0) << allowed.errorText;
}

}  // namespace

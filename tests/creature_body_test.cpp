// The creature's body hierarchy, seen through the ray scene export: for a
// table of poses, the 51 records in drawing order with their parameters and
// colours, and the model-view matrices of chosen parts against matrices built
// here by hand from the joint transforms.
#include "tests/support/TestSupport.h"

#include "app/ModelerApplication.h"
#include "creature/CreatureView.h"
#include "draw/DrawSettings.h"
#include "draw/RayFile.h"

#include <GL/gl.h>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// A small row-major 4x4 matrix, enough to rebuild a chain of glTranslated,
// glRotated and glScaled calls in double precision.
struct Mat4 {
    // Indexed [row][column], with the translation in the last column. Points are column vectors,
    // so in A * B the transform B acts first.
    double m[4][4];

    static Mat4 identity()
    {
        Mat4 r{};
        for (int i = 0; i < 4; ++i)
            r.m[i][i] = 1;
        return r;
    }
    static Mat4 fromColumnMajor(const double* gl)   // as glGetDoublev returns it
    {
        // GL stores whole columns one after another, so entry (row, col) sits at col * 4 + row;
        // the translation in gl[12] to gl[14] lands in m[0][3] to m[2][3].
        Mat4 r{};
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                r.m[row][col] = gl[col * 4 + row];
        return r;
    }
    // GL multiplies each new transform onto the right of the current matrix, so a product written
    // left to right here reads in the same order as the GL calls.
    Mat4 operator*(const Mat4& b) const
    {
        // The sums below add onto r, so it has to start at zero, not at the identity.
        Mat4 r{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k)
                    r.m[i][j] += m[i][k] * b.m[k][j];
        return r;
    }
};

Mat4 T(double x, double y, double z)
{
    Mat4 r = Mat4::identity();
    r.m[0][3] = x;
    r.m[1][3] = y;
    r.m[2][3] = z;
    return r;
}

Mat4 S(double x, double y, double z)
{
    Mat4 r = Mat4::identity();
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

// Rotation by angleDeg about the axis (x, y, z), right-handed, axis normalised.
Mat4 R(double angleDeg, double x, double y, double z)
{
    // The ear turns pass the axis (1, 1, 0), of length sqrt(2), so the division matters. A zero
    // axis would divide by zero; callers must pass a real direction.
    const double len = std::sqrt(x * x + y * y + z * z);
    x /= len;
    y /= len;
    z /= len;
    const double a = angleDeg * M_PI / 180;
    // For 90 degrees about x, c is 0 and s is 1, so m[2][1] = 1 and m[1][2] = -1: y turns to z,
    // and z to -y.
    const double c = std::cos(a), s = std::sin(a), t = 1 - c;
    Mat4 r = Mat4::identity();
    r.m[0][0] = t * x * x + c;     r.m[0][1] = t * x * y - s * z; r.m[0][2] = t * x * z + s * y;
    r.m[1][0] = t * x * y + s * z; r.m[1][1] = t * y * y + c;     r.m[1][2] = t * y * z - s * x;
    r.m[2][0] = t * x * z - s * y; r.m[2][1] = t * y * z + s * x; r.m[2][2] = t * z * z + c;
    return r;
}

// ---------------------------------------------------------------------------
// Ray file records.
enum Kind { SPHERE, CONE, POLYMESH };

struct RayRecord {
    Kind kind;
    double matrix[4][4];          // as written: row by row
    std::vector<double> params;   // radius; height, bottom, top; or nine coordinates
    double diffuse[3];
    double ambient[3];
};

// Parses the records after the six header lines. False (with a message) at
// the first line that does not have the expected form.
bool parseRecords(const std::vector<std::string>& lines, std::vector<RayRecord>& records,
                  std::string& problem)
{
    // A full export of 51 records thus has 6 + 51 x 11 = 567 lines.
    const int kHeaderLines = 6;
    const int kRecordLines = 11;
    // The size is tested first because the subtraction is unsigned and would wrap for fewer than
    // six lines. The remainder test guarantees that at + 10 stays in range in the loop below.
    if (lines.size() < size_t(kHeaderLines) || (lines.size() - kHeaderLines) % kRecordLines != 0) {
        problem = "unexpected line count " + std::to_string(lines.size());
        return false;
    }
    for (size_t at = kHeaderLines; at < lines.size(); at += kRecordLines) {
        RayRecord rec{};
        // Returns false itself, so that a caller can record the message and leave in one
        // statement. Indices count from 0 and the message from 1.
        auto fail = [&](size_t line) {
            problem = "record line " + std::to_string(line + 1) + ": " + lines[line];
            return false;
        };
        if (lines[at] != "transform(")
            return fail(at);
        for (int row = 0; row < 4; ++row) {
            const char* format = row == 2 ? "     (%lf,%lf,%lf,%lf)," : "    (%lf,%lf,%lf,%lf),";
            double* r = rec.matrix[row];
            if (std::sscanf(lines[at + 1 + row].c_str(), format, &r[0], &r[1], &r[2], &r[3]) != 4)
                return fail(at + 1 + row);
        }
        const std::string& body = lines[at + 5];
        double p[9];
        // The three forms begin with different literal text, so an attempt on the wrong one stops
        // before storing a number, and p can be shared between them.
        if (std::sscanf(body.c_str(), "scale(%lf,%lf,%lf,sphere {", &p[0], &p[1], &p[2]) == 3) {
            // A sphere carries one radius, so its three scale factors must agree. Exact comparison
            // works because equal text parses to equal doubles.
            if (p[0] != p[1] || p[1] != p[2])
                return fail(at + 5);
            rec.kind = SPHERE;
            rec.params = {p[0]};
        } else if (std::sscanf(body.c_str(), "cone { height=%lf; bottom_radius=%lf; top_radius=%lf;",
                               &p[0], &p[1], &p[2]) == 3) {
            rec.kind = CONE;
            rec.params = {p[0], p[1], p[2]};
        } else if (std::sscanf(body.c_str(),
                               "polymesh { points=((%lf,%lf,%lf),(%lf,%lf,%lf),(%lf,%lf,%lf)); faces=((0,1,2));",
                               &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8]) == 9) {
            rec.kind = POLYMESH;
            rec.params.assign(p, p + 9);
        } else {
            return fail(at + 5);
        }
        if (lines[at + 6] != "material={")
            return fail(at + 6);
        double* d = rec.diffuse;
        double* a = rec.ambient;
        if (std::sscanf(lines[at + 7].c_str(), "    diffuse=(%lf,%lf,%lf);", &d[0], &d[1], &d[2]) != 3)
            return fail(at + 7);
        if (std::sscanf(lines[at + 8].c_str(), "    ambient=(%lf,%lf,%lf);", &a[0], &a[1], &a[2]) != 3)
            return fail(at + 8);
        if (lines[at + 9] != "}")
            return fail(at + 9);
        // A sphere is nested in a scale( as well as the transform(, so it closes one parenthesis
        // more than a cone or polymesh.
        if (lines[at + 10] != (rec.kind == SPHERE ? "}))" : "})"))
            return fail(at + 10);
        // Reached only by a complete record. When a later one fails, those already added stay in
        // the caller's vector.
        records.push_back(rec);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The 51 primitives in drawing order, with their parameters.
struct ExpectedPrimitive {
    Kind kind;
    std::vector<double> params;
};

// Order matters as much as content: the test compares by position, and the index constants below
// count into this list. The total is 1 body + 8 wing triangles + 10 for arms + 1 lower body + 16
// for legs + 15 for tail, neck and head = 51. Inserting a primitive shifts every later constant.
std::vector<ExpectedPrimitive> expectedPrimitives()
{
    std::vector<ExpectedPrimitive> list;
    auto sphere = [&](double r) { list.push_back({SPHERE, {r}}); };
    auto cone = [&](double h, double rb, double rt) { list.push_back({CONE, {h, rb, rt}}); };
    auto tri = [&](std::initializer_list<double> p) { list.push_back({POLYMESH, p}); };

    sphere(0.7);                                                       // upper body
    // Each triangle is nine numbers, three corners of x, y, z. The left wing's four are these with
    // every x negated, in the same order.
    tri({0.3, 0, 0, 0.35, -0.2, 0.3, 0.3, -0.1, -0.05});               // right wing
    tri({0.3, 0, 0, -1, 0, 0, 0, 0.22, 0.11});
    tri({0.3, 0, 0, 0.3, -0.1, -0.05, -1, 0, 0});
    tri({0.3, -0.1, -0.05, 0.1, -0.26, -0.08, -1, 0, 0});
    tri({-0.3, 0, 0, -0.35, -0.2, 0.3, -0.3, -0.1, -0.05});            // left wing
    tri({-0.3, 0, 0, 1, 0, 0, 0, 0.22, 0.11});
    tri({-0.3, 0, 0, -0.3, -0.1, -0.05, 1, 0, 0});
    tri({-0.3, -0.1, -0.05, -0.1, -0.26, -0.08, 1, 0, 0});
    // Five records an arm: the right takes 9 to 13 and the left 14 to 18, with the hand last.
    for (int arm = 0; arm < 2; ++arm) {                                // right, left arm
        sphere(0.2);
        cone(0.65, 0.2, 0.18);
        sphere(0.18);
        cone(0.6, 0.18, 0.17);
        sphere(0.3);
    }
    sphere(1);                                                         // lower body
    // Eight records a leg: the right takes 20 to 27 and the left 28 to 35. The toes are the last
    // three of each.
    for (int leg = 0; leg < 2; ++leg) {                                // right, left leg
        sphere(0.35);
        cone(1.35, 0.35, 0.25);
        sphere(0.6);                                                   // sole
        sphere(0.35);                                                  // pads
        sphere(0.35);
        sphere(0.2);                                                   // toes
        sphere(0.2);
        sphere(0.2);
    }
    cone(1, 0, 0.2);                                                   // tail
    cone(1, 0.1, 0.2);                                                 // neck
    sphere(1);                                                         // cranium
    cone(0.4, 0.2, 0);                                                 // horn
    sphere(0.4);                                                       // right eyeball, pupil
    sphere(0.1);
    sphere(0.4);                                                       // left eyeball, pupil
    sphere(0.1);
    for (int flap = 0; flap < 4; ++flap)
        cone(1, 0.03, 0.25);                                           // ear flaps
    cone(0.6, 0, 0.09);                                                // left fang
    cone(0.6, 0, 0.09);                                                // right fang
    sphere(1);                                                         // muzzle
    return list;
}

// Record indices of the parts checked by hand.
const int kUpperBody = 0;
// Only the first triangle of each wing has a hand-built matrix; the other three are covered by the
// parameter check.
const int kRightWingFirst = 1;
const int kLeftWingFirst = 5;
const int kRightHand = 13;
const int kLeftHand = 18;
const int kLowerBody = 19;
// The leg starts at 20 and the middle toe is its seventh record: 20 + 6 = 26. The left one follows
// eight later.
const int kRightMiddleToe = 26;
const int kLeftMiddleToe = 34;
const int kTail = 36;
const int kNeck = 37;
const int kCranium = 38;
const int kRightEyeball = 40;
const int kRightPupil = 41;
const int kLeftEyeball = 42;
const int kLeftPupil = 43;
// Records 44 to 47 are the ear flaps, two for each ear, and the first of each pair is checked.
const int kRightEarFlapFirst = 44;
const int kLeftEarFlapFirst = 46;
const int kLeftFang = 48;
const int kRightFang = 49;
const int kMuzzle = 50;

// ---------------------------------------------------------------------------
// Poses: changes to the start-up values. The walk and fly controls are left
// alone so that the scripts write nothing during the export.
struct Pose {
    const char* name;
    // Control index and value. A control that is not listed keeps its start-up value.
    std::vector<std::pair<int, double>> values;
    double middleToeBendDeg;   // NaN: the middle toe takes no bend branch
};

// NaN compares unequal even to itself, so it has to be tested with std::isnan. Zero could not
// serve as the mark, since ToesAt225 has a real bend of 0.
const double kUnbent = std::nan("");

// GoogleTest finds this overload by the type's namespace and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Pose& pose, std::ostream* out)
{
    *out << pose.name;
}

// The bend angles are worked out by hand as sin(WIGGLE_TOES - 45 deg) x 30: toes at 180 give
// sin(135 deg) x 30 = 21.2, at 100 they give 24.6. Toes at 0, 45 and 270 expect no bend. Changing
// a WIGGLE_TOES value means working out its angle again.
std::vector<Pose> poses()
{
    return {
        {"StartUp", {}, kUnbent},
        {"Posed",
         {{XPOS, 1.5}, {YPOS, 2}, {ZPOS, -3}, {HEIGHT, 1.7}, {SHAKE_HEAD, 30}, {NOD_HEAD, 20},
          {ROLL_EYES, 90}, {POP_EYES, 0.8}, {WIGGLE_EARS, -16}, {WAVE_LEFT_ARM, 75},
          {RAISE_LEFT_ARM, 45}, {MOVE_LEFT_UPPER_ARM, 10}, {WAVE_RIGHT_ARM, 15},
          {RAISE_RIGHT_ARM, -30}, {MOVE_RIGHT_UPPER_ARM, 55}, {TURN_WAIST, -30},
          {WIGGLE_TAIL, 20}, {FLAP_LEFT_WING, 45}, {FLAP_RIGHT_WING, 10},
          {LOWER_LEFT_LEG, -40}, {LOWER_RIGHT_LEG, 60}, {WIGGLE_TOES, 180}},
         21.213203435596427},   // sin(135 deg) x 30
        {"Minimums",
         {{XPOS, -5}, {YPOS, 0}, {ZPOS, -5}, {HEIGHT, 0.5}, {SHAKE_HEAD, -90}, {NOD_HEAD, -30},
          {ROLL_EYES, 0}, {POP_EYES, 0}, {WIGGLE_EARS, -16}, {WAVE_LEFT_ARM, 0},
          {RAISE_LEFT_ARM, -45}, {MOVE_LEFT_UPPER_ARM, 0}, {WAVE_RIGHT_ARM, 0},
          {RAISE_RIGHT_ARM, -45}, {MOVE_RIGHT_UPPER_ARM, 0}, {TURN_WAIST, -30},
          {WIGGLE_TAIL, -20}, {FLAP_LEFT_WING, 0}, {FLAP_RIGHT_WING, 0},
          {LOWER_LEFT_LEG, -40}, {LOWER_RIGHT_LEG, -40}, {WIGGLE_TOES, 0}},
         kUnbent},
        {"Maximums",
         {{XPOS, 5}, {YPOS, 10}, {ZPOS, 5}, {HEIGHT, 3}, {SHAKE_HEAD, 90}, {NOD_HEAD, 30},
          {ROLL_EYES, 360}, {POP_EYES, 0.8}, {WIGGLE_EARS, 10}, {WAVE_LEFT_ARM, 100},
          {RAISE_LEFT_ARM, 60}, {MOVE_LEFT_UPPER_ARM, 60}, {WAVE_RIGHT_ARM, 100},
          {RAISE_RIGHT_ARM, 60}, {MOVE_RIGHT_UPPER_ARM, 60}, {TURN_WAIST, 30},
          {WIGGLE_TAIL, 20}, {FLAP_LEFT_WING, 60}, {FLAP_RIGHT_WING, 60},
          {LOWER_LEFT_LEG, 90}, {LOWER_RIGHT_LEG, 90}, {WIGGLE_TOES, 270}},
         kUnbent},
        {"OutOfRange",
         {{XPOS, -12}, {YPOS, -4}, {ZPOS, 9}, {HEIGHT, 5.5}, {SHAKE_HEAD, 400}, {NOD_HEAD, -75},
          {ROLL_EYES, -45}, {POP_EYES, 2.5}, {WIGGLE_EARS, 33}, {WAVE_LEFT_ARM, -150},
          {RAISE_LEFT_ARM, 200}, {MOVE_LEFT_UPPER_ARM, -90}, {WAVE_RIGHT_ARM, 720},
          {RAISE_RIGHT_ARM, -100}, {MOVE_RIGHT_UPPER_ARM, 181}, {TURN_WAIST, 95},
          {WIGGLE_TAIL, -60}, {FLAP_LEFT_WING, -30}, {FLAP_RIGHT_WING, 120},
          {LOWER_LEFT_LEG, 300}, {LOWER_RIGHT_LEG, -200}, {WIGGLE_TOES, 100}},
         24.574561328669540},   // sin(55 deg) x 30
        {"ToesAt45", {{WIGGLE_TOES, 45}, {ROLL_EYES, 200}, {WIGGLE_EARS, 7.5}}, kUnbent},
        {"ToesAt225", {{WIGGLE_TOES, 225}, {POP_EYES, 0.33}}, 0.0},   // sin(180 deg) x 30
    };
}

// Hand-built model-view matrices of the chosen parts, from the viewing matrix
// `view` and the pose's control values `c`.
std::map<int, Mat4> handBuiltMatrices(const Mat4& view, const std::array<double, NUM_CONTROLS>& c,
                                      double middleToeBendDeg)
{
    // Keyed by record index, so the test can set each matrix beside the record of the same number.
    std::map<int, Mat4> parts;
    // The shift stands left of the Height scale and so is not stretched, while everything to the
    // right of the scale is.
    const Mat4 body = view * T(0, -3, 0) * S(1, c[HEIGHT], 1);          // scene shift, Height
    const Mat4 placed = body * T(c[XPOS], c[YPOS], c[ZPOS]);              // torso, neck, head each

    // Torso.
    const Mat4 upperBody = placed * T(0, 1.8, -0.25) * S(1, 0.85, 0.8);
    parts[kUpperBody] = upperBody;
    // The outer pair of translations turns the wing about the point (0.35, 0, 0.1) of its own
    // coordinates, which stays in place at any flap angle.
    parts[kRightWingFirst] = upperBody * T(-0.4, 0.37, -0.74) * R(-15, 0, 0, 1) * T(0.35, 0, 0.1)
                             * R(-c[FLAP_RIGHT_WING], 0, 1, 0) * T(-0.35, 0, -0.1);
    // The mirror image in x: x offsets and the angles about y and z change sign, y and z offsets
    // do not.
    parts[kLeftWingFirst] = upperBody * T(0.4, 0.37, -0.74) * R(15, 0, 0, 1) * T(-0.35, 0, 0.1)
                            * R(c[FLAP_LEFT_WING], 0, 1, 0) * T(0.35, 0, -0.1);
    // From the shoulder outwards: wave about y, raise about x, 0.67 along the arm's z to the
    // elbow, bend there, then the forearm's 0.6 to the hand. Mirroring in x leaves a turn about x
    // unchanged, so RAISE has the same sign in both arms.
    parts[kRightHand] = upperBody * T(-0.65, 0, 0.07) * R(-c[WAVE_RIGHT_ARM], 0, 1, 0)
                        * R(-c[RAISE_RIGHT_ARM], 1, 0, 0) * T(0, 0, 0.67)
                        * R(c[MOVE_RIGHT_UPPER_ARM], 0, 1, 0) * T(0, 0, 0.6);
    parts[kLeftHand] = upperBody * T(0.65, 0, 0.07) * R(c[WAVE_LEFT_ARM], 0, 1, 0)
                       * R(-c[RAISE_LEFT_ARM], 1, 0, 0) * T(0, 0, 0.67)
                       * R(-c[MOVE_LEFT_UPPER_ARM], 0, 1, 0) * T(0, 0, 0.6);

    // Starts from placed and not from upperBody, so turning the waist leaves torso and arms alone.
    // The scale stays in the matrix, and legs and tail inherit it.
    const Mat4 lowerBody = placed * R(c[TURN_WAIST], 0, 1, 0) * T(0, 0.4, 0) * S(1.2, 1.5, 1.1);
    parts[kLowerBody] = lowerBody;
    // Stays the identity when the pose has no bend. Otherwise the toe turns about the point (0,
    // 0.2, 0) of its own coordinates.
    Mat4 middleToeBend = Mat4::identity();
    if (!std::isnan(middleToeBendDeg))
        middleToeBend = T(0, 0.2, 0) * R(middleToeBendDeg, 1, 0, 0) * T(0, -0.2, 0);
    const Mat4 hips = lowerBody * T(0, -0.45, 0);
    // The leg runs along its own z. With LOWER at 0 the turn of 90 degrees points it straight
    // down; at 90 the turn is 0 and it stays level. The step of 1.35 along z is the leg cone's
    // height.
    parts[kRightMiddleToe] = hips * T(-0.5, 0, 0) * R(-20, 0, 1, 0)
                             * R(90 - c[LOWER_RIGHT_LEG], 1, 0, 0) * T(0, 0.2, 1.35)
                             * T(0, 0.6, 0.05) * middleToeBend;
    parts[kLeftMiddleToe] = hips * T(0.5, 0, 0) * R(20, 0, 1, 0)
                            * R(90 - c[LOWER_LEFT_LEG], 1, 0, 0) * T(0, 0.2, 1.35)
                            * T(0, 0.6, 0.05) * middleToeBend;
    // The tail swings about the point 0.9 along its own z, not about its origin. The 0.8 scale
    // comes last, so it narrows the cone without distorting the swing.
    parts[kTail] = lowerBody * T(0, -0.68, -1.45) * R(-14, 1, 0, 0) * T(0, 0, 0.9)
                   * R(c[WIGGLE_TAIL], 0, 1, 0) * T(0, 0, -0.9) * S(0.8, 1, 1);

    // Neck.
    parts[kNeck] = placed * T(0, 3.3, -0.25) * R(90, 1, 0, 0);

    // Head.
    const Mat4 head = placed * T(0, 4, -0.25) * R(c[SHAKE_HEAD], 0, 1, 0)
                      * T(0, -1.45, 0) * R(c[NOD_HEAD], -1, 0, 0) * T(0, 1.45, 0);
    // Kept without the cranium's own scale, which is applied only to the entry below; eyes and
    // ears hang from this matrix and must not be flattened with it.
    const Mat4 cranium = head * T(0, 0.55, -0.05);
    parts[kCranium] = cranium * S(0.7, 0.55, 0.7);
    const double p = c[POP_EYES];
    const double rollRad = c[ROLL_EYES] * M_PI / 180;
    // The pupil circles at radius 0.1 in front of the eyeball's centre, starting at the top: a
    // roll of 0 gives (0, 0.1) and a roll of 90 gives (0.1, 0). The 0.4 forward is the eyeball's
    // radius.
    const Mat4 pupilOffset = T(0, 0, 0.4) * T(std::sin(rollRad) * 0.1, std::cos(rollRad) * 0.1, 0);
    for (int eye = 0; eye < 2; ++eye) {
        const double x = eye == 0 ? -0.33 : 0.33;
        // Popping moves the eye forward and swells it, most of all in depth: p = 0.8 shifts it by
        // 0.8 and scales by about 1.27, 1.27 and 1.8. At p = 0 both steps are the identity.
        const Mat4 eyeball = cranium * T(x, 0, 0.75) * T(0, 0, p)
                             * S(1 + p / 3, 1 + p / 3, 1 + p) * S(0.8, 1.2, 0.3);
        parts[eye == 0 ? kRightEyeball : kLeftEyeball] = eyeball;
        // Built on the scaled eyeball, so the pupil moves and stretches with it: its 0.4 forward
        // comes to 0.4 x 0.3 = 0.12 when p is 0.
        parts[eye == 0 ? kRightPupil : kLeftPupil] = eyeball * pupilOffset;
    }
    const double e = c[WIGGLE_EARS];
    const Mat4 flapShape = S(0.9, 0.15, 1.5);
    // The ear wiggles about a point 2.3 below its root. The wiggle itself is mirrored between the
    // ears, but the fixed angles that follow are separate sets; one side cannot be derived from
    // the other.
    parts[kRightEarFlapFirst] = cranium * T(-1.5, 0.9, 0.2) * T(0, -2.3, 0) * R(e, 1, 1, 0)
                                * T(0, 2.3, 0) * R(20, 0, 0, 1) * R(100, 1, 0, 0)
                                * R(-25, 0, 0, 1) * R(25, 0, 1, 0) * flapShape;
    parts[kLeftEarFlapFirst] = cranium * T(1.5, 0.9, 0.2) * T(0, -2.3, 0) * R(-e, -1, 1, 0)
                               * T(0, 2.3, 0) * R(129, 1, 0, 0) * R(-8, 0, 0, 1)
                               * R(-60, 0, 1, 0) * flapShape;
    // The fangs use this matrix before the muzzle's 0.9 scale in x, which belongs to the muzzle
    // sphere alone.
    const Mat4 muzzle = head * T(0, -0.45, 0);
    parts[kLeftFang] = muzzle * T(0.2, -0.8, 0.9) * R(-105, 1, 0, 0);
    parts[kRightFang] = muzzle * T(-0.2, -0.8, 0.9) * R(-105, 1, 0, 0);
    parts[kMuzzle] = muzzle * S(0.9, 1, 1);
    return parts;
}

// GL keeps its matrices in single precision; the viewing transform puts
// numbers near 20 into them, so the written six decimals carry a few units
// of float rounding there. Any slip in a transform moves entries by far more.
double matrixTolerance(double value)
{
    // An entry of 0 is allowed 2e-6, above the 5e-7 lost in rounding to six decimals; an entry
    // near 20 is allowed 4.2e-5.
    return 2e-6 + 2e-6 * std::fabs(value);
}

// ---------------------------------------------------------------------------
class CreatureBodyTest : public CreatureTest {
protected:
    void SetUp() override
    {
        CreatureTest::SetUp();
    }

    // The cast is unchecked and relies on the base fixture having put a CreatureView in view.
    CreatureView* creature() { return static_cast<CreatureView*>(view); }

    // The viewing matrix the draw starts from: the camera's transform.
    Mat4 viewingMatrix()
    {
        // Must come right before the read: the call returns whatever matrix GL holds at that
        // moment.
        creature()->setUpFrame();
        double gl[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, gl);
        return Mat4::fromColumnMajor(gl);
    }

    void applyPose(const Pose& pose)
    {
        for (const auto& change : pose.values)
            setValue(change.first, change.second);
    }

    // Read back from the controls and not taken from the pose, so that controls the pose leaves
    // out are included and the hand-built matrices use the values actually held.
    std::array<double, NUM_CONTROLS> controlValues() const
    {
        std::array<double, NUM_CONTROLS> values;
        for (int i = 0; i < NUM_CONTROLS; ++i)
            values[i] = value(i);
        return values;
    }

    // One export of the view's draw; the records it wrote.
    std::vector<RayRecord> exportRecords()
    {
        TempDir dir;
        const std::string path = dir.path("pose.ray");
        std::vector<RayRecord> records;
        // ASSERT macros return void and cannot be used in a function with a result. The failure is
        // recorded and an empty list returned, which the callers' size checks then stop on.
        if (!openRayFile(path.c_str())) {
            ADD_FAILURE() << "cannot open " << path;
            return records;
        }
        view->draw();
        // Closed before reading back, so that all output has reached the file.
        closeRayFile();
        std::string problem;
        // After a parse error the records before the bad line are still returned, and the message
        // names that line.
        if (!parseRecords(splitLines(readFile(path)), records, problem))
            ADD_FAILURE() << problem;
        return records;
    }
};

void expectMatrix(const RayRecord& record, const Mat4& expected, const std::string& what)
{
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(record.matrix[row][col], expected.m[row][col],
                        matrixTolerance(expected.m[row][col]))
                << what << ", row " << row << ", column " << col;
}

// The parameter is added here and not in the base, so the plain TEST_F tests below can share the
// fixture without running once per pose.
class CreatureBodyPoseTest : public CreatureBodyTest, public ::testing::WithParamInterface<Pose> {};

TEST_P(CreatureBodyPoseTest, Writes51PrimitivesInDrawingOrderWithTheirColours)
{
    applyPose(GetParam());
    const std::vector<RayRecord> records = exportRecords();
    const std::vector<ExpectedPrimitive> expected = expectedPrimitives();
    // Checks the hand-written list itself first, so that a slip there is not taken for a wrong
    // export.
    ASSERT_EQ(expected.size(), 51u);
    ASSERT_EQ(records.size(), expected.size());

    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(records[i].kind, expected[i].kind);
        // Has to be an ASSERT: the loop below indexes the record's parameters by the expected
        // count.
        ASSERT_EQ(records[i].params.size(), expected[i].params.size());
        // The tolerance is half a unit of the sixth decimal.
        for (size_t k = 0; k < expected[i].params.size(); ++k)
            EXPECT_NEAR(records[i].params[k], expected[i].params[k], 5e-7);

        // Eyeballs white, pupils black, fangs ivory, everything else the body
        // colour: so the colour is back to the body's after each eye and fang.
        std::array<double, 3> diffuse = {0, 1, 0.5};
        if (i == size_t(kRightEyeball) || i == size_t(kLeftEyeball))
            diffuse = {1, 1, 1};
        else if (i == size_t(kRightPupil) || i == size_t(kLeftPupil))
            diffuse = {0, 0, 0};
        else if (i == size_t(kLeftFang) || i == size_t(kRightFang))
            diffuse = {1, 0.97, 0.97};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(records[i].diffuse[k], diffuse[k], 5e-7) << "diffuse " << k;
            EXPECT_NEAR(records[i].ambient[k], 0.1, 5e-7) << "ambient " << k;
        }
    }
}

TEST_P(CreatureBodyPoseTest, ChosenPartsHaveTheHandBuiltModelViewMatrix)
{
    // The pose goes in first, because the control values and the export both depend on it.
    applyPose(GetParam());
    const Mat4 viewing = viewingMatrix();
    const std::map<int, Mat4> parts =
        handBuiltMatrices(viewing, controlValues(), GetParam().middleToeBendDeg);
    const std::vector<RayRecord> records = exportRecords();
    // The keys of parts run up to 50 and index the records directly, so a short export must stop
    // here.
    ASSERT_EQ(records.size(), 51u);
    for (const auto& part : parts)
        expectMatrix(records[part.first], part.second, "record " + std::to_string(part.first));
}

// The pose name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Poses, CreatureBodyPoseTest, ::testing::ValuesIn(poses()),
                         [](const ::testing::TestParamInfo<Pose>& info) { return info.param.name; });

// Eyes and fangs restore the body colour in the settings too, not only in the
// records that follow them: whatever draws after the head gets the body colour.
TEST_F(CreatureBodyTest, EyesAndFangsLeaveTheBodyColourSet)
{
    TempDir dir;
    ASSERT_TRUE(openRayFile(dir.path("parts.ray").c_str()));
    creature()->setUpFrame();
    // A colour that differs from the body's in all three channels, so the body colour found
    // afterwards can only have been set by the call under test.
    setDiffuse(0.25f, 0.5f, 0.75f);
    // The pop discards any transform the call leaves behind, so the fangs are later drawn from the
    // same matrix as the eyes.
    glPushMatrix();
        creature()->drawEyes();
    glPopMatrix();
    // A pointer and not a copy, so these checks must come before the next setDiffuse.
    const float* afterEyes = DrawSettings::instance().diffuse;
    EXPECT_FLOAT_EQ(afterEyes[0], 0);
    EXPECT_FLOAT_EQ(afterEyes[1], 1);
    EXPECT_FLOAT_EQ(afterEyes[2], 0.5f);

    // Spoils the colour again; otherwise the fangs could pass on what the eyes left.
    setDiffuse(0.25f, 0.5f, 0.75f);
    glPushMatrix();
        creature()->drawFangs();
    glPopMatrix();
    const float* afterFangs = DrawSettings::instance().diffuse;
    EXPECT_FLOAT_EQ(afterFangs[0], 0);
    EXPECT_FLOAT_EQ(afterFangs[1], 1);
    EXPECT_FLOAT_EQ(afterFangs[2], 0.5f);
    closeRayFile();
}

// XPOS, YPOS and ZPOS are applied inside the Height scale: raising YPOS by 1.5
// at Height 2 moves every part 3 units up in the world, and turns nothing.
TEST_F(CreatureBodyTest, YPositionIsMultipliedByHeight)
{
    setValue(HEIGHT, 2);
    // One viewing matrix serves both exports, since between them only YPOS changes.
    const Mat4 viewing = viewingMatrix();
    const std::vector<RayRecord> low = exportRecords();
    setValue(YPOS, 1.5);
    const std::vector<RayRecord> high = exportRecords();
    ASSERT_EQ(low.size(), 51u);
    ASSERT_EQ(high.size(), 51u);

    for (size_t i = 0; i < low.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        // The bottom row of these matrices is constant, so three rows are enough. Columns 0 to 2
        // hold rotation and scale and must not change; column 1 of the viewing matrix is the
        // world's y axis as the camera sees it, so 3 units up add three times that column to the
        // translation.
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(high[i].matrix[row][col], low[i].matrix[row][col], 2e-6);
            // World offset (0, 3, 0) seen through the viewing rotation.
            EXPECT_NEAR(high[i].matrix[row][3] - low[i].matrix[row][3], 3 * viewing.m[row][1], 1e-5);
        }
    }
}

}  // namespace

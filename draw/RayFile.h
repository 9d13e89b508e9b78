// Ray scene (".ray") export. While a file is open every primitive writes one
// record (model-view matrix, body, material) instead of drawing. The file is
// written under a temporary name and moved over the target on closeRayFile.
#pragma once

#include <string>

// Prints the standing warning on standard error (every call), then opens
// `path` and writes the header, camera and light. False for a null path or a
// file that cannot be created.
bool openRayFile(const char* path);

// The same without the warning, for the batch tool (the warning belongs to
// the modeler's menu command): false, with `error` giving the system's
// reason, when the file cannot be created.
bool beginRayFile(const char* path, std::string* error);

// Finishes the file like closeRayFile, but refuses (writing nothing, any
// earlier file untouched) when a number written was not finite: GL's single
// precision overflowed for a camera or pose far out.
bool closeFiniteRayFile(std::string* error);

// Finishes the file: true when it was written whole and moved into place.
// On failure `error` (if given) says why and any earlier file is untouched.
// Harmless, returning false, when no file is open.
bool closeRayFile(std::string* error = nullptr);

// Record pieces; both end the process when no file is open.
void writeRayTransform();   // "transform(" and the model-view matrix, row by row
void writeRayMaterial();    // current diffuse and ambient colours

// Whole records, used by the primitives.
void writeRaySphere(double radius);
void writeRayCylinder(double height, double baseRadius, double topRadius);
void writeRayTriangle(double x1, double y1, double z1,
                      double x2, double y2, double z2,
                      double x3, double y3, double z3);

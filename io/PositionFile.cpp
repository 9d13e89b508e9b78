// Position file writer and reader.
#include "io/PositionFile.h"

#include "io/AtomicFile.h"
#include "io/FixedFormat.h"

#include <locale>

// Turns a camera pose and control values into position text and reads such text back. The writer
// builds the whole text in memory before it opens a file, and the reader fills the camera first,
// then the control pairs.
std::string formatPositionFile(const CameraPose& camera, const std::vector<double>& values)
{
    std::string text;
    const double cameraNumbers[7] = {camera.elevation, camera.azimuth, camera.dolly, camera.twist,
                                     camera.lookAt[0], camera.lookAt[1], camera.lookAt[2]};
    for (int k = 0; k < 7; ++k) {
        if (k > 0)
            text += ' ';
        appendFixed6(text, cameraNumbers[k]);
    }
    text += '\n';
    for (size_t i = 0; i < values.size(); ++i) {
        text += std::to_string(i);
        text += ' ';
        appendFixed6(text, values[i]);
        text += '\n';
    }
    return text;
}

bool writePositionFile(const char* path, const CameraPose& camera,
                       const std::vector<double>& values, std::string* error)
{
    AtomicFile out;
    std::string text = formatPositionFile(camera, values);
    // The chain stops at the first failure, so commit runs only after a full write.
    bool ok = out.open(path) && out.write(text.data(), text.size()) && out.commit();
    if (!ok && error != nullptr)
        *error = out.error();
    return ok;
}

bool readPosition(std::istream& in, unsigned controlCount, PositionData& out)
{
    // The locale stays set on the caller's stream after the return.
    in.imbue(std::locale::classic());  // a point is the decimal separator
    CameraPose& c = out.camera;
    if (!(in >> c.elevation >> c.azimuth >> c.dolly >> c.twist >> c.lookAt[0] >> c.lookAt[1] >> c.lookAt[2]))
        return false;

    out.controls.clear();
    unsigned index;
    float value;
    while (in >> index >> value) {
        // With three controls, index 3 ends the reading: later pairs are dropped, those already
        // read are kept, and the result is still true.
        if (index >= controlCount)
            break;
        out.controls.emplace_back(index, value);
    }
    return true;
}

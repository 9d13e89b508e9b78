// One creature frame's geometry as GL received it: every glBegin/glEnd batch
// with its material, and every vertex already in eye coordinates with its
// normal and texture coordinates. Written by draw_record, replayed by
// draw_bench from client vertex arrays.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct RecordedVertex {
    float position[3];   // eye coordinates (model-view applied)
    float normal[3];     // eye coordinates, not unit length (GL_NORMALIZE is on)
    float texCoord[2];
};

struct RecordedBatch {
    uint32_t mode;        // GL_QUAD_STRIP, GL_TRIANGLE_FAN, GL_TRIANGLES, GL_QUADS...
    uint32_t first;       // index of its first vertex
    uint32_t count;       // vertices between glBegin and glEnd
    uint32_t textured;    // GL_TEXTURE_2D was enabled
    float diffuse[4];     // front material in force at glBegin
    float ambient[4];
};

struct DrawRecording {
    std::vector<RecordedBatch> batches;
    std::vector<RecordedVertex> vertices;
};

// File: the magic, the two counts, the batches, the vertices.
const uint32_t kDrawRecordingMagic = 0x43524452;   // "RDRC"

inline bool saveDrawRecording(const std::string& path, const DrawRecording& rec)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const uint32_t header[3] = {kDrawRecordingMagic, uint32_t(rec.batches.size()),
                                uint32_t(rec.vertices.size())};
    bool ok = std::fwrite(header, sizeof header, 1, file) == 1;
    ok = ok && (rec.batches.empty()
                || std::fwrite(rec.batches.data(), sizeof(RecordedBatch), rec.batches.size(), file)
                       == rec.batches.size());
    ok = ok && (rec.vertices.empty()
                || std::fwrite(rec.vertices.data(), sizeof(RecordedVertex), rec.vertices.size(), file)
                       == rec.vertices.size());
    ok = (std::fclose(file) == 0) && ok;
    return ok;
}

inline bool loadDrawRecording(const std::string& path, DrawRecording& rec)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    uint32_t header[3];
    bool ok = std::fread(header, sizeof header, 1, file) == 1 && header[0] == kDrawRecordingMagic
              && header[1] > 0 && header[2] > 0 && header[2] < (1u << 26);
    if (ok) {
        rec.batches.resize(header[1]);
        rec.vertices.resize(header[2]);
        ok = std::fread(rec.batches.data(), sizeof(RecordedBatch), header[1], file) == header[1]
             && std::fread(rec.vertices.data(), sizeof(RecordedVertex), header[2], file) == header[2];
    }
    std::fclose(file);
    for (const RecordedBatch& b : rec.batches)
        ok = ok && b.first <= rec.vertices.size() && b.count <= rec.vertices.size() - b.first;
    return ok;
}

// Part files of a picture traced in shards, and their join.
#include "raytrace/PictureParts.h"

#include "cli/ToolChecks.h"
#include "io/AtomicFile.h"
#include "io/Bmp.h"
#include "io/InputFile.h"
#include "io/Png.h"
#include "raytrace/Renderer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <map>
#include <sstream>

namespace {

// Splits a traced picture's rows into one file per shard and later puts those files back together.
// The writer and the reader both derive a shard's rows from rowsOf, so a part stores no row
// numbers and its exact length follows from its header. A join finds the parts by name, reads them
// in shard order into one shared image, and compares each with shard 0 before the picture is
// written. The run fingerprint in each header keeps parts of different scenes or settings apart.
const char* const kPartMagic = "modeler-raytrace picture part 1";
// With both sides at this limit the joined image takes 16384 * 16384 * 3 = 805,306,368 bytes.
const int kMaxSide = 16384;
const int kMaxShards = 100000;

// The rows (from the top) of shard `index` of `count`, in order.
std::vector<int> rowsOf(int height, int index, int count)
{
    // Must pick the same bands as renderInto does for this shard. With bands of 16 rows, height 40
    // and 2 shards there are 3 bands: shard 0 gets rows 0-15 and 32-39, shard 1 gets rows 16-31. A
    // shard whose index is past the last band gets no rows, and its part is a header alone.
    std::vector<int> rows;
    const int bands = (height + kBandRows - 1) / kBandRows;
    for (int band = index; band < bands; band += count)
        for (int y = band * kBandRows; y < std::min(height, (band + 1) * kBandRows); ++y)
            rows.push_back(y);
    return rows;
}

std::string headerOf(const PicturePart& part)
{
    // The run must be one non-empty word without spaces, since readPart extracts it with >>;
    // runFingerprint's hex digits fit that.
    return std::string(kPartMagic) + "\nsize " + std::to_string(part.width) + " " + std::to_string(part.height)
           + " bands " + std::to_string(kBandRows) + " shard " + std::to_string(part.index) + " of "
           + std::to_string(part.count) + " run " + part.run + "\n";
}

// Closes the part file on every return path of readPart.
struct PartFile {
    // Owned by this struct, so a copy would close the same stream twice.
    std::FILE* file;
    ~PartFile() { if (file != nullptr) std::fclose(file); }
};

// Reads a part's header and its rows into `image` (bottom row first). False
// with why when the file is not a whole part. The file's length is checked
// against its header before the picture's memory is taken, so a forged
// header cannot cost more than the file holds.
bool readPart(const std::string& path, PicturePart& part, std::vector<std::uint8_t>& image, std::string* error)
{
    long long size = 0;
    std::string why;
    const PartFile in{openInputFile(path, &size, &why)};
    if (in.file == nullptr)
        return fail(error, why);
    std::string header;   // its first two lines
    int newlines = 0;
    // Reading byte by byte leaves the stream exactly at the first pixel after the second newline,
    // and header.size() is then the pixels' offset. The cap ends the loop on a file that has no
    // newlines.
    for (int c; newlines < 2 && (long long)header.size() < kPartHeaderCap && (c = std::fgetc(in.file)) != EOF;) {
        header += char(c);
        newlines += c == '\n';
    }
    std::istringstream lines(header);
    std::string magic, line, word;
    std::getline(lines, magic);
    std::getline(lines, line);
    std::istringstream fields(line);
    int bands = 0;
    std::string shardWord, ofWord, runWord;
    // The order of the tests matters: word is reused, so each keyword is compared before the next
    // extraction overwrites it.
    if (newlines < 2 || magic != kPartMagic || !(fields >> word >> part.width >> part.height) || word != "size"
        || !(fields >> word >> bands) || word != "bands" || !(fields >> shardWord >> part.index >> ofWord >> part.count)
        || shardWord != "shard" || ofWord != "of" || !(fields >> runWord >> part.run) || runWord != "run")
        return fail(error, "not a picture part of modeler-raytrace");
    // These ranges must hold before rowsOf runs: a count of 0 would never advance its band loop,
    // and a negative index would yield negative rows.
    if (bands != kBandRows || part.width < 1 || part.width > kMaxSide || part.height < 1 || part.height > kMaxSide
        || part.count < 1 || part.count > kMaxShards || part.index < 0 || part.index >= part.count)
        return fail(error, "a picture part of another kind (its header: " + line + ")");
    const std::size_t bytes = std::size_t(part.width) * std::size_t(part.height) * 3;
    // An empty image means that this is the first part read. Only the byte totals are compared
    // here, so 20x30 would pass after 30x20; joinPictureParts compares the sides themselves.
    if (!image.empty() && image.size() != bytes)
        return fail(error, "of another size than the first part (" + std::to_string(part.width) + "x"
                               + std::to_string(part.height) + ")");
    const std::size_t rowBytes = std::size_t(part.width) * 3;
    const std::vector<int> rows = rowsOf(part.height, part.index, part.count);
    // For example, a 340 pixel wide part with 24 rows holds 24 * 1020 = 24480 bytes after its
    // header.
    const long long expected = (long long)header.size() + (long long)(rows.size() * rowBytes);
    if (size < expected)
        return fail(error, "cut short (fewer rows than its shard traces)");
    if (size > expected)
        return fail(error, "longer than its shard's rows");
    if (image.empty())
        image.assign(bytes, 0);
    // File rows run from the top while the image starts at the bottom, so row 0 lands in the
    // image's last row. Rows of other shards are left untouched, which lets successive parts fill
    // one image.
    for (int y : rows)
        if (std::fread(image.data() + std::size_t(part.height - 1 - y) * rowBytes, 1, rowBytes, in.file) != rowBytes)
            return fail(error, "cut short (fewer rows than its shard traces)");
    return true;
}

struct PartsOnDisk {
    // Grouped by count so that leftovers of a run split differently show up as a second key.
    std::map<int, std::vector<std::pair<int, std::string>>> byCount;   // count -> (index, path)
    std::string misnamed;   // the first "OUTPUT.part..." file whose name is no part's
};

// The parts of `output` on disk, by shard number, with their shard counts.
PartsOnDisk partsOnDisk(const std::string& output)
{
    PartsOnDisk found;
    const std::string::size_type slash = output.rfind('/');
    // An output directly in the root needs its own case, as the text before its slash is empty and
    // names no folder.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : output.substr(0, slash));
    const std::string prefix = (slash == std::string::npos ? output : output.substr(slash + 1)) + ".part";
    // A folder that cannot be opened gives an empty result, which the join reports as having no
    // parts.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string path = slash == std::string::npos ? name : folder + "/" + name;
            int index = 0, count = 0;
            char tail = 0;
            // A result of 2 means nothing followed the second number: "0of3x" would also fill tail
            // and give 3. Rebuilding the name rejects other spellings such as "01of3", so no two
            // files can claim the same index and count.
            if (std::sscanf(name.c_str() + prefix.size(), "%dof%d%c", &index, &count, &tail) == 2
                && name == prefix + std::to_string(index) + "of" + std::to_string(count)) {
                // A well-formed name with an impossible index, such as "3of3", is kept for the
                // error message, while other non-matching names are skipped. Taking the smallest
                // path makes the message independent of the order readdir returns.
                if (count >= 1 && index >= 0 && index < count)
                    found.byCount[count].push_back({index, path});
                else if (found.misnamed.empty() || path < found.misnamed)
                    found.misnamed = path;
            }
        }
        closedir(dir);
    }
    return found;
}

}  // namespace

std::string partPath(const std::string& output, int index, int count)
{
    return output + ".part" + std::to_string(index) + "of" + std::to_string(count);
}

std::string runFingerprint(const std::vector<std::string>& inputFiles, const std::string& settings,
                           std::string* error)
{
    // Only contents are hashed, not paths, so machines may keep the inputs in different folders.
    // The order of the files does count.
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash](const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            hash ^= static_cast<unsigned char>(data[i]);
            hash *= 1099511628211ull;
        }
    };
    for (const std::string& path : inputFiles) {
        std::string why;
        const PartFile in{openInputFile(path, nullptr, &why)};
        if (in.file == nullptr) {
            fail(error, "cannot read '" + path + "': " + why);
            return "";
        }
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in.file)) > 0;)
            add(buffer, got);
        // fread returns 0 both at the end and on an error; without this test a partly read file
        // would still yield a fingerprint.
        if (std::ferror(in.file)) {
            fail(error, "cannot read '" + path + "': " + std::strerror(errno));
            return "";
        }
        // Marks where a file ends, so "ab" then "c" feeds different bytes to the hash than "a"
        // then "bc".
        add("\n", 1);
    }
    add(settings.data(), settings.size());
    char text[17];
    // Zero padding gives 16 digits every time, plus the terminator.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool writePicturePart(const std::string& output, const PicturePart& part, const std::uint8_t* image,
                      std::string* error)
{
    const std::string path = partPath(output, part.index, part.count);
    AtomicFile file;
    if (!file.open(path.c_str()))
        return fail(error, "cannot write '" + path + "': " + file.error());
    const std::string header = headerOf(part);
    file.write(header.data(), header.size());
    const std::size_t rowBytes = std::size_t(part.width) * 3;
    // The rows go out in the order readPart expects them, each taken from its mirrored place in
    // the bottom-first image.
    for (int y : rowsOf(part.height, part.index, part.count))
        file.write(image + std::size_t(part.height - 1 - y) * rowBytes, rowBytes);
    if (!file.commit())
        return fail(error, "cannot write '" + path + "': " + file.error());
    return true;
}

bool joinPictureParts(const std::string& output, std::string* error)
{
    const PartsOnDisk onDisk = partsOnDisk(output);
    // Tested before the empty case, so a lone file with an impossible index is named instead of
    // being reported as no parts at all.
    if (!onDisk.misnamed.empty())
        return fail(error, "--join: '" + onDisk.misnamed + "' is named as no part is (partIofN, I from 0 to N - 1); "
                               "remove it or give it its right name");
    const auto& found = onDisk.byCount;
    // The substr leaves just the suffix, ".part0of1", as a sample of the naming.
    if (found.empty())
        return fail(error, "--join: no parts of '" + output + "' (" + partPath(output, 0, 1).substr(output.size())
                               + "-style files beside it, written by --shard)");
    if (found.size() > 1)
        return fail(error, "--join: '" + output + "' has parts of " + std::to_string(found.begin()->first)
                               + " and of " + std::to_string(std::next(found.begin())->first)
                               + " shards beside it; remove those of the other run");
    const int count = found.begin()->first;
    std::map<int, std::string> byIndex;
    for (const auto& [index, path] : found.begin()->second)
        byIndex[index] = path;
    std::vector<std::uint8_t> image;
    PicturePart first;
    // Ascending order means the lowest missing shard is the one reported, and shard 0 is read
    // before any comparison with it. Once the loop completes, each row has been filled by exactly
    // one part.
    for (int index = 0; index < count; ++index) {
        const auto at = byIndex.find(index);
        if (at == byIndex.end())
            return fail(error, "--join: part '" + partPath(output, index, count) + "' is missing");
        PicturePart part;
        std::string why;
        if (!readPart(at->second, part, image, &why))
            return fail(error, "--join: part '" + at->second + "': " + why);
        // The count and index used so far came from the file's name; a renamed part would
        // otherwise fill its header's rows and leave those of the expected shard black.
        if (part.index != index || part.count != count)
            return fail(error, "--join: part '" + at->second + "' says it is shard " + std::to_string(part.index)
                                   + " of " + std::to_string(part.count));
        if (index == 0)
            first = part;
        else if (part.width != first.width || part.height != first.height || part.run != first.run)
            return fail(error, "--join: part '" + at->second + "' is of another picture than '" + byIndex[0]
                                   + "' (another scene, size or setting)");
    }
    std::string why;
    // Any extension other than .png, or none, selects BMP here.
    const bool png = lowerExtension(output) == ".png";
    const bool written = png ? writePng(output.c_str(), first.width, first.height, image.data(), &why)
                             : writeBmp(output.c_str(), first.width, first.height, image.data(), &why);
    if (!written)
        return fail(error, "cannot write '" + output + "': " + why);
    return true;
}

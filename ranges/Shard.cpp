// Shard numbers and slices.
#include "ranges/Shard.h"

#include <cctype>
#include <charconv>

namespace {

// Text of the form "K/N" is split at its first slash, both halves go through parseCount, and the
// outputs are set only once the range check has passed. shardSlice relies on that check, as it
// divides by count without testing it.
bool parseCount(const std::string& text, int& value)
{
    // from_chars would take a leading minus; this refuses "-1" as well as an empty half.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

bool parseShard(const std::string& text, int& index, int& count, std::string* error)
{
    const std::string::size_type slash = text.find('/');
    int k = 0, n = 0;
    if (slash == std::string::npos || !parseCount(text.substr(0, slash), k) || !parseCount(text.substr(slash + 1), n)) {
        if (error != nullptr)
            *error = "--shard: '" + text + "' is not K/N, e.g. 0/4 for the first of four";
        return false;
    }
    if (n < 1 || n > kMaxShards || k >= n) {
        if (error != nullptr)
            *error = "--shard: '" + text + "' is out of range (N from 1 to " + std::to_string(kMaxShards)
                     + ", K from 0 to N-1)";
        return false;
    }
    index = k;
    count = n;
    return true;
}

// Ten draws in four shards have boundaries 0, 2, 5, 7 and 10, so shard 1 works [2, 5).
void shardSlice(int length, int index, int count, int& begin, int& end)
{
    // Boundaries at floor(k * length / count): 64-bit, as k * length can pass 2^31.
    begin = int((long long)index * length / count);
    end = int((long long)(index + 1) * length / count);
}

// Lines of a frame's text file counted by their first word.
#include "ranges/FrameContents.h"

#include <algorithm>

LineCounts countLinesByFirstWord(const std::string& text)
{
    LineCounts counts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::size_t wordEnd = text.find_first_of(" \t\r\n", start);
        if (wordEnd > start)   // blank lines are not counted
            ++counts[text.substr(start, std::min(wordEnd, end) - start)];
        start = end + 1;
    }
    return counts;
}

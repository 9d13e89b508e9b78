// Suggestions by edit distance (optimal string alignment: insertions,
// deletions, substitutions and swaps of neighbours each cost one).
#include "cli/OptionHints.h"

#include <algorithm>

namespace {

// Turns a list of leftover arguments into messages, with a hint where a valid option is close.
// unexpectedArgumentMessages walks the list and asks nearestOption about each one that looks like
// an option; nearestOption first tries the typed text as the beginning of a single valid name,
// then ranks the names by editDistance. That function fills a table in which d[i][j] is the cost
// of turning the first i characters of a into the first j of b.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

bool looksLikeOption(const std::string& argument)
{
    // A lone "-" counts as a plain word.
    return argument.size() > 1 && argument[0] == '-';
}

std::string withoutValue(const std::string& typed)
{
    const std::string::size_type equals = typed.find('=');
    return equals == std::string::npos ? typed : typed.substr(0, equals);
}

}  // namespace

std::string nearestOption(const std::string& typedText, const std::vector<std::string>& valid)
{
    const std::string typed = withoutValue(typedText);
    // Too short to judge: "--" would begin every long option.
    if (typed.size() < 3)
        return std::string();
    std::string prefixed;
    int prefixes = 0;
    for (const std::string& name : valid)
        if (name.size() > typed.size() && name.compare(0, typed.size(), typed) == 0) {
            prefixed = name;
            ++prefixes;
        }
    // With "--quality" and "--quiet" both valid, "--qu" begins two names and goes on to the edit
    // distance.
    if (prefixes == 1)
        return prefixed;

    std::string best;
    std::size_t bestDistance = 0;
    for (const std::string& name : valid) {
        const std::size_t distance = editDistance(typed, name);
        // Strictly less, so the earlier name in `valid` wins a tie.
        if (best.empty() || distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    // A slip: one edit in a short name, two, or one in three letters of a longer name.
    const std::size_t letters = typed.size() - std::min(typed.size(), typed.find_first_not_of('-'));
    // "--qualty" has six letters and may be two edits off; twelve letters allow four.
    const std::size_t slip = letters <= 3 ? 1 : std::max<std::size_t>(2, letters / 3);
    if (best.empty() || bestDistance == 0 || bestDistance > slip)
        return std::string();
    return best;
}

std::vector<std::string> unexpectedArgumentMessages(const std::vector<std::string>& arguments,
                                                    const std::vector<std::string>& valid)
{
    std::vector<std::string> messages;
    bool afterUnknownOption = false;
    for (const std::string& argument : arguments) {
        if (looksLikeOption(argument)) {
            const std::string hint = nearestOption(argument, valid);
            const std::string name = withoutValue(argument);
            messages.push_back(hint.empty() ? name + ": unknown option" : name + ": did you mean " + hint + "?");
            // "--zzz=5" already carries its value, so a word after it is reported by itself.
            afterUnknownOption = argument.find('=') == std::string::npos;
        } else {
            if (!afterUnknownOption)
                messages.push_back("'" + argument + "': unexpected argument");
            // Only one word is taken as the value: in "--zzz a b", b is reported.
            afterUnknownOption = false;
        }
    }
    return messages;
}

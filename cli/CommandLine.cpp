// Extras are allowed during the parse so that every unexpected argument is
// known, in the order typed, and can be named with a suggestion; an option
// given twice is kept by the parse (last value) and refused afterwards.
#include "cli/CommandLine.h"

#include "cli/OptionHints.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace {

const std::size_t kHelpColumns = 100;   // --help fits a terminal this wide
const std::size_t kNameColumns = 30;    // CLI11 writes descriptions from this column

// `text` with its line breaks moved so that no line is longer than `width`.
std::string wrapped(const std::string& text, std::size_t width)
{
    std::string result, line, word;
    std::istringstream words(text);
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            result += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return result + line;
}

std::vector<std::string> validNames(const CLI::App& app)
{
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
        for (const std::string& name : option->get_snames())
            names.push_back("-" + name);
    }
    return names;
}

// "-o/--output" for an option with a short and a long name.
std::string namesOf(const CLI::Option& option)
{
    std::string text;
    for (const std::string& name : option.get_snames())
        text += (text.empty() ? "-" : "/-") + name;
    for (const std::string& name : option.get_lnames())
        text += (text.empty() ? "--" : "/--") + name;
    return text;
}

bool reportUnexpected(const CLI::App& app, const char* program)
{
    const std::vector<std::string> messages = unexpectedArgumentMessages(app.remaining(), validNames(app));
    for (const std::string& message : messages)
        std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return !messages.empty();
}

}  // namespace

int parseCommandLine(CLI::App& app, int argc, char** argv, const char* program, int usageStatus)
{
    app.allow_extras();
    for (CLI::Option* option : app.get_options())
        option->description(wrapped(option->get_description(), kHelpColumns - kNameColumns));
    // A single-valued option left at CLI11's default policy keeps its last
    // value in the parse and is refused below when given twice; options with
    // a policy of their own (repeatable ones) are left to it.
    std::vector<const CLI::Option*> single;
    for (CLI::Option* option : app.get_options())
        if (option->get_type_size() != 0 && option->get_multi_option_policy() == CLI::MultiOptionPolicy::Throw) {
            option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
            single.push_back(option);
        }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // A mistyped option can make another error (a value taken as the
        // missing operand): the mistake is named first.
        if (!reportUnexpected(app, program))
            std::fprintf(stderr, "%s: %s (see --help)\n", program, e.what());
        return usageStatus;
    }
    if (reportUnexpected(app, program))
        return usageStatus;
    for (const CLI::Option* option : single)
        if (option->count() > 1) {
            std::fprintf(stderr, "%s: %s given twice\n", program, namesOf(*option).c_str());
            return usageStatus;
        }
    return -1;
}

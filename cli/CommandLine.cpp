// Extras are allowed during the parse so that every unexpected argument is
// known, in the order typed, and can be named with a suggestion; an option
// given twice is kept by the parse (last value) and refused afterwards.
#include "cli/CommandLine.h"

#include "cli/OptionHints.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

const std::size_t kMaxHelpColumns = 100;   // wider terminals still get lines this long at most
const std::size_t kMinHelpColumns = 60;
const std::size_t kNameColumns = 30;       // descriptions start in this column

// --help as CLI11 writes it, but with one blank line between the option
// groups, and each option with its names and its value's name only, without
// notes on how options relate ("Excludes: ..."), which the descriptions say
// in words.
class ToolFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override
    {
        std::string text = make_description(app) + make_usage(app, name) + make_positionals(app);
        for (const std::string& group : app->get_groups()) {
            const std::vector<const CLI::Option*> options = app->get_options(
                [&group](const CLI::Option* option) { return option->get_group() == group && option->nonpositional(); });
            if (!group.empty() && !options.empty())
                text += make_group(group, false, options);
        }
        return text + "\n" + make_footer(app);
    }

    std::string make_option_opts(const CLI::Option* option) const override
    {
        if (option->get_type_size() == 0 || option->get_type_name().empty())
            return "";
        return " " + option->get_type_name();
    }
};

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

// The same for each paragraph of `text` (paragraphs end at a blank line).
std::string wrappedParagraphs(const std::string& text, std::size_t width)
{
    std::string result;
    std::string::size_type start = 0;
    while (start <= text.size()) {
        const std::string::size_type end = std::min(text.find("\n\n", start), text.size());
        result += (result.empty() ? "" : "\n\n") + wrapped(text.substr(start, end - start), width);
        start = end + 2;
    }
    return result;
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

CLI::Validator decimalNumber()
{
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const std::size_t digits = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
            if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos)
                return "'" + text + "' is not a whole number";
            const std::size_t first = text.find_first_not_of('0', digits);
            text = text.substr(0, digits) + (first == std::string::npos ? "0" : text.substr(first));
            return std::string();
        },
        "", "DECIMAL");
}

std::size_t helpColumns()
{
    std::size_t columns = 80;
    const char* given = std::getenv("COLUMNS");
    winsize window = {};
    if (given != nullptr && std::atoi(given) > 0)
        columns = std::size_t(std::atoi(given));
    else if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0)
        columns = window.ws_col;
    return std::max(kMinHelpColumns, std::min(kMaxHelpColumns, columns));
}

int parseCommandLine(CLI::App& app, int argc, char** argv, const char* program, int usageStatus)
{
    app.allow_extras();
    app.formatter(std::make_shared<ToolFormatter>());
    const std::size_t columns = helpColumns();
    app.description(wrappedParagraphs(app.get_description(), columns));
    app.footer(wrappedParagraphs(app.get_footer(), columns));
    for (CLI::Option* option : app.get_options())
        option->description(wrapped(option->get_description(), columns - kNameColumns - 1));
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

#include "TalvoKit/Core/StripSDH.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"

#include <vector>

namespace TalvoKit::StripSDH {
namespace {

bool startsWithDash(std::string_view text) {
    return Text::hasPrefix(text, "-") || Text::hasPrefix(text, "–") || Text::hasPrefix(text, "—");
}

/// One line without its speaker label, empty tag pairs and runs of blanks; empty when the line
/// is to be dropped.
std::string cleanLine(std::string line) {
    static const Regex speaker(R"(^\s*(?:[-–—]\s*)?[A-ZÁÉÍÓÚÜÑ][A-ZÁÉÍÓÚÜÑ0-9 .#'’\-]{1,24}:\s*)");
    static const Regex emptyTag(R"(<(\w+)[^>]*>\s*</\1>)");
    static const Regex manySpaces(R"([ \t]+)");
    static const Regex musicOnly(R"(^[\s♪♫#*~-]*$)");

    if (const auto label = speaker.firstMatch(line)) {
        const std::string rest = line.substr(label->end());
        line = startsWithDash(Text::trimmedBlanks(label->text())) ? "- " + rest : rest;
    }
    for (std::string previous; previous != line;) {
        previous = line;
        line = emptyTag.replaceAll(line, std::string_view{});
    }
    line = Text::trimmedBlanks(manySpaces.replaceAll(line, " "));
    if (line.empty() || musicOnly.search(line))
        return {};
    return line;
}

} // namespace

std::string text(std::string_view text, bool stripParens) {
    static const Regex bracket(R"(\[[^\[\]]*\])");
    static const Regex paren(R"(\([^()]*\))");
    static const Regex dialogDash(R"(^\s*[-–—]\s*)");

    std::string cleaned = bracket.replaceAll(text, std::string_view{});
    if (stripParens)
        cleaned = paren.replaceAll(cleaned, std::string_view{});

    std::vector<std::string> kept;
    for (auto& line : Text::split(cleaned, '\n'))
        if (auto clean = cleanLine(std::move(line)); !clean.empty())
            kept.push_back(std::move(clean));

    if (kept.size() == 1)
        return Text::trimmedBlanks(dialogDash.replaceAll(kept.front(), std::string_view{}));
    return Text::joined(kept, "\n");
}

} // namespace TalvoKit::StripSDH

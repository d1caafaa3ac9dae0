#include "TalvoKit/Core/AssText.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"

namespace TalvoKit::AssText {

std::string placeholder(std::size_t n) {
    return "⟪" + std::to_string(n) + "⟫";
}

Protected protect(std::string_view text) {
    Protected out;
    // Every code begins with a brace or a backslash; a text with neither has nothing to take.
    if (text.find_first_of("{\\") == std::string_view::npos) {
        out.text = text;
        return out;
    }
    static const Regex token(R"(\{[^{}]*\}|\\[Nnh])");
    out.text = token.replaceAll(text, [&out](const Regex::Match& match) {
        const auto code = match.text();
        if (code == "\\N" || code == "\\n") {
            out.breaks.emplace_back(code.substr(1));
            return std::string("\n");
        }
        out.tokens.emplace_back(code);
        return placeholder(out.tokens.size() - 1);
    });
    return out;
}

std::string restore(std::string_view text, const std::vector<std::string>& tokens,
                    const std::vector<std::string>& breaks) {
    std::string filled;
    std::vector<bool> used(tokens.size(), false);
    // Without the opening mark no placeholder can match.
    if (text.find("⟪") == std::string_view::npos) {
        filled = text;
    } else {
        static const Regex placeholderMark(placeholderPattern);
        filled = placeholderMark.replaceAll(text, [&](const Regex::Match& match) {
            // "\d" also takes digits of other scripts; those, like numbers beyond 64 bits,
            // leave the mark in the text.
            const auto number = Text::parseInteger(match.text(1));
            if (!number)
                return std::string(match.text());
            if (*number < 0 || static_cast<unsigned long long>(*number) >= tokens.size())
                return std::string();
            used[static_cast<size_t>(*number)] = true;
            return tokens[static_cast<size_t>(*number)];
        });
    }
    std::string unused;
    for (size_t n = 0; n < tokens.size(); ++n)
        if (!used[n])
            unused += tokens[n];
    if (!unused.empty())
        filled.insert(0, unused);

    if (filled.find('\n') == std::string::npos)
        return filled;
    std::string out;
    out.reserve(filled.size() + 8);
    size_t lineStart = 0;
    size_t breakIndex = 0;
    while (true) {
        const size_t end = filled.find('\n', lineStart);
        if (end == std::string::npos) {
            out.append(filled, lineStart);
            return out;
        }
        out.append(filled, lineStart, end - lineStart);
        out += '\\';
        out += breakIndex < breaks.size() ? breaks[breakIndex] : std::string("N");
        ++breakIndex;
        lineStart = end + 1;
    }
}

} // namespace TalvoKit::AssText

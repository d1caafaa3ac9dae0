#include "TalvoKit/Subtitles/Ass/AssText.h"

#include "TalvoKit/Platform/Text.h"

namespace TalvoKit::AssText {

std::string placeholder(std::size_t n) {
    return "⟪" + std::to_string(n) + "⟫";
}

namespace {

/// Length of the code that begins at `at`: an override block ("{" up to the next "}", with no
/// "{" between) or a line-break or hard-space code ("\N", "\n", "\h"); 0 when none does.
/// The marks are ASCII, so bytes are compared directly.
size_t codeLength(std::string_view text, size_t at) {
    if (text[at] == '{') {
        const size_t close = text.find_first_of("{}", at + 1);
        return close != std::string_view::npos && text[close] == '}' ? close - at + 1 : 0;
    }
    if (text[at] == '\\' && at + 1 < text.size() &&
        (text[at + 1] == 'N' || text[at + 1] == 'n' || text[at + 1] == 'h'))
        return 2;
    return 0;
}

} // namespace

Protected protect(std::string_view text) {
    Protected out;
    // Every code begins with a brace or a backslash; a text with neither has nothing to take.
    if (text.find_first_of("{\\") == std::string_view::npos) {
        out.text = text;
        return out;
    }
    // Two passes over the codes: the first sizes the text and the lists exactly, so that a
    // document of many events holds no spare capacity.
    size_t size = text.size();
    size_t tokenCount = 0;
    size_t breakCount = 0;
    for (size_t at = text.find_first_of("{\\"); at != std::string_view::npos;) {
        const size_t length = codeLength(text, at);
        if (length == 0) {
            at = text.find_first_of("{\\", at + 1);
            continue;
        }
        const bool lineBreak = length == 2 && text[at + 1] != 'h';
        size = size - length + (lineBreak ? 1 : placeholder(tokenCount).size());
        ++(lineBreak ? breakCount : tokenCount);
        at = text.find_first_of("{\\", at + length);
    }
    out.text.reserve(size);
    out.tokens.reserve(tokenCount);
    out.breaks.reserve(breakCount);
    size_t copied = 0;
    for (size_t at = text.find_first_of("{\\"); at != std::string_view::npos;) {
        const size_t length = codeLength(text, at);
        if (length == 0) {
            at = text.find_first_of("{\\", at + 1);
            continue;
        }
        out.text.append(text.substr(copied, at - copied));
        const auto code = text.substr(at, length);
        if (code == "\\N" || code == "\\n") {
            out.breaks.emplace_back(code.substr(1));
            out.text += '\n';
        } else {
            out.tokens.emplace_back(code);
            out.text += placeholder(out.tokens.size() - 1);
        }
        copied = at + length;
        at = text.find_first_of("{\\", copied);
    }
    out.text.append(text.substr(copied));
    return out;
}

std::string restore(std::string_view text, const std::vector<std::string>& tokens,
                    const std::vector<std::string>& breaks) {
    std::string filled;
    std::vector<bool> used(tokens.size(), false);
    // Placeholders are found by hand: only ASCII digits can name a token, so a mark with digits
    // of another script, or one whose number does not fit 64 bits, is left as written.
    constexpr std::string_view open = "⟪";
    constexpr std::string_view close = "⟫";
    filled.reserve(text.size());
    size_t copied = 0;
    for (size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at)) {
        const size_t digits = at + open.size();
        size_t digitsEnd = digits;
        while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9')
            ++digitsEnd;
        if (digitsEnd == digits || text.substr(digitsEnd, close.size()) != close) {
            at = digits;
            continue;
        }
        const size_t end = digitsEnd + close.size();
        filled.append(text.substr(copied, at - copied));
        const auto number = Text::parseInteger(text.substr(digits, digitsEnd - digits));
        if (!number) {
            filled.append(text.substr(at, end - at));
        } else if (static_cast<unsigned long long>(*number) < tokens.size()) {
            used[static_cast<size_t>(*number)] = true;
            filled += tokens[static_cast<size_t>(*number)];
        }
        copied = end;
        at = end;
    }
    filled.append(text.substr(copied));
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

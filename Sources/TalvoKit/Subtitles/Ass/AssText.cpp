#include "TalvoKit/Subtitles/Ass/AssText.h"

#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <optional>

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

/// The drawing mode an override block sets: the number of its last "\p" followed by digits
/// ("\pos" and "\pbo" are other tags); none when it sets none.
std::optional<unsigned> drawingModeOf(std::string_view block) {
    std::optional<unsigned> mode;
    for (size_t at = block.find("\\p"); at != std::string_view::npos; at = block.find("\\p", at + 2)) {
        size_t end = at + 2;
        unsigned value = 0;
        while (end < block.size() && block[end] >= '0' && block[end] <= '9' && value < 1000)
            value = value * 10 + static_cast<unsigned>(block[end++] - '0');
        if (end > at + 2)
            mode = value;
    }
    return mode;
}

struct Code {
    size_t at;
    size_t length;
    /// A line-break code ("\N", "\n"), which becomes a line feed rather than a placeholder.
    bool lineBreak;
};

/// Every code of the text in order, drawings included.
std::vector<Code> codesOf(std::string_view text) {
    std::vector<Code> codes;
    for (size_t at = text.find_first_of("{\\"); at != std::string_view::npos;) {
        const size_t length = codeLength(text, at);
        if (length == 0) {
            at = text.find_first_of("{\\", at + 1);
            continue;
        }
        const bool block = text[at] == '{';
        codes.push_back({at, length, !block && text[at + 1] != 'h'});
        at += length;
        const auto mode = block ? drawingModeOf(text.substr(at - length, length)) : std::nullopt;
        if (!mode || *mode == 0) {
            at = text.find_first_of("{\\", at);
            continue;
        }
        // The drawing runs to the next block that ends drawing mode, or to the end.
        size_t end = text.find('{', at);
        while (end != std::string_view::npos) {
            const size_t blockLength = codeLength(text, end);
            if (blockLength > 0 && drawingModeOf(text.substr(end, blockLength)) == 0U)
                break;
            end = text.find('{', end + 1);
        }
        end = std::min(end, text.size());
        if (end > at)
            codes.push_back({at, end - at, false});
        at = end == text.size() ? std::string_view::npos : end;
    }
    return codes;
}

bool isLayoutCode(std::string_view text, const Code& code) {
    return code.length == 2 && text[code.at] == '\\';
}

} // namespace

Protected protect(std::string_view text) {
    Protected out;
    // Every code begins with a brace or a backslash; a text with neither has nothing to take.
    if (text.find_first_of("{\\") == std::string_view::npos) {
        out.text = text;
        return out;
    }
    const auto codes = codesOf(text);
    // Break and hard-space codes at either end travel outside the text: a translation could not
    // keep them there, and they place the subtitle on screen.
    size_t first = 0;
    size_t begin = 0;
    while (first < codes.size() && codes[first].at == begin && isLayoutCode(text, codes[first]))
        begin += codes[first++].length;
    size_t last = codes.size();
    size_t end = text.size();
    while (last > first && codes[last - 1].at + codes[last - 1].length == end &&
           isLayoutCode(text, codes[last - 1]))
        end = codes[--last].at;
    out.head = text.substr(0, begin);
    out.tail = text.substr(end);

    size_t size = end - begin;
    size_t tokenCount = 0;
    size_t breakCount = 0;
    for (size_t k = first; k < last; ++k) {
        size = size - codes[k].length + (codes[k].lineBreak ? 1 : placeholder(tokenCount).size());
        ++(codes[k].lineBreak ? breakCount : tokenCount);
    }
    out.text.reserve(size);
    out.tokens.reserve(tokenCount);
    out.breaks.reserve(breakCount);
    size_t copied = begin;
    for (size_t k = first; k < last; ++k) {
        const auto& code = codes[k];
        out.text.append(text.substr(copied, code.at - copied));
        if (code.lineBreak) {
            out.breaks.emplace_back(text.substr(code.at + 1, 1));
            out.text += '\n';
        } else {
            out.tokens.emplace_back(text.substr(code.at, code.length));
            out.text += placeholder(out.tokens.size() - 1);
        }
        copied = code.at + code.length;
    }
    out.text.append(text.substr(copied, end - copied));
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

std::string restore(std::string_view text, const Protected& codes) {
    return codes.head + restore(text, codes.tokens, codes.breaks) + codes.tail;
}

} // namespace TalvoKit::AssText

#include "TalvoKit/Subtitles/SrtDocument.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

#include <algorithm>
#include <optional>

namespace TalvoKit {
namespace {

/// The lines of a text split at every "\n", the empty piece after a final line feed included,
/// viewed in place.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

/// How many lines hold "-->": every cue has such a line, so this bounds the number of cues.
size_t linesWithArrow(std::string_view text) {
    size_t count = 0;
    for (size_t found = text.find("-->"); found != std::string_view::npos;) {
        ++count;
        const size_t lineEnd = text.find('\n', found);
        if (lineEnd == std::string_view::npos)
            break;
        found = text.find("-->", lineEnd);
    }
    return count;
}

struct TimingLine {
    std::string_view start;
    std::string_view end;
    std::string_view extra;
};

std::optional<TimingLine> matchTiming(std::string_view line) {
    // A line without the arrow cannot match, and most lines of a file are text lines.
    if (line.find("-->") == std::string_view::npos)
        return std::nullopt;
    static const Regex timing(
        R"(^\s*(-?\d{1,3}:\d{2}:\d{2}[,.]\d{1,3})\s*-->\s*(-?\d{1,3}:\d{2}:\d{2}[,.]\d{1,3})(.*)$)");
    const auto match = timing.firstMatch(line);
    if (!match)
        return std::nullopt;
    return TimingLine{match->text(1), match->text(2), match->text(3)};
}

std::string countMismatch(size_t expected, size_t given) {
    return "Se esperaban " + std::to_string(expected) + " textos y llegaron " + std::to_string(given);
}

} // namespace

SrtDocument::SrtDocument(std::vector<SrtCue> cues) : cues(std::move(cues)) {}

std::unique_ptr<SrtDocument> SrtDocument::parse(std::string_view text) {
    std::string normalised;
    if (text.find('\r') != std::string_view::npos) {
        normalised = Text::unifiedLineEndings(text);
        text = normalised;
    }
    const auto lines = splitLines(text);
    const auto blank = [&](size_t i) { return Text::isBlank(lines[i]); };
    const auto endOfBlock = [&](size_t i) {
        while (i < lines.size() && !blank(i))
            ++i;
        return i;
    };
    const auto blockHasTiming = [&](size_t i) {
        for (const size_t end = endOfBlock(i); i < end; ++i)
            if (matchTiming(lines[i]))
                return true;
        return false;
    };

    std::vector<SrtCue> cues;
    cues.reserve(linesWithArrow(text));
    // Where the text of the last cue begins: the line after its timing line.
    const char* textBegin = nullptr;
    for (size_t i = 0;;) {
        while (i < lines.size() && blank(i))
            ++i;
        if (i == lines.size())
            break;
        if (!cues.empty() && !blockHasTiming(i)) {
            // ffmpeg writes a cue with an empty line inside ("Top\N\NBottom") this way: the
            // block after the blank line belongs to the cue, blank lines included.
            i = endOfBlock(i);
            cues.back().text.assign(textBegin, lines[i - 1].data() + lines[i - 1].size());
            continue;
        }
        SrtCue cue;
        auto timing = matchTiming(lines[i]);
        if (!timing) {
            cue.number = Text::trimmedSpaces(lines[i]);
            if (++i == lines.size())
                break;
            timing = matchTiming(lines[i]);
            if (!timing) {
                ++i;
                continue;
            }
        }
        cue.start = timing->start;
        cue.end = timing->end;
        cue.extra = timing->extra.empty() ? std::string() : Text::trimmedTrailingWhitespace(timing->extra);
        // The text lines are consecutive in the text, so their "\n"-joined form is the span
        // from the first line's start to the last line's end.
        const size_t first = ++i;
        i = endOfBlock(i);
        textBegin = first < lines.size() ? lines[first].data() : nullptr;
        if (i > first)
            cue.text.assign(textBegin, lines[i - 1].data() + lines[i - 1].size());
        if (cue.number.empty())
            cue.number = std::to_string(cues.size() + 1);
        cues.push_back(std::move(cue));
    }
    if (cues.empty())
        throw SubtitleError::empty("El archivo SRT no contiene ningún subtítulo legible.");
    return std::make_unique<SrtDocument>(std::move(cues));
}

std::vector<std::string> SrtDocument::texts() {
    std::vector<std::string> out;
    out.reserve(cues.size());
    for (const auto& cue : cues)
        out.push_back(cue.text);
    return out;
}

void SrtDocument::setTexts(const std::vector<std::string>& texts) {
    if (texts.size() != cues.size())
        throw SubtitleError::empty(countMismatch(cues.size(), texts.size()));
    for (size_t k = 0; k < cues.size(); ++k)
        cues[k].text = texts[k];
}

std::vector<TimingSignature> SrtDocument::timingSignature() const {
    std::vector<TimingSignature> out;
    out.reserve(cues.size());
    for (const auto& cue : cues)
        out.push_back({{cue.number, cue.start, cue.end, cue.extra}});
    return out;
}

std::string SrtDocument::render() const {
    size_t size = 1;
    for (const auto& cue : cues)
        size +=
            cue.number.size() + cue.start.size() + cue.end.size() + cue.extra.size() + cue.text.size() + 10;
    std::string out;
    out.reserve(size);
    for (size_t k = 0; k < cues.size(); ++k) {
        const auto& cue = cues[k];
        if (k > 0)
            out += '\n';
        out += cue.number;
        out += '\n';
        out += cue.start;
        out += " --> ";
        out += cue.end;
        if (!cue.extra.empty()) {
            if (cue.extra.front() != ' ')
                out += ' ';
            out += cue.extra;
        }
        out += '\n';
        out += cue.text;
        out += '\n';
    }
    out += '\n';
    return out;
}

} // namespace TalvoKit

#include "TalvoKit/Subtitles/SrtDocument.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

#include <optional>

namespace TalvoKit {
namespace {

/// Hands out the lines of a text split at every "\n", the empty piece after a final line feed
/// included, without copying them. A copy reads ahead without moving the original.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    std::optional<std::string_view> next() {
        if (done_)
            return std::nullopt;
        const size_t end = text_.find('\n', position_);
        if (end == std::string_view::npos) {
            done_ = true;
            const auto last = text_.substr(position_);
            position_ = text_.size();
            return last;
        }
        const auto line = text_.substr(position_, end - position_);
        position_ = end + 1;
        return line;
    }

    /// Where the next line begins.
    const char* here() const { return text_.data() + position_; }

private:
    std::string_view text_;
    size_t position_ = 0;
    bool done_ = false;
};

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
    // "." takes every character of the line, the form feeds and other breaks ICU knows
    // included: otherwise a line ending in "\f" and a space would be no timing line, but the
    // same line trimmed, as rendering writes it, would be one.
    static const Regex timing(
        R"(^\s*(-?\d{1,3}:\d{2}:\d{2}[,.]\d{1,3})\s*-->\s*(-?\d{1,3}:\d{2}:\d{2}[,.]\d{1,3})(.*)$)",
        {.dotAll = true});
    const auto match = timing.firstMatch(line);
    if (!match)
        return std::nullopt;
    return TimingLine{match->text(1), match->text(2), match->text(3)};
}

std::string countMismatch(size_t expected, size_t given) {
    return "Se esperaban " + std::to_string(expected) + " textos y llegaron " + std::to_string(given);
}

/// The timing line of the block that begins with `line` and goes on with what `reader` hands
/// out, if it has one before its end; `reader` itself does not move.
const char* timingLineOfBlock(std::string_view line, LineReader reader) {
    for (std::optional<std::string_view> next = line; next && !Text::isBlank(*next); next = reader.next())
        if (matchTiming(*next))
            return next->data();
    return nullptr;
}

} // namespace

std::string SrtDocument::writtenText(std::string_view text) {
    if (text.find("-->") == std::string_view::npos)
        return std::string(text);
    static const Regex timingLike(R"(^\s*[-+]?\d+:\d+:\d+[,.]\d+\s*-->\s*[-+]?\d+:\d+:\d+[,.]\d+)",
                                  {.multiline = true});
    static const Regex arrow("-->");
    return timingLike.replaceAll(
        text, [](const Regex::Match& line) { return arrow.replaceAll(line.text(), std::string_view("→")); });
}

SrtDocument::SrtDocument(std::vector<SrtCue> cues) : cues(std::move(cues)) {}

std::unique_ptr<SrtDocument> SrtDocument::parse(std::string_view text) {
    std::string normalised;
    if (text.find('\r') != std::string_view::npos) {
        normalised = Text::unifiedLineEndings(text);
        text = normalised;
    }
    LineReader reader(text);
    std::vector<SrtCue> cues;
    cues.reserve(linesWithArrow(text));
    // The text lines of a block are consecutive in the text, so their "\n"-joined form is the
    // span from the first line's start to the last line's end; a cue's text begins on the line
    // after its timing line.
    const char* textBegin = nullptr;
    // The timing line found ahead in the current block, when one was looked for and found.
    const char* timingAhead = nullptr;
    const auto endOfBlock = [&](std::optional<std::string_view>& line, const char* end) {
        while ((line = reader.next()) && !Text::isBlank(*line))
            end = line->data() + line->size();
        return end;
    };
    auto line = reader.next();
    while (true) {
        while (line && Text::isBlank(*line))
            line = reader.next();
        if (!line)
            break;
        SrtCue cue;
        auto timing = matchTiming(*line);
        if (!timing) {
            const auto following = LineReader(reader).next();
            const auto next = following ? matchTiming(*following) : std::nullopt;
            // Lines skipped in pairs on the way to a timing line found ahead are not searched
            // again, so a long block costs one pass.
            if (!next && !cues.empty() && (timingAhead == nullptr || timingAhead < line->data()))
                timingAhead = timingLineOfBlock(*line, reader);
            if (!next && !cues.empty() && timingAhead == nullptr) {
                // ffmpeg writes a cue with an empty line inside ("Top\N\NBottom") this way: the
                // block after the blank line belongs to the cue, blank lines included.
                cues.back().text.assign(textBegin, endOfBlock(line, line->data() + line->size()));
                continue;
            }
            cue.number = Text::trimmedSpaces(*line);
            line = reader.next();
            if (!line)
                break;
            if (!next) {
                line = reader.next();
                continue;
            }
            timing = next;
        }
        cue.start = timing->start;
        cue.end = timing->end;
        cue.extra = timing->extra.empty() ? std::string() : Text::trimmedTrailingWhitespace(timing->extra);
        textBegin = reader.here();
        cue.text.assign(textBegin, endOfBlock(line, textBegin));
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
    visitTimingSignature([&](const TimingSignature& signature) { out.push_back(signature); });
    return out;
}

void SrtDocument::visitTimingSignature(const std::function<void(const TimingSignature&)>& visit) const {
    TimingSignature signature{{{}, {}, {}, {}}};
    for (const auto& cue : cues) {
        signature.fields[0] = cue.number;
        signature.fields[1] = cue.start;
        signature.fields[2] = cue.end;
        signature.fields[3] = cue.extra;
        visit(signature);
    }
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
        if (cue.text.find("-->") == std::string::npos)
            out += cue.text;
        else
            out += writtenText(cue.text);
        out += '\n';
    }
    out += '\n';
    return out;
}

} // namespace TalvoKit

#include "TalvoKit/Subtitles/SrtDocument.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

#include <optional>

namespace TalvoKit {
namespace {

/// Hands out the lines of a text split at every "\n", the empty piece after a final line feed
/// included, without copying them.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    std::optional<std::string_view> next() {
        if (done_)
            return std::nullopt;
        const size_t end = text_.find('\n', position_);
        if (end == std::string_view::npos) {
            done_ = true;
            return text_.substr(position_);
        }
        const auto line = text_.substr(position_, end - position_);
        position_ = end + 1;
        return line;
    }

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
    LineReader reader(text);
    std::vector<SrtCue> cues;
    cues.reserve(linesWithArrow(text));
    while (true) {
        auto line = reader.next();
        while (line && Text::isBlank(*line))
            line = reader.next();
        if (!line)
            break;
        SrtCue cue;
        auto timing = matchTiming(*line);
        if (!timing) {
            cue.number = Text::trimmedSpaces(*line);
            line = reader.next();
            if (!line)
                break;
            timing = matchTiming(*line);
            if (!timing)
                continue;
        }
        cue.start = timing->start;
        cue.end = timing->end;
        cue.extra = timing->extra.empty() ? std::string() : Text::trimmedTrailingWhitespace(timing->extra);
        // The text lines are consecutive in the text, so their "\n"-joined form is the span
        // from the first line's start to the last line's end.
        const char* first = nullptr;
        const char* last = nullptr;
        while ((line = reader.next()) && !Text::isBlank(*line)) {
            if (!first)
                first = line->data();
            last = line->data() + line->size();
        }
        if (first)
            cue.text.assign(first, last);
        if (cue.number.empty())
            cue.number = std::to_string(cues.size() + 1);
        cues.push_back(std::move(cue));
        if (!line)
            break;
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
        out += cue.text;
        out += '\n';
    }
    out += '\n';
    return out;
}

} // namespace TalvoKit

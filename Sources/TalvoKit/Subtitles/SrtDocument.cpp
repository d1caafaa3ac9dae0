#include "TalvoKit/Subtitles/SrtDocument.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/CueTime.h"
#include "TalvoKit/Subtitles/SrtTimingLine.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

#include <algorithm>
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

/// How many lines hold an arrow, which bounds the number of cues. A line with the shape of a
/// timing line that cannot be read would lose its cue, or fold it into the one before: the file
/// is refused at that line instead.
size_t linesWithArrow(std::string_view text) {
    size_t count = 0;
    for (size_t arrow = text.find("->"); arrow != std::string_view::npos;) {
        ++count;
        const size_t lineStart = text.rfind('\n', arrow) + 1; // npos + 1 is 0
        const size_t lineEnd = std::min(text.find('\n', arrow), text.size());
        const auto line = text.substr(lineStart, lineEnd - lineStart);
        if (SrtTimingLine::looksLikeOne(line) && !SrtTimingLine::read(line)) {
            const auto lineNumber =
                1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lineStart), '\n');
            throw SubtitleError::malformed("La línea " + std::to_string(lineNumber) +
                                           " tiene la forma de un tiempo, pero no se puede leer: «" +
                                           std::string(line) +
                                           "». Corregila (un tiempo se escribe «00:01:02,500 --> "
                                           "00:01:04,000») y volvé a probar.");
        }
        if (lineEnd == text.size())
            break;
        arrow = text.find("->", lineEnd);
    }
    return count;
}

std::string countMismatch(size_t expected, size_t given) {
    return "Se esperaban " + std::to_string(expected) + " textos y llegaron " + std::to_string(given);
}

/// The timing line of the block that begins with `line` and goes on with what `reader` hands
/// out, if it has one before its end; `reader` itself does not move.
const char* timingLineOfBlock(std::string_view line, LineReader reader) {
    for (std::optional<std::string_view> next = line; next && !Text::isBlank(*next); next = reader.next())
        if (SrtTimingLine::read(*next))
            return next->data();
    return nullptr;
}

/// Whether `line`, inside a cue's text, starts a cue of its own, as players take it even with no
/// blank line before it: a timing line, or a counter line followed by one (which `reader` hands
/// out next; it does not move).
bool startsCue(std::string_view line, LineReader reader) {
    if (SrtTimingLine::read(line))
        return true;
    if (!SrtDocument::isCounterLine(line))
        return false;
    const auto next = reader.next();
    return next && SrtTimingLine::read(*next);
}

} // namespace

bool SrtDocument::isCounterLine(std::string_view line) {
    constexpr std::string_view spaces = " \t\r\f\v";
    const size_t begin = line.find_first_not_of(spaces);
    if (begin == std::string_view::npos)
        return false;
    const auto digits = line.substr(begin, line.find_last_not_of(spaces) + 1 - begin);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string SrtDocument::writtenText(std::string_view text) {
    if (text.find("->") == std::string_view::npos)
        return std::string(text);
    // ffmpeg's reading: two times around "-->" at the start of a line, whatever follows. It reads
    // one line at a time, so the white space it allows never takes in a line feed.
    static const Regex timingLike(
        R"(^[^\S\n]*[-+]?\d+:\d+:\d+[,.]\d+[^\S\n]*-->[^\S\n]*[-+]?\d+:\d+:\d+[,.]\d+)", {.multiline = true});
    static const Regex arrow("-->");
    const std::string forFFmpeg = timingLike.replaceAll(
        text, [](const Regex::Match& line) { return arrow.replaceAll(line.text(), std::string_view("→")); });
    // Ours: a line this parser reads as a timing line, or refuses as one, in any of its forms.
    std::string written;
    written.reserve(forFFmpeg.size());
    for (const auto& line : Text::split(forFFmpeg, '\n')) {
        if (SrtTimingLine::read(line) || SrtTimingLine::looksLikeOne(line)) {
            static const Regex anyArrow("-?->");
            written += anyArrow.replaceAll(line, std::string_view("→"));
        } else {
            written += line;
        }
        written += '\n';
    }
    written.pop_back(); // the line feed after the last line, which the text did not have
    return written;
}

SrtDocument::SrtDocument(std::vector<SrtCue> cues) : cues(std::move(cues)) {}

// NOLINTNEXTLINE(readability-function-size): one pass over the lines, whose states read best together
std::unique_ptr<SrtDocument> SrtDocument::parse(std::string_view text, std::size_t cuesBefore) {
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
    // A cue's text ends at a blank line, or where players end it without one: before a line that
    // starts a cue of its own.
    const auto endOfText = [&](std::optional<std::string_view>& line, const char* end) {
        while ((line = reader.next()) && !Text::isBlank(*line) && !startsCue(*line, reader))
            end = line->data() + line->size();
        return end;
    };
    // Lines that belong to no cue: how many, and where the first one is.
    std::size_t setAside = 0;
    const char* firstSetAside = nullptr;
    const auto setAsideLine = [&](std::string_view dropped) {
        if (Text::isBlank(dropped))
            return;
        firstSetAside = firstSetAside == nullptr ? dropped.data() : firstSetAside;
        ++setAside;
    };
    auto line = reader.next();
    while (true) {
        while (line && Text::isBlank(*line))
            line = reader.next();
        if (!line)
            break;
        SrtCue cue;
        auto timing = SrtTimingLine::read(*line);
        if (!timing) {
            const auto following = LineReader(reader).next();
            const auto next = following ? SrtTimingLine::read(*following) : std::nullopt;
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
            const auto numberLine = *line;
            cue.number = Text::trimmedSpaces(numberLine);
            line = reader.next();
            if (!line) {
                setAsideLine(numberLine);
                break;
            }
            if (!next) {
                setAsideLine(numberLine);
                setAsideLine(*line);
                line = reader.next();
                continue;
            }
            timing = next;
        }
        cue.start = std::move(timing->start);
        cue.end = std::move(timing->end);
        cue.extra = std::move(timing->extra);
        textBegin = reader.here();
        cue.text.assign(textBegin, endOfText(line, textBegin));
        if (cue.number.empty())
            cue.number = std::to_string(cuesBefore + cues.size() + 1);
        cues.push_back(std::move(cue));
    }
    if (cues.empty())
        throw SubtitleError::empty("El archivo SRT no contiene ningún subtítulo legible.");
    auto document = std::make_unique<SrtDocument>(std::move(cues));
    if (setAside > 0) {
        document->setAsideLines = setAside;
        document->firstSetAsideLine =
            1 + static_cast<std::size_t>(std::count(text.data(), firstSetAside, '\n'));
    }
    return document;
}

CueRuns::Rule SrtDocument::cueRunRule() {
    struct Block {
        std::uint64_t start = 0;
        std::size_t lines = 0;
        bool opensWithTiming = false;
    };
    return [block = Block{}](std::string_view line, std::uint64_t offset) mutable {
        CueRuns::Mark mark;
        if (Text::isBlank(line)) {
            block = {};
            return mark;
        }
        if (block.lines++ == 0) {
            block.start = offset;
            block.opensWithTiming = SrtTimingLine::read(line).has_value();
        } else if (block.lines == 2 && !block.opensWithTiming && SrtTimingLine::read(line)) {
            mark.cueStart = block.start;
        }
        return mark;
    };
}

std::optional<std::string> SrtDocument::setAsideNotice() const {
    if (setAsideLines == 0)
        return std::nullopt;
    return "Se dejaron de lado " + std::to_string(setAsideLines) +
           (setAsideLines == 1 ? " línea que no pertenece" : " líneas que no pertenecen") +
           " a ningún subtítulo, desde la línea " + std::to_string(firstSetAsideLine) + ".";
}

std::vector<std::string> SrtDocument::texts() {
    std::vector<std::string> out;
    out.reserve(cues.size());
    for (const auto& cue : cues)
        out.push_back(cue.text);
    return out;
}

std::vector<std::string> SrtDocument::takeTexts() {
    std::vector<std::string> out;
    out.reserve(cues.size());
    for (auto& cue : cues)
        out.push_back(std::move(cue.text));
    return out;
}

void SrtDocument::setTexts(const std::vector<std::string>& texts) {
    if (texts.size() != cues.size())
        throw SubtitleError::empty(countMismatch(cues.size(), texts.size()));
    for (size_t k = 0; k < cues.size(); ++k)
        cues[k].text = texts[k];
}

void SrtDocument::giveBackTexts(std::vector<std::string>&& texts) {
    if (texts.size() != cues.size())
        throw SubtitleError::empty(countMismatch(cues.size(), texts.size()));
    for (size_t k = 0; k < cues.size(); ++k)
        cues[k].text = std::move(texts[k]);
}

std::vector<CueLayout> SrtDocument::layouts() const {
    std::vector<CueLayout> out;
    out.reserve(cues.size());
    for (const auto& cue : cues)
        out.push_back({.seconds = CueTime::duration(cue.start, cue.end), .rebreakable = true});
    return out;
}

std::vector<TimingSignature> SrtDocument::timingSignature() const {
    std::vector<TimingSignature> out;
    out.reserve(cues.size());
    visitTimingSignature([&](const TimingSignature& signature) { out.push_back(signature); });
    return out;
}

void SrtDocument::visitTimingSignature(const std::function<void(const TimingSignature&)>& visit) const {
    visitCues([&](const TimingSignature& signature, std::string_view) { visit(signature); });
}

void SrtDocument::visitCues(const CueVisitor& visit) const {
    TimingSignature signature{{{}, {}, {}, {}}};
    for (const auto& cue : cues) {
        signature.fields[0] = cue.number;
        signature.fields[1] = cue.start;
        signature.fields[2] = cue.end;
        signature.fields[3] = cue.extra;
        visit(signature, cue.text);
    }
}

std::string SrtDocument::render() const {
    size_t size = 1;
    for (const auto& cue : cues)
        size +=
            cue.number.size() + cue.start.size() + cue.end.size() + cue.extra.size() + cue.text.size() + 10;
    std::string out;
    out.reserve(size);
    renderInPieces([&](std::string_view piece) { out += piece; });
    return out;
}

void SrtDocument::renderInPieces(const std::function<void(std::string_view)>& put) const {
    for (size_t k = 0; k < cues.size(); ++k) {
        const auto& cue = cues[k];
        put(k > 0 ? "\n" : "");
        put(cue.number);
        put("\n");
        put(cue.start);
        put(" --> ");
        put(cue.end);
        if (!cue.extra.empty()) {
            if (cue.extra.front() != ' ')
                put(" ");
            put(cue.extra);
        }
        put("\n");
        if (cue.text.find("->") == std::string::npos)
            put(cue.text);
        else
            put(writtenText(cue.text));
        put("\n");
    }
    put("\n");
}

} // namespace TalvoKit

#include "TalvoKit/Subtitles/Ass/AssDocument.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/Ass/AssText.h"
#include "TalvoKit/Subtitles/CueTime.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace TalvoKit {
namespace {

/// Standard event format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text.
constexpr size_t standardColumnCount = 10;
constexpr size_t standardTextColumn = 9;

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// A text trimmed of Zs spaces and tabs, viewed in place when there is nothing to trim.
class Trimmed {
public:
    explicit Trimmed(std::string_view text) {
        const auto plain = [](char c) {
            return static_cast<unsigned char>(c) < 0x80 && c != ' ' && c != '\t';
        };
        if (!text.empty() && plain(text.front()) && plain(text.back())) {
            view_ = text;
        } else {
            owned_ = Text::trimmedSpaces(text);
            view_ = owned_;
        }
    }
    Trimmed(const Trimmed&) = delete;
    Trimmed& operator=(const Trimmed&) = delete;
    std::string_view view() const { return view_; }

private:
    std::string owned_;
    std::string_view view_;
};

/// Byte length of the first `count` code points (fewer when the text is shorter).
size_t codePointPrefixLength(std::string_view text, size_t count) {
    size_t i = 0;
    for (size_t seen = 0; i < text.size() && seen < count; ++seen) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

/// Whether the text, lower-cased, begins with `prefix` (lower-case ASCII). Lower-casing maps
/// ASCII to ASCII one for one, so an ASCII head is compared directly; otherwise a short head
/// is lower-cased by the full Unicode rules, which never need more than a few characters of
/// context.
bool lowerStartsWith(std::string_view text, std::string_view prefix) {
    const auto head = text.substr(0, prefix.size());
    if (isASCII(head)) {
        if (head.size() < prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (asciiLower(head[i]) != prefix[i])
                return false;
        return true;
    }
    return Text::lowercased(text.substr(0, codePointPrefixLength(text, prefix.size() + 8)))
        .starts_with(prefix);
}

/// Whether the text, lower-cased, equals `word` (lower-case ASCII). No character's lower case
/// is less than a third of its UTF-8 length, so longer texts need no case mapping.
bool lowerEquals(std::string_view text, std::string_view word) {
    if (isASCII(text))
        return text.size() == word.size() && lowerStartsWith(text, word);
    return text.size() <= 3 * word.size() && Text::lowercased(text) == word;
}

/// The values of an event line whose text is the last column: the first `count` − 1 commas
/// separate, the text keeps any further ones. None when the line has too few commas.
std::optional<AssFields> fieldsEndingWithText(std::string_view rest, size_t count) {
    // The values joined by commas, all but the last trimmed: each of those was cut at a
    // comma, so none holds one and the commas alone mark where each begins.
    std::string joined;
    joined.reserve(rest.size());
    size_t cut = 0;
    size_t start = 0;
    while (cut + 1 < count) {
        const size_t comma = rest.find(',', start);
        if (comma == std::string_view::npos)
            return std::nullopt;
        joined += Trimmed(rest.substr(start, comma - start)).view();
        joined += ',';
        ++cut;
        start = comma + 1;
    }
    joined += rest.substr(start);
    return AssFields(std::move(joined), count);
}

/// The values of an event line whose text column has others after it: the columns before the
/// text are cut at the first commas and those after it at the last ones, so that commas in the
/// text, as written or as translated, never move a field. Every value but the text is trimmed.
std::optional<AssFields> fieldsAroundText(std::string_view rest, size_t count, size_t textColumn) {
    std::vector<std::string> values;
    values.reserve(count);
    size_t start = 0;
    for (size_t k = 0; k < textColumn; ++k) {
        const size_t comma = rest.find(',', start);
        if (comma == std::string_view::npos)
            return std::nullopt;
        values.emplace_back(Trimmed(rest.substr(start, comma - start)).view());
        start = comma + 1;
    }
    std::vector<std::string> after;
    size_t end = rest.size();
    for (size_t k = textColumn + 1; k < count; ++k) {
        const size_t comma = end == 0 ? std::string_view::npos : rest.rfind(',', end - 1);
        if (comma == std::string_view::npos || comma < start)
            return std::nullopt;
        after.emplace_back(Trimmed(rest.substr(comma + 1, end - comma - 1)).view());
        end = comma;
    }
    values.emplace_back(rest.substr(start, end - start));
    values.insert(values.end(), after.rbegin(), after.rend());
    return AssFields(values);
}

bool isDialogue(const AssEvent& event) {
    return lowerEquals(event.kind, "dialogue");
}

std::string countMismatch(size_t expected, size_t given) {
    return "Se esperaban " + std::to_string(expected) + " textos y llegaron " + std::to_string(given);
}

/// The events in the order of their lines. They come in that order from parse and keep it
/// through every derived document; they are sorted only when they do not, the last one handed
/// over for a line winning.
std::vector<const AssEvent*> inLineOrder(const std::vector<std::shared_ptr<AssEvent>>& events) {
    std::vector<const AssEvent*> ordered;
    ordered.reserve(events.size());
    for (const auto& event : events)
        ordered.push_back(event.get());
    const auto before = [](const AssEvent* a, const AssEvent* b) { return a->lineNumber < b->lineNumber; };
    const auto notBefore = [&](const AssEvent* a, const AssEvent* b) { return !before(a, b); };
    if (std::adjacent_find(ordered.begin(), ordered.end(), notBefore) == ordered.end())
        return ordered;
    std::stable_sort(ordered.begin(), ordered.end(), before);
    std::reverse(ordered.begin(), ordered.end());
    ordered.erase(
        std::unique(ordered.begin(), ordered.end(),
                    [](const AssEvent* a, const AssEvent* b) { return a->lineNumber == b->lineNumber; }),
        ordered.end());
    std::reverse(ordered.begin(), ordered.end());
    return ordered;
}

} // namespace

AssDocument::AssDocument(std::vector<std::string> lines, std::vector<std::shared_ptr<AssEvent>> events)
    : lines(std::move(lines)), events(std::move(events)) {}

// NOLINTNEXTLINE(readability-function-size): one pass over the lines, whose states read best together
std::unique_ptr<AssDocument> AssDocument::parse(std::string_view input) {
    std::string unified;
    if (input.find('\r') != std::string_view::npos)
        unified = Text::unifiedLineEndings(input);
    const std::string_view text = unified.empty() ? input : std::string_view(unified);
    std::vector<std::string> lines;
    std::vector<std::shared_ptr<AssEvent>> events;
    bool insideEvents = false;
    size_t columnCount = standardColumnCount;
    size_t textColumn = standardTextColumn;
    size_t startColumn = 1;
    size_t endColumn = 2;
    for (size_t lineStart = 0, i = 0; lineStart <= text.size(); ++i) {
        const size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        const auto line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        const Trimmed trimmed(line);
        const auto t = trimmed.view();
        // An event line is not kept: render writes the event in its place.
        const auto keepLine = [&] { lines.emplace_back(line); };
        if (t.starts_with('[') && t.ends_with(']')) {
            insideEvents = lowerEquals(t, "[events]");
            keepLine();
            continue;
        }
        if (!insideEvents) {
            keepLine();
            continue;
        }
        if (lowerStartsWith(t, "format:")) {
            const auto columns = t.substr(codePointPrefixLength(t, 7));
            columnCount = 0;
            std::optional<size_t> textAt;
            std::optional<size_t> startAt;
            std::optional<size_t> endAt;
            size_t start = 0;
            while (true) {
                const size_t comma = columns.find(',', start);
                const auto piece =
                    columns.substr(start, comma == std::string_view::npos ? comma : comma - start);
                const Trimmed name(piece);
                if (!textAt && lowerEquals(name.view(), "text"))
                    textAt = columnCount;
                if (!startAt && lowerEquals(name.view(), "start"))
                    startAt = columnCount;
                if (!endAt && lowerEquals(name.view(), "end"))
                    endAt = columnCount;
                ++columnCount;
                if (comma == std::string_view::npos)
                    break;
                start = comma + 1;
            }
            textColumn = textAt.value_or(columnCount - 1);
            startColumn = startAt.value_or(1);
            endColumn = endAt.value_or(2);
            keepLine();
            continue;
        }
        const size_t colon = t.find(':');
        if (colon == std::string_view::npos ||
            (!lowerStartsWith(t, "dialogue:") && !lowerStartsWith(t, "comment:"))) {
            keepLine();
            continue;
        }
        auto rest = t.substr(colon + 1);
        // Rendering writes one space after the colon; when the text is the first column that
        // space is the separator, not the text's own, or every round would add one.
        if (textColumn == 0 && rest.starts_with(' '))
            rest.remove_prefix(1);
        auto fields = textColumn + 1 == columnCount ? fieldsEndingWithText(rest, columnCount)
                                                    : fieldsAroundText(rest, columnCount, textColumn);
        if (!fields) {
            keepLine();
            continue;
        }
        events.push_back(std::make_shared<AssEvent>(i, Text::trimmedSpaces(t.substr(0, colon)),
                                                    std::move(*fields), textColumn));
        events.back()->startIndex = startColumn;
        events.back()->endIndex = endColumn;
    }
    if (events.empty())
        throw SubtitleError::empty("El archivo ASS no contiene líneas de diálogo.");
    return std::make_unique<AssDocument>(std::move(lines), std::move(events));
}

CueRuns::Rule AssDocument::cueRunRule() {
    struct State {
        bool insideEvents = false;
        bool headDone = false;
        bool onlyEvents = true;
    };
    return [state = State{}](std::string_view line, std::uint64_t offset) mutable {
        const Trimmed trimmed(line);
        const auto t = trimmed.view();
        const bool section = t.starts_with('[') && t.ends_with(']');
        if (section)
            state.insideEvents = lowerEquals(t, "[events]");
        const bool event = !section && state.insideEvents &&
                           (lowerStartsWith(t, "dialogue:") || lowerStartsWith(t, "comment:"));
        CueRuns::Mark mark;
        if (!state.headDone) {
            state.headDone = event;
            mark.headEnds = event;
            return mark;
        }
        state.onlyEvents = state.onlyEvents && event;
        if (state.onlyEvents)
            mark.cueStart = offset;
        return mark;
    };
}

std::vector<std::shared_ptr<AssEvent>> AssDocument::translatable() const {
    std::vector<std::shared_ptr<AssEvent>> out;
    for (const auto& event : events)
        if (isDialogue(*event))
            out.push_back(event);
    return out;
}

std::vector<std::string> AssDocument::texts() {
    std::vector<std::string> out;
    out.reserve(events.size());
    for (const auto& event : events) {
        if (!isDialogue(*event))
            continue;
        out.push_back(AssText::protect(std::as_const(event->fields).at(event->textIndex)).text);
    }
    return out;
}

void AssDocument::setTexts(const std::vector<std::string>& texts) {
    const auto dialogueCount = static_cast<size_t>(
        std::count_if(events.begin(), events.end(), [](const auto& e) { return isDialogue(*e); }));
    if (texts.size() != dialogueCount)
        throw SubtitleError::empty(countMismatch(dialogueCount, texts.size()));
    size_t k = 0;
    for (const auto& event : events) {
        if (!isDialogue(*event))
            continue;
        auto field = event->fields.at(event->textIndex);
        field = AssText::restore(texts[k++], AssText::protect(field));
    }
}

std::vector<CueLayout> AssDocument::layouts() const {
    // A script that says nothing wraps as WrapStyle 0 does.
    bool wrapsItself = true;
    for (const auto& line : lines) {
        const Trimmed trimmed(line);
        if (lowerStartsWith(trimmed.view(), "wrapstyle:")) {
            const std::string style = Text::trimmedSpaces(trimmed.view().substr(10));
            wrapsItself = style == "0" || style == "3";
        }
    }
    static const Regex positioned(
        R"(\{[^{}]*\\(?:pos\s*\(|move\s*\(|an\s*[13-9]|a\s*(?:[13-9]|1[01])(?![0-9])))");
    std::vector<CueLayout> out;
    for (const auto& event : events) {
        if (!isDialogue(*event))
            continue;
        const std::string_view text = std::as_const(event->fields)[event->textIndex];
        const bool hardBreak = text.find("\\N") != std::string_view::npos;
        out.push_back(
            {.seconds = event->startIndex < event->fields.size() && event->endIndex < event->fields.size()
                            ? CueTime::duration(std::as_const(event->fields)[event->startIndex],
                                                std::as_const(event->fields)[event->endIndex])
                            : 0.0,
             .rebreakable = !positioned.search(text) && !(wrapsItself && !hardBreak)});
    }
    return out;
}

std::vector<TimingSignature> AssDocument::timingSignature() const {
    std::vector<TimingSignature> out;
    out.reserve(events.size());
    visitTimingSignature([&](const TimingSignature& signature) { out.push_back(signature); });
    return out;
}

void AssDocument::visitTimingSignature(const std::function<void(const TimingSignature&)>& visit) const {
    visitCues([&](const TimingSignature& signature, std::string_view) { visit(signature); });
}

void AssDocument::visitCues(const CueVisitor& visit) const {
    // One signature at a time: a file of a million events never holds them all.
    TimingSignature signature;
    for (const auto& event : events) {
        signature.fields.clear();
        signature.fields.push_back(event->kind);
        size_t k = 0;
        for (const std::string_view field : event->fields)
            if (k++ != event->textIndex)
                signature.fields.emplace_back(field);
        visit(signature, std::as_const(event->fields).at(event->textIndex));
    }
}

std::string AssDocument::render() const {
    size_t size = lines.size() + events.size();
    for (const auto& line : lines)
        size += line.size();
    for (const auto& event : events)
        size += event->kind.size() + 2 + event->fields.joined().size();
    std::string out;
    out.reserve(size);
    renderInPieces([&](std::string_view piece) { out += piece; });
    return out;
}

void AssDocument::renderInPieces(const std::function<void(std::string_view)>& put) const {
    const auto ordered = inLineOrder(events);
    auto line = lines.begin();
    auto event = ordered.begin();
    for (size_t i = 0; line != lines.end() || event != ordered.end(); ++i) {
        put(i > 0 ? "\n" : "");
        if (event != ordered.end() && (*event)->lineNumber == i) {
            put((*event)->kind);
            put(": ");
            put((*event)->fields.joined());
            ++event;
        } else if (line != lines.end()) {
            put(*line++);
        } else {
            // An event past every line the document has: there is no place to write it.
            throw std::out_of_range("AssDocument::render");
        }
    }
}

} // namespace TalvoKit

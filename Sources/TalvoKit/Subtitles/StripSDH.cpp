#include "TalvoKit/Subtitles/StripSDH.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/Ass/AssDocument.h"
#include "TalvoKit/Subtitles/Ass/AssText.h"
#include "TalvoKit/Subtitles/SrtDocument.h"
#include "TalvoKit/Subtitles/SrtTimingLine.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

namespace TalvoKit::StripSDH {
namespace {

bool startsWithDash(std::string_view text) {
    return Text::hasPrefix(text, "-") || Text::hasPrefix(text, "–") || Text::hasPrefix(text, "—");
}

/// One line without its speaker label and empty tag pairs; none when the line is to be dropped.
/// Only a line that lost something (`touched` says whether a removal over the whole text reached
/// it) has its runs of blanks collapsed and its ends trimmed: any other stays exactly as written.
std::optional<std::string> cleanLine(std::string line, bool& touched) {
    // A label ends at a colon followed by a blank or the end of the line: a colon followed by a
    // digit is a time, a score or a verse ("5:30", "JOHN 3:16"), never a label.
    static const Regex speaker(R"(^\s*(?:[-–—]\s*)?[A-ZÁÉÍÓÚÜÑ][A-ZÁÉÍÓÚÜÑ0-9 .#'’\-]{1,24}:(?:\s+|$))");
    static const Regex emptyTag(R"(<(\w+)[^>]*>\s*</\1>)");
    static const Regex manySpaces(R"([ \t]+)");
    static const Regex musicOnly(R"(^[\s♪♫#*~-]*$)");

    if (const auto label = speaker.firstMatch(line)) {
        const std::string rest = line.substr(label->end());
        line = startsWithDash(Text::trimmedBlanks(label->text())) ? "- " + rest : rest;
        touched = true;
    }
    for (std::string previous; previous != line;) {
        previous = line;
        line = emptyTag.replaceAll(line, std::string_view{});
        touched = touched || line != previous;
    }
    if (touched)
        line = Text::trimmedBlanks(manySpaces.replaceAll(line, " "));
    if (Text::isBlank(line))
        return std::nullopt;
    if (musicOnly.search(line)) {
        touched = true;
        return std::nullopt;
    }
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

    const auto original = Text::split(text, '\n');
    auto lines = Text::split(cleaned, '\n');
    // A group over several lines leaves fewer of them: then every line counts as reached.
    const bool lineForLine = lines.size() == original.size();
    std::vector<std::string> kept;
    bool changed = false;
    bool droppedSpeech = false;
    for (size_t k = 0; k < lines.size(); ++k) {
        bool touched = !lineForLine || lines[k] != original[k];
        auto clean = cleanLine(std::move(lines[k]), touched);
        changed = changed || touched;
        if (clean)
            kept.push_back(std::move(*clean));
        else if (touched)
            droppedSpeech = true;
    }
    // A subtitle with nothing to take out stays exactly as written, blank lines included.
    if (!changed)
        return std::string(text);
    // A line left alone by the removal of the other speaker's loses its dialogue dash.
    if (kept.size() == 1 && droppedSpeech)
        return Text::trimmedBlanks(dialogDash.replaceAll(kept.front(), std::string_view{}));
    return Text::joined(kept, "\n");
}

namespace {

/// The lines of a cue's text that a reader would take for a timing line, or refuse as one.
std::vector<std::string> timingLikeLines(std::string_view text) {
    std::vector<std::string> found;
    for (auto& line : Text::split(text, '\n'))
        if (SrtTimingLine::looksLikeOne(line) || SrtTimingLine::read(line))
            found.push_back(std::move(line));
    return found;
}

Result stripSubRip(const SrtDocument& document, bool stripParens) {
    std::vector<SrtCue> kept;
    for (const auto& cue : document.cues) {
        std::string cleaned = text(cue.text, stripParens);
        // A removal that leaves a line looking like a timing line would make the file written
        // read as other cues, or not at all: such a cue keeps its text.
        if (cleaned.find("->") != std::string::npos && timingLikeLines(cleaned) != timingLikeLines(cue.text))
            cleaned = cue.text;
        if (cleaned.empty())
            continue;
        kept.push_back({std::to_string(kept.size() + 1), cue.start, cue.end, cue.extra, std::move(cleaned)});
    }
    if (kept.empty())
        throw SubtitleError::empty(
            "Al quitar las descripciones no quedó ningún subtítulo: la pista era íntegramente descriptiva.");
    const auto removed = static_cast<int>(document.cues.size() - kept.size());
    return {std::make_unique<SrtDocument>(std::move(kept)), removed};
}

Result stripASS(AssDocument& document, bool stripParens) {
    std::vector<std::size_t> removedLines;
    for (const auto& event : document.events) {
        if (Text::lowercased(event->kind) != "dialogue")
            continue;
        auto field = event->fields.at(event->textIndex);
        const auto protectedText = AssText::protect(field);
        const std::string cleaned = text(protectedText.text, stripParens);
        if (cleaned.empty())
            removedLines.push_back(event->lineNumber);
        else
            field = AssText::restore(cleaned, protectedText);
    }
    std::sort(removedLines.begin(), removedLines.end());
    const auto isRemoved = [&](std::size_t line) {
        return std::binary_search(removedLines.begin(), removedLines.end(), line);
    };

    std::vector<std::shared_ptr<AssEvent>> kept;
    for (const auto& event : document.events)
        if (!isRemoved(event->lineNumber))
            kept.push_back(event);
    if (kept.empty())
        throw SubtitleError::empty("Al quitar las descripciones no quedó ningún diálogo.");
    for (const auto& event : kept) {
        const auto smaller = std::lower_bound(removedLines.begin(), removedLines.end(), event->lineNumber);
        event->lineNumber -= static_cast<std::size_t>(smaller - removedLines.begin());
    }
    const auto removed = static_cast<int>(removedLines.size());
    // The other lines stay as they are; the kept events move up over the removed ones.
    return {std::make_unique<AssDocument>(document.lines, std::move(kept)), removed};
}

std::string subsetKey(const TimingSignature& signature) {
    const auto& fields = signature.fields;
    if (fields.size() >= 3)
        return fields[1] + "|" + fields[2];
    return Text::joined(fields, "|");
}

} // namespace

Result apply(SubtitleDocument& document, bool stripParens) {
    if (const auto* subRip = dynamic_cast<const SrtDocument*>(&document))
        return stripSubRip(*subRip, stripParens);
    if (auto* ass = dynamic_cast<AssDocument*>(&document))
        return stripASS(*ass, stripParens);
    throw SubtitleError::empty("Tipo de documento no soportado.");
}

void verifySubset(const SubtitleDocument& full, const SubtitleDocument& stripped) {
    std::unordered_set<std::string> known;
    for (const auto& signature : full.timingSignature())
        known.insert(subsetKey(signature));
    for (const auto& signature : stripped.timingSignature())
        if (!known.contains(subsetKey(signature)))
            throw SubtitleError::timingChanged(
                "La versión sin descripciones inventó un tiempo que no existía en el original: " +
                Text::bracketList(signature.fields));
}

} // namespace TalvoKit::StripSDH

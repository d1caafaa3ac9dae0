#include "TalvoKit/Subtitles/CueTextHygiene.h"

#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/SrtDocument.h"
#include "TalvoKit/Subtitles/SrtTimingLine.h"

#include <optional>
#include <string_view>

namespace TalvoKit::CueTextHygiene {
namespace {

/// Hands `visit` every line of the text, split at "\n", without copying it.
template <typename Visit> void forEachLine(std::string_view text, Visit visit) {
    for (std::size_t begin = 0;;) {
        const std::size_t end = text.find('\n', begin);
        visit(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos)
            return;
        begin = end + 1;
    }
}

bool isTimingLine(std::string_view line, SubtitleFormat format) {
    return format == SubtitleFormat::srt && SrtTimingLine::read(line).has_value();
}

/// Whether any line of the text is one a player would not show with the rest: one pass that
/// looks at little more than the first character of a line of words, and copies nothing.
bool holdsLostLine(std::string_view text, SubtitleFormat format) {
    bool found = false;
    forEachLine(text, [&](std::string_view line) {
        found = found || Text::isWhiteSpace(line) || isTimingLine(line, format);
    });
    return found;
}

/// The lines a player shows whole, joined again; none when there is no other line, or none left.
std::optional<std::string> withoutLostLines(std::string_view text, SubtitleFormat format) {
    if (!holdsLostLine(text, format))
        return std::nullopt;
    std::vector<std::string_view> kept;
    forEachLine(text, [&](std::string_view line) {
        if (Text::isWhiteSpace(line))
            return;
        if (!isTimingLine(line, format)) {
            kept.push_back(line);
            return;
        }
        // The counter goes with its timing line: left alone it would show as a stray number.
        if (!kept.empty() && SrtDocument::isCounterLine(kept.back()))
            kept.pop_back();
    });
    if (kept.empty())
        return std::nullopt;
    std::string out(kept.front());
    for (std::size_t k = 1; k < kept.size(); ++k)
        (out += '\n') += kept[k];
    return out;
}

} // namespace

std::string cleaned(std::string text, SubtitleFormat format) {
    if (auto kept = withoutLostLines(text, format))
        return std::move(*kept);
    return text;
}

std::vector<std::size_t> clean(std::vector<std::string>& texts, SubtitleFormat format) {
    std::vector<std::size_t> changed;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        if (auto kept = withoutLostLines(texts[k], format)) {
            texts[k] = std::move(*kept);
            changed.push_back(k);
        }
    }
    return changed;
}

} // namespace TalvoKit::CueTextHygiene

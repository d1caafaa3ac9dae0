#include "TalvoKit/Translate/RepeatedTranslation.h"

#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/ComparableText.h"

#include <algorithm>
#include <string_view>

namespace TalvoKit::RepeatedTranslation {
namespace {

/// Past the closing tags ("</i>") that start at `at`.
std::size_t afterClosingTags(std::string_view text, std::size_t at) {
    while (text.substr(at, 2) == "</") {
        const std::size_t close = text.find('>', at);
        if (close == std::string_view::npos)
            return at;
        at = close + 1;
    }
    return at;
}

/// Where the sentences and lines of `text` end: after a line break, and after a final mark or
/// the bracket that closes a sound ("[door slams]"), and the tags it closes, followed by a
/// blank.
std::vector<std::size_t> pieceEnds(std::string_view text) {
    std::vector<std::size_t> ends;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n') {
            ends.push_back(k + 1);
        } else if (std::string_view(".!?]").find(text[k]) != std::string_view::npos) {
            const std::size_t end = afterClosingTags(text, k + 1);
            if (end < text.size() && (text[end] == ' ' || text[end] == '\n'))
                ends.push_back(end);
        }
    }
    return ends;
}

/// Whether the sources are different lines, not one line counted twice.
bool differentLines(const Reading& a, const Reading& b, SameLine sameLine) {
    if (a.source.empty() || b.source.empty() || a.source == b.source)
        return false;
    return sameLine == SameLine::equal ||
           (a.source.find(b.source) == std::string::npos && b.source.find(a.source) == std::string::npos);
}

} // namespace

Reading of(const std::string& source, const std::string& translation) {
    Reading reading{ComparableText::of(source), ComparableText::of(translation), {}};
    const std::string text = Text::unifiedLineEndings(translation);
    for (const std::size_t end : pieceEnds(text)) {
        if (end >= text.size())
            continue;
        std::string head = ComparableText::of(std::string_view(text).substr(0, end));
        std::string tail = ComparableText::of(std::string_view(text).substr(end));
        for (auto* edge : {&head, &tail})
            if (!edge->empty() && *edge != reading.translation)
                reading.edges.push_back(std::move(*edge));
    }
    return reading;
}

bool same(const Reading& a, const Reading& b, std::size_t minimumWords, SameLine sameLine) {
    return differentLines(a, b, sameLine) && !a.translation.empty() && a.translation == b.translation &&
           ComparableText::wordCount(a.translation) >= std::max<std::size_t>(minimumWords, 1);
}

bool holds(const Reading& a, const Reading& b, SameLine sameLine) {
    return differentLines(a, b, sameLine) && !b.translation.empty() &&
           std::find(a.edges.begin(), a.edges.end(), b.translation) != a.edges.end();
}

} // namespace TalvoKit::RepeatedTranslation

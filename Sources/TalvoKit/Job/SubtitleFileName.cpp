/*
 * Reads the language and flags out of a subtitle file's name, and builds or finds the name of its
 * Spanish counterpart. The public functions share one parse, which cuts the stem at its dots and
 * peels it from the right: flags first, then at most one language, and what remains is the title.
 * Only the search beside a video lists a folder; the others work on the name alone.
 */
#include "TalvoKit/Job/SubtitleFileName.h"

#include "TalvoKit/Media/Languages.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/SubtitleFormat.h"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>
#include <vector>

namespace TalvoKit::SubtitleFileName {
namespace {

bool isHearingImpairedFlag(const std::string& lowered) {
    return lowered == "sdh" || lowered == "cc" || lowered == "hi";
}

bool isFlag(const std::string& part) {
    const std::string lowered = Text::lowercased(part);
    return lowered == "forced" || lowered == "default" || isHearingImpairedFlag(lowered);
}

/// A name's stem taken apart: the title, the language part when there is one, the flags.
struct Parts {
    std::string title;
    std::optional<std::string> language;
    std::vector<std::string> flags;
};

/// The title always keeps its first part, so that "en.srt" or "Forced.srt" is a title only.
Parts partsOf(const std::filesystem::path& path) {
    std::vector<std::string> pieces;
    const std::string stem = path.stem().string();
    for (size_t start = 0;;) {
        const size_t dot = stem.find('.', start);
        pieces.push_back(stem.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    Parts parts;
    size_t end = pieces.size();
    // For "Movie.eng.forced.srt" the pieces are Movie, eng and forced: end drops from 3 to 2 here,
    // then to 1 once "eng" is taken as the language.
    while (end > 1 && isFlag(pieces[end - 1]))
        --end;
    parts.flags.assign(pieces.begin() + static_cast<std::ptrdiff_t>(end), pieces.end());
    if (end > 1)
        if (auto code = Languages::recognize(pieces[end - 1])) {
            parts.language = std::move(code);
            --end;
        }
    parts.title = Text::joined({pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(end)}, ".");
    return parts;
}

} // namespace

std::string language(const std::filesystem::path& path) {
    return partsOf(path).language.value_or(std::string(Languages::unknown));
}

std::filesystem::path spanish(const std::filesystem::path& source, std::string_view extension,
                              bool withoutSDH) {
    Parts parts = partsOf(source);
    // Flags are compared in lowercase, so "SDH" goes too, while those that stay keep their own
    // case.
    if (withoutSDH)
        std::erase_if(parts.flags,
                      [](const std::string& flag) { return isHearingImpairedFlag(Text::lowercased(flag)); });
    std::string name = parts.title + ".es";
    for (const auto& flag : parts.flags)
        name += "." + flag;
    name += extension;
    return source.parent_path() / name;
}

std::optional<std::filesystem::path> spanishBeside(const std::filesystem::path& video) {
    const std::string title = video.stem().string();
    // A bare file name has no parent path, and an empty path cannot be listed.
    const std::filesystem::path folder = video.parent_path().empty() ? "." : video.parent_path();
    std::error_code error;
    // With the error code overloads, a folder that cannot be listed ends the search with none
    // instead of throwing.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::filesystem::path& path = entry->path();
        if (!path.filename().string().starts_with(title + ".") || !subtitleFormatOfName(path))
            continue;
        const Parts parts = partsOf(path);
        // The prefix test also lets "Movie.Extended.es.srt" through for "Movie.mkv"; its title,
        // "Movie.Extended", rules it out here.
        if (parts.title == title && parts.language == "spa")
            return path;
    }
    return std::nullopt;
}

} // namespace TalvoKit::SubtitleFileName

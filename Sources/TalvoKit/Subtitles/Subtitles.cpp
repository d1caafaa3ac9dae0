#include "TalvoKit/Subtitles/Subtitles.h"

#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/Ass/AssDocument.h"
#include "TalvoKit/Subtitles/SrtDocument.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

namespace TalvoKit::Subtitles {
namespace {

/// The first of the strict decodings that succeeds; Latin-1 maps every byte, so the lossy
/// UTF-8 repair that would follow it is never needed.
std::string decoded(const std::string& bytes) {
    if (auto text = Text::decodeUTF8(bytes))
        return std::move(*text);
    if (auto text = Text::decodeWindows1252(bytes))
        return std::move(*text);
    return Text::decodeLatin1(bytes);
}

} // namespace

std::string readText(const std::filesystem::path& path) {
    std::string text = decoded(Files::readAll(path));
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(byteOrderMark))
        text.erase(0, byteOrderMark.size());
    return text;
}

std::unique_ptr<SubtitleDocument> load(const std::filesystem::path& path, std::string_view codec) {
    const std::string text = readText(path);
    const std::string name = Text::lowercased(path.filename().string());
    if (codec == "ass" || codec == "ssa" || name.ends_with(".ass") || name.ends_with(".ssa"))
        return AssDocument::parse(text);
    return SrtDocument::parse(text);
}

void write(std::string_view text, const std::filesystem::path& path) {
    Files::write(path, text);
}

void verifyTiming(const SubtitleDocument& source, const SubtitleDocument& rebuilt) {
    const auto before = source.timingSignature();
    const auto after = rebuilt.timingSignature();
    if (before.size() != after.size())
        throw SubtitleError::timingChanged("Cambió la cantidad de eventos: " + std::to_string(before.size()) +
                                           " -> " + std::to_string(after.size()));
    for (size_t p = 0; p < before.size(); ++p)
        if (before[p] != after[p])
            throw SubtitleError::timingChanged("Los tiempos cambiaron en el evento " + std::to_string(p + 1) +
                                               ": " + Text::bracketList(before[p].fields) + " -> " +
                                               Text::bracketList(after[p].fields));
}

} // namespace TalvoKit::Subtitles

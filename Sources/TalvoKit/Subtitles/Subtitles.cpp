#include "TalvoKit/Subtitles/Subtitles.h"

#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/Ass/AssDocument.h"
#include "TalvoKit/Subtitles/SrtDocument.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

#include <algorithm>

namespace TalvoKit::Subtitles {
namespace {

/// The first of the strict decodings that succeeds. Valid UTF-8 is by far the common case and is
/// moved out of `bytes` without a copy; on every other way out `bytes` is left as it was.
std::optional<std::string> strictlyDecoded(std::string& bytes) {
    if (auto text = Text::decodeUTF16(bytes))
        return text;
    if (Text::isUTF8(bytes))
        return std::move(bytes);
    return Text::decodeWindows1252(bytes);
}

void removeByteOrderMark(std::string& text) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(byteOrderMark))
        text.erase(0, byteOrderMark.size());
}

/// The first line that is neither blank nor an ASS comment, trimmed; empty when there is none.
std::string firstSignificantLine(std::string_view text) {
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string line = Text::trimmed(text.substr(0, end));
        if (!line.empty() && !line.starts_with(';'))
            return line;
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return {};
}

} // namespace

std::string readText(const std::filesystem::path& path) {
    std::string bytes = Files::readAll(path);
    auto decoded = strictlyDecoded(bytes);
    std::string text = decoded ? std::move(*decoded) : Text::decodeLatin1(bytes);
    removeByteOrderMark(text);
    return text;
}

std::string decodeStrictly(std::string bytes) {
    auto text = strictlyDecoded(bytes);
    if (!text || text->find('\0') != std::string::npos)
        throw SubtitleError::unreadable("El archivo no es de texto: no se puede leer como UTF-8, UTF-16 ni "
                                        "Windows-1252, así que no parece un archivo de subtítulos.");
    removeByteOrderMark(*text);
    if (text->find_first_not_of(" \t\r\n\f\v") == std::string::npos)
        throw SubtitleError::empty("El archivo está vacío: no tiene subtítulos que traducir.");
    return std::move(*text);
}

SubtitleFormat formatOf(std::string_view text, std::optional<SubtitleFormat> declared) {
    const std::string first = firstSignificantLine(text);
    if (first.starts_with("WEBVTT"))
        throw SubtitleError::wrongFormat("El archivo es WebVTT, no SubRip ni ASS. Convertilo a SubRip con "
                                         "«ffmpeg -i archivo.vtt archivo.srt» y traducí el .srt.");
    const SubtitleFormat found =
        first.starts_with('[') && first.ends_with(']') ? SubtitleFormat::ass : SubtitleFormat::srt;
    if (declared && *declared != found)
        throw SubtitleError::wrongFormat("Se esperaba un archivo " + std::string(label(*declared)) +
                                         ", pero el contenido es " + std::string(label(found)) + ".");
    return found;
}

std::unique_ptr<SubtitleDocument> parse(std::string_view text, SubtitleFormat format) {
    if (format == SubtitleFormat::ass)
        return AssDocument::parse(text);
    return SrtDocument::parse(text);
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

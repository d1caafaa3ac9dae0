#include "TalvoKit/Subtitles/Subtitles.h"

#include "TalvoKit/Platform/Charset.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/Ass/AssDocument.h"
#include "TalvoKit/Subtitles/CueRuns.h"
#include "TalvoKit/Subtitles/SrtDocument.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

#include <algorithm>
#include <array>
#include <unicode/utf8.h>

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

SubtitleError notText() {
    return SubtitleError::unreadable(
        "El archivo no es de texto: tiene bytes de control, así que no parece un "
        "archivo de subtítulos.");
}

/// How a user names an encoding for this run, in the refusals that ask for one.
constexpr std::string_view howToChoose = "Elegí la codificación en «Codificación» y volvé a probar.";

DecodedText decodedAs(const std::string& bytes, const std::string& encoding) {
    const auto name = Charset::knownName(encoding);
    if (!name)
        throw SubtitleError::unknownEncoding("No conozco la codificación «" + encoding +
                                             "». Probá con un nombre como windows-1252, ISO-8859-2, "
                                             "GB18030, Big5, Shift_JIS o KOI8-R.");
    auto text = Charset::decode(bytes, *name);
    if (!text)
        throw SubtitleError::unknownEncoding("El archivo no se puede leer como " + *name +
                                             ": tiene bytes que esa codificación no define. " +
                                             std::string(howToChoose));
    return {.text = std::move(*text), .encoding = *name};
}

/// The Unicode encoding that a byte-order mark at the front names; UTF-32 first, whose
/// little-endian mark begins like UTF-16's.
std::optional<std::string_view> encodingOfMark(std::string_view bytes) {
    if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)))
        return "UTF-32LE";
    if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
        return "UTF-32BE";
    if (bytes.starts_with("\xFF\xFE"))
        return "UTF-16LE";
    if (bytes.starts_with("\xFE\xFF"))
        return "UTF-16BE";
    return std::nullopt;
}

/// UTF-32 or UTF-16 written without a mark, told by where its zero bytes fall: text is mostly
/// Latin letters, digits and punctuation, whose high bytes are zero.
std::optional<std::string_view> encodingOfZeros(std::string_view bytes) {
    if (bytes.size() < 4 || bytes.find('\0') == std::string_view::npos)
        return std::nullopt;
    std::array<size_t, 4> zeros{};
    for (size_t k = 0; k < bytes.size(); ++k)
        if (bytes[k] == '\0')
            ++zeros[k % 4];
    const size_t units = bytes.size() / 4;
    const auto most = [&](size_t count) { return count * 10 >= units * 9; };
    const auto few = [&](size_t count) { return count * 10 <= units; };
    if (bytes.size() % 4 == 0) {
        if (most(zeros[2]) && most(zeros[3]) && few(zeros[0]))
            return "UTF-32LE";
        if (most(zeros[0]) && most(zeros[1]) && few(zeros[3]))
            return "UTF-32BE";
    }
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const size_t even = zeros[0] + zeros[2];
    const size_t odd = zeros[1] + zeros[3];
    // Half the code units of a UTF-16 text at least have a zero high byte, and hardly any
    // a zero low byte.
    const size_t codeUnits = bytes.size() / 2;
    if (odd * 2 >= codeUnits && even * 20 <= odd)
        return "UTF-16LE";
    if (even * 2 >= codeUnits && odd * 20 <= even)
        return "UTF-16BE";
    return std::nullopt;
}

/// UTF-8 in which another editor left a few stray bytes: those are read as Windows-1252, the
/// likeliest source of a lone accented letter or curly quote, and their lines are named. None
/// when the invalid sequences are not few beside the valid ones.
std::optional<DecodedText> utf8WithStrayBytes(std::string_view bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int64_t>(bytes.size());
    size_t valid = 0;
    size_t invalid = 0;
    for (int64_t offset = 0; offset < length;) {
        if (data[offset] < 0x80) {
            ++offset;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(data, offset, length, c);
        ++(c < 0 ? invalid : valid);
    }
    if (invalid == 0 || invalid * 2 > valid)
        return std::nullopt;
    std::string text;
    text.reserve(bytes.size() + invalid * 2);
    std::vector<std::string> lines;
    size_t line = 1;
    for (int64_t offset = 0; offset < length;) {
        const int64_t from = offset;
        if (data[offset] < 0x80) {
            const bool lineBreak =
                data[offset] == '\n' ||
                (data[offset] == '\r' && (offset + 1 == length || data[offset + 1] != '\n'));
            line += lineBreak ? 1 : 0;
            text += static_cast<char>(data[offset++]);
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(data, offset, length, c);
        if (c >= 0) {
            text.append(bytes.substr(static_cast<size_t>(from), static_cast<size_t>(offset - from)));
            continue;
        }
        for (int64_t k = from; k < offset; ++k)
            text +=
                Charset::decode(bytes.substr(static_cast<size_t>(k), 1), "windows-1252").value_or("\uFFFD");
        if (lines.empty() || lines.back() != std::to_string(line))
            lines.push_back(std::to_string(line));
    }
    constexpr size_t named = 10;
    std::string where = lines.size() == 1 ? "la línea " + lines.front() : "las líneas ";
    if (lines.size() > 1) {
        const size_t shown = std::min(lines.size(), named);
        where += Text::joined({lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(shown)}, ", ");
        if (lines.size() > shown)
            where += " y " + std::to_string(lines.size() - shown) + " más";
    }
    return DecodedText{.text = std::move(text),
                       .encoding = "UTF-8",
                       .warning = "El archivo es UTF-8 pero tiene " + std::to_string(invalid) +
                                  (invalid == 1 ? " byte suelto" : " bytes sueltos") +
                                  " de otra codificación; se leyeron como Windows-1252 en " + where +
                                  ". Revisalas en la traducción."};
}

/// How sure ICU's detector must be of a legacy encoding before the file is read in it. Western
/// text of a few cues already reaches 40 or more; a guess below this is as likely wrong as right.
constexpr int confidenceNeeded = 30;

DecodedText decodedByDetector(const std::string& bytes) {
    std::vector<Charset::Guess> guesses;
    for (auto& guess : Charset::guesses(bytes))
        if (!guess.name.starts_with("UTF-"))
            guesses.push_back(std::move(guess));
    for (const auto& guess : guesses) {
        if (guess.confidence < confidenceNeeded)
            break;
        // The detector calls Windows-1252 text without its C1 letters Latin-1, which it
        // extends; the name that matches the file is the Windows one.
        const std::string name = guess.name == "ISO-8859-1" ? "windows-1252" : guess.name;
        if (auto text = Charset::decode(bytes, name))
            return {.text = std::move(*text), .encoding = name};
    }
    std::vector<std::string> best;
    for (const auto& guess : guesses) {
        if (best.size() == 3)
            break;
        best.push_back(guess.name + " (" + std::to_string(guess.confidence) + " %)");
    }
    throw SubtitleError::unknownEncoding(
        "No pude reconocer la codificación del archivo: no es UTF-8 ni UTF-16" +
        (best.empty() ? std::string(".") : ", y podría ser " + Text::joined(best, ", ") + ".") + " " +
        std::string(howToChoose));
}

DecodedText decodedByGuess(std::string& bytes) {
    const auto mark = encodingOfMark(bytes);
    if (const auto unicode = mark ? mark : encodingOfZeros(bytes)) {
        const size_t markSize = mark ? (unicode->starts_with("UTF-32") ? 4 : 2) : 0;
        if (auto text = Charset::decode(std::string_view(bytes).substr(markSize), *unicode))
            return {.text = std::move(*text), .encoding = std::string(unicode->substr(0, 6))};
        throw SubtitleError::unreadable(
            "El archivo parece " + std::string(unicode->substr(0, 6)) +
            ", pero tiene secuencias que no son válidas en esa codificación. Guardalo de nuevo como UTF-8 "
            "desde el editor de subtítulos y volvé a probar.");
    }
    if (Text::isUTF8(bytes))
        return {.text = std::move(bytes), .encoding = "UTF-8"};
    if (auto text = utf8WithStrayBytes(bytes))
        return std::move(*text);
    // Control bytes other than white space are found in binary files, not in legacy text.
    if (std::any_of(bytes.begin(), bytes.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 &&
                   std::string_view("\t\n\r\f\v").find(c) == std::string_view::npos;
        }))
        throw notText();
    return decodedByDetector(bytes);
}

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

void removeByteOrderMark(std::string& text) {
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

DecodedText decode(std::string bytes, const std::optional<std::string>& encoding) {
    DecodedText decoded = encoding ? decodedAs(bytes, *encoding) : decodedByGuess(bytes);
    if (decoded.text.find('\0') != std::string::npos)
        throw notText();
    // Every mark at the front goes: a second one would be the first of the file written.
    while (decoded.text.starts_with(byteOrderMark))
        removeByteOrderMark(decoded.text);
    if (decoded.text.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
        throw SubtitleError::empty("El archivo está vacío: no tiene subtítulos que traducir.");
    const size_t firstBreak = decoded.text.find_first_of("\r\n");
    if (firstBreak != std::string::npos && decoded.text[firstBreak] == '\r')
        decoded.lineEnding = decoded.text.compare(firstBreak, 2, "\r\n") == 0 ? "\r\n" : "\r";
    if (decoded.text.find('\r') != std::string::npos)
        decoded.text = Text::unifiedLineEndings(decoded.text);
    return decoded;
}

std::string withLineEnding(std::string text, std::string_view lineEnding) {
    if (lineEnding == "\n")
        return text;
    std::string out;
    out.reserve(text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    putWithLineEnding(text, lineEnding, [&](std::string_view piece) { out += piece; });
    return out;
}

void putWithLineEnding(std::string_view text, std::string_view lineEnding,
                       const std::function<void(std::string_view)>& put) {
    if (lineEnding == "\n") {
        put(text);
        return;
    }
    for (size_t from = 0; from < text.size();) {
        const size_t lineEnd = std::min(text.find('\n', from), text.size());
        put(text.substr(from, lineEnd - from));
        if (lineEnd < text.size())
            put(lineEnding);
        from = lineEnd + 1;
    }
}

void write(const SubtitleDocument& document, std::string_view lineEnding, const std::filesystem::path& path) {
    Files::write(path, [&](const Files::PieceWriter& write) {
        document.renderInPieces([&](std::string_view piece) { putWithLineEnding(piece, lineEnding, write); });
    });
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

void visitCues(const std::filesystem::path& path, SubtitleFormat format,
               const SubtitleDocument::CueVisitor& visit) {
    // A run of about a megabyte keeps the parsing's own cost per run out of sight.
    constexpr std::size_t runSize = 1 << 20;
    // A SubRip cue without its counter line is numbered by its place in the whole, so each run
    // is told how many cues came before it.
    std::size_t cuesBefore = 0;
    const auto visitCounting = [&](const TimingSignature& signature, std::string_view text) {
        ++cuesBefore;
        visit(signature, text);
    };
    CueRuns runs(format == SubtitleFormat::ass ? AssDocument::cueRunRule() : SrtDocument::cueRunRule(),
                 runSize, [&](std::string_view run) {
                     if (format == SubtitleFormat::ass)
                         AssDocument::parse(run)->visitCues(visit);
                     else
                         SrtDocument::parse(run, cuesBefore)->visitCues(visitCounting);
                 });
    Files::read(path, [&](std::string_view piece) { runs.add(piece); });
    runs.finish();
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

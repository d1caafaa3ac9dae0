#include "TalvoKit/Media/FFmpeg.h"

#include "TalvoKit/Media/ProbeReport.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Error.h"
#include "TalvoKit/Platform/ExitCleanup.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/ScratchFolder.h"
#include "TalvoKit/Platform/Shell.h"
#include "TalvoKit/Platform/ShellError.h"
#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace TalvoKit {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t errorLineCount = 12;

/// Runs ffprobe; its report is read whole, so only a stop bounds it.
ProcessResult runProbe(const fs::path& ffprobe, const std::vector<std::string>& arguments,
                       const std::stop_token& stop = {}) {
    ProcessResult result = Shell::run(ffprobe, arguments, {.stop = stop});
    if (!result.ok())
        throw ShellError::failed("ffprobe", result.status, Text::trimmed(result.stderrText));
    return result;
}

/// An absolute path, so that ffmpeg reads it as a local file whatever its name looks like.
std::string argument(const fs::path& path) {
    return fs::absolute(path).string();
}

/// Runs ffmpeg, which never reads our standard input (it would otherwise take keystrokes, or
/// the next lines of a script, as commands) and whose log keeps only its end.
ProcessResult runFFmpeg(const fs::path& program, std::vector<std::string> arguments,
                        const std::stop_token& stop) {
    arguments.insert(arguments.begin(), "-nostdin");
    return Shell::run(program, arguments, {.stop = stop, .keptOutputBytes = Shell::keptOutputTail});
}

/// Runs ffmpeg at the "error" log level, where every line it writes is an error: one counts as a
/// failure even when ffmpeg then exits with 0, as it does after "No space left on device".
ProcessResult runChecked(const fs::path& program, std::vector<std::string> arguments,
                         const std::stop_token& stop) {
    ProcessResult result = runFFmpeg(program, std::move(arguments), stop);
    if (!result.ok() || !Text::trimmed(result.stderrText).empty())
        throw ShellError::failed("ffmpeg", result.ok() ? 1 : result.status,
                                 FFmpeg::lastLines(result.stderrText, errorLineCount));
    return result;
}

bool isNonEmptyFile(const fs::path& path) {
    const auto size = Files::sizeOf(path);
    return size && *size > 0;
}

/// A path that exists but is no regular file: ffprobe would block on a FIFO for ever, read a
/// device without end, or report a folder in its own words.
void refuseIfNotRegular(const fs::path& path) {
    if (const auto kind = Files::specialKind(path))
        throw Error("«" + path.string() + "» no es un archivo de video: es " + *kind + ".");
}

bool isASS(std::string_view subtitleExtension) {
    return Text::lowercased(subtitleExtension) == ".ass";
}

constexpr std::string_view trialSubRip = "1\n00:00:00,000 --> 00:00:00,500\n.\n";
constexpr std::string_view trialASS =
    "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:00.00,0:00:00.50,Default,,0,0,0,,.\n";

/// The mux's command line but for the output path: every stream of `source` but those the plan
/// leaves out, then the new one, copied or converted as the plan says, tagged and flagged.
std::vector<std::string> muxArguments(const fs::path& source, const fs::path& subtitle,
                                      std::size_t existingSubtitleCount, const FFmpeg::MuxOptions& options,
                                      const MuxPlan& plan) {
    const std::string n = std::to_string(existingSubtitleCount);
    std::vector<std::string> arguments = {"-y", "-v", "error", "-i", argument(source)};
    if (Text::lowercased(subtitle.extension().string()) == ".srt")
        arguments.insert(arguments.end(), {"-sub_charenc", "UTF-8"});
    arguments.insert(arguments.end(), {"-i", argument(subtitle), "-map", "0"});
    for (const int64_t dropped : plan.dropped)
        arguments.insert(arguments.end(), {"-map", "-0:" + std::to_string(dropped)});
    arguments.insert(arguments.end(), {"-map", "1:0", "-c", "copy"});
    for (const auto& [position, codec] : plan.subtitleCodecs)
        arguments.insert(arguments.end(), {"-c:s:" + std::to_string(position), codec});
    if (plan.newStreamCodec)
        arguments.insert(arguments.end(), {"-c:s:" + n, *plan.newStreamCodec});
    arguments.insert(arguments.end(),
                     {"-map_metadata", "0", "-map_chapters", "0", "-metadata:s:s:" + n,
                      "language=" + options.language, "-metadata:s:s:" + n, "title=" + options.title});
    for (const auto& [position, title] : plan.handlerNames)
        arguments.insert(arguments.end(),
                         {"-metadata:s:s:" + std::to_string(position), "handler_name=" + title});
    if (plan.namesByHandler)
        arguments.insert(arguments.end(), {"-metadata:s:s:" + n, "handler_name=" + options.title});
    if (options.makeDefault) {
        // Only the default flag comes off the others: their forced and hearing-impaired flags
        // decide which track a player or a later run picks.
        for (std::size_t i = 0; i < existingSubtitleCount; ++i)
            arguments.insert(arguments.end(), {"-disposition:s:" + std::to_string(i), "-default"});
        arguments.insert(arguments.end(), {"-disposition:s:" + n, "default"});
    } else {
        arguments.insert(arguments.end(), {"-disposition:s:" + n, options.forced ? "forced" : "0"});
    }
    return arguments;
}

} // namespace

std::optional<FFmpeg> FFmpeg::locate(const std::optional<fs::path>& preferredDirectory) {
    if (preferredDirectory) {
        const fs::path ffmpeg = *preferredDirectory / "ffmpeg";
        const fs::path ffprobe = *preferredDirectory / "ffprobe";
        if (Files::isExecutableFile(ffmpeg) && Files::isExecutableFile(ffprobe))
            return FFmpeg{ffmpeg, ffprobe};
    }
    const auto ffmpeg = Shell::which("ffmpeg");
    if (!ffmpeg)
        return std::nullopt;
    const auto ffprobe = Shell::which("ffprobe");
    if (!ffprobe)
        return std::nullopt;
    return FFmpeg{*ffmpeg, *ffprobe};
}

std::string FFmpeg::version(const std::stop_token& stop) const {
    const auto result =
        Shell::run(ffmpeg, {"-version"}, {.stop = stop, .keptOutputBytes = Shell::keptOutputTail});
    return result.stdoutText.substr(0, result.stdoutText.find('\n'));
}

MediaInfo FFmpeg::inspect(const fs::path& url, const std::stop_token& stop) const {
    refuseIfNotRegular(url);
    const auto result = runProbe(ffprobe,
                                 {"-v", "error", "-print_format", "json", "-show_streams", "-select_streams",
                                  "s", "-show_format", argument(url)},
                                 stop);
    MediaInfo info = ProbeReport::readInfo(result.stdoutText, url);
    info.sizeBytes = static_cast<int64_t>(Files::sizeOf(url).value_or(0));
    return info;
}

MediaProbe FFmpeg::probe(const fs::path& url, const std::stop_token& stop) const {
    refuseIfNotRegular(url);
    const auto result = runProbe(
        ffprobe, {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", argument(url)},
        stop);
    MediaProbe probed = ProbeReport::readFull(result.stdoutText, url);
    probed.info.sizeBytes = static_cast<int64_t>(Files::sizeOf(url).value_or(0));
    return probed;
}

std::vector<MediaStream> FFmpeg::streams(const fs::path& url, const std::stop_token& stop) const {
    const auto result =
        runProbe(ffprobe,
                 {"-v", "error", "-print_format", "json", "-show_entries",
                  "stream=index,codec_type,codec_name,codec_tag_string:stream_tags", argument(url)},
                 stop);
    return ProbeReport::readStreams(result.stdoutText);
}

MuxPlan FFmpeg::checkMux(const MediaProbe& source, std::string_view subtitleExtension, const fs::path& output,
                         const std::stop_token& stop) const {
    const fs::path& url = source.info.path;
    const auto& all = source.streams;
    const bool ass = isASS(subtitleExtension);
    MuxPlan plan = MuxPlan::make(all, ass ? "ass" : "subrip", output);
    if (plan.keepsWhatTheSourceHolds(all, url, source.formatName))
        return plan;

    const ScratchFolder trial("doraviva-");
    const fs::path subtitle = trial.path() / (ass ? "trial.ass" : "trial.srt");
    Files::write(subtitle, ass ? trialASS : trialSubRip);
    const std::string written = argument(trial.path() / ("trial" + output.extension().string()));
    const ProcessResult result = headerOnlyMux(source, subtitle, written, plan, stop);
    if (result.ok())
        return plan;
    // Subtitle streams were judged by the plan; a video or audio stream that fails alone is the
    // one to name.
    if (!plan.container.empty())
        for (const auto& stream : all)
            if (stream.isVideoOrAudio() &&
                !runFFmpeg(ffmpeg,
                           {"-y", "-v", "error", "-i", argument(url), "-map",
                            "0:" + std::to_string(stream.index), "-c", "copy", "-t", "0", written},
                           stop)
                     .ok())
                throw Error(plan.refusalOf(stream));
    // ffmpeg names the trial's scratch file; the user knows the output by its own name.
    std::string said = lastLines(result.stderrText, errorLineCount);
    for (auto at = said.find(written); at != std::string::npos; at = said.find(written, at))
        said.replace(at, written.size(), output.filename().string());
    throw ShellError::failed("ffmpeg", result.status, said);
}

ProcessResult FFmpeg::headerOnlyMux(const MediaProbe& source, const fs::path& subtitle,
                                    const std::string& written, const MuxPlan& plan,
                                    const std::stop_token& stop) const {
    // A trial that writes only the header: the muxer refuses there whatever it cannot hold, and
    // the subtitle file is read whole when it is opened.
    const auto& all = source.streams;
    const auto subtitleCount = static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [](const MediaStream& s) { return s.type == "subtitle"; }));
    auto arguments = muxArguments(source.info.path, subtitle, subtitleCount, {}, plan);
    arguments.insert(arguments.end(), {"-t", "0", written});
    return runFFmpeg(ffmpeg, arguments, stop);
}

fs::path FFmpeg::extract(const SubtitleTrack& track, const fs::path& video, const fs::path& folder,
                         const std::stop_token& stop) const {
    const std::string index = std::to_string(track.index);
    if (track.isBitmap())
        throw ShellError::failed(
            "ffmpeg", 1,
            "La pista #" + index + " es de tipo imagen (" + track.codec +
                "). Haría falta OCR para traducirla; DoravIVA solo maneja subtítulos de texto.");
    fs::path output = folder / ("source_" + index + track.preferredExtension());
    extractMapped("0:" + index, track.codec, video, output,
                  "La extracción de la pista #" + index + " salió vacía.", stop);
    return output;
}

fs::path FFmpeg::extractSubtitleStream(std::size_t stream, const std::string& codec, const fs::path& video,
                                       const fs::path& folder, const std::stop_token& stop) const {
    const SubtitleTrack track{.codec = codec};
    const std::string place = std::to_string(stream);
    fs::path output = folder / ("subtitle_" + place + track.preferredExtension());
    extractMapped("0:s:" + place, codec, video, output,
                  "La extracción de la pista de subtítulos " + std::to_string(stream + 1) + " salió vacía.",
                  stop);
    return output;
}

void FFmpeg::extractMapped(const std::string& map, const std::string& codec, const fs::path& video,
                           const fs::path& output, const std::string& whenEmpty,
                           const std::stop_token& stop) const {
    std::vector<std::string> arguments = {"-y", "-v", "error", "-i", argument(video), "-map", map};
    static constexpr std::array<std::string_view, 4> copyable = {"subrip", "srt", "ass", "ssa"};
    if (std::find(copyable.begin(), copyable.end(), codec) != copyable.end())
        arguments.insert(arguments.end(), {"-c:s", "copy"});
    arguments.push_back(argument(output));
    runChecked(ffmpeg, std::move(arguments), stop);
    if (!isNonEmptyFile(output))
        throw ShellError::failed("ffmpeg", 1, whenEmpty);
}

std::optional<int64_t> FFmpeg::microseconds(std::string_view seconds) {
    // Read by hand: a long track has hundreds of thousands of these.
    const bool negative = seconds.starts_with('-');
    if (negative)
        seconds.remove_prefix(1);
    const auto point = seconds.find('.');
    const std::string_view whole = seconds.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : seconds.substr(point + 1);
    const auto digitsOnly = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || whole.size() > 12 || fraction.size() > 9 || !digitsOnly(whole) ||
        !digitsOnly(fraction) || (point != std::string_view::npos && fraction.empty()))
        return std::nullopt;
    int64_t value = 0;
    for (const char digit : whole)
        value = value * 10 + (digit - '0');
    int64_t micros = 0;
    for (std::size_t k = 0; k < 6; ++k)
        micros = micros * 10 + (k < fraction.size() ? fraction[k] - '0' : 0);
    value = value * 1'000'000 + micros;
    return negative ? -value : value;
}

void FFmpeg::mux(const fs::path& source, const fs::path& subtitle, const fs::path& output,
                 std::size_t existingSubtitleCount, const MuxOptions& options,
                 const std::stop_token& stop) const {
    const MuxPlan plan =
        MuxPlan::make(streams(source, stop), isASS(subtitle.extension().string()) ? "ass" : "subrip", output);
    mux(source, subtitle, output, existingSubtitleCount, plan, options, stop);
}

void FFmpeg::mux(const fs::path& source, const fs::path& subtitle, const fs::path& output,
                 std::size_t existingSubtitleCount, const MuxPlan& plan, const MuxOptions& options,
                 const std::stop_token& stop) const {
    auto arguments = muxArguments(source, subtitle, existingSubtitleCount, options, plan);
    arguments.push_back(argument(output));
    {
        // A half-written copy is worth nothing: a stop, or an exit that cannot wait, removes it.
        const ExitCleanup cleanup(output);
        try {
            runChecked(ffmpeg, std::move(arguments), stop);
        } catch (const CancellationError&) {
            std::error_code ignored;
            fs::remove(output, ignored);
            throw;
        }
    }
    if (!isNonEmptyFile(output))
        throw ShellError::failed("ffmpeg", 1, "El archivo de salida quedó vacío.");
}

std::string FFmpeg::lastLines(std::string_view text, std::size_t count) {
    const auto lines = Text::split(Text::trimmed(text), '\n');
    const auto first =
        lines.size() > count ? lines.end() - static_cast<std::ptrdiff_t>(count) : lines.begin();
    return Text::joined(std::vector<std::string>(first, lines.end()), "\n");
}

} // namespace TalvoKit

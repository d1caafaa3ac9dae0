#pragma once

#include "TalvoKit/Media/CueTime.h"
#include "TalvoKit/Media/MediaInfo.h"
#include "TalvoKit/Media/MediaProbe.h"
#include "TalvoKit/Media/MediaStream.h"
#include "TalvoKit/Media/MuxPlan.h"
#include "TalvoKit/Media/SubtitleTrack.h"
#include "TalvoKit/Platform/ProcessResult.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// The addresses of the `ffmpeg` and `ffprobe` programs, which do all reading and writing of
/// media files. Every operation blocks while the program runs; a stop ends the program and the
/// operation fails with `CancellationError`. Paths are handed to the programs in absolute form,
/// so that a file called "-x.mkv" or "http:a.mkv" is never taken for an option or a URL.
struct FFmpeg {
    /// How the new subtitle stream of `mux` is tagged.
    struct MuxOptions {
        std::string language = "spa";
        std::string title = "Español (traducido)";
        /// Make the new stream the only default subtitle stream.
        bool makeDefault = false;
        /// Mark the new stream as forced; only used when `makeDefault` is false.
        bool forced = false;
    };

    std::filesystem::path ffmpeg;
    std::filesystem::path ffprobe;

    /// Both programs in `preferredDirectory` when it holds both, else wherever the process
    /// runner finds them; none when either is missing.
    static std::optional<FFmpeg> locate(const std::optional<std::filesystem::path>& preferredDirectory);

    /// The first line of `ffmpeg -version`.
    std::string version(const std::stop_token& stop = {}) const;

    /// Probes the subtitle streams and the duration of a file. Refuses, before anything reads
    /// it, a path that names no regular file (a folder, a FIFO that would hang, a device).
    /// Throws `ShellError::failed` when ffprobe fails or its report cannot be read (read by
    /// `ProbeReport`).
    MediaInfo inspect(const std::filesystem::path& url, const std::stop_token& stop = {}) const;

    /// What `inspect` and `streams` tell together, and the demuxer, from one run of ffprobe.
    /// Refuses and throws like `inspect`.
    MediaProbe probe(const std::filesystem::path& url, const std::stop_token& stop = {}) const;

    /// Every stream of a file, of any kind, in stream order. Throws `ShellError::failed` like
    /// `inspect`.
    std::vector<MediaStream> streams(const std::filesystem::path& url,
                                     const std::stop_token& stop = {}) const;

    /// Plans how `mux` writes `source`, as `probe` read it, with a new stream from a subtitle file
    /// named with `subtitleExtension` (".srt", ".ass"), into `output`'s container, and tries the
    /// plan by writing the header of such a file in a scratch folder, unless the source is a file
    /// of that container already holding what the copy keeps. Throws `Error` naming the stream
    /// and the container when a stream cannot go there, or `ShellError::failed` with ffmpeg's
    /// words when the trial fails otherwise; so a job refuses before any work. The plan's
    /// warnings name what the copy will leave out.
    MuxPlan checkMux(const MediaProbe& source, std::string_view subtitleExtension,
                     const std::filesystem::path& output, const std::stop_token& stop = {}) const;

    /// Copies one text subtitle stream out of `video` into `folder` as "source_<index>.srt" or
    /// ".ass" and returns its path. Image tracks are refused before anything runs.
    std::filesystem::path extract(const SubtitleTrack& track, const std::filesystem::path& video,
                                  const std::filesystem::path& folder,
                                  const std::stop_token& stop = {}) const;
    /// As `extract`, subtitle stream `stream` (counted among the subtitle streams) of text codec
    /// `codec`, as "subtitle_<stream>.srt" or ".ass": a stream known by its place before the file
    /// is probed, as the new track of a copy is.
    std::filesystem::path extractSubtitleStream(std::size_t stream, const std::string& codec,
                                                const std::filesystem::path& video,
                                                const std::filesystem::path& folder,
                                                const std::stop_token& stop = {}) const;

    /// A decimal number of seconds as ffprobe writes it ("12.345000", "-0.5") in microseconds;
    /// none for anything else ("N/A").
    static std::optional<int64_t> microseconds(std::string_view seconds);

    /// Writes a copy of `source` with `subtitle` appended as one more subtitle stream, planned as
    /// by `checkMux`: every stream the container holds copied, text subtitles converted where the
    /// container needs another text codec, global tags and chapters carried over once, and the
    /// other tracks' flags kept (making the new stream the default only takes that flag off
    /// them). `existingSubtitleCount` is the number of subtitle streams `source` already has, so
    /// the new one is subtitle stream number `existingSubtitleCount`. Error lines from ffmpeg
    /// fail the call even when it exits with 0, as it does after running out of disk space.
    /// A stopped mux removes what it had written.
    void mux(const std::filesystem::path& source, const std::filesystem::path& subtitle,
             const std::filesystem::path& output, std::size_t existingSubtitleCount,
             const MuxOptions& options, const std::stop_token& stop = {}) const;

    /// `mux` by a plan `checkMux` made for this source, subtitle file and output, so that the
    /// source is not listed again.
    void mux(const std::filesystem::path& source, const std::filesystem::path& subtitle,
             const std::filesystem::path& output, std::size_t existingSubtitleCount, const MuxPlan& plan,
             const MuxOptions& options, const std::stop_token& stop = {}) const;

    /// The last `count` lines of a text, trimmed of white space at both ends first.
    static std::string lastLines(std::string_view text, std::size_t count);

    bool operator==(const FFmpeg&) const = default;

private:
    /// Copies the text subtitle stream that `map` selects ("0:3", "0:s:1"), of `codec`, out of
    /// `video` into `output`; fails with `whenEmpty` when that leaves nothing.
    void extractMapped(const std::string& map, const std::string& codec, const std::filesystem::path& video,
                       const std::filesystem::path& output, const std::string& whenEmpty,
                       const std::stop_token& stop) const;
    /// The mux of `subtitle` into `source` by `plan`, writing only the header of `written`.
    ProcessResult headerOnlyMux(const MediaProbe& source, const std::filesystem::path& subtitle,
                                const std::string& written, const MuxPlan& plan,
                                const std::stop_token& stop) const;
};

} // namespace TalvoKit

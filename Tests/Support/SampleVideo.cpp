/*
 * Collects the settings of a test video and turns them into one ffmpeg command line. The setters
 * only store their value and return the object, so calls can be chained, and no file is written
 * until write runs. There the inputs are numbered by position: the picture first, then the
 * subtitle tracks, then the chapter metadata. The map options added afterwards rely on that
 * numbering, so inputs and maps must change together.
 */
#include "Support/SampleVideo.h"

#include "Support/Media.h"
#include "TalvoKit/Platform/Files.h"

namespace TalvoKit::Testing {

SampleVideo& SampleVideo::seconds(double length) {
    seconds_ = length;
    return *this;
}

SampleVideo& SampleVideo::frameSize(std::string size) {
    frameSize_ = std::move(size);
    return *this;
}

SampleVideo& SampleVideo::videoCodec(std::string codec) {
    videoCodec_ = std::move(codec);
    return *this;
}

SampleVideo& SampleVideo::subtitleCodec(std::string codec) {
    subtitleCodec_ = std::move(codec);
    return *this;
}

SampleVideo& SampleVideo::track(Track added) {
    tracks_.push_back(std::move(added));
    return *this;
}

// Both values travel in the same metadata file, which write makes only when there are titles, so a
// file title without chapters has no effect.
SampleVideo& SampleVideo::chapters(std::vector<std::string> titles, std::string fileTitle) {
    chapters_ = std::move(titles);
    fileTitle_ = std::move(fileTitle);
    return *this;
}

SampleVideo& SampleVideo::attach(std::filesystem::path file) {
    attachments_.push_back(std::move(file));
    return *this;
}

SampleVideo& SampleVideo::timecode(std::string start) {
    timecode_ = std::move(start);
    return *this;
}

namespace {

/// The ffmetadata text of chapters of equal length over `seconds`, in milliseconds.
std::string chapterMetadata(const std::vector<std::string>& titles, const std::string& fileTitle,
                            double seconds) {
    std::string text = ";FFMETADATA1\ntitle=" + fileTitle + "\n";
    // Integer division drops the remainder: 2 seconds and 3 titles give 2000 / 3 = 666, so the
    // chapters start at 0, 666 and 1332 and the last one ends at 1998. The list must not be empty,
    // or this divides by zero; write checks that before calling.
    const auto length = static_cast<long long>(seconds * 1000) / static_cast<long long>(titles.size());
    for (std::size_t k = 0; k < titles.size(); ++k)
        text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(static_cast<long long>(k) * length) +
                "\nEND=" + std::to_string(static_cast<long long>(k + 1) * length) + "\ntitle=" + titles[k] +
                "\n";
    return text;
}

} // namespace

std::filesystem::path SampleVideo::write(const std::filesystem::path& output) const {
    std::vector<std::string> arguments = tinyVideoInput(seconds_, frameSize_);
    for (const Track& track : tracks_)
        arguments.insert(arguments.end(), {"-i", track.file.string()});
    // The metadata file is added after the tracks, so with two tracks the picture is input 0, the
    // tracks are 1 and 2, and the metadata is 3. This needs tinyVideoInput to contribute exactly
    // one input.
    const std::string metadataInput = std::to_string(tracks_.size() + 1);
    if (!chapters_.empty()) {
        const std::string metadata = output.string() + ".ffmetadata";
        Files::write(metadata, chapterMetadata(chapters_, fileTitle_, seconds_));
        arguments.insert(arguments.end(), {"-i", metadata});
    }
    // Once a -map is given, ffmpeg no longer picks streams by itself, so the track inputs have to
    // be mapped too.
    arguments.insert(arguments.end(), {"-map", "0"});
    for (std::size_t input = 1; input <= tracks_.size(); ++input)
        arguments.insert(arguments.end(), {"-map", std::to_string(input)});
    if (!chapters_.empty())
        arguments.insert(arguments.end(), {"-map_metadata", metadataInput, "-map_chapters", metadataInput});
    // The Matroska muxer needs a mimetype for an attachment; the :s:t specifier applies it to the
    // attachment streams.
    for (const auto& attachment : attachments_)
        arguments.insert(arguments.end(),
                         {"-attach", attachment.string(), "-metadata:s:t", "mimetype=font/ttf"});
    if (!timecode_.empty())
        arguments.insert(arguments.end(), {"-timecode", timecode_});
    arguments.insert(arguments.end(), {"-c:v", videoCodec_});
    if (!tracks_.empty())
        arguments.insert(arguments.end(), {"-c:s", subtitleCodec_});
    for (std::size_t stream = 0; stream < tracks_.size(); ++stream) {
        const Track& track = tracks_[stream];
        // Counts subtitle streams of the output, which matches the track order as long as each
        // track file brings one subtitle stream.
        const std::string subtitle = ":s:" + std::to_string(stream);
        if (!track.language.empty())
            arguments.insert(arguments.end(), {"-metadata:s" + subtitle, "language=" + track.language});
        if (!track.title.empty())
            arguments.insert(arguments.end(), {"-metadata:s" + subtitle, "title=" + track.title});
        if (!track.disposition.empty())
            arguments.insert(arguments.end(), {"-disposition" + subtitle, track.disposition});
    }
    // ffmpeg applies output options to the file named after them, so the path has to come last.
    arguments.push_back(output.string());
    makeWithFFmpeg(arguments);
    return output;
}

std::filesystem::path SampleVideo::englishMovie(const std::filesystem::path& output) {
    const auto subtitles = output.parent_path() / "english.srt";
    Files::write(subtitles, sampleSubRip);
    return SampleVideo().track({.file = subtitles, .language = "eng"}).write(output);
}

} // namespace TalvoKit::Testing

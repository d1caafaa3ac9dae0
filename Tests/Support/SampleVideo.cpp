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

std::filesystem::path SampleVideo::write(const std::filesystem::path& output) const {
    std::vector<std::string> arguments = tinyVideoInput(seconds_, frameSize_);
    for (const Track& track : tracks_)
        arguments.insert(arguments.end(), {"-i", track.file.string()});
    arguments.insert(arguments.end(), {"-map", "0"});
    for (std::size_t input = 1; input <= tracks_.size(); ++input)
        arguments.insert(arguments.end(), {"-map", std::to_string(input)});
    arguments.insert(arguments.end(), {"-c:v", videoCodec_});
    if (!tracks_.empty())
        arguments.insert(arguments.end(), {"-c:s", subtitleCodec_});
    for (std::size_t stream = 0; stream < tracks_.size(); ++stream) {
        const Track& track = tracks_[stream];
        const std::string subtitle = ":s:" + std::to_string(stream);
        if (!track.language.empty())
            arguments.insert(arguments.end(), {"-metadata:s" + subtitle, "language=" + track.language});
        if (!track.title.empty())
            arguments.insert(arguments.end(), {"-metadata:s" + subtitle, "title=" + track.title});
        if (!track.disposition.empty())
            arguments.insert(arguments.end(), {"-disposition" + subtitle, track.disposition});
    }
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

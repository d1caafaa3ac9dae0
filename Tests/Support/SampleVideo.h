#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace TalvoKit::Testing {

/// A tiny video made with the installed ffmpeg: a few seconds of black picture from lavfi plus
/// the subtitle tracks added to it, each read from a file. Usable from GoogleTest, QtTest and
/// the screenshot tool alike: a failure is an exception carrying ffmpeg's own message.
class SampleVideo {
public:
    /// One subtitle stream, in the order added; an empty field is left out of the file.
    struct Track {
        std::filesystem::path file;
        std::string language;
        std::string title;
        /// As ffmpeg spells it: "forced", "default+hearing_impaired", "0" for none.
        std::string disposition;
    };

    SampleVideo& seconds(double length);
    SampleVideo& frameSize(std::string size);
    SampleVideo& videoCodec(std::string codec);
    /// "copy" (the default) keeps each file's own format: SubRip from .srt, ASS from .ass.
    SampleVideo& subtitleCodec(std::string codec);
    SampleVideo& track(Track added);
    /// Chapters of equal length over the whole video, titled in order, and the file's global
    /// title; made from an ffmetadata file written beside the output.
    SampleVideo& chapters(std::vector<std::string> titles, std::string fileTitle);
    /// A file attached to the video (a font, say), as Matroska holds them.
    SampleVideo& attach(std::filesystem::path file);
    /// A start timecode ("01:00:00:00"), which MOV files keep as a data stream of their own.
    SampleVideo& timecode(std::string start);

    /// Writes the video, replacing any file there, and returns `output`. Throws
    /// `std::runtime_error` with ffmpeg's message when ffmpeg fails.
    std::filesystem::path write(const std::filesystem::path& output) const;

    /// The usual input of a job: a video at `output` with one English SubRip track holding
    /// `sampleSubRip`, whose text is left beside it as "english.srt".
    static std::filesystem::path englishMovie(const std::filesystem::path& output);

private:
    double seconds_ = 2;
    std::string frameSize_ = "32x32";
    std::string videoCodec_ = "mpeg4";
    std::string subtitleCodec_ = "copy";
    std::vector<Track> tracks_;
    std::vector<std::string> chapters_;
    std::string fileTitle_;
    std::vector<std::filesystem::path> attachments_;
    std::string timecode_;
};

} // namespace TalvoKit::Testing

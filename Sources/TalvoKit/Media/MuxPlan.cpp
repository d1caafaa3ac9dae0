#include "TalvoKit/Media/MuxPlan.h"

#include "TalvoKit/Media/SubtitleTrack.h"
#include "TalvoKit/Platform/Error.h"
#include "TalvoKit/Platform/Text.h"

#include <algorithm>

namespace TalvoKit {
namespace {

/// What one output container holds, as ffmpeg's muxer for it accepts streams.
struct Container {
    std::string_view extension;
    std::string_view name;
    /// The name ffprobe gives the demuxer of such a file; empty when files this muxer writes are
    /// not told apart from files it would refuse (WebM is read as any Matroska file).
    std::string_view demuxer;
    /// Subtitle codecs that go in as they are.
    std::vector<std::string_view> carried;
    /// The text codec every other text codec is converted to; empty when the container takes no
    /// text subtitles at all.
    std::string_view textCodec;
    /// Subtitle codecs it does not know otherwise (images, say) are copied as they are.
    bool copiesOtherSubtitles;
    bool holdsData;
    bool holdsAttachments;
    bool namesByHandler;
};

const Container* containerFor(const std::filesystem::path& output) {
    static const std::vector<Container> containers = {
        {".mkv",
         "MKV",
         "matroska",
         {"subrip", "srt", "ass", "ssa", "webvtt", "text"},
         "subrip",
         true,
         false,
         true,
         false},
        {".webm", "WebM", "", {"webvtt"}, "webvtt", false, false, false, false},
        {".mp4", "MP4", "mov", {"mov_text"}, "mov_text", false, false, false, true},
        {".m4v", "M4V", "mov", {"mov_text"}, "mov_text", false, false, false, true},
        {".mov", "MOV", "mov", {"mov_text"}, "mov_text", false, true, false, true},
        {".avi", "AVI", "avi", {"xsub"}, "", false, false, false, false},
    };
    const std::string extension = Text::lowercased(output.extension().string());
    const auto found = std::find_if(containers.begin(), containers.end(),
                                    [&](const Container& c) { return c.extension == extension; });
    return found == containers.end() ? nullptr : &*found;
}

bool isTextCodec(std::string_view codec) {
    const auto& text = SubtitleTrack::textCodecs;
    return std::find(text.begin(), text.end(), codec) != text.end();
}

/// How a subtitle stream of `codec` goes into `container`: the codec to convert it to, none
/// when it goes in as it is, false when it cannot go in at all.
std::optional<std::optional<std::string>> fit(const Container& container, std::string_view codec) {
    if (std::find(container.carried.begin(), container.carried.end(), codec) != container.carried.end())
        return std::optional<std::string>();
    if (isTextCodec(codec) && !container.textCodec.empty())
        return std::optional<std::string>(container.textCodec);
    if (container.copiesOtherSubtitles)
        return std::optional<std::string>();
    return std::nullopt;
}

std::string kindName(const MediaStream& stream) {
    if (stream.type == "attachment")
        return "adjunto";
    return "datos " + (stream.tag.empty() ? stream.codec : stream.tag);
}

} // namespace

MuxPlan MuxPlan::make(const std::vector<MediaStream>& streams, std::string_view newCodec,
                      const std::filesystem::path& output) {
    MuxPlan plan;
    const Container* container = containerFor(output);
    if (container) {
        plan.container = container->name;
        plan.namesByHandler = container->namesByHandler;
    }
    std::size_t subtitlePosition = 0;
    for (const auto& stream : streams) {
        const std::string index = std::to_string(stream.index);
        if (stream.isChapterText()) {
            plan.dropped.push_back(stream.index);
            continue;
        }
        if (!container)
            continue;
        if (stream.type == "subtitle") {
            const auto codec = fit(*container, stream.codec);
            if (!codec)
                throw Error(plan.refusalOf(stream));
            if (*codec)
                plan.subtitleCodecs.emplace_back(subtitlePosition, **codec);
            if (plan.namesByHandler && !stream.title.empty())
                plan.handlerNames.emplace_back(subtitlePosition, stream.title);
            ++subtitlePosition;
        } else if ((stream.type == "data" && !container->holdsData) ||
                   (stream.type == "attachment" && !container->holdsAttachments)) {
            plan.dropped.push_back(stream.index);
            plan.warnings.push_back("La pista #" + index + " (" + kindName(stream) +
                                    ") no cabe en un archivo " + plan.container +
                                    "; la copia sale sin ella.");
        }
    }
    if (container) {
        const auto codec = fit(*container, newCodec);
        if (!codec)
            throw Error("Un archivo " + plan.container +
                        " no puede llevar subtítulos de texto como la pista nueva. Elegí una salida MKV.");
        plan.newStreamCodec = *codec;
    }
    return plan;
}

bool MuxPlan::keepsWhatTheSourceHolds(const std::vector<MediaStream>& streams,
                                      const std::filesystem::path& source,
                                      std::string_view formatName) const {
    const Container* own = containerFor(source);
    if (container.empty() || own == nullptr || own->name != container || own->demuxer.empty())
        return false;
    const auto demuxers = Text::split(formatName, ',');
    if (std::find(demuxers.begin(), demuxers.end(), own->demuxer) == demuxers.end())
        return false;
    return std::none_of(streams.begin(), streams.end(), [&](const MediaStream& stream) {
        return stream.isVideoOrAudio() &&
               std::find(dropped.begin(), dropped.end(), stream.index) != dropped.end();
    });
}

std::string MuxPlan::refusalOf(const MediaStream& stream) const {
    std::string message = "Un archivo " + container + " no puede llevar la pista #" +
                          std::to_string(stream.index) + " (" + stream.codec + ").";
    if (container != "MKV")
        message += " Elegí una salida MKV, que la conserva.";
    return message;
}

} // namespace TalvoKit

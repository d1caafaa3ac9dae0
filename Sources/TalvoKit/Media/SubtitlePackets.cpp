#include "TalvoKit/Media/SubtitlePackets.h"

#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Error.h"

#include <algorithm>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace TalvoKit::SubtitlePackets {
namespace fs = std::filesystem;
namespace {

/// A mov_text sample is a 16-bit length and the text: two bytes hold nothing.
constexpr int emptyMovTextSample = 2;

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

[[noreturn]] void unreadable(const fs::path& file, const std::string& why) {
    throw Error("No pude leer los subtítulos de «" + file.filename().string() + "»: " + why + ".");
}

/// libavformat's reason, in our words: its own are English.
std::string reasonOf(int code) {
    switch (code) {
    case AVERROR(ENOENT):
        return "el archivo no existe";
    case AVERROR(EACCES):
    case AVERROR(EPERM):
        return "no tengo permiso para leerlo";
    case AVERROR(EIO):
        return "el disco dio un error de lectura";
    case AVERROR(ENOMEM):
        return "no hay memoria suficiente";
    default:
        return "su contenido no se puede leer como subtítulos";
    }
}

/// libavformat asks this between reads: a stop ends a long listing at once.
int interrupted(void* stop) {
    return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

/// Opens `file`, or, with `memory`, the text it holds, each read by the demuxer its content
/// calls for, as a player opens a file.
std::unique_ptr<AVFormatContext, InputCloser> open(const fs::path& file, AVIOContext* memory,
                                                   const std::stop_token& stop) {
    // The library's own log would reach the user's terminal in English.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr)
        unreadable(file, reasonOf(AVERROR(ENOMEM)));
    context->interrupt_callback = {interrupted, const_cast<std::stop_token*>(&stop)};
    context->pb = memory;
    const char* url = memory == nullptr ? file.c_str() : "";
    if (const int code = avformat_open_input(&context, url, nullptr, nullptr); code < 0) {
        if (stop.stop_requested())
            throw CancellationError();
        unreadable(file, reasonOf(code));
    }
    return std::unique_ptr<AVFormatContext, InputCloser>(context);
}

/// A text in memory, handed to a demuxer a buffer at a time.
struct MemoryText {
    std::string_view text;
    std::size_t at = 0;

    static int read(void* opaque, uint8_t* buffer, int size) {
        auto& self = *static_cast<MemoryText*>(opaque);
        const std::size_t count = std::min(self.text.size() - self.at, static_cast<std::size_t>(size));
        if (count == 0)
            return AVERROR_EOF;
        std::copy_n(self.text.data() + self.at, count, buffer);
        self.at += count;
        return static_cast<int>(count);
    }
};

struct MemoryCloser {
    void operator()(AVIOContext* context) const {
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};

/// The stream index of each subtitle stream `streams` names; the others' packets are skipped
/// by the demuxer itself.
std::vector<int> selectStreams(AVFormatContext& input, const fs::path& file,
                               const std::vector<std::size_t>& streams) {
    std::vector<int> subtitles;
    for (unsigned k = 0; k < input.nb_streams; ++k) {
        AVStream* stream = input.streams[k];
        stream->discard = AVDISCARD_ALL;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
            subtitles.push_back(static_cast<int>(k));
    }
    std::vector<int> chosen;
    for (const std::size_t wanted : streams) {
        if (wanted >= subtitles.size())
            unreadable(file, "no tiene la pista de subtítulos " + std::to_string(wanted + 1));
        chosen.push_back(subtitles[wanted]);
        input.streams[subtitles[wanted]]->discard = AVDISCARD_DEFAULT;
    }
    return chosen;
}

int64_t microseconds(int64_t value, AVRational timeBase) {
    return av_rescale_q(value, timeBase, AVRational{1, 1'000'000});
}

/// Whether a packet carries a cue a player shows.
bool carriesCue(const AVPacket& packet, const AVCodecParameters& codec) {
    if (packet.pts == AV_NOPTS_VALUE && packet.dts == AV_NOPTS_VALUE)
        return false;
    return codec.codec_id == AV_CODEC_ID_MOV_TEXT ? packet.size > emptyMovTextSample : packet.size > 0;
}

CueTime cueOf(const AVPacket& packet, const AVStream& stream) {
    const int64_t start =
        microseconds(packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts, stream.time_base);
    const int64_t duration = packet.duration > 0 ? microseconds(packet.duration, stream.time_base) : 0;
    return {.start = start, .end = start + duration};
}

/// The cues of the chosen streams of an open input, read to its end.
std::vector<std::vector<CueTime>> readAll(AVFormatContext* input, const fs::path& file,
                                          const std::vector<std::size_t>& streams,
                                          const std::stop_token& stop) {
    const std::vector<int> chosen = selectStreams(*input, file, streams);
    std::vector<std::vector<CueTime>> cues(chosen.size());
    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    while (true) {
        const int code = av_read_frame(input, packet.get());
        if (code == AVERROR_EOF)
            break;
        if (stop.stop_requested())
            throw CancellationError();
        if (code < 0)
            unreadable(file, reasonOf(code));
        const auto at = std::find(chosen.begin(), chosen.end(), packet->stream_index);
        const AVStream& stream = *input->streams[packet->stream_index];
        if (at != chosen.end() && carriesCue(*packet, *stream.codecpar))
            cues[static_cast<std::size_t>(at - chosen.begin())].push_back(cueOf(*packet, stream));
        av_packet_unref(packet.get());
    }
    return cues;
}

} // namespace

std::vector<std::vector<CueTime>> read(const fs::path& file, const std::vector<std::size_t>& streams,
                                       const std::stop_token& stop) {
    // The containers' headers and the subtitle demuxers tell every stream's codec and time
    // base: nothing is decoded, so no stream information is looked for.
    const auto input = open(file, nullptr, stop);
    return readAll(input.get(), file, streams, stop);
}

std::vector<CueTime> readText(std::string_view text, const char* format, const std::stop_token& stop) {
    constexpr int bufferSize = 1 << 16;
    MemoryText source{text};
    auto* buffer = static_cast<uint8_t*>(av_malloc(bufferSize));
    AVIOContext* memory = buffer == nullptr ? nullptr
                                            : avio_alloc_context(buffer, bufferSize, 0, &source,
                                                                 &MemoryText::read, nullptr, nullptr);
    if (memory == nullptr) {
        av_free(buffer);
        unreadable("texto", reasonOf(AVERROR(ENOMEM)));
    }
    const std::unique_ptr<AVIOContext, MemoryCloser> owned(memory);
    const fs::path name = std::string("texto.") + format;
    const auto input = open(name, memory, stop);
    // A text its content makes another format of is not what it was meant to be.
    if (std::string_view(input->iformat->name) != format)
        unreadable(name, reasonOf(AVERROR_INVALIDDATA));
    return std::move(readAll(input.get(), name, {0}, stop).front());
}

std::vector<CueTime> readFile(const fs::path& file, const std::stop_token& stop) {
    return std::move(read(file, {0}, stop).front());
}

} // namespace TalvoKit::SubtitlePackets

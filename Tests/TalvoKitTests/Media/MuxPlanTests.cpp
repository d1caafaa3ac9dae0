/*
 * Checks how the output's extension decides what happens to each source stream when a subtitle
 * track is added: kept, converted, dropped with or without a warning, or refused with an error.
 * The tests build stream lists by hand, pass them to MuxPlan::make and compare whole plans or
 * error texts. A last test asks the finished plan whether the source's own container already
 * vouches for its contents. Two sample files, one QuickTime and one Matroska, serve most cases.
 */
#include "TalvoKit/Media/MuxPlan.h"
#include "TalvoKit/Platform/Error.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

// Tag and title default to empty, so a Matroska stream can be written with just its index, type
// and codec.
MediaStream stream(int64_t index, std::string type, std::string codec, std::string tag = "",
                   std::string title = "") {
    return {.index = index,
            .type = std::move(type),
            .codec = std::move(codec),
            .tag = std::move(tag),
            .title = std::move(title)};
}

/// A QuickTime file as ffmpeg writes it: video, one mov_text track, the chapter text, a timecode.
std::vector<MediaStream> quickTimeStreams() {
    // Streams 2 and 3 are both data, but they fare differently: the chapter text is dropped
    // silently, while losing the timecode earns a warning.
    return {stream(0, "video", "h264", "avc1"), stream(1, "subtitle", "mov_text", "tx3g"),
            stream(2, "data", "bin_data", "text"), stream(3, "data", "unknown", "tmcd")};
}

/// A Matroska file: video, SubRip with a name, ASS, a font.
std::vector<MediaStream> matroskaStreams() {
    // One text track has a title and the other has none, which shows that handler names are listed
    // just for titled tracks.
    return {stream(0, "video", "h264"), stream(1, "subtitle", "subrip", "", "English SDH"),
            stream(2, "subtitle", "ass"), stream(3, "attachment", "ttf")};
}

TEST(MuxPlan, EachContainerGetsTheCodecsAndStreamsItHolds) {
    const auto quickTime = quickTimeStreams();
    const auto matroska = matroskaStreams();
    using Codecs = std::vector<std::pair<std::size_t, std::string>>;
    // Plan fields that a row leaves out are compared at their defaults. A row without warnings
    // therefore also proves that none were given.
    struct Case {
        std::vector<MediaStream> streams;
        std::string newCodec;
        std::string output;
        MuxPlan plan;
    };
    // The numbers in subtitleCodecs and handlerNames count among the subtitle streams, while
    // dropped holds file-wide indexes. For the Matroska sample in MP4, streams 1 and 2 become
    // entries 0 and 1, and the font is dropped as 3. An output that takes a codec as it is gets no
    // entry, so MKV lists "subrip" for mov_text but nothing for SubRip, ASS, WebVTT or PGS. An
    // extension without a known container, such as "out.ts", leaves the container name at its
    // default and still drops the chapter text.
    const std::vector<Case> cases = {
        {matroska, "subrip", "out.mkv", {.container = "MKV"}},
        {matroska, "ass", "out.MKV", {.container = "MKV"}},
        {matroska,
         "ass",
         "out.mp4",
         {.container = "MP4",
          .dropped = {3},
          .warnings = {"La pista #3 (adjunto) no cabe en un archivo MP4; la copia sale sin ella."},
          .subtitleCodecs = Codecs{{0, "mov_text"}, {1, "mov_text"}},
          .newStreamCodec = "mov_text",
          .namesByHandler = true,
          .handlerNames = Codecs{{0, "English SDH"}}}},
        {matroska,
         "subrip",
         "out.webm",
         {.container = "WebM",
          .dropped = {3},
          .warnings = {"La pista #3 (adjunto) no cabe en un archivo WebM; la copia sale sin ella."},
          .subtitleCodecs = Codecs{{0, "webvtt"}, {1, "webvtt"}},
          .newStreamCodec = "webvtt"}},
        {quickTime,
         "subrip",
         "out.mov",
         {.container = "MOV", .dropped = {2}, .newStreamCodec = "mov_text", .namesByHandler = true}},
        {quickTime,
         "subrip",
         "out.m4v",
         {.container = "M4V",
          .dropped = {2, 3},
          .warnings = {"La pista #3 (datos tmcd) no cabe en un archivo M4V; la copia sale sin ella."},
          .newStreamCodec = "mov_text",
          .namesByHandler = true}},
        {quickTime,
         "subrip",
         "out.mkv",
         {.container = "MKV",
          .dropped = {2, 3},
          .warnings = {"La pista #3 (datos tmcd) no cabe en un archivo MKV; la copia sale sin ella."},
          .subtitleCodecs = Codecs{{0, "subrip"}}}},
        {{stream(0, "video", "vp9"), stream(1, "subtitle", "webvtt")},
         "ass",
         "out.mkv",
         {.container = "MKV"}},
        {{stream(0, "video", "h264"), stream(1, "subtitle", "hdmv_pgs_subtitle")},
         "subrip",
         "out.mkv",
         {.container = "MKV"}},
        {quickTime, "subrip", "out.ts", {.dropped = {2}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MuxPlan::make(c.streams, c.newCodec, c.output), c.plan) << c.output << " " << c.newCodec;
}

TEST(MuxPlan, AStreamTheContainerCannotHoldIsRefusedByName) {
    // Turns the outcome into text, so that one comparison covers both the refusal and its exact
    // wording. If make throws nothing, "(accepted)" appears in the mismatch.
    const auto refusal = [](const std::vector<MediaStream>& streams, const std::string& output) {
        try {
            MuxPlan::make(streams, "subrip", output);
        } catch (const Error& error) {
            return std::string(error.what());
        }
        return std::string("(accepted)");
    };
    const auto matroska = matroskaStreams();
    // The bitmap track sits at position 1 but has index 4, which proves that the message quotes
    // the stream's own index.
    const std::vector<MediaStream> image = {stream(0, "video", "h264"),
                                            stream(4, "subtitle", "hdmv_pgs_subtitle")};
    EXPECT_EQ(refusal(image, "out.mp4"),
              "Un archivo MP4 no puede llevar la pista #4 (hdmv_pgs_subtitle). Elegí una salida MKV, que la "
              "conserva.");
    EXPECT_EQ(refusal(image, "out.webm"),
              "Un archivo WebM no puede llevar la pista #4 (hdmv_pgs_subtitle). Elegí una salida MKV, que la "
              "conserva.");
    // With two subtitle tracks that AVI cannot hold, the first one is named.
    EXPECT_EQ(refusal(matroska, "out.avi"),
              "Un archivo AVI no puede llevar la pista #1 (subrip). Elegí una salida MKV, que la conserva.");
    // No source stream is at fault here, so the refusal is about the new track itself.
    EXPECT_EQ(
        refusal({stream(0, "video", "mpeg4")}, "out.avi"),
        "Un archivo AVI no puede llevar subtítulos de texto como la pista nueva. Elegí una salida MKV.");
}

TEST(MuxPlan, OnlyASourceOfTheSameContainerNeedsNoTrial) {
    const auto matroska = matroskaStreams();
    // Gives the same streams to make and to the question that follows, so the answer depends on
    // the source's extension, its demuxer name and the output.
    const auto keeps = [&](const std::vector<MediaStream>& streams, const std::string& source,
                           const std::string& formatName, const std::string& output) {
        return MuxPlan::make(streams, "subrip", output).keepsWhatTheSourceHolds(streams, source, formatName);
    };
    // The extension's case is ignored, and "matroska" need only be one of the names in the
    // comma-separated list.
    EXPECT_TRUE(keeps(matroska, "in.MKV", "matroska,webm", "out.mkv"));
    EXPECT_TRUE(keeps(quickTimeStreams(), "in.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "out.mp4"));
    EXPECT_FALSE(keeps(matroska, "in.mkv", "matroska,webm", "out.mp4")) << "another container";
    EXPECT_FALSE(keeps(matroska, "in.mkv", "matroska,webm", "out.webm")) << "WebM is stricter than Matroska";
    // MOV and MP4 share a demuxer name, so the extensions have to tell them apart.
    EXPECT_FALSE(keeps(quickTimeStreams(), "in.mov", "mov,mp4,m4a,3gp,3g2,mj2", "out.mp4"));
    EXPECT_FALSE(keeps(matroska, "in.mkv", "avi", "out.mkv")) << "the extension does not match the content";
    EXPECT_FALSE(keeps(matroska, "in.mkv", "", "out.mkv"));
    // Equal extensions are not enough when the container is unknown.
    EXPECT_FALSE(keeps(matroska, "in.unknown", "matroska,webm", "out.unknown"));
}

} // namespace
} // namespace TalvoKit

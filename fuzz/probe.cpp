// ffprobe's reports: any bytes are read or refused with the product's own error, and what is
// read is consistent; a plan made from any streams read refuses or drops only what it names.
#include "FuzzSupport.h"
#include "TalvoKit/Media/MuxPlan.h"
#include "TalvoKit/Media/ProbeReport.h"
#include "TalvoKit/Platform/ShellError.h"

#include <algorithm>
#include <cmath>

using namespace TalvoKit;

namespace {

void planEveryContainer(std::string_view report) {
    std::vector<MediaStream> streams;
    try {
        streams = ProbeReport::readStreams(report);
    } catch (const ShellError&) {
        return;
    }
    for (const char* output : {"o.mkv", "o.webm", "o.mp4", "o.m4v", "o.mov", "o.avi", "o.ts"}) {
        try {
            const auto plan = MuxPlan::make(streams, "subrip", output);
            for (const int64_t dropped : plan.dropped)
                Fuzz::check(std::any_of(streams.begin(), streams.end(),
                                        [&](const MediaStream& s) { return s.index == dropped; }),
                            "only streams of the source are dropped");
            Fuzz::check(plan.warnings.size() <= plan.dropped.size(), "a warning per dropped stream at most");
        } catch (const Error&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    planEveryContainer(Fuzz::text(data, size));
    MediaInfo info;
    try {
        info = ProbeReport::readInfo(Fuzz::text(data, size), "/videos/movie.mkv");
    } catch (const ShellError&) {
        return 0;
    }
    Fuzz::check(info.path == "/videos/movie.mkv", "the report keeps the file's address");
    Fuzz::check(info.sizeBytes == 0, "the size is left to the caller");
    if (info.duration)
        Fuzz::check(std::isfinite(*info.duration), "a duration is a finite number");
    info.spanishStatus();
    info.pickSource("eng");
    info.pickSource("spa");
    return 0;
}

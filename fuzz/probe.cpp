// ffprobe's report: any bytes are read or refused with the product's own error, and what is read
// is consistent.
#include "FuzzSupport.h"
#include "TalvoKit/Media/FFmpeg.h"
#include "TalvoKit/Platform/ShellError.h"

#include <cmath>

using namespace TalvoKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MediaInfo info;
    try {
        info = FFmpeg::readProbeReport(Fuzz::text(data, size), "/videos/movie.mkv");
    } catch (const ShellError&) {
        return 0;
    }
    Fuzz::check(info.url == "/videos/movie.mkv", "the report keeps the file's address");
    Fuzz::check(info.sizeBytes == 0, "the size is left to the caller");
    if (info.duration)
        Fuzz::check(std::isfinite(*info.duration), "a duration is a finite number");
    info.spanishStatus();
    info.pickSource("eng");
    info.pickSource("spa");
    return 0;
}

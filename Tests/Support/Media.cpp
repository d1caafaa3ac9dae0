/*
 * Finds ffmpeg, runs it to make sample files and builds the inputs given to it.
 */
#include "Support/Media.h"

#include "TalvoKit/Platform/Shell.h"

#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace TalvoKit::Testing {

const FFmpeg& tools() {
    // The search runs once per process and its result is kept, even a miss, so each later call
    // throws again without searching.
    static const auto found = FFmpeg::locate(std::nullopt);
    if (!found)
        throw std::runtime_error("ffmpeg and ffprobe must be installed for these tests");
    return *found;
}

void makeWithFFmpeg(const std::vector<std::string>& arguments) {
    // Without -y ffmpeg would refuse or ask about an existing output; "error" keeps stderr down to
    // what the exception should quote.
    std::vector<std::string> all = {"-y", "-v", "error"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto result = Shell::run(tools().ffmpeg, all);
    if (!result.ok())
        throw std::runtime_error("ffmpeg could not make the sample media: " + result.stderrText);
}

std::vector<std::string> tinyVideoInput(double seconds, const std::string& size) {
    std::ostringstream source;
    source << "color=black:s=" << size << ":r=5:d=" << seconds;
    return {"-f", "lavfi", "-i", source.str()};
}

std::string numberedSubRip(int lines) {
    std::ostringstream text;
    for (int line = 1; line <= lines; ++line) {
        // Cue 61 starts at second 60 and gives "00:01:00,000 --> 00:01:00,500". The hour is fixed
        // at 00, so `lines` must stay within 3600.
        const int start = line - 1;
        const auto stamp = [](int second, int milliseconds) {
            std::ostringstream out;
            out << "00:" << std::setfill('0') << std::setw(2) << second / 60 << ':' << std::setw(2)
                << second % 60 << ',' << std::setw(3) << milliseconds;
            return out.str();
        };
        text << line << '\n'
             << stamp(start, 0) << " --> " << stamp(start, 500) << "\nLine " << line << ".\n\n";
    }
    return text.str();
}

} // namespace TalvoKit::Testing

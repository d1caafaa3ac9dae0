#include "doraviva-cli/ProgressDisplay.h"

#include "doraviva-cli/TerminalText.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unistd.h>

namespace DoravIVA {
using TalvoKit::JobUpdate;

namespace {

constexpr int barWidth = 24;

std::string describe(const JobUpdate& update) {
    std::string text(TalvoKit::label(update.stage));
    if (!update.detail.empty())
        text += ": " + TerminalText::name(update.detail);
    return text;
}

std::string percent(double fraction) {
    return std::to_string(static_cast<int>(std::lround(fraction * 100))) + " %";
}

} // namespace

ProgressDisplay::ProgressDisplay(std::FILE* stream) : stream_(stream), live_(isatty(fileno(stream)) != 0) {}

void ProgressDisplay::show(const JobUpdate& update) {
    if (!live_) {
        std::string line = describe(update);
        if (update.progress)
            line += " (" + percent(*update.progress) + ")";
        std::fprintf(stream_, "%s\n", line.c_str());
        std::fflush(stream_);
        return;
    }
    std::string bar;
    if (update.progress) {
        const auto filled = static_cast<int>(std::lround(std::clamp(*update.progress, 0.0, 1.0) * barWidth));
        bar = "[" + std::string(static_cast<size_t>(filled), '#') +
              std::string(static_cast<size_t>(barWidth - filled), '-') + "] " + percent(*update.progress) +
              "  ";
    }
    std::fprintf(stream_, "\r\x1b[K%s%s", bar.c_str(), describe(update).c_str());
    std::fflush(stream_);
    drawn_ = true;
}

void ProgressDisplay::finish() {
    if (live_ && drawn_)
        std::fprintf(stream_, "\r\x1b[K");
    drawn_ = false;
    std::fflush(stream_);
}

} // namespace DoravIVA

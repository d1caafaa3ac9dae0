#include "TalvoKit/Subtitles/CueRuns.h"

namespace TalvoKit {

CueRuns::CueRuns(Rule rule, std::size_t runSize, RunHandler take)
    : rule_(std::move(rule)), runSize_(runSize), take_(std::move(take)) {}

void CueRuns::add(std::string_view piece) {
    pending_ += piece;
    for (std::size_t end = pending_.find('\n', unread_); end != std::string::npos;
         end = pending_.find('\n', unread_))
        readLine(end);
}

void CueRuns::readLine(std::size_t lineEnd) {
    std::string_view line(pending_.data() + unread_, lineEnd - unread_);
    const std::uint64_t offset = start_ + unread_;
    unread_ = lineEnd + 1;
    if (!cutting_)
        return;
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    // Parsing ends a line at a lone "\r" too, which this reading does not see.
    if (line.find('\r') != std::string_view::npos) {
        cutting_ = false;
        return;
    }
    const Mark mark = rule_(line, offset);
    if (mark.headEnds && head_.empty()) {
        head_ = pending_.substr(0, offset - start_);
        pending_.erase(0, head_.size());
        unread_ -= head_.size();
        start_ = offset;
    }
    if (mark.cueStart && *mark.cueStart > start_ && *mark.cueStart - start_ >= runSize_)
        cutBefore(*mark.cueStart);
}

void CueRuns::cutBefore(std::uint64_t offset) {
    const auto length = static_cast<std::size_t>(offset - start_);
    take_(head_ + pending_.substr(0, length));
    pending_.erase(0, length);
    unread_ -= length;
    start_ = offset;
}

void CueRuns::finish() {
    // A cut leaves the cue it was made before pending, so there is always a last run.
    take_(head_ + pending_);
    pending_.clear();
}

} // namespace TalvoKit

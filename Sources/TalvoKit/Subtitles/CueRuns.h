#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace TalvoKit {

/// Cuts a subtitle text, handed over in pieces of any size, into runs of whole cues, each of
/// which parses to exactly the cues that parsing the whole text finds in it, told no more than
/// how many cues came before it (SubRip numbers a cue without its counter by its place): a file
/// as long as a season can then be read back without its text or its document ever whole in
/// memory. The format says, line by line, where a cue surely begins (a `Rule`); a run is cut
/// only there, once it has grown to the run size, and the format's head (an ASS script's
/// sections before its first event) stands before every run. A line ending in a lone "\r" (an
/// old Mac file) ends the cutting: the rest goes as one run.
class CueRuns {
public:
    /// What a line tells a format about where cues begin.
    struct Mark {
        /// The byte offset in the whole text before which a cue surely begins.
        std::optional<std::uint64_t> cueStart;
        /// The text before this line is the head, put before every run.
        bool headEnds = false;
    };
    /// Reads one line, without its line ending, that begins at byte `offset` of the whole text;
    /// called for every line in order.
    using Rule = std::function<Mark(std::string_view line, std::uint64_t offset)>;
    /// Takes one run: the head and a stretch of whole cues.
    using RunHandler = std::function<void(std::string_view run)>;

    CueRuns(Rule rule, std::size_t runSize, RunHandler take);

    /// The next piece of the text.
    void add(std::string_view piece);
    /// Hands over what is left, as the last run (the whole text, if it was never cut).
    void finish();

private:
    /// Reads the line that ends at `lineEnd` (its "\n") of what is pending.
    void readLine(std::size_t lineEnd);
    /// Hands over the pending text before byte `offset` of the whole as one run.
    void cutBefore(std::uint64_t offset);

    Rule rule_;
    std::size_t runSize_;
    RunHandler take_;
    std::string head_;
    /// The text not handed over yet, which begins at byte `start_` of the whole.
    std::string pending_;
    std::uint64_t start_ = 0;
    /// Where, in `pending_`, the next line to read begins.
    std::size_t unread_ = 0;
    bool cutting_ = true;
};

} // namespace TalvoKit

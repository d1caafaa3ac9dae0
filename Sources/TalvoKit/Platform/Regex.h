#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unicode/uversion.h>
#include <vector>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace TalvoKit {

/// A compiled ICU regular expression matched directly over UTF-8 text. A `Regex` is immutable
/// and may be shared by any number of threads; keep each fixed pattern in a function-local
/// `static const` next to its use so that it is compiled once per process.
class Regex {
public:
    struct Options {
        bool caseInsensitive = false;
        /// "^" and "$" match at every line break, not only at the ends of the text.
        bool multiline = false;
        /// "." matches line breaks too.
        bool dotAll = false;
    };

    /// One match: byte ranges into the subject, which must outlive the match.
    class Match {
    public:
        /// Whether group `group` took part in the match (group 0 always does).
        bool matched(std::size_t group = 0) const;
        std::string_view text(std::size_t group = 0) const;
        std::size_t begin(std::size_t group = 0) const;
        std::size_t end(std::size_t group = 0) const;
        std::size_t groupCount() const { return ranges_.size() - 1; }

    private:
        friend class Regex;

        /// The groups' byte ranges, (-1, -1) for a group that did not take part. The first few
        /// are kept inline, so that most matches allocate nothing.
        class Ranges {
        public:
            using Range = std::pair<std::ptrdiff_t, std::ptrdiff_t>;
            void reserve(std::size_t count) {
                if (count > inlineCapacity)
                    overflow_.reserve(count - inlineCapacity);
            }
            void emplace_back(std::ptrdiff_t first, std::ptrdiff_t last) {
                if (size_ < inlineCapacity)
                    inline_[size_] = {first, last};
                else
                    overflow_.emplace_back(first, last);
                ++size_;
            }
            /// Throws std::out_of_range for a group the pattern does not have.
            const Range& at(std::size_t index) const;
            std::size_t size() const { return size_; }

        private:
            static constexpr std::size_t inlineCapacity = 4;
            std::array<Range, inlineCapacity> inline_{};
            std::vector<Range> overflow_;
            std::size_t size_ = 0;
        };

        std::string_view subject_;
        Ranges ranges_;
    };

    /// Compiles `pattern` (ICU syntax); throws std::invalid_argument with ICU's reason if it is
    /// not a valid pattern.
    explicit Regex(std::string_view pattern);
    Regex(std::string_view pattern, Options options);
    ~Regex();
    Regex(Regex&& other) noexcept;
    Regex& operator=(Regex&& other) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    /// Whether the pattern matches anywhere in the text.
    bool search(std::string_view text) const;
    /// Whether the pattern matches the whole text.
    bool matchesWhole(std::string_view text) const;
    std::optional<Match> firstMatch(std::string_view text) const;
    /// A match of the whole text, with its groups.
    std::optional<Match> wholeMatch(std::string_view text) const;
    std::vector<Match> allMatches(std::string_view text) const;

    /// Replaces every match with what `replacement` makes of it.
    std::string replaceAll(std::string_view text,
                           const std::function<std::string(const Match&)>& replacement) const;
    /// Replaces every match with a template in which "$n" stands for group n and "\$" for "$".
    std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;

    const std::string& pattern() const { return pattern_; }

private:
    template <typename Visit> void scan(std::string_view text, bool whole, Visit visit) const;

    std::string pattern_;
    std::unique_ptr<icu::RegexPattern> compiled_;
    std::size_t id_;
};

} // namespace TalvoKit

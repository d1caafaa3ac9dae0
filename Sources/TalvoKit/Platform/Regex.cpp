#include "TalvoKit/Platform/Regex.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <stdexcept>
#include <unicode/regex.h>
#include <unicode/utext.h>

namespace TalvoKit {
namespace {

std::atomic<std::size_t> nextRegexID{1};

/// ICU matchers are not thread-safe and are dear to create, so each thread keeps the matchers
/// of the patterns it used last. The cache is small and bounded; a pattern evicted from it is
/// simply matched with a new matcher next time.
class MatcherCache {
public:
    icu::RegexMatcher& matcher(std::size_t id, const icu::RegexPattern& pattern) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].id == id) {
                std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i),
                            entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return *entries_.front().matcher;
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> made(pattern.matcher(status));
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("ICU matcher unavailable: ") + u_errorName(status));
        if (entries_.size() == capacity)
            entries_.pop_back();
        entries_.insert(entries_.begin(), Entry{id, std::move(made)});
        return *entries_.front().matcher;
    }

private:
    static constexpr size_t capacity = 16;
    struct Entry {
        std::size_t id;
        std::unique_ptr<icu::RegexMatcher> matcher;
    };
    std::vector<Entry> entries_;
};

/// A matcher bound to one UTF-8 subject for the span of one operation.
class BoundMatcher {
public:
    BoundMatcher(icu::RegexMatcher& matcher, std::string_view text) : matcher_(matcher) {
        UErrorCode status = U_ZERO_ERROR;
        utext_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        matcher_.reset(utext_);
    }
    ~BoundMatcher() {
        UErrorCode status = U_ZERO_ERROR;
        // Detach the matcher from our text before the UText goes away.
        UText* empty = utext_openUTF8(nullptr, "", 0, &status);
        matcher_.reset(empty);
        utext_close(empty);
        utext_close(utext_);
    }
    BoundMatcher(const BoundMatcher&) = delete;
    BoundMatcher& operator=(const BoundMatcher&) = delete;
    icu::RegexMatcher* operator->() { return &matcher_; }

private:
    icu::RegexMatcher& matcher_;
    UText* utext_ = nullptr;
};

uint32_t icuFlags(const Regex::Options& options) {
    uint32_t flags = 0;
    if (options.caseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options.multiline)
        flags |= UREGEX_MULTILINE;
    if (options.dotAll)
        flags |= UREGEX_DOTALL;
    return flags;
}

} // namespace

bool Regex::Match::matched(std::size_t group) const {
    return ranges_.at(group).first >= 0;
}

std::string_view Regex::Match::text(std::size_t group) const {
    const auto [first, last] = ranges_.at(group);
    if (first < 0)
        return {};
    return subject_.substr(static_cast<size_t>(first), static_cast<size_t>(last - first));
}

std::size_t Regex::Match::begin(std::size_t group) const {
    return static_cast<size_t>(ranges_.at(group).first);
}

std::size_t Regex::Match::end(std::size_t group) const {
    return static_cast<size_t>(ranges_.at(group).second);
}

Regex::Regex(std::string_view pattern) : Regex(pattern, Options{}) {}

Regex::Regex(std::string_view pattern, Options options) : pattern_(pattern), id_(nextRegexID++) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const auto unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    compiled_.reset(icu::RegexPattern::compile(unicode, icuFlags(options), parseError, status));
    if (U_FAILURE(status))
        throw std::invalid_argument("invalid pattern " + pattern_ + ": " + u_errorName(status));
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

template <typename Visit> void Regex::scan(std::string_view text, bool whole, Visit visit) const {
    thread_local MatcherCache cache;
    BoundMatcher matcher(cache.matcher(id_, *compiled_), text);
    UErrorCode status = U_ZERO_ERROR;
    const auto capture = [&] {
        Match match;
        match.subject_ = text;
        const int32_t groups = matcher->groupCount();
        match.ranges_.reserve(static_cast<size_t>(groups) + 1);
        for (int32_t group = 0; group <= groups; ++group)
            match.ranges_.emplace_back(matcher->start64(group, status), matcher->end64(group, status));
        return match;
    };
    if (whole) {
        if (matcher->matches(status))
            visit(capture());
        return;
    }
    while (matcher->find(status) && U_SUCCESS(status))
        if (!visit(capture()))
            return;
}

bool Regex::search(std::string_view text) const {
    return firstMatch(text).has_value();
}

bool Regex::matchesWhole(std::string_view text) const {
    return wholeMatch(text).has_value();
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const {
    std::optional<Match> found;
    scan(text, false, [&](Match match) {
        found = std::move(match);
        return false;
    });
    return found;
}

std::optional<Regex::Match> Regex::wholeMatch(std::string_view text) const {
    std::optional<Match> found;
    scan(text, true, [&](Match match) {
        found = std::move(match);
        return false;
    });
    return found;
}

std::vector<Regex::Match> Regex::allMatches(std::string_view text) const {
    std::vector<Match> found;
    scan(text, false, [&](Match match) {
        found.push_back(std::move(match));
        return true;
    });
    return found;
}

std::string Regex::replaceAll(std::string_view text,
                              const std::function<std::string(const Match&)>& replacement) const {
    std::string out;
    size_t copied = 0;
    scan(text, false, [&](const Match& match) {
        out.append(text.substr(copied, match.begin() - copied));
        out += replacement(match);
        copied = match.end();
        return true;
    });
    if (copied == 0 && out.empty())
        return std::string(text);
    out.append(text.substr(copied));
    return out;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const {
    return replaceAll(text, [replacementTemplate](const Match& match) {
        std::string out;
        for (size_t i = 0; i < replacementTemplate.size(); ++i) {
            const char c = replacementTemplate[i];
            if (c == '\\' && i + 1 < replacementTemplate.size()) {
                out += replacementTemplate[++i];
            } else if (c == '$' && i + 1 < replacementTemplate.size() &&
                       std::isdigit(static_cast<unsigned char>(replacementTemplate[i + 1]))) {
                const auto group = static_cast<size_t>(replacementTemplate[++i] - '0');
                if (group <= match.groupCount())
                    out += match.text(group);
            } else {
                out += c;
            }
        }
        return out;
    });
}

} // namespace TalvoKit

#include "TalvoKit/Platform/Regex.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <stdexcept>
#include <unicode/regex.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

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

/// Each thread's UText headers, opened once and re-pointed at every subject. A matcher takes
/// its own shallow clone of the subject when it is reset, so one header serves any nesting of
/// scans on the thread without allocating.
struct ThreadTexts {
    UText subject = UTEXT_INITIALIZER;
    UText empty = UTEXT_INITIALIZER;
    ThreadTexts() {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&empty, "", 0, &status);
    }
    ~ThreadTexts() {
        utext_close(&subject);
        utext_close(&empty);
    }
    ThreadTexts(const ThreadTexts&) = delete;
    ThreadTexts& operator=(const ThreadTexts&) = delete;
};

/// A short subject copied to UTF-16, which ICU matches about twice as fast as UTF-8 through a
/// UText, with the way back from UTF-16 indices to byte offsets.
class WideSubject {
public:
    /// Subjects up to this size are copied; longer ones are matched in place.
    static constexpr size_t maximumBytes = size_t{64} * 1024;

    /// Copies valid UTF-8; false (and nothing to use) for invalid bytes, which are left to
    /// the UText path so that they are treated exactly as there.
    bool assign(std::string_view text) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const auto length = static_cast<int32_t>(text.size());
        // A UTF-16 copy never has more units than the UTF-8 text has bytes.
        UChar* units = text_.getBuffer(length + 1);
        offsets_.resize(static_cast<size_t>(length) + 1);
        int32_t written = 0;
        for (int32_t offset = 0; offset < length;) {
            if (bytes[offset] < 0x80) {
                offsets_[static_cast<size_t>(written)] = offset;
                units[written++] = bytes[offset++];
                continue;
            }
            const int32_t start = offset;
            UChar32 c = 0;
            U8_NEXT(bytes, offset, length, c);
            if (c < 0) {
                text_.releaseBuffer(0);
                return false;
            }
            offsets_[static_cast<size_t>(written)] = start;
            if (c > 0xFFFF)
                offsets_[static_cast<size_t>(written) + 1] = start;
            U16_APPEND_UNSAFE(units, written, c);
        }
        offsets_[static_cast<size_t>(written)] = length;
        text_.releaseBuffer(written);
        return true;
    }

    const icu::UnicodeString& text() const { return text_; }

    std::ptrdiff_t byteOffset(int64_t index) const {
        return index < 0 ? static_cast<std::ptrdiff_t>(index) : offsets_[static_cast<size_t>(index)];
    }

private:
    icu::UnicodeString text_;
    /// The byte offset of every UTF-16 index, and of the end.
    std::vector<int32_t> offsets_;
};

/// A matcher bound to one UTF-8 subject for the span of one operation.
class BoundMatcher {
public:
    BoundMatcher(icu::RegexMatcher& matcher, std::string_view text) : matcher_(matcher) {
        thread_local ThreadTexts texts;
        texts_ = &texts;
        // One copy buffer per nesting level: a scan may run inside the visitor of another.
        thread_local std::vector<std::unique_ptr<WideSubject>> wide;
        thread_local size_t depth = 0;
        depth_ = &depth;
        if (text.size() <= WideSubject::maximumBytes) {
            if (wide.size() == depth)
                wide.push_back(std::make_unique<WideSubject>());
            if (wide[depth]->assign(text)) {
                wide_ = wide[depth].get();
                ++depth;
                matcher_.reset(wide_->text());
                return;
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&texts.subject, text.data(), static_cast<int64_t>(text.size()), &status);
        matcher_.reset(&texts.subject);
    }
    // The subject may go away once the operation is over, and a copy buffer is reused by the
    // next scan, so the cached matcher lets go of either.
    ~BoundMatcher() {
        matcher_.reset(&texts_->empty);
        if (wide_)
            --*depth_;
    }
    BoundMatcher(const BoundMatcher&) = delete;
    BoundMatcher& operator=(const BoundMatcher&) = delete;
    icu::RegexMatcher* operator->() { return &matcher_; }

    /// The byte offset in the UTF-8 subject of a position the matcher reports.
    std::ptrdiff_t byteOffset(int64_t position) const {
        return wide_ ? wide_->byteOffset(position) : static_cast<std::ptrdiff_t>(position);
    }

private:
    icu::RegexMatcher& matcher_;
    ThreadTexts* texts_ = nullptr;
    WideSubject* wide_ = nullptr;
    size_t* depth_ = nullptr;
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

const Regex::Match::Ranges::Range& Regex::Match::Ranges::at(std::size_t index) const {
    if (index >= size_)
        throw std::out_of_range("no such group in the pattern");
    return index < inlineCapacity ? inline_[index] : overflow_[index - inlineCapacity];
}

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
            match.ranges_.emplace_back(matcher.byteOffset(matcher->start64(group, status)),
                                       matcher.byteOffset(matcher->end64(group, status)));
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

/*
 * Keeps the values of an event line in one comma-joined string and finds each by scanning for
 * commas, or through a table of offsets once a value before the last holds a comma of its own.
 * Reads hand out views into that string, so a later `set` can leave them dangling. Writing splices
 * the string and then shifts the offsets behind the splice, so both stay in step.
 */
#include "TalvoKit/Subtitles/Ass/AssFields.h"

#include <ostream>
#include <stdexcept>

namespace TalvoKit {

std::ostream& operator<<(std::ostream& out, const AssFields::Field& field) {
    return out << std::string_view(field);
}

AssFields::Iterator& AssFields::Iterator::operator++() {
    ++index_;
    // Stepping onto the end leaves `start_` where it was: no comma follows the last value, and
    // iterators compare by index alone.
    if (index_ < fields_->count_)
        start_ = fields_->starts_ ? (*fields_->starts_)[index_] : fields_->joined_.find(',', start_) + 1;
    return *this;
}

AssFields::AssFields(const std::vector<std::string>& values) : count_(values.size()) {
    size_t size = values.size();
    for (const auto& value : values)
        size += value.size();
    joined_.reserve(size);
    bool commaInside = false;
    for (size_t k = 0; k < values.size(); ++k) {
        if (k > 0)
            joined_ += ',';
        joined_ += values[k];
        // A comma in the last value does no harm, since that value runs to the end of the string.
        commaInside = commaInside || (k + 1 < values.size() && values[k].find(',') != std::string::npos);
    }
    if (!commaInside)
        return;
    starts_ = std::make_unique<std::vector<size_t>>();
    starts_->reserve(values.size());
    size_t at = 0;
    for (const auto& value : values) {
        starts_->push_back(at);
        at += value.size() + 1;
    }
}

AssFields::AssFields(const AssFields& other)
    : joined_(other.joined_),
      starts_(other.starts_ ? std::make_unique<std::vector<size_t>>(*other.starts_) : nullptr),
      count_(other.count_) {}

// The copy is complete before it is moved in, so a failed allocation leaves this object as it was.
AssFields& AssFields::operator=(const AssFields& other) {
    if (this != &other)
        *this = AssFields(other);
    return *this;
}

// Without the table this costs a scan over all earlier values; `index` is not checked here.
size_t AssFields::start(size_t index) const {
    if (starts_)
        return (*starts_)[index];
    size_t at = 0;
    for (size_t k = 0; k < index; ++k)
        at = joined_.find(',', at) + 1;
    return at;
}

std::string_view AssFields::value(size_t index, size_t start) const {
    const std::string_view all = joined_;
    if (index + 1 >= count_)
        return all.substr(start);
    // The next value's offset less one is the separating comma.
    const size_t end = starts_ ? (*starts_)[index + 1] - 1 : all.find(',', start);
    return all.substr(start, end - start);
}

std::string_view AssFields::operator[](size_t index) const {
    return value(index, start(index));
}

std::string_view AssFields::at(size_t index) const {
    if (index >= count_)
        throw std::out_of_range("AssFields::at");
    return (*this)[index];
}

AssFields::Field AssFields::at(size_t index) {
    if (index >= count_)
        throw std::out_of_range("AssFields::at");
    return {*this, index};
}

void AssFields::recordStarts() {
    auto starts = std::make_unique<std::vector<size_t>>();
    starts->reserve(count_);
    for (const std::string_view field : *this)
        starts->push_back(static_cast<size_t>(field.data() - joined_.data()));
    // Stored only after the walk, which still finds its way by commas while `starts_` is null.
    starts_ = std::move(starts);
}

void AssFields::set(size_t index, std::string_view value) {
    if (index >= count_)
        throw std::out_of_range("AssFields::set");
    const bool last = index + 1 == count_;
    // Must come before the splice: afterwards the new comma would pass for a separator.
    if (!starts_ && !last && value.find(',') != std::string_view::npos)
        recordStarts();
    const size_t from = start(index);
    const size_t to = from + this->value(index, from).size();
    const size_t size = joined_.size() - (to - from) + value.size();
    if (size <= joined_.capacity()) {
        // In place when it fits: a translated text is often no longer than the original.
        joined_.replace(from, to - from, value);
    } else {
        // Otherwise a new string of the exact size: one grown in place would double its capacity.
        std::string next;
        next.reserve(size);
        next.append(joined_, 0, from);
        next.append(value);
        next.append(joined_, to);
        joined_ = std::move(next);
    }
    // Setting value 1 of "0,a,b" to "x,y" moves the last offset from 4 to 4 − 1 + 3 = 6.
    if (starts_)
        for (size_t k = index + 1; k < count_; ++k)
            (*starts_)[k] = (*starts_)[k] - (to - from) + value.size();
}

} // namespace TalvoKit

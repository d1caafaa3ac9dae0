#pragma once

#include <cstddef>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TalvoKit {

/// The comma-separated values of an event line, held as the one text they make joined by
/// commas: a file of tens of thousands of events then costs one allocation per event instead of
/// one string per column. Values read as views; `fields[k] = value` replaces one.
class AssFields {
public:
    /// One value, writable in place: `fields[k] = "text"`.
    class Field {
    public:
        Field(AssFields& fields, std::size_t index) : fields_(&fields), index_(index) {}
        Field(const Field&) = default;
        Field& operator=(std::string_view value) {
            fields_->set(index_, value);
            return *this;
        }
        Field& operator=(const Field& other) {
            if (this == &other)
                return *this;
            return *this = std::string_view(other);
        }
        operator std::string_view() const { return std::as_const(*fields_)[index_]; }
        friend bool operator==(const Field& field, std::string_view text) {
            return std::string_view(field) == text;
        }
        friend std::ostream& operator<<(std::ostream& out, const Field& field);

    private:
        AssFields* fields_;
        std::size_t index_;
    };

    /// Walks the values in order, each step from where the last one ended.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = std::string_view;

        Iterator() = default;
        Iterator(const AssFields* fields, std::size_t index, std::size_t start)
            : fields_(fields), index_(index), start_(start) {}
        std::string_view operator*() const { return fields_->value(index_, start_); }
        Iterator& operator++();
        Iterator operator++(int) {
            auto before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const AssFields* fields_ = nullptr;
        std::size_t index_ = 0;
        std::size_t start_ = 0;
    };

    AssFields() = default;
    /// Values already joined: `count` of them, every one but the last free of commas.
    AssFields(std::string joined, std::size_t count) : joined_(std::move(joined)), count_(count) {}
    /// Separate values, which may hold commas anywhere.
    AssFields(const std::vector<std::string>& values);
    AssFields(const AssFields& other);
    AssFields& operator=(const AssFields& other);
    AssFields(AssFields&&) noexcept = default;
    AssFields& operator=(AssFields&&) noexcept = default;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::string_view operator[](std::size_t index) const;
    Field operator[](std::size_t index) { return {*this, index}; }
    /// As `[]`, throwing `std::out_of_range` past the end.
    std::string_view at(std::size_t index) const;
    Field at(std::size_t index);
    /// Replaces one value; the others keep their text.
    void set(std::size_t index, std::string_view value);
    Iterator begin() const { return {this, 0, 0}; }
    Iterator end() const { return {this, count_, 0}; }
    /// Every value, joined by commas.
    std::string_view joined() const { return joined_; }

private:
    /// Byte offset of value `index`.
    std::size_t start(std::size_t index) const;
    /// Value `index`, which begins at `start`.
    std::string_view value(std::size_t index, std::size_t start) const;
    /// Records where every value begins, once a value other than the last holds a comma.
    void recordStarts();

    std::string joined_;
    /// Where each value begins; only once commas no longer separate the values alone.
    std::unique_ptr<std::vector<std::size_t>> starts_;
    std::size_t count_ = 0;
};

} // namespace TalvoKit

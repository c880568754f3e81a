#pragma once
// The two arrays a find-all fills: byte strings end to end in one block, and 32-bit integers.
#include "rtl/MemoryBlock.h"
#include "rtl/PackedStrings.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>

// A resizable array of byte strings; growing it adds empty strings. It is filled by appending
// and read by index: the strings lie end to end in one block (rtl::PackedStrings).
class TWatchStrArray {
public:
    class const_iterator;
    using iterator = const_iterator;
    using value_type = std::string_view;

    TWatchStrArray() = default;
    TWatchStrArray(std::initializer_list<std::string_view> strings);

    // Returns the number of strings.
    std::size_t size() const noexcept { return strings_.size(); }

    // Returns true when there are no strings.
    bool empty() const noexcept { return strings_.empty(); }

    // Returns string i (i < size()); the view lives as long as the array is not changed.
    std::string_view operator[](std::size_t i) const noexcept { return strings_[i]; }

    // Makes room for count strings of bytes bytes in all; throws std::length_error for 4 GiB.
    void reserve(std::size_t count, std::size_t bytes) { strings_.reserve(count, bytes); }

    // Appends a copy of the string; throws std::length_error when the strings would hold 4 GiB.
    void push_back(std::string_view string) { strings_.push_back(string); }

    // Drops strings from the end, or appends empty strings, until there are count.
    void resize(std::size_t count) { strings_.resize(count); }

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;

    friend bool operator==(const TWatchStrArray& left, const TWatchStrArray& right)
    {
        return left.strings_ == right.strings_;
    }

private:
    rtl::PackedStrings strings_;
};

// Walks the strings in order.
class TWatchStrArray::const_iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    const_iterator(const TWatchStrArray* array, std::size_t index) : array_(array), index_(index) {}

    std::string_view operator*() const noexcept { return (*array_)[index_]; }
    const_iterator& operator++() noexcept
    {
        ++index_;
        return *this;
    }
    const_iterator operator++(int) noexcept
    {
        const_iterator before = *this;
        ++index_;
        return before;
    }
    bool operator==(const const_iterator& other) const noexcept = default;

private:
    const TWatchStrArray* array_ = nullptr;
    std::size_t index_ = 0;
};

inline TWatchStrArray::const_iterator TWatchStrArray::begin() const noexcept { return {this, 0}; }

inline TWatchStrArray::const_iterator TWatchStrArray::end() const noexcept { return {this, size()}; }

// A resizable array of 32-bit integers; growing it adds zeros. It can take over a memory block
// as its elements, as a find-all does with its buffers.
class TWatchIntArray {
public:
    using value_type = std::int32_t;
    using iterator = std::int32_t*;
    using const_iterator = const std::int32_t*;

    TWatchIntArray() = default;
    TWatchIntArray(std::initializer_list<std::int32_t> values);

    // Takes storage over; its first count integers, in the machine's byte order, become the
    // elements (count * 4 <= storage.size()).
    TWatchIntArray(rtl::OwnedBlock storage, std::size_t count) noexcept;

    // Returns the number of elements.
    std::size_t size() const noexcept { return size_; }

    // Returns true when there are no elements.
    bool empty() const noexcept { return size_ == 0; }

    // Returns the number of elements the storage holds before it must grow.
    std::size_t capacity() const noexcept { return storage_.size() / sizeof(std::int32_t); }

    // Returns the first element's address, null while the array has no storage.
    std::int32_t* data() noexcept { return reinterpret_cast<std::int32_t*>(storage_.data()); }
    const std::int32_t* data() const noexcept { return reinterpret_cast<const std::int32_t*>(storage_.data()); }

    // Returns element i (i < size()).
    std::int32_t& operator[](std::size_t i) noexcept { return data()[i]; }
    std::int32_t operator[](std::size_t i) const noexcept { return data()[i]; }

    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size_; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size_; }

    // Drops elements from the end, or appends zeros, until there are count.
    void resize(std::size_t count);

    friend bool operator==(const TWatchIntArray& left, const TWatchIntArray& right) noexcept;

private:
    rtl::OwnedBlock storage_;
    std::size_t size_ = 0;
};

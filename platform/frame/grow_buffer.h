// A buffer that only grows: cleared between frames without giving its memory
// back, so that once the largest frame has been seen, nothing is allocated.
// The elements are plain values; a cleared slot keeps its old bytes until
// written again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

namespace frame {

template <class T>
class GrowBuffer {
    static_assert(std::is_trivially_copyable<T>::value, "a grow buffer holds plain values");

public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return items_.data(); }
    const T* data() const { return items_.data(); }
    T* begin() { return items_.data(); }
    T* end() { return items_.data() + size_; }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + size_; }
    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    T& back() { return items_[size_ - 1]; }

    void clear() { size_ = 0; }
    void push(const T& value) { *grow(1) = value; }
    // Makes room for n more at the end and returns where they go.
    T* grow(std::size_t n) {
        reserve(size_ + n);
        T* at = items_.data() + size_;
        size_ += n;
        return at;
    }
    void append(const T* values, std::size_t n) {
        if (n != 0) std::memcpy(static_cast<void*>(grow(n)), values, n * sizeof(T));
    }
    // Holds n elements, with unspecified values where they are new.
    void resize(std::size_t n) {
        reserve(n);
        size_ = n;
    }
    // Becomes a copy of other, reusing its own memory.
    void copyFrom(const GrowBuffer& other) {
        clear();
        append(other.data(), other.size());
    }

private:
    void reserve(std::size_t n) {
        if (n > items_.size()) items_.resize(std::max({n, 2 * items_.size(), kFirst}));
    }
    static constexpr std::size_t kFirst = 64;
    std::vector<T> items_;
    std::size_t size_ = 0;
};

}  // namespace frame

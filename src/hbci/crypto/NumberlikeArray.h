#pragma once

#include <cstdint>
#include <memory>
#include <utility>

// A growable array of number blocks (or digits), the storage under BigUnsigned and
// BigUnsignedInABase. Storage is sized exactly as asked and never shrinks: big-integer
// arithmetic reuses a result object's storage from one operation to the next.
//
// `capacity` counts the allocated elements, `length` those in use. Elements from `length`
// up to `capacity` hold unspecified values.
template <typename Element>
class NumberlikeArray {
 public:
  using Index = std::uint32_t;

  NumberlikeArray() = default;

  // Room for `capacity` elements, none in use.
  explicit NumberlikeArray(Index capacity) { allocate(capacity); }

  NumberlikeArray(const Element* elements, Index count) {
    allocate(count);
    length_ = count;
    for (Index i = 0; i < count; ++i) blocks_[i] = elements[i];
  }

  NumberlikeArray(const NumberlikeArray& other)
      : NumberlikeArray(other.blocks_.get(), other.length_) {}

  NumberlikeArray(NumberlikeArray&& other) noexcept
      : capacity_(std::exchange(other.capacity_, 0)),
        length_(std::exchange(other.length_, 0)),
        blocks_(std::move(other.blocks_)) {}

  NumberlikeArray& operator=(const NumberlikeArray& other) {
    if (this == &other) return *this;
    allocate(other.length_);
    length_ = other.length_;
    for (Index i = 0; i < length_; ++i) blocks_[i] = other.blocks_[i];
    return *this;
  }

  NumberlikeArray& operator=(NumberlikeArray&& other) noexcept {
    if (this != &other) {
      capacity_ = std::exchange(other.capacity_, 0);
      length_ = std::exchange(other.length_, 0);
      blocks_ = std::move(other.blocks_);
    }
    return *this;
  }

  ~NumberlikeArray() = default;

  // Makes room for n elements; the content is lost when the storage has to grow.
  void allocate(Index n) {
    if (capacity_ >= n) return;
    blocks_.reset();
    blocks_ = std::make_unique_for_overwrite<Element[]>(n);
    capacity_ = n;
  }

  // Makes room for n elements, keeping the first `length` ones.
  void allocateAndCopy(Index n) {
    if (capacity_ >= n) return;
    auto grown = std::make_unique_for_overwrite<Element[]>(n);
    for (Index i = 0; i < length_; ++i) grown[i] = blocks_[i];
    blocks_ = std::move(grown);
    capacity_ = n;
  }

  Index capacity() const { return capacity_; }
  Index length() const { return length_; }
  bool isEmpty() const { return length_ == 0; }

  // The caller guarantees n <= capacity().
  void setLength(Index n) { length_ = n; }

  // An element in use, or 0 beyond the length.
  Element get(Index i) const { return i < length_ ? blocks_[i] : Element(0); }

  // Direct access within the capacity; the caller keeps i < capacity().
  Element& operator[](Index i) { return blocks_[i]; }
  const Element& operator[](Index i) const { return blocks_[i]; }

  bool operator==(const NumberlikeArray& other) const {
    if (length_ != other.length_) return false;
    for (Index i = 0; i < length_; ++i) {
      if (blocks_[i] != other.blocks_[i]) return false;
    }
    return true;
  }

 private:
  Index capacity_ = 0;
  Index length_ = 0;
  std::unique_ptr<Element[]> blocks_;
};

// Arrays whose every element access is checked against the bounds, as the run time checks them:
// an index outside them, or an array that does not exist yet, is "Subscript out of range".
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "pc/run_error.h"
#include "pc/source_location.h"

namespace console {

template <typename T>
class BoundedArray {
 public:
  BoundedArray() = default;  // does not exist until `Create`
  BoundedArray(int lower, int upper, pc::SourceLocation where = pc::SourceLocation::current()) {
    Create(lower, upper, where);
  }

  // Creates the array with every element T{}; an upper bound below the lower one is an error, and
  // so is a size the memory cannot hold ("Out of memory").
  void Create(int lower, int upper, pc::SourceLocation where = pc::SourceLocation::current()) {
    if (upper < lower) pc::RaiseError(pc::error::kSubscriptOutOfRange, where);
    try {
      data_.assign(static_cast<size_t>(int64_t{upper} - lower + 1), T{});
    } catch (const std::bad_alloc&) {
      pc::RaiseError(pc::error::kOutOfMemory, where);
    }
    lower_ = lower;
    exists_ = true;
  }
  void Erase() {
    data_.clear();
    exists_ = false;
  }
  bool Exists() const { return exists_; }
  int Upper(pc::SourceLocation where = pc::SourceLocation::current()) const {
    if (!exists_) pc::RaiseError(pc::error::kSubscriptOutOfRange, where);
    return lower_ + static_cast<int>(data_.size()) - 1;
  }

  T& At(int index, pc::SourceLocation where = pc::SourceLocation::current()) {
    return data_[Offset(index, where)];
  }
  const T& At(int index, pc::SourceLocation where = pc::SourceLocation::current()) const {
    return data_[Offset(index, where)];
  }

  // The elements as one block, for primitives that take a buffer address.
  T* Data() { return data_.data(); }
  const T* Data() const { return data_.data(); }
  size_t Size() const { return data_.size(); }

 private:
  size_t Offset(int index, pc::SourceLocation where) const {
    if (!exists_ || index < lower_ || int64_t{index} - lower_ >= static_cast<int64_t>(data_.size())) {
      pc::RaiseError(pc::error::kSubscriptOutOfRange, where);
    }
    return static_cast<size_t>(index - lower_);
  }

  int lower_ = 0;
  std::vector<T> data_;
  bool exists_ = false;
};

}  // namespace console

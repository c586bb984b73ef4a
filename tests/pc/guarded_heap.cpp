// Every allocation of the machine's tests carries guard bytes just past the size asked for, checked
// when it is freed: a store one byte past a buffer the machine keeps on the heap (the BIOS data
// area, say) would otherwise land in the allocator's slack and go unseen outside a sanitizer run.
// A read of that byte sees the guard pattern, not a 0.
#include "guarded_heap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t kHeader = 16;  // keeps the pointer handed out 16-byte aligned
constexpr size_t kGuard = 8;

std::atomic<int> damaged{0};

void* Allocate(size_t size) {
  auto* base = static_cast<unsigned char*>(std::malloc(kHeader + size + kGuard));
  if (!base) throw std::bad_alloc();
  std::memcpy(base, &size, sizeof size);
  std::memset(base + kHeader + size, tests::kHeapGuardByte, kGuard);
  return base + kHeader;
}

void Free(void* p) {
  if (!p) return;
  auto* base = static_cast<unsigned char*>(p) - kHeader;
  size_t size = 0;
  std::memcpy(&size, base, sizeof size);
  for (size_t i = 0; i < kGuard; ++i) {
    if (base[kHeader + size + i] != tests::kHeapGuardByte) {
      damaged.fetch_add(1);
      break;
    }
  }
  std::free(base);
}

// No test may leave a damaged guard behind, whichever test it was.
class GuardsCheckedAtTheEnd : public testing::Environment {
 public:
  void TearDown() override {
    EXPECT_EQ(tests::DamagedHeapGuards(), 0) << "a heap block was written past its end";
  }
};
[[maybe_unused]] testing::Environment* const checked =
    testing::AddGlobalTestEnvironment(new GuardsCheckedAtTheEnd);

}  // namespace

namespace tests {
int DamagedHeapGuards() {
  return damaged.load();
}
}  // namespace tests

void* operator new(size_t size) {
  return Allocate(size);
}
void* operator new[](size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Free(p);
}
void operator delete[](void* p) noexcept {
  Free(p);
}
void operator delete(void* p, size_t) noexcept {
  Free(p);
}
void operator delete[](void* p, size_t) noexcept {
  Free(p);
}

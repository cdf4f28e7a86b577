#include "common/file_bytes.h"

#include <sys/mman.h>

#include <cstdint>

namespace zelkon::file_bytes_detail {

namespace {

constexpr size_t HUGE_PAGE = size_t{2} << 20;

size_t round_up(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

void* map_large(size_t bytes) {
  const size_t size = round_up(bytes, HUGE_PAGE);
  // One huge page more than needed, so that an aligned start lies inside;
  // what lies before and after it is given back at once.
  void* mapped = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = round_up(start, HUGE_PAGE);
  if (aligned > start) munmap(mapped, aligned - start);
  const size_t after = start + HUGE_PAGE - aligned;
  if (after > 0) munmap(reinterpret_cast<void*>(aligned + size), after);
  // Only advice: a kernel without huge pages leaves the memory as it is.
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void unmap_large(void* at, size_t bytes) { munmap(at, round_up(bytes, HUGE_PAGE)); }

}  // namespace zelkon::file_bytes_detail

// The bytes of a whole file that may run to megabytes, as the registry of a
// long-lived store does.
//
// Reading a file into fresh memory costs a page fault for every 4 KiB the
// first time it is touched; on the machines zelkon was measured on, reading
// a 3.3 MB registry so took four times as long as the read itself. A large
// buffer is therefore mapped on its own, aligned for huge pages and offered
// to the kernel for them; where the kernel gives none, it is ordinary
// memory. Small buffers come from the usual allocator.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>

namespace zelkon {

namespace file_bytes_detail {

// From this size on a buffer is mapped on its own. At 128 KiB a huge page
// already costs less than the 32 faults of 4 KiB pages (list, info and
// enable at 400 widgets were about a tenth faster); at 64 KiB the two were
// even.
constexpr size_t LARGE = size_t{1} << 17;

// nullptr when the system has no memory to give.
void* map_large(size_t bytes);
void unmap_large(void* at, size_t bytes);

}  // namespace file_bytes_detail

template <class T>
struct HugePageAllocator {
  using value_type = T;

  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n * sizeof(T) < file_bytes_detail::LARGE) return std::allocator<T>().allocate(n);
    void* at = file_bytes_detail::map_large(n * sizeof(T));
    if (at == nullptr) throw std::bad_alloc();
    return static_cast<T*>(at);
  }

  void deallocate(T* at, size_t n) {
    if (n * sizeof(T) < file_bytes_detail::LARGE) {
      std::allocator<T>().deallocate(at, n);
    } else {
      file_bytes_detail::unmap_large(at, n * sizeof(T));
    }
  }

  template <class U>
  bool operator==(const HugePageAllocator<U>&) const {
    return true;
  }
};

using FileBytes = std::basic_string<char, std::char_traits<char>, HugePageAllocator<char>>;

}  // namespace zelkon

#include "install/zip/ppmd/allocator.h"

#include <cstdlib>
#include <cstring>

namespace zelkon::zip::ppmd {

namespace {

// Sizes grow by 1 unit for the first four lists, then by 2, 3 and 4 units.
constexpr std::array<uint8_t, kIndexCount> kIndexUnits = [] {
  std::array<uint8_t, kIndexCount> units{};
  unsigned n = 0;
  for (unsigned i = 0; i < kIndexCount; ++i) {
    n += i < 4 ? 1 : i < 8 ? 2 : i < 12 ? 3 : 4;
    units[i] = static_cast<uint8_t>(n);
  }
  return units;
}();

// The smallest list whose blocks hold a given number of units (less one).
constexpr std::array<uint8_t, 128> kUnitsIndex = [] {
  std::array<uint8_t, 128> index{};
  unsigned i = 0;
  for (unsigned units = 1; units <= 128; ++units) {
    if (kIndexUnits[i] < units) ++i;
    index[units - 1] = static_cast<uint8_t>(i);
  }
  return index;
}();

static_assert(kIndexUnits[kIndexCount - 1] == 128);

// A free block starts with this stamp, which no state or context can begin
// with (a state's frequency and a context's flags never reach 0xFF).
constexpr uint32_t kFreeStamp = 0xFFFFFFFF;
constexpr unsigned kStampOffset = 0;
constexpr unsigned kUnitsOffset = 4;
constexpr unsigned kNextOffset = 8;
// The largest listed block; longer runs of glued blocks are listed in pieces.
constexpr unsigned kLargestBlock = 128;
// Allocations stolen from the text area before free blocks are glued again.
constexpr uint32_t kGlueInterval = 1 << 13;

// The smallest list whose blocks hold `units` (1 to 128) units.
unsigned units_index(unsigned units) {
  return kUnitsIndex[(units - 1) & (kLargestBlock - 1)];
}

}  // namespace

void Allocator::FreeDeleter::operator()(uint8_t* p) const { std::free(p); }

bool Allocator::reserve(uint32_t size) {
  // calloc: the pages are only touched as the model grows into them.
  base_.reset(static_cast<uint8_t*>(std::calloc(kTextStart + size, 1)));
  if (!base_) return false;
  size_ = size;
  end_ = kTextStart + size;
  last_unit_ = end_ - kUnitSize;
  return true;
}

void Allocator::reset() {
  free_list_.fill(0);
  free_count_.fill(0);
  text_ = kTextStart;
  hi_unit_ = text_ + size_;
  lo_unit_ = units_start_ = hi_unit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
  glue_count_ = 0;
}

uint8_t* Allocator::unit_bytes(uint32_t unit) {
  return &context(unit)->num_stats;
}
uint32_t Allocator::stamp(uint32_t unit) {
  return load_u32(unit_bytes(unit) + kStampOffset);
}
void Allocator::set_stamp(uint32_t unit, uint32_t value) {
  store_u32(unit_bytes(unit) + kStampOffset, value);
}
uint32_t Allocator::node_units(uint32_t unit) {
  return load_u32(unit_bytes(unit) + kUnitsOffset);
}
void Allocator::set_node_units(uint32_t unit, uint32_t value) {
  store_u32(unit_bytes(unit) + kUnitsOffset, value);
}
uint32_t Allocator::node_next(uint32_t unit) {
  return load_u32(unit_bytes(unit) + kNextOffset);
}
void Allocator::set_node_next(uint32_t unit, uint32_t value) {
  store_u32(unit_bytes(unit) + kNextOffset, value);
}

void Allocator::copy_units(uint32_t to, uint32_t from, unsigned units) {
  const uint32_t bytes = units * kUnitSize;
  if (to > end_ || from > end_ || bytes > end_ - to || bytes > end_ - from) {
    corrupt_ = true;
    return;
  }
  std::memmove(base_.get() + to, base_.get() + from, bytes);
}

void Allocator::insert_node(uint32_t ref, unsigned index) {
  set_stamp(ref, kFreeStamp);
  set_node_units(ref, kIndexUnits[index]);
  set_node_next(ref, free_list_[index]);
  free_list_[index] = ref;
  ++free_count_[index];
}

uint32_t Allocator::remove_node(unsigned index) {
  const uint32_t ref = free_list_[index];
  free_list_[index] = node_next(ref);
  --free_count_[index];
  return ref;
}

void Allocator::split_block(uint32_t ref, unsigned old_index,
                            unsigned new_index) {
  const unsigned rest = kIndexUnits[old_index] - kIndexUnits[new_index];
  free_block(ref + kIndexUnits[new_index] * kUnitSize, rest);
}

// A block whose size no list holds is listed as the next smaller size plus
// the small remainder after it.
void Allocator::free_block(uint32_t ref, unsigned units) {
  unsigned i = units_index(units);
  if (kIndexUnits[i] != units) {
    const unsigned k = kIndexUnits[--i];
    insert_node(ref + k * kUnitSize, units - k - 1);
  }
  insert_node(ref, i);
}

uint32_t Allocator::alloc_context() {
  if (hi_unit_ != lo_unit_) return hi_unit_ -= kUnitSize;
  if (free_list_[0] != 0) return remove_node(0);
  return alloc_units_rare(0);
}

uint32_t Allocator::alloc_units(unsigned index) {
  if (free_list_[index] != 0) return remove_node(index);
  const uint32_t bytes = kIndexUnits[index] * kUnitSize;
  if (hi_unit_ - lo_unit_ >= bytes) {
    const uint32_t ref = lo_unit_;
    lo_unit_ += bytes;
    return ref;
  }
  return alloc_units_rare(index);
}

uint32_t Allocator::alloc_units_rare(unsigned index) {
  if (glue_count_ == 0) {
    glue_free_blocks();
    if (free_list_[index] != 0) return remove_node(index);
  }
  unsigned i = index;
  do {
    if (++i == kIndexCount) {
      const uint32_t bytes = kIndexUnits[index] * kUnitSize;
      --glue_count_;
      if (units_start_ - text_ <= bytes) return 0;
      return units_start_ -= bytes;
    }
  } while (free_list_[i] == 0);
  const uint32_t ref = remove_node(i);
  split_block(ref, i, index);
  return ref;
}

uint32_t Allocator::expand_units(uint32_t ref, unsigned old_units) {
  const unsigned old_index = units_index(old_units);
  if (old_index == units_index(old_units + 1)) return ref;
  const uint32_t moved = alloc_units(old_index + 1);
  if (moved != 0) {
    copy_units(moved, ref, old_units);
    insert_node(ref, old_index);
  }
  return moved;
}

uint32_t Allocator::shrink_units(uint32_t ref, unsigned old_units,
                                 unsigned new_units) {
  const unsigned old_index = units_index(old_units);
  const unsigned new_index = units_index(new_units);
  if (old_index == new_index) return ref;
  if (free_list_[new_index] != 0) {
    const uint32_t moved = remove_node(new_index);
    copy_units(moved, ref, new_units);
    insert_node(ref, old_index);
    return moved;
  }
  split_block(ref, old_index, new_index);
  return ref;
}

void Allocator::free_units(uint32_t ref, unsigned units) {
  insert_node(ref, units_index(units));
}

void Allocator::free_lowest_unit(uint32_t ref) {
  if (ref != units_start_)
    insert_node(ref, 0);
  else
    units_start_ += kUnitSize;
}

uint32_t Allocator::move_units_up(uint32_t ref, unsigned units) {
  const unsigned index = units_index(units);
  if (ref - units_start_ > (1u << 14) || ref > free_list_[index]) return ref;
  const uint32_t moved = remove_node(index);
  copy_units(moved, ref, units);
  if (ref != units_start_)
    insert_node(ref, index);
  else
    units_start_ += kIndexUnits[index] * kUnitSize;
  return moved;
}

// Merges each free block with the free blocks right after it in memory and
// refills the lists from the merged blocks. The order of the walk decides
// which block later allocations get, so it follows the format's model: lists
// by rising size, each from its head.
void Allocator::glue_free_blocks() {
  glue_count_ = kGlueInterval;
  // Each unit is visited, merged and refilled at most once; more steps
  // than that mean the lists are corrupt.
  uint32_t budget = 4 * (size_ / kUnitSize);
  uint32_t node = merge_free_blocks(budget);
  free_count_.fill(0);
  while (node != 0 && --budget != 0) {
    const uint32_t next = node_next(node);
    uint32_t units = node_units(node);
    for (; units > kLargestBlock; units -= kLargestBlock) {
      insert_node(node, kIndexCount - 1);
      node += kLargestBlock * kUnitSize;
    }
    if (units != 0) free_block(node, units);
    node = next;
  }
  if (budget == 0) corrupt_ = true;
}

// Empties the lists into one chain of blocks, each grown over the free
// blocks that follow it; returns the chain's head. Blocks merged into an
// earlier one are left with 0 units.
uint32_t Allocator::merge_free_blocks(uint32_t& budget) {
  // A zero stamp at LoUnit stops merging at the unallocated gap.
  if (lo_unit_ != hi_unit_) set_stamp(lo_unit_, 0);
  uint32_t head = 0;
  uint32_t tail = 0;
  for (unsigned i = 0; i < kIndexCount; ++i) {
    uint32_t next = free_list_[i];
    free_list_[i] = 0;
    while (next != 0 && --budget != 0) {
      const uint32_t node = next;
      next = node_next(node);
      uint32_t units = node_units(node);
      if (units == 0) continue;  // already merged into the block before it
      if (tail != 0)
        set_node_next(tail, node);
      else
        head = node;
      tail = node;
      for (uint32_t after = node + units * kUnitSize;
           stamp(after) == kFreeStamp; after = node + units * kUnitSize) {
        const uint32_t more = node_units(after);
        if (more == 0 || --budget == 0) {
          corrupt_ = true;
          break;
        }
        units += more;
        set_node_units(after, 0);
      }
      set_node_units(node, units);
    }
  }
  if (tail != 0) set_node_next(tail, 0);
  return head;
}

void Allocator::expand_text_area() {
  std::array<uint32_t, kIndexCount> taken{};
  if (lo_unit_ != hi_unit_) set_stamp(lo_unit_, 0);
  while (stamp(units_start_) == kFreeStamp && !corrupt_) {
    const uint32_t units = node_units(units_start_);
    if (units == 0 || units > kLargestBlock) {
      corrupt_ = true;
      break;
    }
    set_stamp(units_start_, 0);
    ++taken[units_index(units)];
    units_start_ += units * kUnitSize;
  }
  // Unlink the blocks just given away (their stamps are now 0).
  for (unsigned i = 0; i < kIndexCount; ++i) {
    uint32_t prev = 0;  // 0: the list head itself
    uint32_t node = free_list_[i];
    while (taken[i] != 0 && node != 0 && !corrupt_) {
      const uint32_t next = node_next(node);
      if (stamp(node) == 0) {
        if (prev == 0)
          free_list_[i] = next;
        else
          set_node_next(prev, next);
        --free_count_[i];
        --taken[i];
      } else {
        prev = node;
      }
      node = next;
    }
    if (taken[i] != 0) corrupt_ = true;
  }
}

uint32_t Allocator::used_memory() const {
  uint32_t free_units = 0;
  for (unsigned i = 0; i < kIndexCount; ++i)
    free_units += free_count_[i] * kIndexUnits[i];
  return size_ - (hi_unit_ - lo_unit_) - (units_start_ - text_) -
         free_units * kUnitSize;
}

}  // namespace zelkon::zip::ppmd

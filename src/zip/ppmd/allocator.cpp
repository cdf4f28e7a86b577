#include "zip/ppmd/allocator.h"

#include <cstdlib>
#include <cstring>

namespace zelkon::zip::ppmd {

namespace {

// Sizes grow by 1 unit for the first four lists, then by 2, 3 and 4 units.
constexpr std::array<uint8_t, INDEX_COUNT> INDEX_UNITS = [] {
  std::array<uint8_t, INDEX_COUNT> units{};
  unsigned n = 0;
  for (unsigned i = 0; i < INDEX_COUNT; ++i) {
    n += i < 4 ? 1 : i < 8 ? 2 : i < 12 ? 3 : 4;
    units[i] = static_cast<uint8_t>(n);
  }
  return units;
}();

// The smallest list whose blocks hold a given number of units (less one).
constexpr std::array<uint8_t, 128> UNITS_INDEX = [] {
  std::array<uint8_t, 128> index{};
  unsigned i = 0;
  for (unsigned units = 1; units <= 128; ++units) {
    if (INDEX_UNITS[i] < units) ++i;
    index[units - 1] = static_cast<uint8_t>(i);
  }
  return index;
}();

static_assert(INDEX_UNITS[INDEX_COUNT - 1] == 128);

// A free block starts with this stamp, which no state or context can begin
// with (a state's frequency and a context's flags never reach 0xFF).
constexpr uint32_t FREE_STAMP = 0xFFFFFFFF;
constexpr unsigned STAMP_OFFSET = 0;
constexpr unsigned UNITS_OFFSET = 4;
constexpr unsigned NEXT_OFFSET = 8;
// The largest listed block; longer runs of glued blocks are listed in pieces.
constexpr unsigned LARGEST_BLOCK = 128;
// Allocations stolen from the text area before free blocks are glued again.
constexpr uint32_t GLUE_INTERVAL = 1 << 13;

// The smallest list whose blocks hold `units` (1 to 128) units.
unsigned units_index(unsigned units) {
  return UNITS_INDEX[(units - 1) & (LARGEST_BLOCK - 1)];
}

}  // namespace

void Allocator::FreeDeleter::operator()(uint8_t* p) const { std::free(p); }

bool Allocator::reserve(uint32_t size) {
  // calloc: the pages are only touched as the model grows into them.
  base_.reset(static_cast<uint8_t*>(std::calloc(TEXT_START + size, 1)));
  if (!base_) return false;
  size_ = size;
  end_ = TEXT_START + size;
  last_unit_ = end_ - UNIT_SIZE;
  return true;
}

void Allocator::reset() {
  free_list_.fill(0);
  free_count_.fill(0);
  text_ = TEXT_START;
  hi_unit_ = text_ + size_;
  lo_unit_ = units_start_ = hi_unit_ - size_ / 8 / UNIT_SIZE * 7 * UNIT_SIZE;
  glue_count_ = 0;
}

uint8_t* Allocator::unit_bytes(uint32_t unit) {
  return &context(unit)->num_stats;
}
uint32_t Allocator::stamp(uint32_t unit) {
  return load_u32(unit_bytes(unit) + STAMP_OFFSET);
}
void Allocator::set_stamp(uint32_t unit, uint32_t value) {
  store_u32(unit_bytes(unit) + STAMP_OFFSET, value);
}
uint32_t Allocator::node_units(uint32_t unit) {
  return load_u32(unit_bytes(unit) + UNITS_OFFSET);
}
void Allocator::set_node_units(uint32_t unit, uint32_t value) {
  store_u32(unit_bytes(unit) + UNITS_OFFSET, value);
}
uint32_t Allocator::node_next(uint32_t unit) {
  return load_u32(unit_bytes(unit) + NEXT_OFFSET);
}
void Allocator::set_node_next(uint32_t unit, uint32_t value) {
  store_u32(unit_bytes(unit) + NEXT_OFFSET, value);
}

void Allocator::copy_units(uint32_t to, uint32_t from, unsigned units) {
  const uint32_t bytes = units * UNIT_SIZE;
  if (to > end_ || from > end_ || bytes > end_ - to || bytes > end_ - from) {
    corrupt_ = true;
    return;
  }
  std::memmove(base_.get() + to, base_.get() + from, bytes);
}

void Allocator::insert_node(uint32_t ref, unsigned index) {
  set_stamp(ref, FREE_STAMP);
  set_node_units(ref, INDEX_UNITS[index]);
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
  const unsigned rest = INDEX_UNITS[old_index] - INDEX_UNITS[new_index];
  free_block(ref + INDEX_UNITS[new_index] * UNIT_SIZE, rest);
}

// A block whose size no list holds is listed as the next smaller size plus
// the small remainder after it.
void Allocator::free_block(uint32_t ref, unsigned units) {
  unsigned i = units_index(units);
  if (INDEX_UNITS[i] != units) {
    const unsigned k = INDEX_UNITS[--i];
    insert_node(ref + k * UNIT_SIZE, units - k - 1);
  }
  insert_node(ref, i);
}

uint32_t Allocator::alloc_context() {
  if (hi_unit_ != lo_unit_) return hi_unit_ -= UNIT_SIZE;
  if (free_list_[0] != 0) return remove_node(0);
  return alloc_units_rare(0);
}

uint32_t Allocator::alloc_units(unsigned index) {
  if (free_list_[index] != 0) return remove_node(index);
  const uint32_t bytes = INDEX_UNITS[index] * UNIT_SIZE;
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
    if (++i == INDEX_COUNT) {
      const uint32_t bytes = INDEX_UNITS[index] * UNIT_SIZE;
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
    units_start_ += UNIT_SIZE;
}

uint32_t Allocator::move_units_up(uint32_t ref, unsigned units) {
  const unsigned index = units_index(units);
  if (ref - units_start_ > (1u << 14) || ref > free_list_[index]) return ref;
  const uint32_t moved = remove_node(index);
  copy_units(moved, ref, units);
  if (ref != units_start_)
    insert_node(ref, index);
  else
    units_start_ += INDEX_UNITS[index] * UNIT_SIZE;
  return moved;
}

// Merges each free block with the free blocks right after it in memory and
// refills the lists from the merged blocks. The order of the walk decides
// which block later allocations get, so it follows the format's model: lists
// by rising size, each from its head.
void Allocator::glue_free_blocks() {
  glue_count_ = GLUE_INTERVAL;
  // Each unit is visited, merged and refilled at most once; more steps
  // than that mean the lists are corrupt.
  uint32_t budget = 4 * (size_ / UNIT_SIZE);
  uint32_t node = merge_free_blocks(budget);
  free_count_.fill(0);
  while (node != 0 && --budget != 0) {
    const uint32_t next = node_next(node);
    uint32_t units = node_units(node);
    for (; units > LARGEST_BLOCK; units -= LARGEST_BLOCK) {
      insert_node(node, INDEX_COUNT - 1);
      node += LARGEST_BLOCK * UNIT_SIZE;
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
  for (unsigned i = 0; i < INDEX_COUNT; ++i) {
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
      for (uint32_t after = node + units * UNIT_SIZE;
           stamp(after) == FREE_STAMP; after = node + units * UNIT_SIZE) {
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
  std::array<uint32_t, INDEX_COUNT> taken{};
  if (lo_unit_ != hi_unit_) set_stamp(lo_unit_, 0);
  while (stamp(units_start_) == FREE_STAMP && !corrupt_) {
    const uint32_t units = node_units(units_start_);
    if (units == 0 || units > LARGEST_BLOCK) {
      corrupt_ = true;
      break;
    }
    set_stamp(units_start_, 0);
    ++taken[units_index(units)];
    units_start_ += units * UNIT_SIZE;
  }
  // Unlink the blocks just given away (their stamps are now 0).
  for (unsigned i = 0; i < INDEX_COUNT; ++i) {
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
  for (unsigned i = 0; i < INDEX_COUNT; ++i)
    free_units += free_count_[i] * INDEX_UNITS[i];
  return size_ - (hi_unit_ - lo_unit_) - (units_start_ - text_) -
         free_units * UNIT_SIZE;
}

}  // namespace zelkon::zip::ppmd

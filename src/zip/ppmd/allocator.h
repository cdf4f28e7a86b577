// The PPMd model's memory: one block holding a text area, which grows up from
// the bottom, and an area of 12-byte units, handed out in 38 block sizes from
// free lists, from the gap between LoUnit and HiUnit, or stolen from the top
// of the text area. The encoder restarts or prunes its model when this memory
// runs out, so the decoder must run out at the very same symbol: every choice
// below (which list, which end, when to glue free blocks) is the format's.
//
// References are offsets into the block; 0 is null. Offsets below the text
// area form a scratch zone: an access that falls outside the block (possible
// only with a corrupted model) is sent there and marks the memory corrupt,
// so hostile data can never reach memory outside the block.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "zip/ppmd/records.h"

namespace zelkon::zip::ppmd {

// Free lists: list i holds blocks of a fixed size, from 1 unit (list 0) to
// 128 units (the last list).
inline constexpr unsigned INDEX_COUNT = 38;

class Allocator {
 public:
  // Takes `size` bytes for the model; false when the system will not give
  // them. REQUIRES: 1 MiB <= size <= 256 MiB.
  bool reserve(uint32_t size);
  uint32_t size() const { return size_; }
  // Frees everything: an empty text area and an empty units area.
  void reset();

  bool corrupt() const { return corrupt_; }
  void mark_corrupt() { corrupt_ = true; }

  Context* context(uint32_t ref) {
    if (ref > last_unit_) [[unlikely]]
      ref = scratch();
    return reinterpret_cast<Context*>(base_.get() + ref);
  }
  // The `count` states starting at `ref`. REQUIRES: count <= 256.
  State* states(uint32_t ref, unsigned count) {
    if (ref > end_ || count * sizeof(State) > end_ - ref) [[unlikely]]
      ref = scratch();
    return reinterpret_cast<State*>(base_.get() + ref);
  }
  uint32_t ref_of(const void* record) const {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(record) -
                                 base_.get());
  }

  // The text area: the symbols seen since the last restart, which contexts
  // not yet created point into.
  uint32_t text() const { return text_; }
  uint32_t units_start() const { return units_start_; }
  // Appends `symbol`; false when the text area has met the units area.
  bool append_text(uint8_t symbol) {
    if (text_ >= units_start_) [[unlikely]] {
      corrupt_ = true;
      return false;
    }
    base_[text_++] = symbol;
    return text_ < units_start_;
  }
  void step_text_back() {
    if (text_ > TEXT_START) --text_;
  }
  void reset_text() { text_ = TEXT_START; }
  uint8_t text_byte(uint32_t ref) {
    if (ref < TEXT_START || ref >= units_start_) [[unlikely]]
      ref = scratch();
    return base_[ref];
  }

  // Allocators return 0 when memory is exhausted.
  uint32_t alloc_context();
  uint32_t alloc_units(unsigned index);
  // Grows a block of `old_units` to hold one unit more, moving it if needed.
  uint32_t expand_units(uint32_t ref, unsigned old_units);
  // Shrinks a block of `old_units` to `new_units`, moving it if a block of
  // the smaller size is free.
  uint32_t shrink_units(uint32_t ref, unsigned old_units, unsigned new_units);
  void free_units(uint32_t ref, unsigned units);
  // Frees one unit, giving it back to the text area when it is the lowest.
  void free_lowest_unit(uint32_t ref);
  // Moves a block near the bottom of the units area to a free block higher
  // up, so that the text area can later grow into the space.
  uint32_t move_units_up(uint32_t ref, unsigned units);
  // Gives the free blocks at the bottom of the units area to the text area.
  void expand_text_area();
  // Bytes in use by the text and by allocated units.
  uint32_t used_memory() const;
  // Makes the next exhausted allocation glue free blocks first.
  void reset_glue_count() { glue_count_ = 0; }

 private:
  static constexpr uint32_t TEXT_START = 2048;  // above the scratch zone

  struct FreeDeleter {
    void operator()(uint8_t* p) const;
  };

  uint32_t scratch() {
    corrupt_ = true;
    return 0;
  }
  uint32_t alloc_units_rare(unsigned index);
  void split_block(uint32_t ref, unsigned old_index, unsigned new_index);
  void free_block(uint32_t ref, unsigned units);
  void glue_free_blocks();
  uint32_t merge_free_blocks(uint32_t& budget);
  void insert_node(uint32_t ref, unsigned index);
  uint32_t remove_node(unsigned index);
  uint8_t* unit_bytes(uint32_t unit);
  uint32_t stamp(uint32_t unit);
  void set_stamp(uint32_t unit, uint32_t value);
  uint32_t node_units(uint32_t unit);
  void set_node_units(uint32_t unit, uint32_t value);
  uint32_t node_next(uint32_t unit);
  void set_node_next(uint32_t unit, uint32_t value);
  void copy_units(uint32_t to, uint32_t from, unsigned units);

  std::unique_ptr<uint8_t[], FreeDeleter> base_;
  uint32_t size_ = 0;
  uint32_t end_ = 0;        // one past the last byte of the model's memory
  uint32_t last_unit_ = 0;  // the highest reference a whole unit fits at
  bool corrupt_ = false;

  uint32_t text_ = 0;
  uint32_t units_start_ = 0;
  uint32_t lo_unit_ = 0;
  uint32_t hi_unit_ = 0;
  uint32_t glue_count_ = 0;
  std::array<uint32_t, INDEX_COUNT> free_list_{};
  std::array<uint32_t, INDEX_COUNT> free_count_{};
};

}  // namespace zelkon::zip::ppmd

// The PPMd variant I (revision 1) context model, decoding side: it predicts
// each byte from the contexts of the preceding bytes, decodes it with the
// range decoder and then updates its statistics exactly as the encoder did.
#pragma once

#include <array>
#include <cstdint>

#include "zip/ppmd/allocator.h"
#include "zip/ppmd/range_decoder.h"

namespace zelkon::zip::ppmd {

// What the model does when its memory is exhausted.
enum class Restore : uint8_t {
  RESTART = 0,  // start again from an empty model
  CUT_OFF = 1,  // prune the context tree and carry on
};

// Adaptive estimate of the escape frequency for a class of contexts in which
// some symbols are masked (secondary escape estimation).
struct See {
  uint16_t summ;
  uint8_t shift;
  uint8_t count;

  // The current estimate; also decays the sum a little.
  uint32_t take_mean() {
    const uint32_t mean = summ >> shift;
    summ = static_cast<uint16_t>(summ - mean);
    return mean + (mean == 0);
  }
  // Called after a symbol was found in such a context.
  void update() {
    if (shift < 7 && --count == 0) {
      summ = static_cast<uint16_t>(summ << 1);
      count = static_cast<uint8_t>(3 << shift++);
    }
  }
};

class Model {
 public:
  static constexpr int END_MARK = -1;  // the encoder's end-of-data symbol
  static constexpr int DAMAGED = -2;

  explicit Model(RangeDecoder& range) : range_(range) {}

  // Takes the model's memory; false when the system will not give it.
  bool reserve(uint32_t memory_size) { return memory_.reserve(memory_size); }
  // Starts from the empty model. REQUIRES: reserve() succeeded,
  // 2 <= max_order <= 16 (what the ZIP parameter word can hold).
  void start(unsigned max_order, Restore restore);

  // The next byte (0-255), END_MARK or DAMAGED. After DAMAGED, or once
  // corrupt() is set, the model must not be used again.
  int decode_symbol();
  // Set when the model found its own structures inconsistent, which only
  // damaged data can bring about.
  bool corrupt() const { return memory_.corrupt(); }

 private:
  // More suffix steps than a context of order 16 can take: the links are
  // corrupt.
  static constexpr unsigned WALK_LIMIT = 64;

  Context* context(uint32_t ref) { return memory_.context(ref); }
  Context* suffix(Context* c) { return memory_.context(c->suffix()); }
  State* stats(Context* c) { return memory_.states(c->stats(), c->num_stats + 1u); }
  uint32_t ref(const void* record) const { return memory_.ref_of(record); }
  State* find_state(Context* c, uint8_t symbol);

  // Decoding (ppmd_model.cpp).
  int decode_binary(Context* c);
  int decode_after_escape();
  uint16_t& binary_probability(Context* c);
  See* escape_estimate(Context* c, unsigned masked, uint32_t* escape);
  void begin_masking() { unmasked_.fill(0xFF); }
  void mask(uint8_t symbol) { unmasked_[symbol] = 0; }
  // The frequency of `s`, or 0 while its symbol is masked.
  uint32_t unmasked_freq(const State& s) const {
    return s.freq & unmasked_[s.symbol];
  }
  void update_after_first();
  void update_after_later();
  void update_after_escape();
  void rescale();
  bool drop_zero_states(Context* c, uint32_t& escape);
  void next_context();

  // Growing the context tree (ppmd_model_update.cpp).
  struct NewState {
    uint8_t symbol;
    unsigned found_freq;  // its frequency where it was found
    uint32_t successor;
    unsigned min_stats;   // num_stats of the context it was found in
    uint32_t rest;        // that context's total less the symbol and counts
  };
  void update_model();
  State* strengthen_in_suffix();
  bool add_state(Context* c, const NewState& added);
  Context* create_successors(bool skip, State* suffix_state, Context* c);
  State state_from_text(Context* c, uint32_t up_branch);
  Context* reduce_order(State* suffix_state, Context* c);

  // Starting and recovering from memory exhaustion (ppmd_model_restore.cpp).
  void restart();
  void restore_model(Context* failed);
  void prune();
  uint32_t cut_off(Context* c, unsigned order, uint32_t* budget);
  uint32_t cut_off_successor(uint32_t successor, unsigned order,
                             uint32_t* budget);
  uint32_t cut_off_binary(Context* c, unsigned order, uint32_t* budget);
  uint32_t cut_off_states(Context* c, unsigned order, uint32_t* budget);
  void refresh(Context* c, unsigned old_units, unsigned scale);

  RangeDecoder& range_;
  Allocator memory_;

  Context* min_context_ = nullptr;
  Context* max_context_ = nullptr;
  State* found_state_ = nullptr;
  unsigned max_order_ = 0;
  Restore restore_ = Restore::RESTART;
  unsigned order_fall_ = 0;
  unsigned init_esc_ = 0;
  unsigned prev_success_ = 0;
  // Signed in the format; kept unsigned so that long runs wrap defined. Only
  // its top bit (negative: a run was broken lately) is read.
  uint32_t run_length_ = 0;
  uint32_t init_rl_ = 0;

  std::array<std::array<uint16_t, 64>, 25> bin_summ_{};
  std::array<std::array<See, 32>, 24> see_{};
  See dummy_see_{};

  // 0 for a symbol masked (excluded) after an escape, else 0xFF: a mask
  // for its frequency, which spares the decoding loops a branch.
  std::array<uint8_t, 256> unmasked_{};
};

}  // namespace zelkon::zip::ppmd

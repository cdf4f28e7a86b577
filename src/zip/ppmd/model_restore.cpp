// Starting the model, and what it does when its memory runs out: undo the
// half-made update, then either start afresh or prune the context tree.
#include "zip/ppmd/model.h"

#include <algorithm>
#include <utility>

#include "zip/ppmd/tables.h"

namespace zelkon::zip::ppmd {

namespace {

constexpr std::array<uint16_t, 8> INITIAL_BINARY_ESCAPE = {
    0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};

// Contexts above this order lose their single state when it leads nowhere.
constexpr unsigned KEEP_BINARY_ORDER = 9;

// A binary context made from a context that kept one state.
void make_binary(Context* c, const State& kept) {
  c->flags = (c->flags & FLAG_HIGH_PREVIOUS) | high_symbol_flag(kept.symbol);
  State* const one = c->one_state();
  *one = kept;
  one->freq = static_cast<uint8_t>((kept.freq + 11) >> 3);
}

}  // namespace

void Model::start(unsigned max_order, Restore restore) {
  max_order_ = max_order;
  restore_ = restore;
  restart();
  dummy_see_ = See{0, 7, 64};
}

void Model::restart() {
  memory_.reset();
  order_fall_ = max_order_;
  init_rl_ = 0u - std::min(max_order_, 12u) - 1;
  run_length_ = init_rl_;
  prev_success_ = 0;

  Context* const root = context(memory_.alloc_context());
  root->set_suffix(0);
  root->num_stats = 255;
  root->flags = 0;
  root->set_summ_freq(256 + 1);
  const uint32_t all = memory_.alloc_units(INDEX_COUNT - 1);  // 256 states
  root->set_stats(all);
  State* const s = memory_.states(all, 256);
  for (unsigned i = 0; i < 256; ++i) {
    s[i].symbol = static_cast<uint8_t>(i);
    s[i].freq = 1;
    s[i].set_successor(0);
  }
  min_context_ = max_context_ = root;
  found_state_ = s;

  // Each row of statistics starts from the widest count its class covers.
  unsigned end = 0;
  for (unsigned row = 0; row < bin_summ_.size(); ++row) {
    while (COUNT_CLASS[end] == row) ++end;
    for (unsigned k = 0; k < 8; ++k)
      for (unsigned column = k; column < 64; column += 8)
        bin_summ_[row][column] =
            static_cast<uint16_t>((1 << 14) - INITIAL_BINARY_ESCAPE[k] / (end + 1));
  }
  end = 0;
  for (unsigned row = 0; row < see_.size(); ++row) {
    while (end + 3 < COUNT_CLASS.size() && COUNT_CLASS[end + 3] == row + 3) ++end;
    see_[row].fill(See{static_cast<uint16_t>((2 * end + 5) << 3), 3, 7});
  }
}

// `failed` is the context whose update found no memory. The contexts from
// max_context_ down to it received the new symbol: take it back. The ones
// from there to min_context_ did not: they escaped once more, so their
// escape counts grow. Then start afresh, or prune the tree.
void Model::restore_model(Context* failed) {
  memory_.reset_text();
  Context* c = max_context_;
  unsigned steps = 0;
  for (; c != failed; c = suffix(c)) {
    if (++steps > WALK_LIMIT) return memory_.mark_corrupt();
    c->num_stats = static_cast<uint8_t>(c->num_stats - 1);
    if (c->num_stats == 0) {
      const uint32_t units = c->stats();
      const State kept = *memory_.states(units, 1);
      memory_.free_lowest_unit(units);
      make_binary(c, kept);
    } else {
      refresh(c, (c->num_stats + 3) >> 1, 0);
    }
  }
  for (; c != min_context_; c = suffix(c)) {
    if (++steps > WALK_LIMIT) return memory_.mark_corrupt();
    if (c->num_stats == 0) {
      State* const one = c->one_state();
      one->freq = static_cast<uint8_t>(one->freq - (one->freq >> 1));
    } else {
      c->set_summ_freq(c->summ_freq() + 4);
      if (c->summ_freq() > 128 + 4u * c->num_stats)
        refresh(c, (c->num_stats + 2) >> 1, 1);
    }
  }

  if (restore_ == Restore::RESTART ||
      memory_.used_memory() < (memory_.size() >> 1)) {
    restart();
  } else {
    prune();
  }
  min_context_ = max_context_;
}

// Cuts the tree back until a quarter of the memory is free again.
void Model::prune() {
  for (unsigned steps = 0; max_context_->suffix() != 0; ++steps) {
    if (steps > WALK_LIMIT) return memory_.mark_corrupt();
    max_context_ = suffix(max_context_);
  }
  // Each pass removes at least the deepest level, so a sound tree is below
  // the mark long before this many passes.
  for (unsigned passes = 0;; ++passes) {
    uint32_t budget = memory_.size() / UNIT_SIZE;
    cut_off(max_context_, 0, &budget);
    memory_.expand_text_area();
    if (memory_.used_memory() <= 3 * (memory_.size() >> 2)) break;
    if (passes > 2 * WALK_LIMIT || memory_.corrupt())
      return memory_.mark_corrupt();
  }
  memory_.reset_glue_count();
  order_fall_ = max_order_;
}

// Prunes the subtree of `c` (of order `order`): states that lead only into
// the discarded text go, deep contexts lose their successors, and contexts
// left without states are freed. Returns `c`, or 0 when it was freed.
uint32_t Model::cut_off(Context* c, unsigned order, uint32_t* budget) {
  if (*budget == 0) {
    memory_.mark_corrupt();  // more contexts than fit in memory: a cycle
    return 0;
  }
  --*budget;
  return c->num_stats == 0 ? cut_off_binary(c, order, budget)
                           : cut_off_states(c, order, budget);
}

// The pruned successor of a state in a context of order `order`.
uint32_t Model::cut_off_successor(uint32_t successor, unsigned order,
                                  uint32_t* budget) {
  if (order >= max_order_) return 0;
  return cut_off(context(successor), order + 1, budget);
}

uint32_t Model::cut_off_binary(Context* c, unsigned order, uint32_t* budget) {
  State* const s = c->one_state();
  if (s->successor() >= memory_.units_start()) {
    s->set_successor(cut_off_successor(s->successor(), order, budget));
    if (s->successor() != 0 || order <= KEEP_BINARY_ORDER) return ref(c);
  }
  memory_.free_lowest_unit(ref(c));
  return 0;
}

uint32_t Model::cut_off_states(Context* c, unsigned order, uint32_t* budget) {
  const unsigned units = (c->num_stats + 2) >> 1;
  c->set_stats(memory_.move_units_up(c->stats(), units));
  State* const first = stats(c);
  int last = c->num_stats;
  for (int i = last; i >= 0; --i) {
    State* const s = first + i;
    if (s->successor() < memory_.units_start()) {
      // Replace it by the last kept state; the order-0 context keeps every
      // symbol, so there it only moves to the end.
      State* const end = first + last--;
      if (order != 0) {
        *s = *end;
      } else {
        std::swap(*s, *end);
        end->set_successor(0);
      }
    } else {
      s->set_successor(cut_off_successor(s->successor(), order, budget));
    }
  }
  if (last == c->num_stats || order == 0) return ref(c);

  const uint32_t states_ref = c->stats();
  if (last < 0) {
    memory_.free_units(states_ref, units);
    memory_.free_lowest_unit(ref(c));
    return 0;
  }
  c->num_stats = static_cast<uint8_t>(last);
  if (last == 0) {
    make_binary(c, *first);
    memory_.free_units(states_ref, units);
  } else {
    refresh(c, units, c->summ_freq() > 16u * last);
  }
  return ref(c);
}

// Fits the states of `c` into the units they need now and, with `scale`,
// halves their frequencies; recomputes the sum and the flags.
void Model::refresh(Context* c, unsigned old_units, unsigned scale) {
  const unsigned n = c->num_stats;
  if (n == 0) return memory_.mark_corrupt();
  c->set_stats(memory_.shrink_units(c->stats(), old_units, (n + 2) >> 1));
  State* s = stats(c);
  unsigned flags = (c->flags & (FLAG_HIGH_PREVIOUS | (scale ? FLAG_RESCALED : 0))) |
                   high_symbol_flag(s->symbol);
  uint32_t escape = c->summ_freq() - s->freq;
  s->freq = static_cast<uint8_t>((s->freq + scale) >> scale);
  uint32_t sum = s->freq;
  for (unsigned i = n; i != 0; --i) {
    ++s;
    escape -= s->freq;
    s->freq = static_cast<uint8_t>((s->freq + scale) >> scale);
    sum += s->freq;
    flags |= high_symbol_flag(s->symbol);
  }
  c->set_summ_freq(sum + ((escape + scale) >> scale));
  c->flags = static_cast<uint8_t>(flags);
}

}  // namespace zelkon::zip::ppmd

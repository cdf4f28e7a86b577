// Growing the context tree after a symbol: the symbol joins every context
// it escaped from, and the context that follows it is found or created.
#include "zip/ppmd/model.h"

#include <utility>

#include "zip/ppmd/tables.h"

namespace zelkon::zip::ppmd {

void Model::update_model() {
  State* const found = found_state_;
  const uint32_t found_successor = found->successor();
  Context* const min = min_context_;
  State* const suffix_state = strengthen_in_suffix();

  Context* const max = max_context_;
  if (order_fall_ == 0 && found_successor != 0) {
    // At the longest order: only the context that follows may be missing.
    Context* const next = create_successors(true, suffix_state, min);
    found->set_successor(next == nullptr ? 0 : ref(next));
    if (next == nullptr) return restore_model(max);
    min_context_ = max_context_ = next;
    return;
  }

  NewState added{found->symbol, found->freq, 0, 0, 0};
  if (!memory_.append_text(added.symbol)) return restore_model(max);
  added.successor = memory_.text();
  Context* next = nullptr;
  if (found_successor == 0) {
    next = reduce_order(suffix_state, min);
  } else if (found_successor < memory_.units_start()) {
    next = create_successors(false, suffix_state, min);
  } else {
    next = context(found_successor);
  }
  if (next == nullptr) return restore_model(max);
  if (--order_fall_ == 0) {
    added.successor = ref(next);
    if (max_context_ != min_context_) memory_.step_text_back();
  }

  // For a binary context, summ_freq() reads its state's symbol and frequency;
  // the format's model does the same, so it is kept.
  added.min_stats = min->num_stats;
  added.rest = min->summ_freq() - added.min_stats - added.found_freq;
  unsigned steps = 0;
  for (Context* c = max; c != min; c = suffix(c)) {
    if (++steps > WALK_LIMIT) return memory_.mark_corrupt();
    if (!add_state(c, added)) return restore_model(c);
  }
  min_context_ = max_context_ = next;
}

// The found symbol also gains a little in the next shorter context; returns
// its state there, or null when it was frequent enough already.
State* Model::strengthen_in_suffix() {
  const State* const found = found_state_;
  if (found->freq >= MAX_FREQ / 4 || min_context_->suffix() == 0)
    return nullptr;
  Context* const c = suffix(min_context_);
  if (c->num_stats == 0) {
    State* const s = c->one_state();
    if (s->freq < 32) ++s->freq;
    return s;
  }
  State* s = find_state(c, found->symbol);
  if (s != stats(c) && s[0].freq >= s[-1].freq) {
    std::swap(s[0], s[-1]);
    --s;
  }
  if (s->freq < MAX_FREQ - 9) {
    s->freq = static_cast<uint8_t>(s->freq + 2);
    c->set_summ_freq(c->summ_freq() + 2);
  }
  return s;
}

// Adds the symbol to `c`, which escaped to a shorter context; false when
// there is no memory for it.
bool Model::add_state(Context* c, const NewState& added) {
  const unsigned n = c->num_stats;
  if (n != 0) {
    if ((n & 1) != 0) {  // the states fill their units: one unit more
      const uint32_t grown = memory_.expand_units(c->stats(), (n + 1) >> 1);
      if (grown == 0) return false;
      c->set_stats(grown);
    }
    c->set_summ_freq(c->summ_freq() + (3 * n + 1 < added.min_stats));
  } else {
    const uint32_t units = memory_.alloc_units(0);
    if (units == 0) return false;
    State* const s = memory_.states(units, 2);
    *s = *c->one_state();
    c->set_stats(units);
    s->freq = s->freq < MAX_FREQ / 4 - 1 ? static_cast<uint8_t>(s->freq * 2)
                                         : static_cast<uint8_t>(MAX_FREQ - 4);
    c->set_summ_freq(s->freq + init_esc_ + (added.min_stats > 2));
  }

  // Its frequency: its share in the context it was found in, scaled to
  // this one.
  uint32_t freq = 2 * added.found_freq * (c->summ_freq() + 6);
  const uint32_t scale = added.rest + c->summ_freq();
  if (freq < 6 * scale) {
    freq = 1 + (freq > scale) + (freq >= 4 * scale);
    c->set_summ_freq(c->summ_freq() + 4);
  } else {
    freq = 4 + (freq > 9 * scale) + (freq > 12 * scale) + (freq > 15 * scale);
    c->set_summ_freq(c->summ_freq() + freq);
  }
  State* const s = memory_.states(c->stats(), n + 2) + n + 1;
  s->set_successor(added.successor);
  s->symbol = added.symbol;
  s->freq = static_cast<uint8_t>(freq);
  c->flags |= high_symbol_flag(added.symbol);
  c->num_stats = static_cast<uint8_t>(n + 1);
  return true;
}

// Creates the contexts that follow the found symbol, from the longest suffix
// context that already has one down to `c`'s order plus one, each a binary
// context predicting the symbol that came next in the text.
Context* Model::create_successors(bool skip, State* suffix_state, Context* c) {
  const uint32_t up_branch = found_state_->successor();
  const uint8_t symbol = found_state_->symbol;
  State* chain[WALK_LIMIT];
  unsigned length = 0;
  if (!skip) chain[length++] = found_state_;

  while (c->suffix() != 0) {
    c = suffix(c);
    State* s;
    if (suffix_state != nullptr) {
      s = suffix_state;
      suffix_state = nullptr;
    } else if (c->num_stats != 0) {
      s = find_state(c, symbol);
      if (s->freq < MAX_FREQ - 9) {
        ++s->freq;
        c->set_summ_freq(c->summ_freq() + 1);
      }
    } else {
      s = c->one_state();
      s->freq = static_cast<uint8_t>(
          s->freq + (suffix(c)->num_stats == 0 && s->freq < 24));
    }
    if (s->successor() != up_branch) {
      c = context(s->successor());
      break;
    }
    if (length == WALK_LIMIT) {
      memory_.mark_corrupt();
      return nullptr;
    }
    chain[length++] = s;
  }
  if (length == 0) return c;

  const State next = state_from_text(c, up_branch);
  const uint8_t flags = static_cast<uint8_t>(
      (symbol >= 0x40 ? FLAG_HIGH_PREVIOUS : 0) | high_symbol_flag(next.symbol));
  do {
    const uint32_t made = memory_.alloc_context();
    if (made == 0) return nullptr;
    Context* const child = context(made);
    child->num_stats = 0;
    child->flags = flags;
    *child->one_state() = next;
    child->set_suffix(ref(c));
    chain[--length]->set_successor(made);
    c = child;
  } while (length != 0);
  return c;
}

// The state of a new context that follows `c`: the symbol that came next
// in the text at `up_branch`, with a frequency from its share in `c`.
State Model::state_from_text(Context* c, uint32_t up_branch) {
  State next{};
  next.symbol = memory_.text_byte(up_branch);
  next.set_successor(up_branch + 1);
  if (c->num_stats == 0) {
    next.freq = c->one_state()->freq;
    return next;
  }
  const uint32_t freq = find_state(c, next.symbol)->freq - 1;
  uint32_t rest = c->summ_freq() - c->num_stats - freq;
  if (rest == 0) {  // a sound context's total exceeds its counts
    memory_.mark_corrupt();
    rest = 1;
  }
  next.freq = static_cast<uint8_t>(
      1 + (2 * freq <= rest ? 5 * freq > rest : (freq + 2 * rest - 3) / rest));
  return next;
}

// Used when the found symbol had no successor at all: points it, and the
// same symbol in shorter contexts, at the text, until a context is met whose
// state already leads somewhere; returns the context to continue from.
Context* Model::reduce_order(State* suffix_state, Context* c) {
  Context* const start = c;
  const uint32_t up_branch = memory_.text();
  const uint8_t symbol = found_state_->symbol;
  found_state_->set_successor(up_branch);
  ++order_fall_;

  State* s = nullptr;
  for (unsigned steps = 0;; ++steps) {
    if (steps > WALK_LIMIT) {
      memory_.mark_corrupt();
      return nullptr;
    }
    if (suffix_state != nullptr) {
      c = suffix(c);
      s = suffix_state;
      suffix_state = nullptr;
    } else {
      if (c->suffix() == 0) return c;
      c = suffix(c);
      if (c->num_stats != 0) {
        s = find_state(c, symbol);
        if (s->freq < MAX_FREQ - 9) {
          s->freq = static_cast<uint8_t>(s->freq + 2);
          c->set_summ_freq(c->summ_freq() + 2);
        }
      } else {
        s = c->one_state();
        if (s->freq < 32) ++s->freq;
      }
    }
    if (s->successor() != 0) break;
    s->set_successor(up_branch);
    ++order_fall_;
  }

  if (s->successor() <= up_branch) {
    State* const saved = found_state_;
    found_state_ = s;
    Context* const made = create_successors(false, nullptr, c);
    s->set_successor(made == nullptr ? 0 : ref(made));
    found_state_ = saved;
  }
  const uint32_t successor = s->successor();
  if (order_fall_ == 1 && start == max_context_) {
    found_state_->set_successor(successor);
    memory_.step_text_back();
  }
  return successor == 0 ? nullptr : context(successor);
}

}  // namespace zelkon::zip::ppmd

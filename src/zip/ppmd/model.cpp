#include "zip/ppmd/model.h"

#include <algorithm>
#include <utility>

#include "zip/ppmd/tables.h"

namespace zelkon::zip::ppmd {

namespace {

// Row of the binary-context probabilities for the frequency of the single
// symbol (at most 196 in a sound model; the table is clamped so that a
// damaged model cannot index past the rows).
constexpr std::array<uint8_t, 256> BINARY_ROW = [] {
  std::array<uint8_t, 256> rows{};
  for (unsigned freq = 1; freq < rows.size(); ++freq)
    rows[freq] = COUNT_CLASS[freq - 1] < 24 ? COUNT_CLASS[freq - 1] : 24;
  return rows;
}();

// Column offset of the binary-context probabilities for the number of
// symbols (minus one) of the suffix context.
constexpr std::array<uint8_t, 256> SUFFIX_COLUMN = [] {
  std::array<uint8_t, 256> columns{};
  for (unsigned n = 0; n < columns.size(); ++n)
    columns[n] = n == 0 ? 0 : n == 1 ? 2 : n <= 10 ? 4 : 6;
  return columns;
}();

// Initial escape frequency of a binary context turned into a larger one,
// from the probability that its symbol was missed.
constexpr std::array<uint8_t, 16> ESCAPE_FROM_BINARY = {
    25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

}  // namespace

State* Model::find_state(Context* c, uint8_t symbol) {
  State* const first = stats(c);
  const unsigned count = c->num_stats + 1u;
  for (unsigned i = 0; i < count; ++i)
    if (first[i].symbol == symbol) return first + i;
  memory_.mark_corrupt();  // a context lacks a symbol its child context has
  return first;
}

int Model::decode_symbol() {
  Context* const c = min_context_;
  if (c->num_stats == 0) return decode_binary(c);

  State* s = stats(c);
  const uint32_t total = c->summ_freq();
  const uint32_t count = range_.threshold(total);
  if (count >= total) return DAMAGED;
  uint32_t high = s->freq;
  if (count < high) {
    range_.decode(0, high);
    found_state_ = s;
    const int symbol = s->symbol;
    update_after_first();
    return symbol;
  }
  prev_success_ = 0;
  for (unsigned i = c->num_stats; i != 0; --i) {
    ++s;
    high += s->freq;
    if (high > count) {
      range_.decode(high - s->freq, s->freq);
      found_state_ = s;
      const int symbol = s->symbol;
      update_after_later();
      return symbol;
    }
  }
  range_.decode(high, total - high);
  begin_masking();
  State* const first = stats(c);
  for (unsigned i = 0; i <= c->num_stats; ++i) mask(first[i].symbol);
  return decode_after_escape();
}

uint16_t& Model::binary_probability(Context* c) {
  const unsigned column = SUFFIX_COLUMN[suffix(c)->num_stats] + prev_success_ +
                          (c->flags & FLAG_MASK) + ((run_length_ >> 26) & 0x20);
  return bin_summ_[BINARY_ROW[c->one_state()->freq]][column];
}

int Model::decode_binary(Context* c) {
  State* const s = c->one_state();
  uint16_t& probability = binary_probability(c);
  const uint32_t before = probability;
  const uint32_t decayed = before - ((before + 32) >> 7);
  if (range_.decode_first(before)) {
    probability = static_cast<uint16_t>(decayed + 128);
    found_state_ = s;
    prev_success_ = 1;
    ++run_length_;
    s->freq = static_cast<uint8_t>(s->freq + (s->freq < 196));
    const int symbol = s->symbol;
    next_context();
    return symbol;
  }
  probability = static_cast<uint16_t>(decayed);
  init_esc_ = ESCAPE_FROM_BINARY[(decayed >> 10) & 15];
  begin_masking();
  mask(s->symbol);
  prev_success_ = 0;
  return decode_after_escape();
}

// After an escape, moves to the nearest shorter context with symbols not yet
// excluded and decodes among those, until a symbol is found or the shortest
// context escapes too (the end mark).
int Model::decode_after_escape() {
  unsigned steps = 0;  // all the way down, at most one step per order
  for (;;) {
    Context* c = min_context_;
    const unsigned masked = c->num_stats;
    do {
      ++order_fall_;
      if (c->suffix() == 0) return END_MARK;
      c = suffix(c);
      if (++steps > WALK_LIMIT) {
        memory_.mark_corrupt();
        return DAMAGED;
      }
    } while (c->num_stats == masked);
    // A suffix holds every symbol of its child, so it cannot be binary here.
    if (c->num_stats == 0) {
      memory_.mark_corrupt();
      return DAMAGED;
    }
    min_context_ = c;

    State* const first = stats(c);
    const unsigned count_states = c->num_stats + 1u;
    uint32_t high = 0;
    for (unsigned i = 0; i < count_states; ++i) high += unmasked_freq(first[i]);
    uint32_t escape = 0;
    See* const see = escape_estimate(c, masked, &escape);
    const uint32_t total = escape + high;
    const uint32_t count = range_.threshold(total);
    if (count < high) {
      State* s = first;
      uint32_t sum = unmasked_freq(*s);
      while (sum <= count) sum += unmasked_freq(*++s);
      range_.decode(sum - s->freq, s->freq);
      see->update();
      found_state_ = s;
      const int symbol = s->symbol;
      update_after_escape();
      return symbol;
    }
    if (count >= total) return DAMAGED;
    range_.decode(high, total - high);
    see->summ = static_cast<uint16_t>(see->summ + total);
    for (unsigned i = 0; i < count_states; ++i) mask(first[i].symbol);
  }
}

See* Model::escape_estimate(Context* c, unsigned masked, uint32_t* escape) {
  const unsigned n = c->num_stats;
  if (n == 0xFF) {  // every symbol is here: an escape can only be the end
    *escape = 1;
    return &dummy_see_;
  }
  const unsigned row = COUNT_CLASS[n + 2] - 3;
  const unsigned column = (c->summ_freq() > 11 * (n + 1)) +
                          2 * (2 * n < suffix(c)->num_stats + masked) +
                          (c->flags & FLAG_MASK);
  See* const see = &see_[row][column];
  *escape = see->take_mean();
  return see;
}

void Model::update_after_first() {
  State* const s = found_state_;
  Context* const c = min_context_;
  const unsigned freq = s->freq;
  const unsigned total = c->summ_freq();
  prev_success_ = 2 * freq >= total;
  run_length_ += prev_success_;
  c->set_summ_freq(total + 4);
  s->freq = static_cast<uint8_t>(freq + 4);
  if (freq + 4 > MAX_FREQ) rescale();
  next_context();
}

void Model::update_after_later() {
  State* s = found_state_;
  s->freq = static_cast<uint8_t>(s->freq + 4);
  min_context_->set_summ_freq(min_context_->summ_freq() + 4);
  // One step towards order by frequency, which keeps searches short.
  if (s[0].freq > s[-1].freq) {
    std::swap(s[0], s[-1]);
    found_state_ = --s;
    if (s->freq > MAX_FREQ) rescale();
  }
  next_context();
}

void Model::update_after_escape() {
  State* const s = found_state_;
  const unsigned freq = s->freq + 4u;
  s->freq = static_cast<uint8_t>(freq);
  min_context_->set_summ_freq(min_context_->summ_freq() + 4);
  run_length_ = init_rl_;
  if (freq > MAX_FREQ) rescale();
  update_model();  // an escape leaves order_fall_ above 0
}

void Model::next_context() {
  const uint32_t successor = found_state_->successor();
  if (order_fall_ == 0 && successor >= memory_.units_start()) {
    min_context_ = max_context_ = context(successor);
  } else {
    update_model();
  }
}

// Halves the frequencies of the current context (keeping the found symbol
// first and the rest in falling order) and drops the symbols that reach 0.
void Model::rescale() {
  Context* const c = min_context_;
  State* const first = stats(c);
  State* s = found_state_;
  if (s != first) {
    const State found = *s;
    for (; s != first; --s) s[0] = s[-1];
    *s = found;
  }
  uint32_t escape = c->summ_freq() - s->freq;
  s->freq = static_cast<uint8_t>(s->freq + 4);
  const unsigned adder = order_fall_ != 0;
  s->freq = static_cast<uint8_t>((s->freq + adder) >> 1);
  uint32_t sum = s->freq;
  for (unsigned i = c->num_stats; i != 0; --i) {
    escape -= (++s)->freq;
    s->freq = static_cast<uint8_t>((s->freq + adder) >> 1);
    sum += s->freq;
    if (s[0].freq > s[-1].freq) {
      State* t = s;
      const State moving = *t;
      do t[0] = t[-1];
      while (--t != first && moving.freq > t[-1].freq);
      *t = moving;
    }
  }
  if (s->freq == 0 && !drop_zero_states(c, escape)) return;
  c->set_summ_freq(sum + escape - (escape >> 1));
  c->flags |= FLAG_RESCALED;
  found_state_ = stats(c);
}

// Drops the states of `c` whose frequency fell to 0 (the last ones), adding
// their count to `escape`. False when only one state was left, which then
// becomes the single state of a binary context (and the found state).
bool Model::drop_zero_states(Context* c, uint32_t& escape) {
  State* const first = stats(c);
  const unsigned old_stats = c->num_stats;
  State* s = first + old_stats;
  unsigned zeros = 0;
  do ++zeros;
  while (--s != first && s->freq == 0);
  escape += zeros;
  c->num_stats = static_cast<uint8_t>(old_stats - zeros);
  const unsigned old_units = (old_stats + 2) >> 1;
  if (c->num_stats == 0) {
    if (escape == 0) {  // only a wrapped, hence damaged, sum gets here
      memory_.mark_corrupt();
      escape = 1;
    }
    State only = *first;
    only.freq = static_cast<uint8_t>(
        std::min<uint32_t>((2 * only.freq + escape - 1) / escape, MAX_FREQ / 3));
    memory_.free_units(ref(first), old_units);
    c->flags = (c->flags & FLAG_HIGH_PREVIOUS) | high_symbol_flag(only.symbol);
    *c->one_state() = only;
    found_state_ = c->one_state();
    return false;
  }
  const unsigned new_units = (c->num_stats + 2) >> 1;
  if (new_units != old_units)
    c->set_stats(memory_.shrink_units(ref(first), old_units, new_units));
  c->flags &= ~FLAG_HIGH_SYMBOL;
  State* const kept = stats(c);
  for (unsigned i = 0; i <= c->num_stats; ++i)
    c->flags |= high_symbol_flag(kept[i].symbol);
  return true;
}

}  // namespace zelkon::zip::ppmd

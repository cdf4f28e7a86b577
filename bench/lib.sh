# Shared by the benchmark scripts (sourced). PAIR_TIMER is the pair_timer
# program built beside zelkon.
#
# bench_pair NAME RUNS 'SETUP' 'COMMAND A' 'COMMAND B'
#   One table row: median wall time of A (zelkon) and B (the reference), the
#   median of the per-pair ratios A/B, and A's peak memory.

bench_header() {
  printf "%-46s %13s %13s %8s %13s\n" "case" "zelkon" "reference" "ratio" "zelkon peak"
}

# bench_standalone ZELKON
#   For a script run alone rather than from run.sh: takes the timer built
#   beside zelkon (target pair_timer) and prints the table's header.
bench_standalone() {
  if [ -z "${PAIR_TIMER:-}" ]; then
    PAIR_TIMER="$(dirname "$1")/bench/pair_timer"
    export PAIR_TIMER
    bench_header
  fi
}

bench_pair() {
  printf "%-46s " "$1"
  "$PAIR_TIMER" "$2" "$3" "$4" "$5"
}

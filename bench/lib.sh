# Shared by the benchmark scripts (sourced). PAIR_TIMER is the pair_timer
# program built beside zelkon.
#
# bench_pair NAME RUNS 'SETUP' 'COMMAND A' 'COMMAND B'
#   One table row: median wall time of A (zelkon) and B (the reference), the
#   median of the per-pair ratios A/B, and A's peak memory.

bench_header() {
  printf "%-46s %13s %13s %8s %13s\n" "case" "zelkon" "reference" "ratio" "zelkon peak"
}

bench_pair() {
  printf "%-46s " "$1"
  "$PAIR_TIMER" "$2" "$3" "$4" "$5"
}

# Sourced by scripts/fuzz-ci and scripts/fuzz-long: the input size limit and the sanitizer options of each
# fuzz target.

fuzz_max_len() {
  case $1 in
    recognition) echo 65536 ;;   # image files; larger ones only slow the decoder down
    engine_output) echo 4096 ;;  # all five plate slots fit in 3826 bytes
    *) echo 2048 ;;
  esac
}

# The binding contains SIGSEGV and friends raised by engine code (the call fails quietly). Under the fuzzer
# such a fault is a bug of the shipped engine to be reported, so ASan keeps the fault signals to itself.
fuzz_env() {
  target=$1
  shift
  segv=1
  [ "$target" = recognition ] && segv=0
  ASAN_OPTIONS="allow_user_segv_handler=$segv:detect_leaks=1:abort_on_error=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" "$@"
}

# What a libFuzzer log shows when the run found something: a sanitizer report, a failed result check, a
# crash, a timeout or a memory blow-up.
finding_pattern='ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|result check failed|deadly signal|ALARM: working on the last Unit|out-of-memory'

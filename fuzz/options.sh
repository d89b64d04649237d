# Sourced by scripts/fuzz-ci and scripts/fuzz-long: the input size limit, the memory limits and the sanitizer
# options of each fuzz target.

fuzz_max_len() {
  case $1 in
    recognition) echo 65536 ;;   # image files; larger ones only slow the decoder down
    engine_output) echo 4096 ;;  # all five plate slots fit in 3826 bytes
    *) echo 2048 ;;
  esac
}

# Any single allocation above 2 GB is a finding: the library refuses images above 100 megapixels, whose
# largest buffer (a decoder's floating-point copy) takes 1.2 GB, so only a decoder allocating for an image it
# should have refused gets there, as a 2 KB JPEG claiming 838 megapixels (2.4 GB) once did. The resident
# limit catches growth spread over many allocations.
fuzz_memory_limits="-malloc_limit_mb=2048 -rss_limit_mb=2560"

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

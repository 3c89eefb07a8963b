# Sourced by scripts/build.sh and test.sh in sanitizer mode: run-time options of AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer. Programs built in that mode run at build time
# too (the picture generators, the test discovery), so the build needs these as well.
_supp="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/sanitize"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:strict_string_checks=0"
export LSAN_OPTIONS="suppressions=${_supp}/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=${_supp}/ubsan.supp"
unset _supp

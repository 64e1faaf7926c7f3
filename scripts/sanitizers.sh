# Run-time options of the sanitizer and fuzzing builds; source it before running their programs.
# The variables are inherited by every child a test starts: our own programs (the platform
# stand-in, the second room member, the crashing child) read them; Prosody, nginx, Xvfb,
# PulseAudio and ffmpeg are not instrumented and ignore them.

sanitizer_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sanitizer_supp="$sanitizer_root/tests/sanitizers"

# A leak or an error ends the program with a failing status. Stack-use-after-return stays off:
# it multiplies the memory of the media threads and the suite would no longer fit its timeouts.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_odr_violation=2:symbolize=1"
export LSAN_OPTIONS="suppressions=$sanitizer_supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$sanitizer_supp/ubsan.supp"
export TSAN_OPTIONS="suppressions=$sanitizer_supp/tsan.supp:second_deadlock_stack=1:halt_on_error=0:exitcode=66"
if command -v llvm-symbolizer >/dev/null; then
    ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer)
    export ASAN_SYMBOLIZER_PATH
fi

# address_suite_environment: for the AddressSanitizer suite. Two system libraries keep a block of
# their initialisation in a global of their own and are unloaded with dlclose while the program
# runs, which unmaps the global, so LeakSanitizer reports the block as lost, with no stack that
# could name it in a suppression:
# - libchromaprint, which Debian's libavcodec pulls in when the client loads the audio/video
#   library with dlopen (and unloads it). Preloaded, it stays mapped until the exit; the
#   audio/video library itself is still loaded and unloaded as in the product. ASan's check that
#   its run-time comes first must then allow the preloaded library.
# - Mesa's software GL driver, which GLX loads for a Qt Quick window under Xvfb and unloads with
#   its context. Qt Quick's software renderer leaves GL out (the client draws no GL of its own),
#   and the X11 platform plugin is kept from loading GLX at all: it still probed the driver at
#   start-up to learn its capabilities, and that probe alone sometimes left such a block.
address_suite_environment() {
    local chromaprint
    chromaprint=$(/sbin/ldconfig -p | awk '/libchromaprint\.so\.1 .*x86-64/ {print $NF; exit}')
    if [ -n "$chromaprint" ]; then
        export LD_PRELOAD="$chromaprint${LD_PRELOAD:+:$LD_PRELOAD}"
        export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
    fi
    export QT_QUICK_BACKEND=software
    export QT_XCB_GL_INTEGRATION=none
}

// Built into every executable of a sanitized build. The runtimes ask for these
// defaults at start; ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS in the
// environment still override them for a single run.

extern "C" {

// Any report ends the process with a failure, so no test can pass beside one.
const char *__asan_default_options()
{
    return "halt_on_error=1:abort_on_error=0:exitcode=86:detect_leaks=1:"
           "detect_stack_use_after_return=1:strict_string_checks=1";
}

const char *__ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}

const char *__lsan_default_options()
{
    return "suppressions=" THALORIM_LSAN_SUPPRESSIONS;
}

}

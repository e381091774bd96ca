// ThreadSanitizer cannot judge what the HTTP library does inside itself: it
// is the distribution's uninstrumented build, so the sanitizer misses part of
// its synchronisation (the one-time set-up of its static regular expressions
// is read on a fast path the sanitizer never sees) and reports the memory
// calls it makes after it. Races in our code are still reported.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libcpp-httplib.so\n";
}

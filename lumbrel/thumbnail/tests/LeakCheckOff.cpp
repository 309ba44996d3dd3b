// GTK, GLib and fontconfig keep process-lifetime allocations that the leak
// checker would report after every test; this binary runs without it.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

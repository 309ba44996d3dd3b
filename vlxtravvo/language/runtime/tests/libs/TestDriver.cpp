// A language driver for the tests, built under several names: its version,
// a comparison that reverses the engine's byte order, an answer out of
// range, or a missing wide comparison, chosen when it is compiled.
#include <cstdint>

namespace {

template <typename Char> int Compare(const Char* a, const Char* b, int lengthA, int lengthB)
{
    for (int i = 0; i < lengthA && i < lengthB; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
}

int Answer(int compared)
{
#if defined(DRIVER_ANSWER)
    (void)compared;
    return DRIVER_ANSWER;
#elif defined(DRIVER_REVERSED)
    return -compared;
#else
    return compared;
#endif
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int GetVersion()
{
    return DRIVER_VERSION;
}

__attribute__((visibility("default"))) int CompareStrL(const char* a, const char* b, int lengthA, int lengthB,
                                                       int)
{
    return Answer(Compare(reinterpret_cast<const unsigned char*>(a),
                          reinterpret_cast<const unsigned char*>(b), lengthA, lengthB));
}

#if !defined(DRIVER_NO_WIDE)
__attribute__((visibility("default"))) int CompareStrW(const char16_t* a, const char16_t* b, int lengthA,
                                                       int lengthB, int)
{
    return Answer(Compare(a, b, lengthA, lengthB));
}
#endif
}

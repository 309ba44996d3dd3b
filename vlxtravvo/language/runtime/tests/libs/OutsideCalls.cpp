// A library of outside functions for the tests of declared calls.  The
// partial build leaves out "upcase", so that a library lacking one of its
// declared procedures can be tried.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int32_t add(int32_t a, int32_t b)
{
    return a + b;
}

EXPORT double half(double x)
{
    return x / 2;
}

EXPORT int32_t negate(int32_t value)
{
    return -value;
}

EXPORT void twice(int32_t* value, double* real)
{
    *value *= 2;
    *real *= 2;
}

EXPORT int32_t mixed(int32_t a, double b, const char* text, int32_t c)
{
    return a + static_cast<int32_t>(b) + static_cast<int32_t>(std::strlen(text)) + c;
}

EXPORT int32_t fails(int32_t)
{
    throw std::runtime_error("refused");
}

#if !defined(OUTSIDE_PARTIAL)
EXPORT void upcase(char* text)
{
    // Writes beyond the text's own length: the buffer holds at least 256 bytes.
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    std::strcat(text, "-DONE-0123456789");
}
#endif

/*
 * Builds text from a pattern with % specifiers and a list of typed arguments, in UTF-8 or UTF-16
 * through one template. Run copies literal characters and hands each specifier to Spec, which
 * reads its parts, fetches the argument and lets Convert turn it into text. They share the
 * position in the pattern, passed by reference, and next_, the index of the argument to use next.
 * A malformed specifier, a missing argument or one of the wrong kind raises EConvertError.
 */
#include "SysFormat.h"

#include "SysExceptions.h"
#include "SysNumbers.h"
#include "SysUnicode.h"

#include <vector>

namespace {

// Converts byte by byte, which is right only for ASCII. Convert uses it for numbers; texts go
// through TextOf.
template <typename S> S FromAscii(const std::string& s)
{
    return S(s.begin(), s.end());
}

std::string ToUtf8Pattern(const std::string& s)
{
    return s;
}
std::string ToUtf8Pattern(const std::u16string& s)
{
    return WideToUtf8(s);
}

template <typename S> class Formatter {
public:
    Formatter(const S& pattern, std::initializer_list<FormatArg> args) : pattern_(pattern), args_(args) {}

    S Run()
    {
        S out;
        size_t i = 0;
        while (i < pattern_.size()) {
            const auto c = pattern_[i];
            if (c != '%') {
                out += c;
                ++i;
                continue;
            }
            ++i;
            // A doubled % prints one and uses no argument. A single % at the very end goes on to
            // Spec, which raises.
            if (i < pattern_.size() && pattern_[i] == '%') {
                out += c;
                ++i;
                continue;
            }
            out += Spec(i);
        }
        return out;
    }

private:
    [[noreturn]] void Invalid() const
    {
        throw EConvertError("Format '" + ToUtf8Pattern(pattern_) + "' invalid or incompatible with argument");
    }

    const FormatArg& Next()
    {
        if (next_ >= args_.size())
            throw EConvertError("No argument for format '" + ToUtf8Pattern(pattern_) + "'");
        return args_[next_++];
    }

    // Reads a number or "*" at i; -1 when there is none.
    int64_t Number(size_t& i)
    {
        // The "*" uses up an argument of its own, ahead of the value: "%*d" with 5 and 42 prints
        // 42 in a width of 5.
        if (i < pattern_.size() && pattern_[i] == '*') {
            ++i;
            const FormatArg& a = Next();
            if (a.kind() != FormatArg::Kind::Int && a.kind() != FormatArg::Kind::UInt)
                Invalid();
            return a.kind() == FormatArg::Kind::Int ? a.AsInt() : static_cast<int64_t>(a.AsUInt());
        }
        int64_t n = -1;
        while (i < pattern_.size() && pattern_[i] >= '0' && pattern_[i] <= '9') {
            n = (n < 0 ? 0 : n) * 10 + (pattern_[i] - '0');
            // Checked after each digit, so a long row of digits raises before it can overflow.
            if (n > 100000)
                Invalid();
            ++i;
        }
        return n;
    }

    S Spec(size_t& i)
    {
        // The first number may be an argument index or the width; only a colon after it tells. In
        // "%0:5d" the 0 is the index and 5 is read as the width below, in "%5d" the 5 is the
        // width.
        int64_t n = Number(i);
        if (i < pattern_.size() && pattern_[i] == ':') {
            if (n < 0)
                Invalid();
            // The index also moves the position for later specifiers: "%1:s %s" prints arguments 1
            // and 2.
            next_ = static_cast<size_t>(n);
            ++i;
            n = -1;
        }
        bool left = false;
        if (n < 0 && i < pattern_.size() && pattern_[i] == '-') {
            left = true;
            ++i;
        }
        int64_t width = n >= 0 ? n : Number(i);
        int64_t precision = -1;
        if (i < pattern_.size() && pattern_[i] == '.') {
            ++i;
            precision = Number(i);
            // A dot without a number counts as precision 0, so "%.s" prints nothing, unlike "%s".
            if (precision < 0)
                precision = 0;
        }
        if (i >= pattern_.size())
            Invalid();
        const char type
            = static_cast<char>(pattern_[i] >= 'A' && pattern_[i] <= 'Z' ? pattern_[i] + 32 : pattern_[i]);
        ++i;
        S text = Convert(type, Next(), precision);
        // Width is a minimum, counted in elements of S (bytes or 16-bit units); longer text is not
        // cut.
        if (width > static_cast<int64_t>(text.size())) {
            const S pad(static_cast<size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        return text;
    }

    static std::string ZeroPad(std::string digits, int64_t precision)
    {
        // The sign is set aside so that the zeros go after it: -7 with precision 3 gives "-007".
        const bool negative = !digits.empty() && digits[0] == '-';
        if (negative)
            digits.erase(0, 1);
        if (precision > static_cast<int64_t>(digits.size()))
            digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
        return negative ? "-" + digits : digits;
    }

    S TextOf(const FormatArg& a, int64_t precision)
    {
        S t;
        if constexpr (std::is_same_v<S, std::string>) {
            t = a.kind() == FormatArg::Kind::Wide ? WideToUtf8(a.AsWide()) : a.AsText();
        } else {
            t = a.kind() == FormatArg::Kind::Wide ? a.AsWide() : Utf8ToWide(a.AsText());
        }
        // For texts the precision is a maximum length; -1 keeps the whole text.
        if (precision >= 0 && precision < static_cast<int64_t>(t.size()))
            t.resize(static_cast<size_t>(precision));
        return t;
    }

    S Convert(char type, const FormatArg& a, int64_t precision)
    {
        using K = FormatArg::Kind;
        switch (type) {
        case 'd':
            if (a.kind() == K::Int)
                return FromAscii<S>(ZeroPad(IntToStr(a.AsInt()), precision));
            if (a.kind() == K::UInt)
                return FromAscii<S>(ZeroPad(std::to_string(a.AsUInt()), precision));
            // Invalid does not return, so no case falls through into the next.
            Invalid();
        case 'u':
            // A negative number prints as its 32-bit unsigned value: -1 gives 4294967295.
            if (a.kind() == K::Int)
                return FromAscii<S>(ZeroPad(std::to_string(static_cast<uint32_t>(a.AsInt())), precision));
            if (a.kind() == K::UInt)
                return FromAscii<S>(ZeroPad(std::to_string(a.AsUInt()), precision));
            Invalid();
        case 'x':
            if (a.kind() == K::Int) {
                const int64_t v = a.AsInt();
                // Values that fit 32 bits are shown as 32-bit patterns, so -1 takes 8 hex digits
                // and not 16; larger ones keep all 64 bits.
                const uint64_t bits
                    = v >= INT32_MIN && v <= INT32_MAX ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v);
                return FromAscii<S>(IntToHex(bits, static_cast<int>(precision)));
            }
            if (a.kind() == K::UInt)
                return FromAscii<S>(IntToHex(a.AsUInt(), static_cast<int>(precision)));
            Invalid();
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            double v;
            // Integers are not converted: "%f" with an integer argument raises.
            if (a.kind() == K::Float)
                v = a.AsFloat();
            else
                Invalid();
            if (type == 'e')
                return FromAscii<S>(FloatToStrExponent(v, precision < 0 ? 15 : static_cast<int>(precision)));
            if (type == 'g')
                return FromAscii<S>(FloatToStrGeneral(v, precision < 0 ? 15 : static_cast<int>(precision)));
            return FromAscii<S>(
                FloatToStrFixed(v, precision < 0 ? 2 : static_cast<int>(precision), type != 'f'));
        }
        case 'p':
            // Two hex digits per byte, so the width is fixed by the platform's pointer size and
            // the precision is ignored.
            if (a.kind() == K::Pointer)
                return FromAscii<S>(IntToHex(a.AsUInt(), sizeof(void*) * 2));
            Invalid();
        case 's':
            if (a.kind() == K::Text || a.kind() == K::Wide || a.kind() == K::Char)
                return TextOf(a, precision);
            Invalid();
        default:
            Invalid();
        }
    }

    // Held by reference, so the pattern must outlive the formatter; Format and WideFormat use it
    // up within one statement.
    const S& pattern_;
    std::vector<FormatArg> args_;
    size_t next_ = 0;
};

} // namespace

std::string Format(const std::string& pattern, std::initializer_list<FormatArg> args)
{
    return Formatter<std::string>(pattern, args).Run();
}

std::u16string WideFormat(const std::u16string& pattern, std::initializer_list<FormatArg> args)
{
    return Formatter<std::u16string>(pattern, args).Run();
}

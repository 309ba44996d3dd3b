// Format with the run-time's pattern rules:
//   "%" [index ":"] ["-"] [width] ["." precision] type
// types d (integer; the precision is the least number of digits, zero
// padded), u, x (upper-case hex), e, f, g, n (fixed with thousands
// separators), p, s (the precision cuts the text); "*" takes the width or
// precision from the arguments; "%%" is a percent sign. Numbers always use
// the C conventions: "." decimal point, "," thousands separator.
// A pattern that does not fit its arguments raises EConvertError.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

class FormatArg {
public:
    enum class Kind { Int, UInt, Float, Text, Wide, Char, Pointer };

    template <
        typename T,
        std::enable_if_t<
            std::is_integral_v<
                T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> && !std::is_same_v<T, char16_t>,
            int> = 0>
    FormatArg(T v)
    {
        if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::Int;
            int_ = v;
        } else {
            kind_ = Kind::UInt;
            uint_ = v;
        }
    }
    FormatArg(double v) : kind_(Kind::Float), float_(v) {}
    FormatArg(long double v) : kind_(Kind::Float), float_(static_cast<double>(v)) {}
    FormatArg(char v) : kind_(Kind::Char), text_(1, v) {}
    FormatArg(char16_t v) : kind_(Kind::Wide), wide_(1, v) {}
    FormatArg(const char* v) : kind_(Kind::Text), text_(v ? v : "") {}
    FormatArg(const std::string& v) : kind_(Kind::Text), text_(v) {}
    FormatArg(const char16_t* v) : kind_(Kind::Wide), wide_(v ? v : u"") {}
    FormatArg(const std::u16string& v) : kind_(Kind::Wide), wide_(v) {}
    FormatArg(const void* v) : kind_(Kind::Pointer), uint_(reinterpret_cast<uintptr_t>(v)) {}

    Kind kind() const { return kind_; }
    int64_t AsInt() const { return int_; }
    uint64_t AsUInt() const { return uint_; }
    double AsFloat() const { return float_; }
    const std::string& AsText() const { return text_; }
    const std::u16string& AsWide() const { return wide_; }

private:
    Kind kind_;
    int64_t int_ = 0;
    uint64_t uint_ = 0;
    double float_ = 0;
    std::string text_;
    std::u16string wide_;
};

// 8-bit result; wide arguments are written as UTF-8.
std::string Format(const std::string& pattern, std::initializer_list<FormatArg> args);
// Wide result; 8-bit arguments are read as UTF-8 (bytes that are not UTF-8
// as Windows-1252).
std::u16string WideFormat(const std::u16string& pattern, std::initializer_list<FormatArg> args);

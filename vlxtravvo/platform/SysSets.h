// Sets over an enumeration with fewer than 64 members, as the run-time's
// set types ("[ixPrimary, ixUnique]"): a bit per member.
#pragma once

#include <cstdint>
#include <initializer_list>

template <typename E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members)
    {
        // Members are merged with OR, so a duplicate in the list changes nothing.
        for (E e : members)
            bits_ |= Bit(e);
    }

    constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TSet& Include(E e)
    {
        bits_ |= Bit(e);
        return *this;
    }
    constexpr TSet& Exclude(E e)
    {
        bits_ &= ~Bit(e);
        return *this;
    }
    // Union, difference and intersection.
    constexpr TSet operator+(TSet other) const { return FromBits(bits_ | other.bits_); }
    // With members 0 and 2 the bits are 5; taking away member 2 (bits 4) leaves 1, member 0 alone.
    constexpr TSet operator-(TSet other) const { return FromBits(bits_ & ~other.bits_); }
    constexpr TSet operator*(TSet other) const { return FromBits(bits_ & other.bits_); }
    constexpr bool operator==(const TSet&) const = default;

    constexpr uint64_t Bits() const { return bits_; }
    // Takes the bits unchecked: a bit that matches no member still counts in Empty and in ==.
    static constexpr TSet FromBits(uint64_t bits)
    {
        TSet s;
        s.bits_ = bits;
        return s;
    }

private:
    // The enumerator's value is the bit number, so it must lie in 0..63; a larger shift is
    // undefined. The 64-bit one is needed for members from 31 up.
    static constexpr uint64_t Bit(E e) { return uint64_t {1} << static_cast<unsigned>(e); }
    uint64_t bits_ = 0;
};

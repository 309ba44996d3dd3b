/*
 * Orders texts in two steps: by folded letters first, and by where accents stand only when the
 * letters are equal. Compare walks two Side cursors, skips what both texts share unchanged and
 * reads the rest through Normalise, which folds one code and notes accents in its Side. Units runs
 * the same folding over a single text and writes the result out, so Compare and Units have to
 * change together. The 8-bit and wide entry points differ only in the unit type and in the fill
 * value for code 127.
 */
#include "VlxCollate.h"

#include "VlxCharTables.h"

#include <cstring>

namespace {

// Accent folding of the codes 128 to 255 (every other code folds to itself).
struct FoldTable {
    uint8_t to[256];
    FoldTable()
    {
        // Identity first, so the calls below name only codes that change. Capitals and small
        // letters fold to separate letters, which leaves case to Normalise and keeps
        // collateCaseSensitive working.
        for (int i = 0; i < 256; ++i)
            to[i] = static_cast<uint8_t>(i);
        auto set = [this](int from, int last, char c) {
            for (int i = from; i <= last; ++i)
                to[i] = static_cast<uint8_t>(c);
        };
        set(138, 138, 'S');
        set(140, 140, 'O');
        set(210, 214, 'O');
        set(216, 216, 'O');
        set(154, 154, 's');
        set(223, 223, 's');
        set(156, 156, 'o');
        set(242, 246, 'o');
        set(248, 248, 'o');
        set(159, 159, 'Y');
        set(221, 221, 'Y');
        set(192, 198, 'A');
        set(199, 199, 'C');
        set(200, 203, 'E');
        set(204, 207, 'I');
        set(208, 208, 'D');
        set(209, 209, 'N');
        set(217, 220, 'U');
        set(224, 230, 'a');
        set(231, 231, 'c');
        set(232, 235, 'e');
        set(236, 239, 'i');
        set(240, 240, 'd');
        set(241, 241, 'n');
        set(249, 252, 'u');
        set(253, 253, 'y');
        set(255, 255, 'y');
    }
};

const FoldTable& Folds()
{
    // Built once, on the first call, even with several threads; read-only from then on.
    static const FoldTable table;
    return table;
}

// One side of a comparison: its text, where it is, and what the collation
// has noted about it.
template <typename Unit> struct Side {
    const Unit* text;
    int32_t length;
    int32_t pos = 0;
    bool secondS = false; // the sharp s at pos is read a second time, as "s"
    int32_t fold = -1;    // position of the first accent fold, -1 for none

    bool AtEnd() const { return pos >= length && !secondS; }
    unsigned Raw() const { return secondS ? unsigned('s') : unsigned(text[pos]); }
    void Advance()
    {
        if (secondS)
            secondS = false;
        ++pos;
    }
};

// Gives the unit that the code at pos sorts as, without moving the side: the caller must then
// either set secondS (when holdPosition is true) or call Advance. The second reading of a sharp s
// never holds again, which ends the pair.
template <typename Unit>
unsigned Normalise(Side<Unit>& side, int32_t flags, bool& holdPosition, unsigned highFill)
{
    unsigned c = side.Raw();
    holdPosition = false;
    if (side.secondS) {
        c = 's';
    } else if (c == '^') {
        c = ' ';
    } else if (c == 223) {
        c = 's';
        // No fold is noted here, so a sharp s and "ss" compare equal even when accents are
        // ordered.
        holdPosition = !(flags & collateNoSharpS);
    } else if (c == 127) {
        c = highFill;
    } else if (c >= 128 && c <= 255) {
        c = Folds().to[c];
        if (side.fold < 0)
            side.fold = side.pos;
    }
    // Comes after the accent fold, so that 233 becomes "e" and then "E".
    if (!(flags & collateCaseSensitive) && c >= 'a' && c <= 'z')
        c -= 32;
    return c;
}

// How many leading units two texts share unchanged (at most count).
template <typename Unit> int32_t SameLead(const Unit* a, const Unit* b, int32_t count)
{
    int32_t i = 0;
    while (i < count && a[i] == b[i])
        ++i;
    return i;
}

// Compares eight bytes at a time; a block that differs is left to the byte loop, which finds the
// exact place. memcpy is used because a and b may have any alignment.
template <> int32_t SameLead(const uint8_t* a, const uint8_t* b, int32_t count)
{
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            break;
    }
    while (i < count && a[i] == b[i])
        ++i;
    return i;
}

// A code below 128 as Normalise reads it (it notes nothing for these).
inline unsigned PlainUnit(unsigned c, int32_t flags, unsigned highFill)
{
    // Must match what Normalise does below 128, as Units and the early decision in Compare use
    // this in its place.
    if (c == '^')
        return ' ';
    if (c == 127)
        return highFill;
    if (!(flags & collateCaseSensitive) && c >= 'a' && c <= 'z')
        return c - 32;
    return c;
}

template <typename Unit>
int Compare(const Unit* a, int32_t lengthA, const Unit* b, int32_t lengthB, int32_t flags, unsigned highFill)
{
    if (lengthA < 0)
        lengthA = 0;
    if (lengthB < 0)
        lengthB = 0;
    if ((flags & collatePrefix) && lengthB > 0 && b[lengthB - 1] == '*') {
        // Both texts are cut to the length of b without its star, so "Miller" against "Mi*"
        // compares "Mi" with "Mi" and gives 0. A shorter a keeps its length and can come out
        // smaller.
        --lengthB;
        if (lengthA > lengthB)
            lengthA = lengthB;
    }
    Side<Unit> sa {a, lengthA};
    Side<Unit> sb {b, lengthB};
    // Equal units lead without anything to note; where the first differing
    // units are plain codes that differ, they decide.
    const int32_t same = SameLead(a, b, lengthA < lengthB ? lengthA : lengthB);
    sa.pos = sb.pos = same;
    // Codes from 128 on go to the loop, since they may fold, be noted or read as two units. Plain
    // codes that fold alike, such as "a" and "A", go on there too.
    if (same < lengthA && same < lengthB && a[same] < 128 && b[same] < 128) {
        const unsigned ca = PlainUnit(a[same], flags, highFill);
        const unsigned cb = PlainUnit(b[same], flags, highFill);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    while (!sa.AtEnd() && !sb.AtEnd()) {
        if (sa.Raw() == sb.Raw()) {
            sa.Advance();
            sb.Advance();
            continue;
        }
        bool holdA = false;
        bool holdB = false;
        // Taken before Normalise, which may set the fold. So "é" against "è" is noted at 0 on both
        // sides, cleared again and compares equal, while "é" against "e" keeps its fold and comes
        // out greater.
        const bool firstFoldA = sa.fold < 0;
        const bool firstFoldB = sb.fold < 0;
        const unsigned ca = Normalise(sa, flags, holdA, highFill);
        const unsigned cb = Normalise(sb, flags, holdB, highFill);
        // Folds first met at the same place on both sides do not count.
        if (firstFoldA && firstFoldB && sa.fold >= 0 && sa.fold == sb.fold)
            sa.fold = sb.fold = -1;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // With "ß" against "ss", a stays at 0 for its second "s" while b moves to 1; the next
        // round finds "s" on both sides and both texts end together.
        if (holdA)
            sa.secondS = true;
        else
            sa.Advance();
        if (holdB)
            sb.secondS = true;
        else
            sb.Advance();
    }
    if (!sa.AtEnd())
        return 1;
    if (!sb.AtEnd())
        return -1;
    // Equal after folding: the text whose first fold comes earlier is the
    // greater, so that a plain text sorts before its accented forms.
    if ((sa.fold < 0 && sb.fold < 0) || (flags & collateNoAccentOrder))
        return 0;
    if (sb.fold < 0)
        return 1;
    if (sa.fold < 0)
        return -1;
    if (sa.fold == sb.fold)
        return 0;
    return sa.fold < sb.fold ? 1 : -1;
}

template <typename Unit>
int32_t Units(const Unit* text, int32_t length, int32_t flags, unsigned highFill, uint16_t* units,
              int32_t room)
{
    Side<Unit> side {text, length < 0 ? 0 : length};
    int32_t count = 0;
    // The room may run out between the two units of a sharp s; then only the first is written.
    while (count < room && !side.AtEnd()) {
        if (!side.secondS && unsigned(text[side.pos]) < 128) {
            units[count++] = static_cast<uint16_t>(PlainUnit(unsigned(text[side.pos]), flags, highFill));
            ++side.pos;
            continue;
        }
        bool hold = false;
        units[count++] = static_cast<uint16_t>(Normalise(side, flags, hold, highFill));
        if (hold)
            side.secondS = true;
        else
            side.Advance();
    }
    return count;
}

} // namespace

int32_t CollateUnits(const char* text, int32_t length, int32_t flags, uint16_t* units, int32_t room)
{
    return Units(reinterpret_cast<const uint8_t*>(text), length, flags, 255, units, room);
}

int32_t CollateUnitsWide(const char16_t* text, int32_t length, int32_t flags, uint16_t* units, int32_t room)
{
    return Units(text, length, flags, 65535, units, room);
}

std::u16string CollateUnitsWideStr(const std::u16string& text, int32_t flags)
{
    // The sharp s reads as two units.
    std::u16string units(2 * text.size(), u'\0');
    const int32_t count = CollateUnitsWide(text.data(), static_cast<int32_t>(text.size()), flags & ~collatePrefix,
                                           reinterpret_cast<uint16_t*>(units.data()),
                                           static_cast<int32_t>(units.size()));
    // Drops the unused rest: "Straße" gets room for 12 units and fills 7.
    units.resize(static_cast<size_t>(count));
    return units;
}

int CollateCompare(const char* a, int32_t lengthA, const char* b, int32_t lengthB, int32_t flags)
{
    return Compare(reinterpret_cast<const uint8_t*>(a), lengthA, reinterpret_cast<const uint8_t*>(b), lengthB,
                   flags, 255);
}

int CollateCompareWide(const char16_t* a, int32_t lengthA, const char16_t* b, int32_t lengthB, int32_t flags)
{
    return Compare(a, lengthA, b, lengthB, flags, 65535);
}

int CollateCompareStr(const std::string& a, const std::string& b)
{
    return CollateCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                          0);
}

int CollateCompareWideStr(const std::u16string& a, const std::u16string& b)
{
    return CollateCompareWide(a.data(), static_cast<int32_t>(a.size()), b.data(),
                              static_cast<int32_t>(b.size()), 0);
}

int CollateCompareOemShortStr(const std::string& a, const std::string& b)
{
    // Copies, because OemToAnsiStr converts its argument in place.
    std::string ansiA(a);
    std::string ansiB(b);
    OemToAnsiStr(ansiA);
    OemToAnsiStr(ansiB);
    return CollateCompareStr(ansiA, ansiB);
}

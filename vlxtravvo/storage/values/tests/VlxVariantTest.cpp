/*
 * Exercises a tagged value type through free functions: setters choose the tag and fill the
 * matching member, while readers and converters go by the tag. Many tests reuse one variant for
 * several setters, so each setter also has to remove what the previous one left. Copies must not
 * share list nodes, since clearing one variant would otherwise damage another. The last test
 * covers a stack that hands out such variants as reusable slots.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SysExceptions.h"
#include "VlxVariant.h"

using namespace VlxVariant;

namespace {

// Follows the node links from First, so the result has the list's own order and does not rely on
// Count.
std::vector<int32_t> Items(const TVlxIntList& list)
{
    std::vector<int32_t> items;
    for (auto* node = list.First; node; node = node->Next)
        items.push_back(node->Value);
    return items;
}

TVlxTimeStamp Stamp(int y, int mo, int d, int ms)
{
    return {VlxDate::EncodeDate(y, mo, d), ms};
}

// Has no content; only the identity of the pointer is compared.
struct FakeOle : IVlxOleObject {};

} // namespace

// A set null flag wins over the value: the variant becomes null and any earlier text is dropped.
TEST(VlxVariant, SettersStoreUnderTheirTagsOrNull)
{
    TVlxVariant v;
    SetInteger(v, false, -7);
    EXPECT_EQ(v.Tag, vtInteger);
    EXPECT_EQ(v.Int, -7);
    SetInteger(v, true, 5);
    EXPECT_TRUE(IsNull(v));
    SetFloat(v, false, vtFloat, 2.5);
    EXPECT_EQ(AsFloat(v), 2.5);
    SetString(v, u"abc", false);
    EXPECT_EQ(v.Tag, vtString);
    EXPECT_EQ(v.Text, u"abc");
    SetString(v, u"abc", true);
    EXPECT_TRUE(IsNull(v));
    EXPECT_TRUE(v.Text.empty());
    // The object setter keeps the tag it is given, and the text form is the reference number.
    SetObject(v, 1005, 1234, false);
    EXPECT_EQ(v.Tag, 1005);
    EXPECT_EQ(ToStr(v), "1234");
    SetObject(v, vtObject, 1, true);
    EXPECT_TRUE(IsNull(v));

    // The first two bytes count characters, low byte first: 2 takes "hi" and leaves the "x"
    // unread.
    const uint8_t prefixed[] = {2, 0, 'h', 0, 'i', 0, 'x', 0};
    SetLengthPrefixedString(v, prefixed);
    EXPECT_EQ(v.Text, u"hi");

    // Five bytes need three 16-bit units, so the last one is padded with a zero byte. Int keeps
    // the byte length, 5, which the size of Text can no longer tell.
    const char bytes[] = "abcde";
    SetWideText(v, bytes, 5, false);
    EXPECT_EQ(v.Tag, vtWideText);
    EXPECT_EQ(v.Text.size(), 3u);
    EXPECT_EQ(v.Int, 5);
    EXPECT_EQ(std::memcmp(v.Text.data(), "abcde\0", 6), 0);
    SetPrefixedWideText(v, bytes, u'#', 4, false);
    EXPECT_EQ(v.Text, std::u16string(u"#") + std::u16string(reinterpret_cast<const char16_t*>("abcd"), 2));
    // The prefix character adds its own two bytes to the four given.
    EXPECT_EQ(v.Int, 6);
    SetWideText(v, bytes, 5, true);
    EXPECT_TRUE(IsNull(v));
}

// Each tag listed gets its zero value under the same tag, except 254, which ends as 1.
TEST(VlxVariant, DefaultsByTag)
{
    const struct {
        uint16_t tag;
        uint16_t resultTag;
    } cases[] = {{0, 0}, {1, 1}, {2, 2},   {3, 3},   {4, 4},     {5, 5},      {6, 6},
                 {7, 7}, {8, 8}, {11, 11}, {254, 1}, {255, 255}, {1001, 1001}};
    for (const auto& c : cases) {
        TVlxVariant v;
        // Gives every case old text to remove, so a member that is not reset shows up.
        SetString(v, u"old", false);
        SetDefault(v, c.tag);
        EXPECT_EQ(v.Tag, c.resultTag) << c.tag;
        EXPECT_EQ(v.Int, 0) << c.tag;
        EXPECT_EQ(v.Ref, 0u) << c.tag;
        EXPECT_TRUE(v.Text.empty()) << c.tag;
    }
    TVlxVariant v;
    SetInteger(v, false, 9);
    SetDefault(v, 10); // not a tag with a zero value: left as it was
    EXPECT_EQ(v.Int, 9);
}

// The copy needs its own nodes: clearing it must leave the source's three in place.
TEST(VlxVariant, AssignCopiesListsDeeply)
{
    TVlxVariant source;
    source.Tag = vtIntList;
    for (int32_t i : {3, 1, 4})
        IntListAppend(source.List, i);
    TVlxVariant copy;
    SetString(copy, u"replaced", false);
    Assign(copy, source);
    EXPECT_EQ(copy.Tag, vtIntList);
    EXPECT_EQ(copy.List.Count, 3);
    Clear(copy);
    EXPECT_EQ(copy.Tag, vtEmpty);
    EXPECT_EQ(copy.List.First, nullptr);
    EXPECT_EQ(Items(source.List), (std::vector<int32_t> {3, 1, 4}));
    EXPECT_EQ(source.List.Count, 3);

    TVlxVariant byCopy = source; // copies are deep, too
    // A move takes over the nodes and leaves First null in the source, so the two never hold the
    // same list.
    TVlxVariant moved = std::move(byCopy);
    EXPECT_EQ(Items(moved.List), (std::vector<int32_t> {3, 1, 4}));
    EXPECT_EQ(byCopy.List.First, nullptr);
}

TEST(VlxVariant, AssignEveryTag)
{
    // Eleven entries are filled; the twelfth stays default-constructed and is assigned as well.
    std::vector<TVlxVariant> values(12);
    SetInteger(values[0], false, 5);
    SetFloat(values[1], false, vtFloat, 0.5);
    SetString(values[2], u"s", false);
    SetTime(values[3], 77);
    SetDate(values[4], 733774);
    SetTimeStamp(values[5], Stamp(2009, 6, 12, 5));
    SetObject(values[6], 2000, 42, false);
    SetOleObject(values[7], std::make_shared<FakeOle>(), false);
    SetWideText(values[8], "xy", 2, false);
    values[9].Tag = vtNoPayload;
    SetNull(values[10]);
    for (const auto& v : values) {
        TVlxVariant target;
        // Starts from a foreign value, so members the assignment does not reset would differ from
        // the source.
        SetInteger(target, false, 99);
        Assign(target, v);
        EXPECT_EQ(target.Tag, v.Tag);
        EXPECT_EQ(target.Int, v.Int);
        EXPECT_EQ(target.Ref, v.Ref);
        EXPECT_EQ(target.Date, v.Date);
        EXPECT_EQ(target.Text, v.Text);
        EXPECT_EQ(target.Ole, v.Ole);
    }
    // A tag the assignment does not know empties the target, whereas SetDefault leaves its variant
    // alone for the same tag.
    TVlxVariant odd, target;
    odd.Tag = 10;
    SetInteger(target, false, 1);
    Assign(target, odd);
    EXPECT_TRUE(IsEmpty(target));
}

// Negate reports whether the value could be negated: null counts as success and stays null, text
// does not.
TEST(VlxVariant, NegateAndTimeStamps)
{
    TVlxVariant v;
    SetNull(v);
    EXPECT_TRUE(Negate(v));
    EXPECT_TRUE(IsNull(v));
    SetString(v, u"x", false);
    EXPECT_FALSE(Negate(v));
    SetInteger(v, false, 4);
    EXPECT_TRUE(Negate(v));
    EXPECT_EQ(v.Int, -4);
    SetFloat(v, false, vtFloat, 1.25);
    EXPECT_TRUE(Negate(v));
    EXPECT_EQ(v.Float, -1.25);

    // A missing half is filled with zero: a time alone gets day 0, a date alone gets 0 ms.
    SetTime(v, VlxDate::MilliSecondsToTime(36000000));
    EXPECT_EQ(AsTimeStamp(v), (TVlxTimeStamp {0, 36000000}));
    SetDate(v, 733774);
    EXPECT_EQ(AsTimeStamp(v), Stamp(2009, 1, 1, 0));
    SetTimeStamp(v, Stamp(2009, 6, 12, 7));
    EXPECT_EQ(AsTimeStamp(v), Stamp(2009, 6, 12, 7));
    SetString(v, u"2009-06-12", false);
    // The inner handler checks the message and then rethrows, because the outer macro must still
    // see the exception.
    EXPECT_THROW(
        {
            try {
                AsTimeStamp(v);
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "Variant is not a date/time value");
                throw;
            }
        },
        Exception);
}

TEST(VlxVariant, TextForms)
{
    TVlxVariant v;
    // Lambdas without captures convert to plain function pointers, which lets each row carry its
    // own setter. All rows share one variant.
    const struct {
        void (*set)(TVlxVariant&);
        const char* text;
    } cases[] = {
        {[](TVlxVariant& x) { Clear(x); }, ""},
        {[](TVlxVariant& x) { SetInteger(x, false, -12); }, "-12"},
        {[](TVlxVariant& x) { SetFloat(x, false, vtFloat, 0.1); }, "0.1"},
        {[](TVlxVariant& x) { SetFloat(x, false, vtFloat, 1.0 / 3); }, "0.333333333333333"},
        {[](TVlxVariant& x) { SetFloat(x, false, vtFloat, 2); }, "2"},
        {[](TVlxVariant& x) { SetFloat(x, false, vtFloat, -1.5); }, "-1.5"},
        {[](TVlxVariant& x) { SetFloat(x, false, vtFloat, 1e20); }, "100000000000000000000"},
        {[](TVlxVariant& x) { SetString(x, u"gr\u00fc\u00df", false); }, "gr\xfc\xdf"},
        {[](TVlxVariant& x) { SetTime(x, VlxDate::MilliSecondsToTime(37230500)); }, "10:20:30.500"},
        {[](TVlxVariant& x) { SetDate(x, 733774); }, "01.01.2009"},
        {[](TVlxVariant& x) { SetDate(x, 0); }, ""},
        {[](TVlxVariant& x) { SetTimeStamp(x, Stamp(2009, 6, 12, 37230500)); }, "12.06.2009_10:20:30.500"},
        {[](TVlxVariant& x) { SetOleObject(x, nullptr, false); }, "<Null>"},
        {[](TVlxVariant& x) { SetOleObject(x, std::make_shared<FakeOle>(), false); }, "<OleObject>"},
        {[](TVlxVariant& x) { SetNull(x); }, "<null>"},
    };
    for (const auto& c : cases) {
        c.set(v);
        EXPECT_EQ(ToStr(v), c.text);
    }
}

// The typed form is a type code, a fixed-size buffer and a null flag. The codes seen here are 0
// for empty, 1 for integer, 2 for floating point, 3 for text and 255 for null.
TEST(VlxVariant, TypedValues)
{
    TVlxVariant v;
    uint8_t buffer[TypedValueSize];
    int32_t code = -1;
    bool isNull = true;

    // The fill pattern shows that unused buffer bytes are zeroed, not left over from the caller.
    std::memset(buffer, 0xAB, sizeof buffer);
    ToTypedValue(v, code, buffer, isNull);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(isNull);
    EXPECT_EQ(buffer[511], 0);

    SetInteger(v, false, 0x0102030405060708LL);
    ToTypedValue(v, code, buffer, isNull);
    EXPECT_EQ(code, 1);
    // The integer takes eight bytes, lowest first.
    EXPECT_EQ(buffer[0], 8);
    EXPECT_EQ(buffer[7], 1);

    // Text is cut to 255 characters and follows a two-byte length, so it begins at index 2.
    SetString(v, std::u16string(300, u'w'), false);
    ToTypedValue(v, code, buffer, isNull);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(buffer[0] | (buffer[1] << 8), 255);
    EXPECT_EQ(buffer[2], 'w');

    // A time stamp keeps its date: it travels as day number plus day fraction.
    SetTimeStamp(v, Stamp(2009, 1, 1, 43200000));
    ToTypedValue(v, code, buffer, isNull);
    double value;
    std::memcpy(&value, buffer, 8);
    EXPECT_EQ(code, 2);
    // 43200000 ms is half of a day's 86400000, which gives a fraction of .5 that a double holds
    // exactly.
    EXPECT_EQ(value, 733774.5);

    SetNull(v);
    ToTypedValue(v, code, buffer, isNull);
    EXPECT_EQ(code, 255);
    EXPECT_TRUE(isNull);
}

// Capacity rises in steps of ten: the tenth push still fits, the eleventh makes it 20.
TEST(VlxVariantStack, GrowsByTenAndClearsOnPop)
{
    TVlxVariantStack stack;
    for (int i = 0; i < 10; ++i)
        SetInteger(stack.Push(), false, i);
    EXPECT_EQ(stack.Capacity(), 10);
    EXPECT_EQ(stack.Top().Int, 9);
    SetString(stack.Push(), u"eleven", false);
    EXPECT_EQ(stack.Capacity(), 20);
    EXPECT_EQ(stack.Count(), 11);
    EXPECT_EQ(stack.Top().Text, u"eleven");
    stack.Pop(2);
    EXPECT_EQ(stack.Count(), 9);
    // Eleven less two leaves nine, so this push reuses the slot that held the integer 9 and must
    // find it empty.
    EXPECT_TRUE(IsEmpty(stack.Push()));
    EXPECT_EQ(stack.Top().Text, u"");
    // Takes off exactly the ten entries left; on the empty stack both Top and Pop raise.
    stack.Pop(10);
    EXPECT_THROW(stack.Top(), EInvalidOperation);
    EXPECT_THROW(stack.Pop(1), EInvalidOperation);
}

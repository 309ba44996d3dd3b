/*
 * Checks how column definitions derive their stored size, find enum ordinals, clone themselves and
 * pass through the binary stream form. The stream tests share two paths: Saved writes a definition
 * into a memory stream and returns the raw bytes, while Reloaded writes it, rewinds and lets
 * ReadColumnDef choose the class to build. Expected bytes are composed as hex text with Hex and
 * WideHex, so a mismatch can be read field by field. A change to the stream layout therefore shows
 * up in the literal hex strings, even where writer and reader still agree with each other.
 */
#include "VlxColumnDefs.h"

#include "SysExceptions.h"
#include "TStream.h"
#include "TStringList.h"
#include "VlxTableColumns.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The least a concrete calculation needs. The tests attach it so that GetCalculation is not null;
// CalculateRecord leaves the variant untouched, so no result may be expected from it.
class FixedCalculation : public TVlxCalculation {
public:
    FixedCalculation() : TVlxCalculation(nullptr, u"1") {}
    bool IsSql() const override { return false; }
    void PrepareForRelation(int16_t) override {}
    void Unprepare() override {}
    void CalculateRecord(int16_t, uint8_t*, TVlxVariant&) override {}
};

// The loop variable is unsigned on purpose: with a signed char a byte such as 0xFC would shift to
// a negative index into digits. Here it gives "FC".
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// A wide text of the stream form: 32-bit count, UTF-16 code units.
std::string WideHex(const std::string& ansi)
{
    // The count is in code units, not bytes, and goes out low byte first: "Kunde" becomes 05000000
    // followed by 4B00 7500 6E00 6400 6500.
    std::string bytes;
    const uint32_t n = static_cast<uint32_t>(ansi.size());
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((n >> (8 * i)) & 0xFF);
    // Each input byte becomes the low half of one UTF-16 unit. That matches the real code point
    // for ASCII and Latin-1 letters, for example \xFC to FC00; other texts need a different
    // helper.
    for (unsigned char c : ansi) {
        bytes += static_cast<char>(c);
        bytes += '\0';
    }
    return Hex(bytes);
}

std::string Saved(const TVlxColumnDef& definition)
{
    TMemoryStream stream;
    definition.SaveToStream(stream);
    return stream.AsString();
}

std::unique_ptr<TVlxColumnDef> Reloaded(const TVlxColumnDef& definition)
{
    TMemoryStream stream;
    definition.SaveToStream(stream);
    // Writing leaves the position at the end, so without this step the reader would find no bytes.
    stream.SetPosition(0);
    return VlxColumnDefs::ReadColumnDef(stream);
}

TEST(ColumnDefs, StoredSizesByType)
{
    struct Case {
        int16_t type;
        int32_t size;
    };
    // Fixed sizes in bytes for definitions without a length of their own. The null indicator costs
    // one more byte whatever the type, so even ftRelation goes from 0 to 1.
    const Case plain[] = {{ftInt16, 2},   {ftFloat, 8},    {ftByte, 1},     {ftBoolean, 1}, {ftDate, 4},
                          {ftMemo, 4},    {ftRecordId, 4}, {ftLink, 4},     {ftBlob, 4},    {ftRelation, 0},
                          {ftLongInt, 4}, {ftDateTime, 8}, {ftWideMemo, 4}, {ftInt64, 8},   {ftGuid, 16}};
    for (const auto& c : plain) {
        EXPECT_EQ(TVlxColumnDef("c", 0, c.type).GetSize(), c.size) << c.type;
        EXPECT_EQ(TVlxColumnDef("c", cdfNullIndicator, c.type).GetSize(), c.size + 1) << c.type;
    }

    struct StringCase {
        int16_t type;
        int32_t length;
        int32_t flags;
        int32_t size;
        int32_t maxLength;
    };
    // Strings carry a length prefix: one byte up to 255 characters, two from 256 on, so 255 gives
    // 256 but 256 gives 258. Wide strings take two bytes a character plus a two-byte prefix: 20 *
    // 2 + 2 = 42. Flag 8 is the null indicator and adds one: 1000 + 2 + 1 = 1003. ftChar has no
    // prefix and holds one character, whatever length is asked for.
    const StringCase strings[] = {
        {ftChar, 1, 0, 1, 1},          {ftChar, 40, cdfNullIndicator, 2, 1}, {ftString, 10, 0, 11, 10},
        {ftString, 255, 0, 256, 255},  {ftString, 255, 8, 257, 255},         {ftString, 256, 0, 258, 256},
        {ftString, 256, 8, 259, 256},  {ftString, 1000, 8, 1003, 1000},      {ftWideString, 20, 0, 42, 20},
        {ftWideString, 20, 8, 43, 20},
    };
    for (const auto& c : strings) {
        TVlxStringColumnDef definition("s", c.length, c.flags, c.type);
        EXPECT_EQ(definition.GetSize(), c.size) << c.type << "/" << c.length;
        EXPECT_EQ(definition.GetMaxLength(), c.maxLength) << c.type << "/" << c.length;
    }

    struct TimeCase {
        int16_t precision;
        int32_t flags;
        int16_t kept;
        int32_t size;
    };
    // Precisions 1 and 2 take two bytes, 3 and 4 take four. The values outside the range, 0, 7 and
    // -1, fall back to precision 2 instead of failing, so the last case has 2 bytes plus 1 for the
    // null indicator.
    const TimeCase times[]
        = {{1, 0, 1, 2}, {2, 0, 2, 2}, {3, 0, 3, 4}, {4, 8, 4, 5}, {0, 0, 2, 2}, {7, 0, 2, 2}, {-1, 8, 2, 3}};
    for (const auto& c : times) {
        TVlxTimeColumnDef definition("t", c.precision, c.flags, ftTime);
        EXPECT_EQ(definition.GetPrecision(), c.kept) << c.precision;
        EXPECT_EQ(definition.GetSize(), c.size) << c.precision;
    }

    // The constructor argument sets the decimals; the precision of 15 comes from the class itself
    // and also appears in the stream form.
    TVlxNumberColumnDef number("n", 2, 0, ftFloat);
    EXPECT_EQ(number.GetPrecision(), 15);
    EXPECT_EQ(number.GetDecimals(), 2);
    EXPECT_EQ(number.GetSize(), 8);
}

TEST(ColumnDefs, TypeNames)
{
    // Numbers 14 and 15 lie between named types but have no name, and numbers outside the table
    // give an empty text as well, so a caller can pass an unchecked number.
    EXPECT_EQ(VlxColumnDefs::TypeName(0), "Char");
    EXPECT_EQ(VlxColumnDefs::TypeName(13), "Time");
    EXPECT_EQ(VlxColumnDefs::TypeName(14), "");
    EXPECT_EQ(VlxColumnDefs::TypeName(15), "");
    EXPECT_EQ(VlxColumnDefs::TypeName(18), "WideString");
    EXPECT_EQ(VlxColumnDefs::TypeName(21), "Guid");
    EXPECT_EQ(VlxColumnDefs::TypeName(22), "");
    EXPECT_EQ(VlxColumnDefs::TypeName(-1), "");
}

TEST(ColumnDefs, CalculationKinds)
{
    struct Case {
        int32_t flags;
        bool calculation;
        int32_t kind;
    };
    // The kind depends on the flags and on whether a calculation is attached. Without one it is 0
    // even if cdfCalculated is set. With one, cdfCalculatedKind2 counts only together with
    // cdfCalculated: alone it still gives 1, both give 2, and cdfCalculated alone gives 4.
    const Case cases[] = {{cdfCalculated, false, 0},
                          {0, true, 1},
                          {cdfCalculatedKind2, true, 1},
                          {cdfCalculated | cdfCalculatedKind2, true, 2},
                          {cdfCalculated, true, 4}};
    for (const auto& c : cases) {
        TVlxColumnDef definition("c", c.flags, ftLongInt);
        if (c.calculation)
            definition.SetCalculation(std::make_unique<FixedCalculation>());
        EXPECT_EQ(definition.GetCalculationKind(), c.kind) << c.flags << c.calculation;
    }
    TVlxColumnDef flags("c", cdfNullIndicator | cdfAcceptsNull, ftInt16);
    EXPECT_TRUE(flags.HasNullIndicator());
    EXPECT_TRUE(flags.AcceptsNull());
    EXPECT_FALSE(TVlxColumnDef("c", 0, ftInt16).AcceptsNull());
}

TEST(ColumnDefs, EnumOrdinals)
{
    // Ordinals start at 1, and 0 means not found. The texts are compared first; a single character
    // from \x01 to \x0F that matches no text is then taken as the ordinal itself, without a check
    // against the number of values. Hence \x03 gives 3 even for the two-value column below, while
    // the digit "3" gives 0 there.
    TVlxEnumColumnDef colours("Farbe", std::vector<std::string> {"rot", "3", "Rot"}, 0, ftEnum);
    EXPECT_EQ(colours.GetOrdinal("rot"), 1);
    EXPECT_EQ(colours.GetOrdinal("Rot"), 3); // exact comparison
    EXPECT_EQ(colours.GetOrdinal("3"), 2);   // the digit is a text, not an ordinal
    EXPECT_EQ(colours.GetOrdinal("blau"), 0);
    EXPECT_EQ(colours.GetOrdinal(""), 0);
    EXPECT_EQ(colours.GetOrdinal(std::string(1, '\x03')), 3);
    EXPECT_EQ(colours.GetOrdinal(std::string(1, '\x0F')), 15); // beyond the two values
    EXPECT_EQ(colours.GetOrdinal(std::string(1, '\x10')), 0);

    TVlxEnumColumnDef two("e", std::vector<std::string> {"a", "b"}, 0, ftEnum);
    EXPECT_EQ(two.GetOrdinal(std::string(1, '\x03')), 3);
    EXPECT_EQ(two.GetOrdinal("3"), 0);

    // Values taken from a string list are cut to 255 characters, and a null list gives a column
    // without values.
    TStringList list;
    list.Add("klein");
    list.Add(std::string(300, 'x'));
    TVlxEnumColumnDef fromList("e", &list, 0, ftEnum);
    ASSERT_EQ(fromList.GetValues().size(), 2u);
    EXPECT_EQ(fromList.GetValues()[1].size(), 255u);
    EXPECT_TRUE(TVlxEnumColumnDef("e", static_cast<const TStrings*>(nullptr), 0, ftEnum).GetValues().empty());
}

TEST(ColumnDefs, ClonesCarryValuesButNoCalculation)
{
    // Every property is set to something other than its default, so that the checks can tell a
    // copied value from one the clone merely starts with.
    TVlxAdlColumnDef link("Kunde", "Customers", cdfCalculated, ftLink);
    link.SetOffset(12);
    link.FirstRelationNo = 3;
    link.SetOrigin(4, 5);
    link.SetCalculation(std::make_unique<FixedCalculation>());
    auto clone = link.Clone();
    // The cast shows that Clone keeps the derived class. The raw pointer is valid as long as clone
    // owns the object.
    auto* linkClone = dynamic_cast<TVlxAdlColumnDef*>(clone.get());
    ASSERT_NE(linkClone, nullptr);
    EXPECT_EQ(linkClone->GetName(), "Kunde");
    EXPECT_EQ(linkClone->GetReferencedTable(), "Customers");
    EXPECT_EQ(linkClone->GetOffset(), 12);
    EXPECT_EQ(linkClone->GetSize(), 4);
    EXPECT_EQ(linkClone->GetFlags(), cdfCalculated);
    EXPECT_EQ(linkClone->FirstRelationNo, 3);
    // The flag cdfCalculated is copied but the calculation is not, which is why the kind drops to
    // 0. The origin numbers start again at 0, while offset and FirstRelationNo are kept.
    EXPECT_EQ(linkClone->GetCalculation(), nullptr);
    EXPECT_EQ(linkClone->GetCalculationKind(), 0); // a stored column now
    EXPECT_EQ(linkClone->GetOriginRelationNo(), 0);
    EXPECT_EQ(linkClone->GetOriginColumnNo(), 0);

    TVlxEnumColumnDef colours("Farbe", std::vector<std::string> {"rot", "grün"}, 0, ftEnum);
    auto enumClone = colours.Clone();
    EXPECT_EQ(dynamic_cast<TVlxEnumColumnDef&>(*enumClone).GetValues(), colours.GetValues());

    TVlxRecordIdColumnDef id("Id", "Name, Vorname", 0, ftRecordId);
    // The temporary clone lives until the end of the full expression, which includes the
    // comparison; a reference kept beyond it would dangle.
    EXPECT_EQ(dynamic_cast<TVlxRecordIdColumnDef&>(*id.Clone()).GetIndication(), "Name, Vorname");
    TVlxTimeColumnDef time("t", 3, 0, ftTime);
    EXPECT_EQ(dynamic_cast<TVlxTimeColumnDef&>(*time.Clone()).GetPrecision(), 3);
    TVlxNumberColumnDef number("n", 4, 0, ftFloat);
    EXPECT_EQ(dynamic_cast<TVlxNumberColumnDef&>(*number.Clone()).GetDecimals(), 4);
    TVlxStringColumnDef text("s", 30, 0, ftString);
    EXPECT_EQ(dynamic_cast<TVlxStringColumnDef&>(*text.Clone()).GetMaxLength(), 30);
}

TEST(ColumnDefs, StreamFormOfALinkColumn)
{
    // Common head of a stream form: 16-bit type, name, 32-bit flags, 16-bit stored size. The class
    // adds its own fields after that, here the referenced table. The offset is set to show that it
    // leaves no trace in the bytes.
    TVlxAdlColumnDef link("Kunde", "Customers", 0x21, ftLink);
    link.SetOffset(40);
    EXPECT_EQ(Hex(Saved(link)), "0A00" + WideHex("Kunde") + "21000000" + "0400" + WideHex("Customers"));

    auto loaded = Reloaded(link);
    auto* reloaded = dynamic_cast<TVlxAdlColumnDef*>(loaded.get());
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->GetName(), "Kunde");
    EXPECT_EQ(reloaded->GetReferencedTable(), "Customers");
    EXPECT_EQ(reloaded->GetFlags(), 0x21);
    EXPECT_EQ(reloaded->GetSize(), 4);
    EXPECT_EQ(reloaded->GetOffset(), 0); // not part of the stream
}

TEST(ColumnDefs, StreamFormOfAnEnumColumn)
{
    TVlxEnumColumnDef colours("Farbe", std::vector<std::string> {"rot", "gr\xFCn", "blau"}, cdfNullIndicator,
                              ftEnum);
    // The size 0200 is one byte for the ordinal plus one for the null indicator. A 16-bit count,
    // 0300, precedes the value texts.
    EXPECT_EQ(Hex(Saved(colours)),
              "0800" + WideHex("Farbe") + "08000000" + "0200" + "0300" + WideHex("rot") + WideHex("gr\xFCn")
                  + WideHex("blau"));
    auto loaded = Reloaded(colours);
    auto* reloaded = dynamic_cast<TVlxEnumColumnDef*>(loaded.get());
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->GetValues(), colours.GetValues());
    EXPECT_EQ(reloaded->GetSize(), 2);
}

TEST(ColumnDefs, StreamFormOfTheOtherClasses)
{
    // What follows the size differs by class: precision and decimals for numbers (0F00, 0200),
    // precision for times, the indication text for record ids. Strings add nothing: their stored
    // size 1500 is 21, the 20 characters plus the length byte.
    TVlxNumberColumnDef number("Preis", 2, 0, ftFloat);
    EXPECT_EQ(Hex(Saved(number)), "0300" + WideHex("Preis") + "00000000" + "0800" + "0F00" + "0200");
    TVlxTimeColumnDef time("Zeit", 3, 0, ftTime);
    EXPECT_EQ(Hex(Saved(time)), "0D00" + WideHex("Zeit") + "00000000" + "0400" + "0300");
    TVlxRecordIdColumnDef id("Id", "Name", 0, ftRecordId);
    EXPECT_EQ(Hex(Saved(id)), "0900" + WideHex("Id") + "00000000" + "0400" + WideHex("Name"));
    TVlxStringColumnDef text("Name", 20, 0, ftString);
    EXPECT_EQ(Hex(Saved(text)), "0100" + WideHex("Name") + "00000000" + "1500");

    // The list type is spelled out because the four addresses have different pointer types, from
    // which no common element type could be deduced. Comparing the saved bytes covers the written
    // fields of each class in one check.
    for (const TVlxColumnDef* definition :
         std::initializer_list<const TVlxColumnDef*> {&number, &time, &id, &text}) {
        auto loaded = Reloaded(*definition);
        EXPECT_EQ(Saved(*loaded), Saved(*definition)) << definition->GetName();
    }
}

TEST(ColumnDefs, DamagedStreamsAreRefused)
{
    TVlxEnumColumnDef colours("Farbe", std::vector<std::string> {"rot", "blau"}, 0, ftEnum);
    const std::string good = Saved(colours);

    auto load = [](const std::string& bytes) {
        TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        stream.SetPosition(0);
        return VlxColumnDefs::ReadColumnDef(stream);
    };
    EXPECT_NO_THROW(load(good));
    // The cut runs from the empty stream to one byte short of the 46 whole bytes, so a stream
    // ending inside any field has to raise EReadError rather than yield a partly filled
    // definition.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_THROW(load(good.substr(0, cut)), EReadError) << cut;

    std::string hugeCount = good;
    // Offset of the value count: type 2, name length 4, "Farbe" 10, flags 4, size 2, so 22. Any
    // change to the name above moves it.
    const size_t countAt = 2 + 4 + 10 + 4 + 2;
    hugeCount[countAt] = '\xFF';
    hugeCount[countAt + 1] = '\xFF';
    EXPECT_THROW(load(hugeCount), EReadError);

    // Bytes 2 to 5 hold the name length. Changing the lowest and the highest gives 0x7F0000FF, a
    // positive count whose size in bytes no longer fits a signed 32-bit number. It must be refused
    // as a read error, not tried as an allocation.
    std::string hugeName = good;
    hugeName[2] = '\xFF';
    hugeName[5] = '\x7F';
    EXPECT_THROW(load(hugeName), EReadError);

    // The low byte of the type is replaced and the high byte stays 0, giving type 14, one of the
    // numbers for which TypeName has no text.
    std::string unknownType = good;
    unknownType[0] = 14;
    EXPECT_THROW(load(unknownType), EReadError);
}

TEST(ColumnDefs, ListsAndChecks)
{
    // Add returns the zero-based position of the new column, and GetItem uses the same count.
    // Positions outside the list give null rather than an exception.
    TVlxColumnDefs columns;
    EXPECT_EQ(columns.Add(std::make_unique<TVlxColumnDef>("a", 0, ftInt16)), 0);
    EXPECT_EQ(columns.Add(std::make_unique<TVlxColumnDef>("b", 0, ftInt16)), 1);
    EXPECT_EQ(columns.GetCount(), 2);
    EXPECT_EQ(columns.GetItem(1)->GetName(), "b");
    EXPECT_EQ(columns.GetItem(2), nullptr);
    EXPECT_EQ(columns.GetItem(-1), nullptr);
    columns.Clear();
    EXPECT_EQ(columns.GetCount(), 0);

    // Names of checks are cut to 255 characters, and a check without a condition can be cloned:
    // the clone has none either.
    TVlxCheckDef check(std::string(300, 'c'), nullptr);
    EXPECT_EQ(check.Name().size(), 255u);
    std::unique_ptr<TVlxNamedDef> clone(check.Clone());
    EXPECT_EQ(clone->Name(), check.Name());
    EXPECT_EQ(static_cast<TVlxCheckDef&>(*clone).GetCondition(), nullptr);
}

} // namespace

/*
 * Checks how keys are built from records, compared, validated and written as text. A relation with
 * one column per type family supplies the records; small writer functions put one value into a
 * record, MakeKey turns it into a key, and CompareKeys, SameKey or SameKeyFields judge two such
 * keys. A key is a record number of four bytes followed by the fields, and the same description
 * must be used to make and to compare it. Several rules depend on the relation's level, so the
 * tests choose the level on purpose.
 */
#include "VlxFields.h"
#include "VlxMemoryRelation.h"
#include "VlxRelationTesting.h"
#include "VlxTableColumns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One column of each family, the last two with a null indicator.
enum Column : int32_t {
    // The values are column numbers and count from 1. They have to follow the order of the
    // AddColumn calls in MakeTypes; a column inserted in one place only would shift all that come
    // after it.
    cInt16 = 1,
    cLong,
    cInt64,
    cFloat,
    cByte,
    cText,
    cWide,
    cGuid,
    cStamp,
    cTime,
    cDate,
    cMemo,
    cNullLong,
    cNullText,
};

// Opens the relation before returning it, since offsets and sizes exist only then. The file name
// is fixed, so a second relation at the same time needs a folder of its own.
std::unique_ptr<TVlxMemoryRelation> MakeTypes(TVlxTestFolder& folder, int16_t level)
{
    auto relation = std::make_unique<TVlxMemoryRelation>(nullptr, &folder.FileSystem(), "Types.dat", level);
    relation->AddColumn(std::make_unique<TVlxColumnDef>("i16", 0, ftInt16));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("i32", 0, ftLongInt));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("i64", 0, ftInt64));
    relation->AddColumn(std::make_unique<TVlxNumberColumnDef>("f", 2, 0, ftFloat));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("b", 0, ftByte));
    relation->AddColumn(std::make_unique<TVlxStringColumnDef>("s", 10, 0, ftString));
    relation->AddColumn(std::make_unique<TVlxStringColumnDef>("w", 5, 0, ftWideString));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("g", 0, ftGuid));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("ts", 0, ftDateTime));
    relation->AddColumn(std::make_unique<TVlxTimeColumnDef>("t", 2, 0, ftTime));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("d", 0, ftDate));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("m", 0, ftMemo));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("ni", cdfNullIndicator, ftLongInt));
    relation->AddColumn(std::make_unique<TVlxStringColumnDef>("ns", 8, cdfNullIndicator, ftString));
    // An expectation and not an assertion, because a fatal assertion cannot be used in a function
    // that returns a value.
    EXPECT_EQ(relation->OpenRelation(8), 0);
    return relation;
}

using Writer = std::function<void(TVlxMemoryRelation&, uint8_t*)>;

class RelationKeys : public ::testing::Test {
protected:
    // The key of one column of a record written by the writer.
    std::vector<uint8_t> KeyOf(TVlxMemoryRelation& relation, int32_t column, const Writer& write,
                               int32_t recordNo, bool descending = false)
    {
        const auto description = Description(relation, column, descending);
        std::vector<uint8_t> record = relation.NewRecord();
        write(relation, record.data());
        // Room for the record number and the whole column. The filler 0xCC makes the bytes that
        // MakeKey leaves alone differ from zero, so a comparison that wrongly reads past the end
        // of a text would not find matching blanks.
        std::vector<uint8_t> key(4 + static_cast<size_t>(relation.GetColumnSize(column)), 0xCC);
        EXPECT_EQ(relation.MakeKey(record.data(), description.data(), key.data(), recordNo), 0);
        return key;
    }

    TVlxKeyDescription Description(TVlxMemoryRelation& relation, int32_t column, bool descending)
    {
        // A key of one field over the full column. The minus sign before the column number is what
        // makes it descending.
        return VlxKeyDescription({{descending ? -column : column, relation.GetColumnSize(column),
                                   relation.GetColumnType(column)}});
    }

    TVlxTestFolder folder;
};

// Returns a function that picks the setter by the column's type when it runs. Offset, size and
// null indicator come from the relation passed in, so one writer fits relations of different
// levels. Dates and LongInt columns share the default branch.
Writer Int(int32_t column, int64_t value, bool isNull = false)
{
    return [=](TVlxMemoryRelation& r, uint8_t* record) {
        const TVlxColumnDef* d = r.GetColumnDef(column);
        const bool ni = d->HasNullIndicator();
        switch (d->GetType()) {
        case ftInt16:
            SetFieldSmallInt(record, d->GetOffset(), d->GetSize(), isNull, int16_t(value), r.GetLevel(), ni);
            break;
        case ftInt64:
            SetFieldInt64(record, d->GetOffset(), d->GetSize(), isNull, value, r.GetLevel(), ni);
            break;
        case ftByte:
            SetFieldByte(record, d->GetOffset(), d->GetSize(), isNull, uint8_t(value), r.GetLevel(), ni);
            break;
        case ftTime:
            // A time keeps its full 64 bits; the values in the table, such as 61 times 600000000,
            // would not fit the 32 bits of the default branch.
            SetFieldTime(record, d->GetOffset(), d->GetSize(), isNull, value, r.GetLevel(), ni);
            break;
        default:
            SetFieldInteger(record, d->GetOffset(), d->GetSize(), isNull, int32_t(value), r.GetLevel(), ni);
            break;
        }
    };
}

Writer Real(double value)
{
    return [=](TVlxMemoryRelation& r, uint8_t* record) {
        const TVlxColumnDef* d = r.GetColumnDef(cFloat);
        SetFieldFloat(record, d->GetOffset(), d->GetSize(), false, value, r.GetLevel(), false);
    };
}

// The text can be marked as null; the marker has an effect only where the column has a null
// indicator, which is read from its definition.
Writer Text(int32_t column, const std::string& text, bool isNull = false)
{
    return [=](TVlxMemoryRelation& r, uint8_t* record) {
        const TVlxColumnDef* d = r.GetColumnDef(column);
        SetFieldString(record, d->GetOffset(), d->GetSize(), isNull, text, r.GetLevel(),
                       d->HasNullIndicator());
    };
}

Writer Wide(const std::u16string& text)
{
    return [=](TVlxMemoryRelation& r, uint8_t* record) {
        const TVlxColumnDef* d = r.GetColumnDef(cWide);
        SetFieldWideString(record, d->GetOffset(), d->GetSize(), false, text, r.GetLevel(), false);
    };
}

Writer Stamp(int32_t date, int32_t time)
{
    return [=](TVlxMemoryRelation& r, uint8_t* record) {
        const TVlxColumnDef* d = r.GetColumnDef(cStamp);
        SetFieldTimeStamp(record, d->GetOffset(), d->GetSize(), false, TVlxTimeStamp {date, time},
                          r.GetLevel(), false);
    };
}

// Sets the first field and the last byte, the two ends of the value, so that the cases can show
// that both take part in the order.
Writer Guid(uint32_t d1, uint8_t last)
{
    return [=](TVlxMemoryRelation& r, uint8_t* record) {
        TGUID guid;
        guid.D1 = d1;
        guid.D4[7] = last;
        const TVlxColumnDef* d = r.GetColumnDef(cGuid);
        SetFieldGuid(record, d->GetOffset(), d->GetSize(), false, guid, r.GetLevel(), false);
    };
}

TEST_F(RelationKeys, OrderByType)
{
    // The expected sign is for ascending order; the loop derives the descending result from it.
    struct Case {
        const char* what;
        int16_t level;
        int32_t column;
        Writer a;
        Writer b;
        int expected; // -1 a first, 1 b first, 0 equal fields
    };
    // Nulls depend on the level. A null against -5 comes first at level 4. At level 3 the stored
    // values are compared first, and 0 is greater than -5; only with equal values, 0 against 0,
    // does the null go first. Two nulls are equal at level 4 even though 3 and 4 were passed with
    // them.
    const Case cases[] = {
        {"int16 signed", 4, cInt16, Int(cInt16, -5), Int(cInt16, 3), -1},
        {"int32 signed", 4, cLong, Int(cLong, 7), Int(cLong, -7), 1},
        {"int64 beyond 32 bits", 4, cInt64, Int(cInt64, int64_t(1) << 40), Int(cInt64, 1), 1},
        {"float", 4, cFloat, Real(-1.5), Real(0.25), -1},
        {"old float", 1, cFloat, Real(2.5), Real(-3.0), 1},
        {"byte unsigned", 4, cByte, Int(cByte, 200), Int(cByte, 100), 1},
        {"date", 4, cDate, Int(cDate, 730000), Int(cDate, 730001), -1},
        {"time", 4, cTime, Int(cTime, 600000000LL * 61), Int(cTime, 600000000LL * 60), 1},
        {"text without case", 4, cText, Text(cText, "abc"), Text(cText, "ABD"), -1},
        {"text equal without case", 4, cText, Text(cText, "Hallo"), Text(cText, "hALLO"), 0},
        {"sharp s", 4, cText,
         Text(cText,
              "Stra\xDF"
              "e"),
         Text(cText, "STRASSE"), 0},
        {"accents fold", 4, cText, Text(cText, "MULLER"), Text(cText, "M\xFCller"), -1},
        {"shorter text first", 4, cText, Text(cText, "ab"), Text(cText, "abc"), -1},
        {"old text", 1, cText, Text(cText, "b"), Text(cText, "A"), 1},
        {"wide text", 4, cWide, Wide(u"zeta"), Wide(u"Alpha"), 1},
        {"guid first field", 4, cGuid, Guid(2, 0), Guid(1, 9), 1},
        {"guid last byte", 4, cGuid, Guid(1, 1), Guid(1, 2), -1},
        {"stamp by date", 4, cStamp, Stamp(10, 5), Stamp(9, 99), 1},
        {"stamp by time", 4, cStamp, Stamp(10, 5), Stamp(10, 6), -1},
        {"null first at level 4", 4, cNullLong, Int(cNullLong, 0, true), Int(cNullLong, -5), -1},
        {"two nulls equal", 4, cNullLong, Int(cNullLong, 3, true), Int(cNullLong, 4, true), 0},
        {"values first at level 3", 3, cNullLong, Int(cNullLong, 0, true), Int(cNullLong, -5), 1},
        {"then presence at level 3", 3, cNullLong, Int(cNullLong, 0, true), Int(cNullLong, 0), -1},
        {"null text first", 4, cNullText, Text(cNullText, "", true), Text(cNullText, ""), -1},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder because the relations share a file name but not a level.
        TVlxTestFolder caseFolder;
        auto relation = MakeTypes(caseFolder, c.level);
        for (bool descending : {false, true}) {
            const auto description = Description(*relation, c.column, descending);
            // The record numbers are fixed at 1 for a and 2 for b, so that a must win whenever the
            // fields are equal.
            const auto a = KeyOf(*relation, c.column, c.a, 1, descending);
            const auto b = KeyOf(*relation, c.column, c.b, 2, descending);
            // Both flags start as true, so a false in the equal cases must have been written by
            // CompareKeys.
            bool differA = true;
            bool differB = true;
            // The result is true when the first key belongs before the second. Asking in both
            // directions shows that exactly one of the two goes first.
            const bool aFirst = relation->CompareKeys(a.data(), b.data(), differA, description.data());
            const bool bFirst = relation->CompareKeys(b.data(), a.data(), differB, description.data());
            // Descending order turns the sign round, but 0 stays 0: the record numbers decide
            // upwards in both directions.
            const int expected = descending ? -c.expected : c.expected;
            if (expected == 0) {
                // Equal fields: the record numbers decide, and the flag says so.
                EXPECT_TRUE(aFirst) << c.what;
                EXPECT_FALSE(bFirst) << c.what;
                EXPECT_FALSE(differA) << c.what;
                EXPECT_FALSE(differB) << c.what;
            } else {
                EXPECT_EQ(aFirst, expected < 0) << c.what << (descending ? " descending" : "");
                EXPECT_EQ(bFirst, expected > 0) << c.what << (descending ? " descending" : "");
                EXPECT_TRUE(differA) << c.what;
            }
        }
    }
}

TEST_F(RelationKeys, KeysHoldTheRecordNumberAndTheFields)
{
    TVlxTestFolder local;
    TVlxMemoryRelation relation(nullptr, &local.FileSystem(), "Pairs.dat", 4);
    relation.AddColumn(std::make_unique<TVlxColumnDef>("n", 0, ftInt16));
    relation.AddColumn(std::make_unique<TVlxStringColumnDef>("s", 10, 0, ftString));
    ASSERT_EQ(relation.OpenRelation(8), 0);
    // The parts are 2 bytes for the number and 11 for the text, 13 together. IsValidKeyDesc takes
    // this size without the record number, whereas KeyEntrySize adds its four bytes and gives 17.
    const auto description = VlxKeyDescription({{1, 2, ftInt16}, {2, 11, ftString}});
    EXPECT_EQ(VlxIndexFile::KeyEntrySize(description.data()), 4 + 2 + 11);
    EXPECT_TRUE(relation.IsValidKeyDesc(description.data(), 13));

    std::vector<uint8_t> record = relation.NewRecord();
    SetFieldSmallInt(record.data(), 0, 2, false, 258, 4, false);
    SetFieldString(record.data(), 2, 11, false, "hello", 4, false);
    std::vector<uint8_t> key(17, 0xCC);
    relation.MakeKey(record.data(), description.data(), key.data(), 0x01020304);
    // Numbers are stored with the low byte first: 0x01020304 becomes 4, 3, 2, 1 and 258 becomes 2,
    // 1. Then come the length 5 and the letters. Only these 12 of the 17 bytes are compared, since
    // the rest lies behind the end of the text.
    const uint8_t expected[] = {4, 3, 2, 1, 2, 1, 5, 'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(std::memcmp(key.data(), expected, sizeof expected), 0);

    // A prefix key cuts the text to its field.
    const auto prefix = VlxKeyDescription({{2, 4, ftString}});
    EXPECT_TRUE(relation.IsValidKeyDesc(prefix.data(), 4));
    std::vector<uint8_t> short_(8, 0xCC);
    relation.MakeKey(record.data(), prefix.data(), short_.data(), 9);
    const uint8_t cut[] = {9, 0, 0, 0, 3, 'h', 'e', 'l'};
    EXPECT_EQ(std::memcmp(short_.data(), cut, sizeof cut), 0);
}

TEST_F(RelationKeys, KeyDescriptionsThatDoNotFit)
{
    auto relation = MakeTypes(folder, 3);
    struct Case {
        const char* what;
        TVlxKeyDescription description;
        int32_t keySize;
        bool valid;
    };
    // The key size must match the lengths of the fields, and a number must have the type and full
    // length of its column. A text may be given another length: 3 bytes of the 11 are accepted,
    // but 600 are too many for level 3. A memo cannot be a key field, and a description without
    // fields is refused.
    const Case cases[] = {
        {"fits", VlxKeyDescription({{cLong, 4, ftLongInt}}), 4, true},
        {"descending fits", VlxKeyDescription({{-cLong, 4, ftLongInt}}), 4, true},
        {"wrong key size", VlxKeyDescription({{cLong, 4, ftLongInt}}), 5, false},
        {"wrong type", VlxKeyDescription({{cLong, 4, ftInt16}}), 4, false},
        {"wrong length", VlxKeyDescription({{cLong, 2, ftLongInt}}), 2, false},
        {"no such column", VlxKeyDescription({{40, 4, ftLongInt}}), 4, false},
        {"memo", VlxKeyDescription({{cMemo, 4, ftMemo}}), 4, false},
        {"empty", VlxKeyDescription({}), 0, false},
        {"link key field", VlxKeyDescription({{cLong, 4, 25}}), 4, true},
        {"text prefix", VlxKeyDescription({{cText, 3, ftString}}), 3, true},
        {"too long for level 3", VlxKeyDescription({{cText, 600, ftString}}), 600, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relation->IsValidKeyDesc(c.description.data(), c.keySize), c.valid) << c.what;

    TVlxKeyDescription expression {};
    // A key field that is an expression and not a column. Its size is checked against 256 and not
    // against the length of 20 in the field, so 256 is accepted and 20 is refused.
    VlxIndexFile::SetKeyField(expression.data(), 1, VlxIndexFile::ExpressionColumn, 20, ftString);
    EXPECT_TRUE(relation->IsValidKeyDesc(expression.data(), 256));
    EXPECT_FALSE(relation->IsValidKeyDesc(expression.data(), 20));

    TVlxTestFolder wide;
    auto level4 = MakeTypes(wide, 4);
    // The same 600 bytes that level 3 refuses are accepted here, although the column itself has
    // only 11.
    EXPECT_TRUE(level4->IsValidKeyDesc(VlxKeyDescription({{cText, 600, ftString}}).data(), 600));
}

TEST_F(RelationKeys, EqualKeys)
{
    auto relation = MakeTypes(folder, 4);
    const auto text = Description(*relation, cText, false);
    const auto a = KeyOf(*relation, cText, Text(cText, "abc"), 1);
    const auto b = KeyOf(*relation, cText, Text(cText, "ABC"), 2);
    const auto c = KeyOf(*relation, cText, Text(cText, "abd"), 3);
    // The fields are those of a, but the record number is 0. SameKey then answers false, while
    // SameKeyFields looks at the fields alone and answers true.
    const auto none = KeyOf(*relation, cText, Text(cText, "abc"), 0);
    // The record numbers 1 and 2 differ and so does the case, yet the keys count as the same.
    EXPECT_TRUE(relation->SameKey(a.data(), b.data(), text.data()));
    EXPECT_FALSE(relation->SameKey(a.data(), c.data(), text.data()));
    EXPECT_FALSE(relation->SameKey(a.data(), none.data(), text.data())); // b refers to no record
    EXPECT_TRUE(relation->SameKeyFields(a.data(), none.data(), text.data()));

    // Both keys are made from the number 0; only the null indicator tells them apart, and that is
    // enough to make the fields unequal.
    const auto nullable = Description(*relation, cNullLong, false);
    const auto present = KeyOf(*relation, cNullLong, Int(cNullLong, 0), 1);
    const auto absent = KeyOf(*relation, cNullLong, Int(cNullLong, 0, true), 2);
    EXPECT_FALSE(relation->SameKeyFields(present.data(), absent.data(), nullable.data()));
}

TEST_F(RelationKeys, TextForms)
{
    auto relation = MakeTypes(folder, 4);
    // The text column appears twice, once in full with 11 bytes and once as a prefix of 6, which
    // is 5 characters behind the length byte. The descending number between them brings in the
    // minus sign.
    const auto description
        = VlxKeyDescription({{cText, 11, ftString}, {-cLong, 4, ftLongInt}, {cText, 6, ftString}});
    // The second argument chooses plain names or the dollar form. The third adds lengths: 0 for
    // none, 1 only where a column is cut, 2 for all. The fourth writes column numbers in place of
    // names.
    EXPECT_EQ(relation->FormatKeyFields(description.data(), true, 0, false), "s, -i32, s");
    EXPECT_EQ(relation->FormatKeyFields(description.data(), false, 0, false), "${s}, -${i32}, ${s}");
    EXPECT_EQ(relation->FormatKeyFields(description.data(), true, 1, false), "s, -i32, s:5");
    EXPECT_EQ(relation->FormatKeyFields(description.data(), true, 2, false), "s:10, -i32:4, s:5");
    EXPECT_EQ(relation->FormatKeyFields(description.data(), false, 0, true), "$6, -$2, $6");
    EXPECT_EQ(relation->FormatKeyFields(description.data(), true, 0, true), "6, -2, 6");
    // The last argument limits the number of fields, so the prefix part is left out here.
    EXPECT_EQ(relation->FormatKeyFields(description.data(), true, 0, false, 2), "s, -i32");
    // A column number that the relation does not have is shown as a question mark, and formatting
    // does not fail.
    EXPECT_EQ(relation->FormatKeyFields(VlxKeyDescription({{77, 4, ftLongInt}}).data(), true, 0, false), "?");
    // Wide text has two bytes for the length and two for each character, so 12 bytes are shown as
    // 5 characters.
    EXPECT_EQ(
        relation->FormatKeyFields(VlxKeyDescription({{cWide, 12, ftWideString}}).data(), true, 2, false),
        "w:5");

    TVlxKeyDescription expression {};
    VlxIndexFile::SetKeyField(expression.data(), 1, VlxIndexFile::ExpressionColumn, 20, ftString);
    const std::string text = "Upper(Name)";
    // The expression's text stands in the description itself, with its length at offset 10 and the
    // characters from 11 on.
    expression[10] = static_cast<uint8_t>(text.size());
    std::memcpy(expression.data() + 11, text.data(), text.size());
    EXPECT_EQ(relation->FormatKeyFields(expression.data(), true, 0, false), "(Upper(Name))");
    // An expression has no column whose full length could be left unsaid, so mode 1 already shows
    // the 20, and without taking off a length byte.
    EXPECT_EQ(relation->FormatKeyFields(expression.data(), true, 1, false), "(Upper(Name)):20");
}

} // namespace

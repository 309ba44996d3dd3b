// The worked-out key order against the relation's key comparison, over
// random keys of every family of field (texts with case, accents, sharp s
// and the high fill, missing values, descending fields): the same answers,
// and prefixes that never order two keys against the comparison. Then the
// key sorter over several runs of a temporary file, and what an index build
// notes in the index's state.
#include "VlxFields.h"
#include "VlxKeyOrder.h"
#include "VlxKeySorter.h"
#include "VlxMemoryRelation.h"
#include "VlxRelationTesting.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The values are column numbers counted from 1 and must follow the order of the AddColumn calls in
// MakeRelation. A column inserted in the middle there needs its name at the same place here.
enum Column : int32_t { cName = 1, cQty, cCode, cWide, cPrice, cDay, cNullName, cSmall, cStamp, cLong };

// The relation works on the folder's file system, so the folder has to outlive it; the tests
// declare the folder first for that reason. A failed open is reported with EXPECT, since gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::unique_ptr<TVlxMemoryRelation> MakeRelation(TVlxTestFolder& folder, int16_t level)
{
    auto relation = std::make_unique<TVlxMemoryRelation>(nullptr, &folder.FileSystem(), "Keys.dat", level);
    relation->AddColumn(std::make_unique<TVlxStringColumnDef>("Name", 6, 0, ftString));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("Qty", cdfNullIndicator, ftLongInt));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("Code", 0, ftInt64));
    relation->AddColumn(std::make_unique<TVlxStringColumnDef>("Wide", 4, 0, ftWideString));
    relation->AddColumn(std::make_unique<TVlxNumberColumnDef>("Price", 2, 0, ftFloat));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("Day", 0, ftDate));
    relation->AddColumn(std::make_unique<TVlxStringColumnDef>("NullName", 5, cdfNullIndicator, ftString));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("Small", 0, ftInt16));
    relation->AddColumn(std::make_unique<TVlxColumnDef>("Stamp", 0, ftDateTime));
    relation->AddColumn(std::make_unique<TVlxStringColumnDef>("Long", 300, cdfNullIndicator, ftString));
    EXPECT_EQ(relation->OpenRelation(8), 0);
    return relation;
}

// Texts that the collation folds together in many ways.
std::string RandomText(std::mt19937& random, size_t maximum)
{
    static const char* const pieces[] = {"a",  "A", "b", "e",    "E", "\xE9", "\xC9", "\xDF", "s",   "S",
                                         "ss", "^", " ", "\x7F", "z", "\xFF", "\x9F", "o",    "\xF6"};
    std::string text;
    // Draws a length first and then appends pieces until it is reached. The piece "ss" adds two
    // characters and may overshoot: with a maximum of 6, five characters plus "ss" make seven,
    // which the cut at the end brings back to 6.
    for (size_t n = random() % (maximum + 1); text.size() < n;)
        text += pieces[random() % std::size(pieces)];
    return text.substr(0, maximum);
}

// Fills every column but Long in each record, and Long only on request. The last argument of the
// setters is true exactly for Qty, NullName and Long, the columns that MakeRelation creates with
// cdfNullIndicator; the two must be changed together.
std::vector<uint8_t> RandomRecord(TVlxMemoryRelation& relation, std::mt19937& random, bool longText)
{
    std::vector<uint8_t> record = relation.NewRecord();
    const int16_t level = relation.GetLevel();
    auto column = [&](int32_t n) { return relation.GetColumnDef(n); };
    // Gives a number from -range to range - 1, so small(3) lies between -3 and 2. The narrow span
    // makes equal values common, which lets the later fields of a key decide.
    auto small = [&](int32_t range) { return static_cast<int32_t>(random() % uint32_t(2 * range)) - range; };
    SetFieldString(record.data(), column(cName)->GetOffset(), column(cName)->GetSize(), false,
                   RandomText(random, 6), level, false);
    SetFieldInteger(record.data(), column(cQty)->GetOffset(), column(cQty)->GetSize(), random() % 5 == 0,
                    small(3), level, true);
    // The shift leaves the low 33 bits zero, so two different codes differ only in their upper
    // half. A comparison that looked at the low 32 bits alone would take them all for equal.
    SetFieldInt64(record.data(), column(cCode)->GetOffset(), column(cCode)->GetSize(), false,
                  int64_t(small(4)) << 33, level, false);
    std::u16string wide;
    // Going through uint8_t keeps a character such as 0xE9 at 0x00E9; where char is signed, a
    // direct conversion would make it 0xFFE9.
    for (const char c : RandomText(random, 4))
        wide += char16_t(static_cast<uint8_t>(c));
    // About a quarter of the texts get a unit that does not fit in one byte. After four drawn
    // units it would be the fifth, and the cut to 4 below removes it again.
    if (random() % 4 == 0)
        wide += char16_t(0x0141);
    SetFieldWideString(record.data(), column(cWide)->GetOffset(), column(cWide)->GetSize(), false,
                       wide.substr(0, 4), level, false);
    // Half steps from -1.5 to 1.0, all of them exact in binary, so equal draws give equal keys.
    SetFieldFloat(record.data(), column(cPrice)->GetOffset(), column(cPrice)->GetSize(), false,
                  small(3) * 0.5, level, false);
    SetFieldInteger(record.data(), column(cDay)->GetOffset(), column(cDay)->GetSize(), false, small(3), level,
                    false);
    SetFieldString(record.data(), column(cNullName)->GetOffset(), column(cNullName)->GetSize(),
                   random() % 4 == 0, RandomText(random, 5), level, true);
    SetFieldSmallInt(record.data(), column(cSmall)->GetOffset(), column(cSmall)->GetSize(), false,
                     int16_t(small(2)), level, false);
    SetFieldTimeStamp(record.data(), column(cStamp)->GetOffset(), column(cStamp)->GetSize(), false,
                      TVlxTimeStamp {small(2), small(2)}, level, false);
    // Long texts, most of them with a long lead in common (drawn only for
    // keys that hold them, so that the other keys stay as they were).
    static const char* const leads[] = {"", "Item number ", "Item number 1", "\xDF\xE9^ Item \x7F"};
    // The longest lead has 13 characters and the random tail at most 12, so these texts stay far
    // below the column's 300.
    if (longText)
        SetFieldString(record.data(), column(cLong)->GetOffset(), column(cLong)->GetSize(), random() % 8 == 0,
                       (leads[random() % std::size(leads)] + RandomText(random, 12)).substr(0, 300), level,
                       true);
    return record;
}

// Whole columns, "-" for a descending one.
TVlxKeyDescription Describe(TVlxMemoryRelation& relation, std::initializer_list<int32_t> columns)
{
    TVlxKeyDescription description {};
    int32_t n = 1;
    for (const int32_t column : columns) {
        const int32_t number = column < 0 ? -column : column;
        // The top bit of the column number marks a descending field: -2 becomes 0x8002, while 2
        // stays 0x0002. Code that needs the plain column number has to mask with 0x7FFF, as
        // RandomKeys does.
        VlxIndexFile::SetKeyField(description.data(), n++,
                                  static_cast<uint16_t>(column < 0 ? 0x8000 | number : number),
                                  static_cast<uint16_t>(relation.GetColumnSize(number)),
                                  static_cast<uint8_t>(relation.GetColumnType(number)));
    }
    return description;
}

std::vector<std::vector<uint8_t>> RandomKeys(TVlxMemoryRelation& relation,
                                             const TVlxKeyDescription& description, size_t count,
                                             std::mt19937& random)
{
    const int32_t size = VlxIndexFile::KeyEntrySize(description.data());
    // Looks for the Long column in any field of the key, ascending or descending, so that its
    // texts are drawn only where they matter.
    bool longText = false;
    for (int32_t n = 1; n <= VlxIndexFile::KeyFieldCount(description.data()); ++n)
        longText = longText || (VlxIndexFile::KeyFieldColumn(description.data(), n) & 0x7FFF) == cLong;
    std::vector<std::vector<uint8_t>> keys;
    for (size_t i = 0; i < count; ++i) {
        const std::vector<uint8_t> record = RandomRecord(relation, random, longText);
        std::vector<uint8_t> key(static_cast<size_t>(size), 0);
        // Record numbers come from 0 to 6 only, so keys often agree in them too. Tests that need
        // distinct keys overwrite the number afterwards.
        relation.MakeKey(record.data(), description.data(), key.data(), static_cast<int32_t>(random() % 7));
        keys.push_back(std::move(key));
    }
    return keys;
}

// The order's answers for a against b (Less, and Compare's three ways) as
// the relation's comparison gives them, both ways round; before is its
// answer whether a sorts first.
::testing::AssertionResult AnswersAsTheRelation(TVlxRelation& relation, const TVlxKeyOrder& order,
                                                const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                                const uint8_t* description, bool& before)
{
    // CompareKeys only says whether its first key sorts before its second, so one false answer
    // cannot tell "after" from "equal". Asking both ways round separates the three cases.
    bool differ = true;
    bool reversedDiffer = true;
    before = relation.CompareKeys(a.data(), b.data(), differ, description);
    const bool after = relation.CompareKeys(b.data(), a.data(), reversedDiffer, description);
    // Neither key before the other means a tie, which Compare must report as 0.
    const int32_t expected = before ? -1 : (after ? 1 : 0);
    bool lessDiffer = true;
    bool compareDiffer = true;
    const bool less = order.Less(a.data(), b.data(), lessDiffer);
    const int32_t compared = order.Compare(a.data(), b.data(), compareDiffer);
    // Less and Compare each report through their own flag whether the fields differ, and both must
    // agree with the relation even when the order itself is right.
    if (less != before || compared != expected || lessDiffer != differ || compareDiffer != differ)
        return ::testing::AssertionFailure() << "relation: before " << before << ", after " << after
                                             << ", fields differ " << differ << "; order: less " << less
                                             << ", compare " << compared << ", fields differ " << lessDiffer
                                             << "/" << compareDiffer;
    return ::testing::AssertionSuccess();
}

TEST(KeyOrder, AnswersAsTheRelationAndPrefixesNeverDisagree)
{
    for (const int16_t level : {int16_t(2), int16_t(4)}) {
        SCOPED_TRACE(level);
        TVlxTestFolder folder;
        auto relation = MakeRelation(folder, level);
        // A fixed seed per level, 79 and 81 here, so a failing pair comes up again on the next
        // run.
        std::mt19937 random(uint32_t(77 + level));
        // The list mixes directions, missing values and one to three fields, so that each kind of
        // field is met both as the deciding one and next to others.
        const std::vector<TVlxKeyDescription> descriptions {
            Describe(*relation, {cName, -cQty}),       Describe(*relation, {cQty, -cName}),
            Describe(*relation, {-cCode, cDay}),       Describe(*relation, {cWide, cSmall}),
            Describe(*relation, {cPrice, cName}),      Describe(*relation, {cNullName, -cStamp}),
            Describe(*relation, {cSmall, cDay, cQty}), Describe(*relation, {-cDay}),
            Describe(*relation, {cLong, cSmall}),      Describe(*relation, {-cLong}),
            // Keys of one field, which the order compares without its field list.
            Describe(*relation, {cName}),              Describe(*relation, {-cName}),
            Describe(*relation, {cNullName}),          Describe(*relation, {cQty}),
            Describe(*relation, {-cQty}),              Describe(*relation, {cCode}),
            Describe(*relation, {cSmall}),             Describe(*relation, {cWide}),
            Describe(*relation, {cLong}),
        };
        for (size_t d = 0; d < descriptions.size(); ++d) {
            SCOPED_TRACE(d);
            const uint8_t* description = descriptions[d].data();
            const TVlxKeyOrder order(*relation, description);
            const auto keys = RandomKeys(*relation, descriptions[d], 120, random);
            int32_t decided = 0;
            // All 120 by 120 pairs, each key against itself included. Every pair comes up in both
            // orders, so testing only for a smaller prefix below also covers the larger one.
            for (const auto& a : keys)
                for (const auto& b : keys) {
                    bool before = false;
                    ASSERT_TRUE(AnswersAsTheRelation(*relation, order, a, b, description, before));
                    // A smaller prefix must mean that the key sorts first. Equal prefixes promise
                    // nothing and leave the decision to the full comparison.
                    if (order.Prefix(a.data()) < order.Prefix(b.data())) {
                        ++decided;
                        ASSERT_TRUE(before) << "a prefix ordered two keys against the comparison";
                    }
                }
            // Real numbers keep to the comparison: no prefix after them.
            if (VlxIndexFile::KeyFieldType(description, 1) != ftFloat) {
                // Without this count the check above would also pass if every prefix were the
                // same.
                EXPECT_GT(decided, 0) << "prefixes decide some pairs";
            }
        }
    }
}

// Whole numbers at the ends of their ranges and around zero, missing
// values beside them, each field ascending and descending, keys equal but
// for their record numbers: every pair answers as the relation's comparison.
TEST(KeyOrder, NumbersAtTheirLimitsAndMissingValuesAnswerAsTheRelation)
{
    constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
    // 255 and 256 differ across a byte boundary: stored little-endian they are FF 00 and 00 01 in
    // their low bytes, so comparing the bytes as they lie would put 256 first. The pairs at the
    // limits catch a comparison by subtraction, which would overflow.
    const std::vector<int64_t> quantities {kMin32, kMin32 + 1, -256, -1, 0, 1, 255, 256, kMax32 - 1, kMax32};
    // The powers of two at 32 bits have a low half of zero, so only the upper half tells them from
    // 0.
    const std::vector<int64_t> codes {kMin64, kMin64 + 1, -(int64_t(1) << 32), -1, 0, 1, int64_t(1) << 32,
                                      kMax64 - 1, kMax64};
    const std::vector<int64_t> smalls {-32768, -32767, -1, 0, 1, 255, 256, 32767};
    for (const int16_t level : {int16_t(2), int16_t(4)}) {
        SCOPED_TRACE(level);
        TVlxTestFolder folder;
        auto relation = MakeRelation(folder, level);
        std::mt19937 random(uint32_t(31 + level));
        auto column = [&](int32_t n) { return relation->GetColumnDef(n); };
        auto pick = [&](const std::vector<int64_t>& values) { return values[random() % values.size()]; };
        std::vector<std::vector<uint8_t>> records;
        // Every sixth record has no Qty, 15 of the 90. The setter still receives a number for it.
        for (int32_t i = 0; i < 90; ++i) {
            std::vector<uint8_t> record = relation->NewRecord();
            SetFieldInteger(record.data(), column(cQty)->GetOffset(), column(cQty)->GetSize(), i % 6 == 0,
                            static_cast<int32_t>(pick(quantities)), level, true);
            SetFieldInt64(record.data(), column(cCode)->GetOffset(), column(cCode)->GetSize(), false, pick(codes),
                          level, false);
            SetFieldSmallInt(record.data(), column(cSmall)->GetOffset(), column(cSmall)->GetSize(), false,
                             static_cast<int16_t>(pick(smalls)), level, false);
            // Day takes the same extreme numbers as Qty, so a date field is compared over the
            // whole 32-bit range and not just over plausible days.
            SetFieldInteger(record.data(), column(cDay)->GetOffset(), column(cDay)->GetSize(), false,
                            static_cast<int32_t>(pick(quantities)), level, false);
            records.push_back(std::move(record));
        }
        for (const TVlxKeyDescription& description :
             {Describe(*relation, {cQty, cCode}), Describe(*relation, {-cQty, -cSmall}),
              Describe(*relation, {-cCode, cDay}), Describe(*relation, {cDay, -cQty}),
              Describe(*relation, {cSmall, cQty, -cCode})}) {
            const TVlxKeyOrder order(*relation, description.data());
            const auto size = static_cast<size_t>(VlxIndexFile::KeyEntrySize(description.data()));
            std::vector<std::vector<uint8_t>> keys;
            // Each record gives two keys, one with a record number from 0 to 2 and one with the
            // greatest possible. Their fields are equal, so only the record number is left to tell
            // them apart.
            for (size_t i = 0; i < records.size(); ++i)
                for (const int32_t recordNo : {int32_t(i % 3), kMax32}) {
                    keys.emplace_back(size, 0);
                    relation->MakeKey(records[i].data(), description.data(), keys.back().data(), recordNo);
                }
            // 180 keys make 32400 ordered pairs for each description.
            for (const auto& a : keys)
                for (const auto& b : keys) {
                    bool before = false;
                    ASSERT_TRUE(AnswersAsTheRelation(*relation, order, a, b, description.data(), before));
                }
        }
    }
}

TEST(KeyOrder, SortedRunsOfTheTemporaryFileMergeIntoOneOrder)
{
    TVlxTestFolder folder;
    auto relation = MakeRelation(folder, 4);
    std::mt19937 random(99);
    const TVlxKeyDescription description = Describe(*relation, {cName, -cQty});
    const TVlxKeyOrder order(*relation, description.data());
    auto keys = RandomKeys(*relation, description, 3000, random);
    const auto size = static_cast<int32_t>(keys[0].size());
    // Replaces the repeating numbers from RandomKeys with 1 to 3000 in the first four bytes. The
    // later byte-for-byte comparison needs this: with two tied keys, std::sort and the sorter
    // could hand them out in different orders.
    for (size_t i = 0; i < keys.size(); ++i)
        kxLE::PutI32(keys[i].data(), static_cast<int32_t>(i) + 1); // every key once
    // The limit is given in bytes and amounts to 250 keys, so 3000 keys need at least 3000 / 250 =
    // 12 runs, the number expected below.
    TVlxKeySorter sorter(order, size, 250 * size_t(size));
    for (const auto& key : keys)
        sorter.Add(key.data());
    sorter.Finish();
    EXPECT_EQ(sorter.Count(), 3000);
    EXPECT_GE(sorter.RunCount(), 12);

    // The expected order comes from the relation's own comparison and not from the key order under
    // test, so an error in the latter cannot hide in both.
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        bool differ = true;
        return relation->CompareKeys(a.data(), b.data(), differ, description.data());
    });
    // The second pass shows that Rewind starts the merge again from the first key, with the same
    // result.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        size_t n = 0;
        // Next returns null after the last key. The bound on n comes first in the condition, so a
        // surplus key fails the test instead of reading past the expected ones.
        for (const uint8_t* key = sorter.Next(); key != nullptr; key = sorter.Next(), ++n)
            ASSERT_TRUE(n < keys.size() && std::equal(keys[n].begin(), keys[n].end(), key)) << n;
        EXPECT_EQ(n, keys.size());
        sorter.Rewind();
    }
}

// Keys that come in order are handed out as they came, without a sort;
// keys in order but one, and keys whose prefixes tie (long shared names),
// are still put in order.
TEST(KeyOrder, KeysThatComeInOrderStayInOrder)
{
    TVlxTestFolder folder;
    auto relation = MakeRelation(folder, 4);
    std::mt19937 random(5);
    const TVlxKeyDescription description = Describe(*relation, {cName, -cQty});
    const TVlxKeyOrder order(*relation, description.data());
    auto keys = RandomKeys(*relation, description, 1500, random);
    // Distinct record numbers leave a single correct order, as the exact comparison below
    // requires.
    for (size_t i = 0; i < keys.size(); ++i)
        kxLE::PutI32(keys[i].data(), static_cast<int32_t>(i) + 1);
    auto less = [&](const auto& a, const auto& b) {
        bool differ = true;
        return relation->CompareKeys(a.data(), b.data(), differ, description.data());
    };
    std::sort(keys.begin(), keys.end(), less);
    struct Case {
        const char* Name;
        bool LastFirst; // the greatest key moved to the front
    };
    for (const Case& c : {Case {"in order", false}, Case {"the last key first", true}}) {
        SCOPED_TRACE(c.Name);
        // Works on a copy, since keys stays the sorted expectation for both cases. The rotation
        // over reverse iterators moves the last element to the front and shifts the rest back by
        // one: 1 2 3 4 becomes 4 1 2 3.
        std::vector<std::vector<uint8_t>> given = keys;
        if (c.LastFirst)
            std::rotate(given.rbegin(), given.rbegin() + 1, given.rend());
        // No run limit is passed here, so the sorter works with its default.
        TVlxKeySorter sorter(order, static_cast<int32_t>(keys[0].size()));
        for (const auto& key : given)
            sorter.Add(key.data());
        sorter.Finish();
        size_t n = 0;
        for (const uint8_t* key = sorter.Next(); key != nullptr; key = sorter.Next(), ++n)
            ASSERT_TRUE(n < keys.size() && std::equal(keys[n].begin(), keys[n].end(), key)) << n;
        EXPECT_EQ(n, keys.size());
    }
}

// Keys whose first text shares a long lead: prefixes that leave the shared
// units out still never disagree with the order and decide most pairs, and
// keys taken over by a sorter come out in order. A missing text shares
// nothing.
TEST(KeyOrder, PrefixesAfterTheTextsSharedLeadNeverDisagree)
{
    for (const int16_t level : {int16_t(2), int16_t(4)}) {
        SCOPED_TRACE(level);
        TVlxTestFolder folder;
        auto relation = MakeRelation(folder, level);
        std::mt19937 random(uint32_t(55 + level));
        const TVlxColumnDef* text = relation->GetColumnDef(cLong);
        const TVlxColumnDef* small = relation->GetColumnDef(cSmall);
        for (const TVlxKeyDescription& description :
             {Describe(*relation, {cLong, cSmall}), Describe(*relation, {-cLong})}) {
            const auto size = static_cast<size_t>(VlxIndexFile::KeyEntrySize(description.data()));
            // The keys lie back to back in one buffer, key i at offset i * size, which is the
            // layout that SharedTextUnits and Adopt are given.
            std::vector<uint8_t> keys;
            for (int32_t i = 0; i < 300; ++i) {
                std::vector<uint8_t> record = relation->NewRecord();
                // The constant lead is 13 characters long, the 12 of "Item number " and the sharp
                // s, and a random tail follows.
                SetFieldString(record.data(), text->GetOffset(), text->GetSize(), false,
                               "Item number \xDF" + RandomText(random, 12), level, true);
                SetFieldSmallInt(record.data(), small->GetOffset(), small->GetSize(), false,
                                 int16_t(random() % 3), level, false);
                // The buffer grows before the key is made, and the address is taken from data()
                // afterwards, because resizing may move the storage.
                keys.resize(keys.size() + size);
                relation->MakeKey(record.data(), description.data(), keys.data() + keys.size() - size, i + 1);
            }
            TVlxKeyOrder order(*relation, description.data());
            const int32_t shared = order.SharedTextUnits(keys.data(), 300, size);
            // A lower bound only, as the random tails may happen to begin alike as well.
            EXPECT_GE(shared, 13);
            // This changes what Prefix looks at from here on, so it has to come before the
            // prefixes are compared and before the sorter is built on this order.
            order.SkipSharedTextUnits(shared);
            int32_t decided = 0;
            for (size_t a = 0; a < keys.size(); a += size)
                for (size_t b = 0; b < keys.size(); b += size)
                    if (order.Prefix(keys.data() + a) < order.Prefix(keys.data() + b)) {
                        ++decided;
                        ASSERT_TRUE(order.Before(keys.data() + a, keys.data() + b));
                    }
            // A pair can count in one direction only, so 300 * 299 / 2 = 44850 is the most
            // possible. The limit of 22425 asks for more than half of that.
            EXPECT_GT(decided, 300 * 299 / 4);

            // The expected keys are copied out one by one now, because the buffer is moved into
            // the sorter below and must not be read after that.
            std::vector<std::vector<uint8_t>> sorted;
            for (size_t a = 0; a < keys.size(); a += size)
                sorted.emplace_back(keys.begin() + static_cast<std::ptrdiff_t>(a),
                                    keys.begin() + static_cast<std::ptrdiff_t>(a + size));
            std::sort(sorted.begin(), sorted.end(),
                      [&](const auto& a, const auto& b) { return order.Before(a.data(), b.data()); });
            TVlxKeySorter sorter(order, static_cast<int32_t>(size));
            // Hands over the whole buffer at once in place of one Add per key; Finish is still
            // needed before the first Next.
            sorter.Adopt(std::move(keys));
            sorter.Finish();
            size_t n = 0;
            for (const uint8_t* key = sorter.Next(); key != nullptr; key = sorter.Next(), ++n)
                ASSERT_TRUE(n < sorted.size() && std::equal(sorted[n].begin(), sorted[n].end(), key)) << n;
            EXPECT_EQ(n, sorted.size());

            // One missing text: nothing is shared.
            std::vector<uint8_t> record = relation->NewRecord();
            SetFieldString(record.data(), text->GetOffset(), text->GetSize(), true, "", level, true);
            // Two key slots: a key with a text goes into the first and the key with the missing
            // text into the second.
            std::vector<uint8_t> two(2 * size, 0);
            std::copy(sorted[0].begin(), sorted[0].end(), two.begin());
            relation->MakeKey(record.data(), description.data(), two.data() + size, 301);
            EXPECT_EQ(order.SharedTextUnits(two.data(), 2, size), 0);
        }
    }
}

TEST(KeyOrder, ABuildNotesKeysWithEqualFieldsInTheIndexState)
{
    // "A" and "a" compare equal without case: the state byte says so, as
    // inserting the keys one by one would have; without them it stays 1.
    for (const bool equalNames : {true, false}) {
        SCOPED_TRACE(equalNames);
        TVlxTestFolder folder;
        auto relation = MakeRelation(folder, 4);
        // The names come unsorted, and the two that may compare equal are not neighbours, so the
        // build has to sort before it can meet them side by side.
        for (const std::string name : {"b", "A", "c", equalNames ? "a" : "d"}) {
            std::vector<uint8_t> record = relation->NewRecord();
            relation->SetString(record, cName, name);
            ASSERT_GT(relation->Append(std::move(record)), 0);
        }
        const TVlxKeyDescription byName = Describe(*relation, {cName});
        const int32_t slot = relation->CreateIndex("ByName", byName.data(), nullptr, 0, false);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(relation->GetIndex(slot)->StateByte(), equalNames ? 0 : 1);
        // Keys with equal fields are noted but not dropped: all four records stay in the index.
        EXPECT_EQ(relation->GetIndex(slot)->EntryCount(), 4);
    }
}

// An index's tree compares by the order worked out for its description as
// it is now: a description changed in place orders the keys anew.
TEST(KeyOrder, AnIndexComparesByItsDescriptionAsItIsNow)
{
    TVlxTestFolder folder;
    auto relation = MakeRelation(folder, 4);
    for (const std::string name : {"b", "d", "a", "c"}) {
        std::vector<uint8_t> record = relation->NewRecord();
        relation->SetString(record, cName, name);
        ASSERT_GT(relation->Append(std::move(record)), 0);
    }
    const int32_t slot
        = relation->CreateIndex("ByName", Describe(*relation, {cName}).data(), nullptr, 0, false);
    ASSERT_GE(slot, 0);
    TVlxIndexFile* index = relation->GetIndex(slot);
    // Follows the first key of the index back to its record through the record number in the key's
    // first four bytes, and returns the name stored there. It asks the index afresh on each call,
    // so it serves before and after the change.
    auto firstName = [&] {
        std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()), 0);
        EXPECT_EQ(index->FindFirst(key.data()), 0);
        std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()) + 1, 0);
        relation->ReadRecord(kxLE::GetI32(key.data()), record.data());
        return relation->GetString(record.data(), cName);
    };
    EXPECT_EQ(firstName(), "a");

    // The order of steps matters: the new description is set, the index is emptied, and only then
    // are keys added. Keys placed under the ascending order would stand in the wrong places for a
    // descending one.
    ASSERT_EQ(index->SetKeyDescription(Describe(*relation, {-cName}).data()), 0);
    ASSERT_EQ(index->EmptyIndex(), 0);
    std::vector<uint8_t> key(static_cast<size_t>(index->KeyBufferSize()), 0);
    // The records were appended as "b", "d", "a", "c" and are numbered 1 to 4.
    for (int32_t recordNo = 1; recordNo <= 4; ++recordNo) {
        std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()) + 1, 0);
        ASSERT_EQ(relation->ReadRecord(recordNo, record.data()), 0);
        // The key is built from the index's own description, so the descending mark just set is
        // the one in use.
        relation->MakeKey(record.data(), index->KeyDescription().data(), key.data(), recordNo);
        ASSERT_EQ(index->AddKey(key.data()), 0);
    }
    // With Name descending the greatest name comes first; an order kept from the time of creation
    // would still give "a".
    EXPECT_EQ(firstName(), "d");
}

} // namespace

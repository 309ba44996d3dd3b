// Search keys, range bounds and lookups through indexes; Link and Relation
// columns resolved through their tables.
#include "SysUnicode.h"
#include "VlxBookmarkList.h"
#include "VlxFields.h"
#include "VlxMemoryRelation.h"
#include "VlxRelationList.h"
#include "VlxRelationTesting.h"
#include "VlxServices.h"
#include "VlxVariables.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// As the record number of a search key, this value asks for an upper bound: fields without a value
// are filled with their highest value. The tests use 1 or 0 for a lower bound.
constexpr int32_t kUpper = std::numeric_limits<int32_t>::max();

// Column numbers start at 1. In a key description a negative number, such as -cBig, marks a
// descending field, which is one reason why 0 cannot stand for a column.
enum Column : int32_t { cId = 1, cName, cFirst, cAmount, cBig };

// People: Id, Name String(20), First String(15), Amount LongInt, Big Int64;
// "sys_Inr" on Id (slot 0), "sys_Id" on Name, First (slot 1), and the
// user indexes ByAmountBig (slot 2) and ByAmountBigDown (slot 3).
class SearchKeys : public ::testing::Test {
protected:
    // String fields in the descriptions are one byte wider than their column, for the length byte:
    // 21 for Name and 16 for First. Slots follow the order of the DefineIndex calls, so a new
    // index in between would shift the slot numbers used throughout the tests.
    std::unique_ptr<TVlxMemoryRelation> MakePeople(const std::string& file = "People.dat")
    {
        auto relation = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), file, 4);
        relation->AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
        relation->AddColumn(std::make_unique<TVlxStringColumnDef>("Name", 20, 0, ftString));
        relation->AddColumn(std::make_unique<TVlxStringColumnDef>("First", 15, 0, ftString));
        relation->AddColumn(std::make_unique<TVlxColumnDef>("Amount", 0, ftLongInt));
        relation->AddColumn(std::make_unique<TVlxColumnDef>("Big", 0, ftInt64));
        relation->DefineIndex("sys_Inr", VlxKeyDescription({{cId, 4, ftRecordId}}), true);
        relation->DefineIndex("sys_Id", VlxKeyDescription({{cName, 21, ftString}, {cFirst, 16, ftString}}));
        relation->DefineIndex("ByAmountBig",
                              VlxKeyDescription({{cAmount, 4, ftLongInt}, {cBig, 8, ftInt64}}));
        relation->DefineIndex("ByAmountBigDown",
                              VlxKeyDescription({{cAmount, 4, ftLongInt}, {-cBig, 8, ftInt64}}));
        relation->SetIndicationDef(VlxKeyDescription({{cName, 21, ftString}, {cFirst, 16, ftString}}));
        // EXPECT is used because ASSERT can only stand in a function that returns void.
        EXPECT_EQ(relation->OpenRelation(8), 0);
        return relation;
    }

    // Appends a record with the next automatic id; in a fresh table ids and record numbers
    // therefore both run 1, 2, 3. Big is left at its initial value. A failing ASSERT here leaves
    // only this helper, not the calling test.
    void Add(TVlxMemoryRelation& relation, const std::string& name, const std::string& first, int32_t amount)
    {
        auto record = relation.NewRecord();
        relation.AssignAutoInc(record.data());
        relation.SetString(record, cName, name);
        relation.SetString(record, cFirst, first);
        relation.SetInt32(record, cAmount, amount);
        ASSERT_GT(relation.Append(record), 0);
    }

    // Returns a zeroed buffer of the size the index asks for, including the four bytes of the
    // record number in front of the fields. The slot must exist, since the index pointer is used
    // directly.
    std::vector<uint8_t> Key(TVlxMemoryRelation& relation, int32_t slot)
    {
        return std::vector<uint8_t>(static_cast<size_t>(relation.GetIndex(slot)->KeyBufferSize()), 0);
    }

    // Reads a string field from a key. The width includes the length byte, so Name is read with
    // (4, 21) and First with (25, 16).
    static std::string StringAt(const std::vector<uint8_t>& key, int32_t offset, int32_t width)
    {
        std::string text;
        GetFieldString(key.data(), offset, width, text, 4, false);
        return text;
    }

    TVlxTestFolder folder;
    TVlxServices services {4};
};

TEST_F(SearchKeys, MissingFieldsTakeTheBoundOfTheirType)
{
    auto people = MakePeople();
    auto key = Key(*people, 1);
    // The text gives only the first of the two fields. First is missing and is filled according to
    // the record number passed last.
    ASSERT_EQ(people->KeyFromText(1, u"Smith", key.data(), u',', kUpper), 0);
    EXPECT_EQ(kxLE::GetI32(key.data()), kUpper);
    EXPECT_EQ(StringAt(key, 4, 21), "Smith");
    EXPECT_EQ(StringAt(key, 25, 16), std::string(15, '\x7f')); // the highest string of the field
    // The same text with record number 1 gives the lower bound, which for a string is the empty
    // one. Together the two keys enclose the entries with the name Smith.
    ASSERT_EQ(people->KeyFromText(1, u"Smith", key.data(), u',', 1), 0);
    EXPECT_EQ(StringAt(key, 25, 16), "");

    // A value in parentheses keeps the separator; blanks around values go.
    ASSERT_EQ(people->KeyFromText(1, u"  (Smith, Jr) ,  John  ", key.data(), u',', 0), 0);
    EXPECT_EQ(StringAt(key, 4, 21), "Smith, Jr");
    EXPECT_EQ(StringAt(key, 25, 16), "John");
    ASSERT_EQ(people->KeyFromText(1, u"Smith;Ann", key.data(), u';', 0), 0);
    EXPECT_EQ(StringAt(key, 25, 16), "Ann");

    // The 64-bit bounds, reversed for a descending field.
    struct Case {
        int32_t slot;
        int32_t recordNo;
        int64_t big;
    };
    // Only Amount is given. For the ascending Big in slot 2 the upper bound is INT64_MAX. In slot
    // 3 Big descends, so the entry that sorts last has the smallest value and the upper bound
    // becomes INT64_MIN. Record number 0 gives the same bound as 1.
    for (const Case& c : {Case {2, kUpper, INT64_MAX}, Case {2, 1, INT64_MIN}, Case {3, kUpper, INT64_MIN},
                          Case {3, 1, INT64_MAX}, Case {2, 0, INT64_MIN}}) {
        auto bound = Key(*people, c.slot);
        ASSERT_EQ(people->KeyFromText(c.slot, u"5", bound.data(), u',', c.recordNo), 0);
        // Bytes 0 to 3 hold the record number, 4 to 7 Amount and 8 to 15 Big.
        EXPECT_EQ(kxLE::GetI32(bound.data() + 4), 5);
        EXPECT_EQ(kxLE::GetI64(bound.data() + 8), c.big) << c.slot << " " << c.recordNo;
    }
    auto bad = Key(*people, 2);
    // Text that is no number fails with -55, a slot without an index with -28.
    EXPECT_EQ(people->KeyFromText(2, u"five", bad.data(), u',', 0), -55);
    EXPECT_EQ(people->KeyFromText(9, u"5", bad.data(), u',', 0), -28);
}

TEST_F(SearchKeys, TenValuesAtMost)
{
    auto relation = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), "Wide.dat", 4);
    std::vector<std::array<int32_t, 3>> fields;
    for (int32_t column = 1; column <= 11; ++column) {
        relation->AddColumn(std::make_unique<TVlxColumnDef>("n" + std::to_string(column), 0, ftLongInt));
        fields.push_back({column, 4, ftLongInt});
    }
    TVlxKeyDescription description {};
    // Field positions in a description count from 1, hence n + 1.
    for (size_t n = 0; n < fields.size(); ++n)
        VlxIndexFile::SetKeyField(description.data(), static_cast<int32_t>(n + 1),
                                  static_cast<uint16_t>(fields[n][0]), 4, ftLongInt);
    relation->DefineIndex("All", description);
    ASSERT_EQ(relation->OpenRelation(8), 0);
    // Eleven fields of 4 bytes follow the record number, so field n starts at byte 4 * n. The fill
    // 0xCC makes a field that was left unwritten recognizable.
    std::vector<uint8_t> key(4 + 44, 0xCC);
    ASSERT_EQ(relation->KeyFromText(0, u"1,2,3,4,5,6,7,8,9,10,11", key.data(), u',', 0), 0);
    for (int32_t n = 1; n <= 10; ++n)
        EXPECT_EQ(kxLE::GetI32(key.data() + 4 * n), n);
    // Field 11 starts at 4 * 11 = 44. It must hold 0, neither the value 11 from the text nor the
    // fill bytes.
    EXPECT_EQ(kxLE::GetI32(key.data() + 44), 0); // an eleventh value is not taken
}

TEST_F(SearchKeys, SearchKeysOfRecordNumbers)
{
    auto people = MakePeople();
    auto key = Key(*people, 1);
    // With 1 as the first argument the text itself is the record number and no index takes part,
    // hence slot -1. The number goes into the first four bytes of the key.
    ASSERT_EQ(people->MakeSearchKey(1, -1, false, u',', key.data(), u"12"), 0);
    EXPECT_EQ(kxLE::GetI32(key.data()), 12);
    EXPECT_EQ(people->MakeSearchKey(1, -1, false, u',', key.data(), u"twelve"), -46);
    EXPECT_EQ(services.ErrorText(), "twelve");
    // With 2 as the first argument the text is turned into a key of the index in the given slot.
    // The flag picks the bound: true stores kUpper as the record number, false stores 1.
    ASSERT_EQ(people->MakeSearchKey(2, 1, true, u',', key.data(), u"Smith"), 0);
    EXPECT_EQ(kxLE::GetI32(key.data()), kUpper);
    ASSERT_EQ(people->MakeSearchKey(2, 1, false, u',', key.data(), u"Smith"), 0);
    EXPECT_EQ(kxLE::GetI32(key.data()), 1);

    // With the caret swap, keys hold the swapped texts of the records, and
    // a search text is given in that form.
    services.CaretSwap = 1;
    std::vector<uint8_t> record = people->NewRecord();
    people->SetString(record, cName, "John^Smith");
    auto recordKey = Key(*people, 1);
    // MakeKey swaps the parts of the stored John^Smith, while MakeSearchKey below takes its text
    // as it stands. Both arrive at Smith^John, so the search key meets the record's key.
    people->MakeKey(record.data(), people->GetIndex(1)->KeyDescription().data(), recordKey.data(), 1);
    EXPECT_EQ(StringAt(recordKey, 4, 21), "Smith^John");
    ASSERT_EQ(people->MakeSearchKey(2, 1, false, u',', key.data(), u"Smith^John"), 0);
    EXPECT_EQ(StringAt(key, 4, 21), "Smith^John");
}

TEST_F(SearchKeys, BoundsAndKeysBackInRecords)
{
    auto people = MakePeople();
    Add(*people, "Smith", "John", 10);
    auto key = Key(*people, 1);
    ASSERT_EQ(people->MakeKey(people->RawRecord(1).data(), people->GetIndex(1)->KeyDescription().data(),
                              key.data(), 1),
              0);
    // The last argument is the number of leading fields to keep; the others are set to the bound.
    // With 1, Smith stays and First becomes the highest string. The record number in front is left
    // alone.
    ASSERT_EQ(people->MakeBoundKey(key.data(), 1, true, 1), 0);
    EXPECT_EQ(StringAt(key, 4, 21), "Smith");
    EXPECT_EQ(StringAt(key, 25, 16), std::string(15, '\x7f'));
    EXPECT_EQ(kxLE::GetI32(key.data()), 1);
    // The key is changed in place, so this call starts from the previous result and replaces the
    // high First by an empty one.
    ASSERT_EQ(people->MakeBoundKey(key.data(), 1, false, 1), 0);
    EXPECT_EQ(StringAt(key, 25, 16), "");
    // Keeping no field clears Name as well.
    ASSERT_EQ(people->MakeBoundKey(key.data(), 1, false, 0), 0);
    EXPECT_EQ(StringAt(key, 4, 21), "");

    auto amounts = Key(*people, 3);
    // Big starts as 99. Keeping one field replaces it: as it descends, its upper bound is the
    // smallest value.
    ASSERT_EQ(people->KeyFromText(3, u"7, 99", amounts.data(), u',', 0), 0);
    ASSERT_EQ(people->MakeBoundKey(amounts.data(), 3, true, 1), 0); // the descending field falls
    EXPECT_EQ(kxLE::GetI32(amounts.data() + 4), 7);
    EXPECT_EQ(kxLE::GetI64(amounts.data() + 8), INT64_MIN);

    std::vector<uint8_t> record = people->NewRecord();
    ASSERT_EQ(people->KeyFromText(1, u"Doe, Jane", key.data(), u',', 0), 0);
    // Only the fields of the index are written back to the record, so Amount keeps the 0 of the
    // new record.
    people->KeyToRecord(1, key.data(), record.data());
    EXPECT_EQ(people->GetString(record.data(), cName), "Doe");
    EXPECT_EQ(people->GetString(record.data(), cFirst), "Jane");
    EXPECT_EQ(people->GetInt32(record.data(), cAmount), 0);

    // Values are converted to the type of their key field: the text 77 becomes the 64-bit number
    // in Big. The buffer made for slot 3 also suits slot 2, as both indexes have the same field
    // widths.
    std::vector<TVlxVariant> values(2);
    VlxVariant::SetInteger(values[0], false, 4);
    VlxVariant::SetString(values[1], u"77", false);
    ASSERT_EQ(people->MakeKeyFromValues(2, values, amounts.data(), 9, 1), 0);
    EXPECT_EQ(kxLE::GetI32(amounts.data()), 9);
    EXPECT_EQ(kxLE::GetI32(amounts.data() + 4), 4);
    EXPECT_EQ(kxLE::GetI64(amounts.data() + 8), 77);
    // Here a missing index gives -6, whereas KeyFromText returns -28 for one.
    EXPECT_EQ(people->MakeKeyFromValues(7, values, amounts.data(), 9, 1), -6);
}

TEST_F(SearchKeys, LookupsThroughIndexes)
{
    auto people = MakePeople();
    Add(*people, "Smith", "John", 10);
    Add(*people, "Jones", "Ann", 20);
    Add(*people, "Smith", "Adam", 30);

    // An id that does not exist gives record number 0, and so does id 0.
    EXPECT_EQ(people->RecordNoOfId(2), 2);
    EXPECT_EQ(people->RecordNoOfId(4), 0);
    EXPECT_EQ(people->RecordNoOfId(0), 0);
    // The record is found again through its key in slot 1; two records are named Smith, so First
    // has to decide.
    EXPECT_EQ(people->FindKeyOfRecord(people->RawRecord(3).data(), 1), 3);
    std::vector<uint8_t> stranger = people->NewRecord();
    people->SetString(stranger, cName, "Nobody");
    EXPECT_EQ(people->FindKeyOfRecord(stranger.data(), 1), 0);

    int32_t match = -1;
    // The result is the record number, and match tells how it was found: 2 for a full match, 1 for
    // the next entry in index order, 0 for none. The order is Jones Ann, Smith Adam, Smith John,
    // so Smi leads to Smith Adam, which is record 3.
    EXPECT_EQ(people->FindRecordByIndication(u"smith, adam", match), 3); // without case
    EXPECT_EQ(match, 2);
    // The search also leaves the found record in the relation's own buffer.
    EXPECT_EQ(people->GetString(people->GetRecordBuffer(), cFirst), "Adam");
    EXPECT_EQ(people->FindRecordByIndication(u"Smi", match), 3); // the first that follows
    EXPECT_EQ(match, 1);
    // Zorro sorts after the last entry, so there is none to follow it.
    EXPECT_EQ(people->FindRecordByIndication(u"Zorro", match), 0);
    EXPECT_EQ(match, 0);

    std::u16string text;
    people->GetKeyText(people->RawRecord(1).data(), 1, text);
    EXPECT_EQ(text, u"Smith, John");
    ASSERT_EQ(people->GetRecordIndication(2, text), 0);
    EXPECT_EQ(text, u"Jones, Ann");

    auto lower = Key(*people, 2);
    auto upper = Key(*people, 2);
    auto key = Key(*people, 2);
    // The missing Big gets its lowest value in the lower key and its highest in the upper key, so
    // the range covers the amounts 15 to 25 whatever Big holds. Of the three records only the one
    // with 20 lies inside.
    ASSERT_EQ(people->KeyFromText(2, u"15", lower.data(), u',', 1), 0);
    ASSERT_EQ(people->KeyFromText(2, u"25", upper.data(), u',', kUpper), 0);
    for (const auto& [amount, outside] :
         std::vector<std::pair<int32_t, bool>> {{10, true}, {20, false}, {30, true}}) {
        ASSERT_EQ(people->KeyFromText(2, AnsiToWide(std::to_string(amount)), key.data(), u',', 5), 0);
        EXPECT_EQ(people->KeyOutsideRange(2, lower.data(), key.data(), upper.data()), outside) << amount;
        // A null bound leaves that side open; with both null no key is outside.
        EXPECT_FALSE(people->KeyOutsideRange(2, nullptr, key.data(), nullptr));
    }

    int32_t offset = 0;
    // The result is the position of the column within the index, counted from 1. Its offset is 4
    // bytes of record number plus 4 of Amount, which is 8. A column that is not part of the index
    // gives -1.
    EXPECT_EQ(people->KeyFieldOffset(cBig, 2, offset), 2);
    EXPECT_EQ(offset, 8);
    EXPECT_EQ(people->KeyFieldOffset(cName, 2, offset), -1);
    TVlxVariant value;
    // The key still holds the amount 30 from the last pass of the loop.
    EXPECT_TRUE(people->GetKeyFieldValue(key.data(), 2, value, cAmount, 2));
    EXPECT_EQ(value.Int, 30);
    EXPECT_FALSE(people->GetKeyFieldValue(key.data(), 2, value, cAmount, 1));
}

TEST_F(SearchKeys, IndexesThatFitADescription)
{
    auto people = MakePeople();
    Add(*people, "Smith", "John", 10);
    // Without the second argument an index fits when its leading fields are those asked for, so
    // Name alone finds slot 1. With it set, the fields must match completely, and the extra First
    // rules the index out.
    EXPECT_EQ(people->FindIndexForKeyDesc(VlxKeyDescription({{cName, 21, ftString}}).data(), false, false),
              1);
    EXPECT_EQ(people->FindIndexForKeyDesc(VlxKeyDescription({{cName, 21, ftString}}).data(), true, false),
              -1);
    EXPECT_EQ(people->FindIndexForKeyDesc(
                  VlxKeyDescription({{cName, 21, ftString}, {cFirst, 16, ftString}}).data(), true, false),
              1);
    // A shorter last field fits only the index's last field.
    EXPECT_EQ(people->FindIndexForKeyDesc(
                  VlxKeyDescription({{cName, 21, ftString}, {cFirst, 6, ftString}}).data(), false, false),
              1);
    // Name is not the last field of the index, so a width of 6 instead of 21 does not fit.
    EXPECT_EQ(people->FindIndexForKeyDesc(VlxKeyDescription({{cName, 6, ftString}}).data(), false, false),
              -1);
    // The direction counts too: slot 2 has the same columns, but only slot 3 has Big descending.
    EXPECT_EQ(people->FindIndexForKeyDesc(
                  VlxKeyDescription({{cAmount, 4, ftLongInt}, {-cBig, 8, ftInt64}}).data(), true, false),
              3);

    const auto byFirst = VlxKeyDescription({{cFirst, 16, ftString}});
    // No index starts with First. The third argument allows a temporary one to be made, which
    // takes the next free slot after 0 to 3.
    const int32_t slot = people->FindIndexForKeyDesc(byFirst.data(), false, true);
    ASSERT_EQ(slot, 4);
    EXPECT_EQ(people->GetIndex(slot)->IndexName, "tmp001");
    // Asking again must return the index just made instead of adding another.
    EXPECT_EQ(people->FindIndexForKeyDesc(byFirst.data(), false, true), slot);

    TVlxHeaderKeyDescription shortForm {};
    VlxIndexFile::SetKeyField(shortForm.data(), 1, cAmount, 4, ftLongInt);
    // Slots 2 and 3 both start with Amount; the lower slot is returned.
    EXPECT_EQ(people->FindIndexForKey(shortForm, false, false), 2);
    // A descending field is shown with a minus sign. A slot without an index gives an empty text,
    // and the last call below writes column numbers in place of names.
    EXPECT_EQ(people->GetIndexDefText(3, true, 0, false), "Amount, -Big");
    EXPECT_EQ(people->GetIndexDefText(9, true, 0, false), "");
    EXPECT_EQ(people->FormatKeyDesc(people->GetIndex(1)->KeyDescription().data(), false, 0, true), "$2, $3");
}

TEST_F(SearchKeys, RecordListsInIndexOrder)
{
    auto people = MakePeople();
    for (const auto& [name, amount] : std::vector<std::pair<std::string, int32_t>> {
             {"a", 50}, {"b", 10}, {"c", 30}, {"d", 20}, {"e", 40}}) {
        Add(*people, name, "", amount);
    }
    TVlxBookmarkList list;
    // Each number is inserted at the place its key has in slot 2, so the list is sorted after each
    // step and not only at the end.
    for (int32_t recordNo = 1; recordNo <= 5; ++recordNo)
        ASSERT_EQ(people->InsertRecordNoSorted(recordNo, list, 2), 0);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        order.push_back(list.Get(i));
    // Sorted by amount, 10, 20, 30, 40 and 50 belong to the records 2, 4, 3, 5 and 1.
    EXPECT_EQ(order, std::vector<int32_t>({2, 4, 3, 5, 1}));
    EXPECT_EQ(people->ReadSections(), 0);
}

TEST_F(SearchKeys, VariableFieldsAndFieldsOfAnotherType)
{
    auto people = MakePeople();
    const int32_t limit = services.Variables().CreateSingle("Limit", false, 1);
    ASSERT_GT(limit, 0);
    TVlxVariant value;
    VlxVariant::SetInteger(value, false, 4711);
    ASSERT_EQ(services.Variables().SetValue(limit, value), 0);

    TVlxKeyDescription description {};
    // The bit 0x4000 in a field number says that the rest is the number of a variable. The field
    // then takes the variable's value instead of a column's, here 4711.
    VlxIndexFile::SetKeyField(description.data(), 1, static_cast<uint16_t>(0x4000 | limit), 4, ftLongInt);
    // A key field may have another type than its column, and the value is converted. Both fields
    // read the LongInt Amount, once as an 8-byte real and once as text.
    VlxIndexFile::SetKeyField(description.data(), 2, cAmount, 8, ftFloat);   // a LongInt column as a real
    VlxIndexFile::SetKeyField(description.data(), 3, cAmount, 21, ftString); // and as a text
    std::vector<uint8_t> record = people->NewRecord();
    people->SetInt32(record, cAmount, -25);
    // After the record number come fields of 4, 8 and 21 bytes, so they start at the bytes 4, 8
    // and 16.
    std::vector<uint8_t> key(4 + 4 + 8 + 21, 0xCC);
    ASSERT_EQ(people->MakeKey(record.data(), description.data(), key.data(), 3), 0);
    EXPECT_EQ(kxLE::GetI32(key.data() + 4), 4711);
    double real = 0;
    std::memcpy(&real, key.data() + 8, 8);
    EXPECT_EQ(real, -25.0);
    EXPECT_EQ(StringAt(key, 16, 21), "-25");
}

// ---------------------------------------------------------------- linked tables

class LinkedTables : public SearchKeys {
protected:
    // The number has to be set before the handle is taken, because the handle is computed from it:
    // in session 4, number 5 gives 3 * 256 + 5 = 773. The list stores a plain pointer and does not
    // keep the relation alive.
    void Register(TVlxMemoryRelation& relation, uint16_t number)
    {
        relation.SetRelationNo(number);
        VlxRelationList::GetRelationList().SetRelation(relation.GetHandle(), &relation);
        registered.push_back(relation.GetHandle());
    }

    // The relations are locals of the test body and already destroyed at this point. Clearing by
    // handle needs no access to them and keeps their old pointers from reaching later tests
    // through the shared list.
    void TearDown() override
    {
        for (int32_t handle : registered)
            VlxRelationList::GetRelationList().Clear(handle);
    }

    std::vector<int32_t> registered;
};

TEST_F(LinkedTables, LinkValuesGivenByIndication)
{
    auto customers = MakePeople("Customers.dat");
    Add(*customers, "Jones", "", 0);
    Add(*customers, "Smith", "", 0);
    Register(*customers, 5);

    auto orders = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), "Orders.dat", 4);
    orders->AddColumn(std::make_unique<TVlxColumnDef>("Qty", 0, ftLongInt));
    orders->AddColumn(std::make_unique<TVlxAdlColumnDef>("Customer", "Customers", 0, ftLink));
    ASSERT_EQ(orders->OpenRelation(8), 0);
    auto& link = dynamic_cast<TVlxAdlColumnDef&>(*orders->GetColumnDef(2));
    // The link reaches its table by this number, not by the name Customers; the last checks of the
    // test rely on that.
    link.FirstRelationNo = 5;
    std::vector<uint8_t> order = orders->NewRecord();

    TVlxVariant value;
    VlxVariant::SetString(value, u"Smi", false);
    // A text given to a Link column is looked up in the linked table's indication, and the id of
    // the record found is stored. Smi has no full match and leads to Smith, id 2.
    ASSERT_EQ(orders->SetFieldValue(order.data(), 2, value), 0);
    EXPECT_EQ(orders->GetInt32(order.data(), 2), 2); // Smith
    std::u16string text;
    ASSERT_EQ(orders->GetLinkedRecordText(2, 2, text), 0);
    // First is empty, but the separator is still written.
    EXPECT_EQ(text, u"Smith, ");

    VlxVariant::SetString(value, u"Zorro", false);
    // Zorro is not found, so a customer is appended for it and its new id 3 goes into the order.
    // Setting a field can thus write to another table.
    ASSERT_EQ(orders->SetFieldValue(order.data(), 2, value), 0);
    EXPECT_EQ(customers->GetRecordCount(), 3);
    EXPECT_EQ(orders->GetInt32(order.data(), 2), 3);
    ASSERT_EQ(orders->GetLinkedRecordText(2, 3, text), 0);
    EXPECT_EQ(text, u"Zorro, ");
    // An empty text gives id 0, which means no link.
    EXPECT_EQ(orders->ResolveLinkText(2, u""), 0);

    // A Link field of a search key given by the linked record's indication.
    orders->DefineIndex("ByCustomer", VlxKeyDescription({{2, 4, ftLink}}));
    // The table is open already, so defining the index is not enough: AddIndex gives it a slot and
    // BuildIndex fills it before it is used.
    const int32_t slot = orders->AddIndex("ByCustomer");
    ASSERT_EQ(orders->BuildIndex(slot, 0, nullptr, false), 0);
    std::vector<uint8_t> key(8, 0);
    ASSERT_EQ(orders->KeyFromText(slot, u"Jones", key.data(), u',', 0), 0);
    // The text Jones is resolved to id 1, and this number stands in the key.
    EXPECT_EQ(kxLE::GetI32(key.data() + 4), 1);

    // Column 1 is a plain number and links to nothing.
    EXPECT_EQ(orders->GetLinkedRecordText(1, 2, text), -162);
    // No relation is registered under number 6. The message still names Customers, since the table
    // name comes from the column definition.
    link.FirstRelationNo = 6; // not open
    EXPECT_EQ(orders->GetLinkedRecordText(2, 2, text), -88);
    EXPECT_EQ(services.GetErrorMessage(), "Table \"Customers\" not found");
}

TEST_F(LinkedTables, RelationTextsMakeItemsAndPairs)
{
    auto tags = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), "Tags.dat", 4);
    tags->AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
    tags->AddColumn(std::make_unique<TVlxStringColumnDef>("Tag", 60, 0, ftString));
    tags->DefineIndex("sys_Inr", VlxKeyDescription({{1, 4, ftRecordId}}), true);
    tags->DefineIndex("sys_Id", VlxKeyDescription({{2, 61, ftString}}));
    ASSERT_EQ(tags->OpenRelation(8), 0);
    Register(*tags, 11);

    auto pairs = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), "PostTags.dat", 4);
    pairs->AddColumn(std::make_unique<TVlxColumnDef>("Post", 0, ftLongInt));
    pairs->AddColumn(std::make_unique<TVlxColumnDef>("Tag", 0, ftLongInt));
    // Three indexes come first so that ByPair, on Post and Tag together, gets slot 3.
    for (const char* name : {"ix0", "ix1", "ix2"})
        pairs->DefineIndex(name, VlxKeyDescription({{2, 4, ftLongInt}}));
    pairs->DefineIndex("ByPair", VlxKeyDescription({{1, 4, ftLongInt}, {2, 4, ftLongInt}}));
    ASSERT_EQ(pairs->OpenRelation(8), 0);
    Register(*pairs, 12);

    auto posts = std::make_unique<TVlxMemoryRelation>(&services, &folder.FileSystem(), "Posts.dat", 4);
    posts->AddColumn(std::make_unique<TVlxRecordIdColumnDef>("Id", "", 0, ftRecordId));
    posts->AddColumn(std::make_unique<TVlxAdlColumnDef>("Tags", "PostTags", 0, ftRelation));
    ASSERT_EQ(posts->OpenRelation(8), 0);
    auto& column = dynamic_cast<TVlxAdlColumnDef&>(*posts->GetColumnDef(2));
    // A Relation column needs two tables: the first holds the pairs of owner and item, the second
    // the items themselves.
    column.FirstRelationNo = 12;
    column.SecondRelationNo = 11;
    std::vector<uint8_t> post = posts->NewRecord();
    // The pairs refer to the post by this id, so it must be set before the field. The post itself
    // is not appended.
    posts->SetRecordId(post.data(), 40);

    TVlxVariant value;
    // The slash separates items and the blanks around them are dropped. After blue comes an empty
    // item, which ends the list, so green is not stored.
    VlxVariant::SetString(value, u" red / blue //green", false);
    ASSERT_EQ(posts->SetFieldValue(post.data(), 2, value), 0);
    EXPECT_EQ(posts->GetRecordCount(), 0); // nothing in the owning table
    ASSERT_EQ(tags->GetRecordCount(), 2);  // an empty item ends the list
    ASSERT_EQ(pairs->GetRecordCount(), 2);
    std::u16string text;
    for (int32_t n = 1; n <= 2; ++n) {
        const std::vector<uint8_t>& pair = pairs->RawRecord(n);
        // A pair has the post's id 40 in its first four bytes and the tag's id in the next four.
        EXPECT_EQ(kxLE::GetI32(pair.data()), 40);
        ASSERT_EQ(posts->GetLinkedRecordText(2, kxLE::GetI32(pair.data() + 4), text), 0);
        EXPECT_EQ(text, n == 1 ? u"red" : u"blue");
    }
    // Blue exists as a tag and as a pair, so neither is added again. Only the long item adds one
    // record to each table, which makes 3 and 3.
    ASSERT_EQ(posts->SetRelationText(post.data(), 2, u"blue/" + std::u16string(70, u'x')), 0);
    EXPECT_EQ(tags->GetRecordCount(), 3);
    EXPECT_EQ(pairs->GetRecordCount(), 3); // blue was paired already
    ASSERT_EQ(posts->GetLinkedRecordText(2, 3, text), 0);
    EXPECT_EQ(text, std::u16string(60, u'x')); // items are cut to 60 characters
}

} // namespace

// The engine's field definitions kept in step with the dataset's own, and
// the foreign-key and full-text index definitions.
#include "SysExceptions.h"
#include "VlxFieldDefs.h"
#include "VlxTableDefs.h"

#include <gtest/gtest.h>

using namespace VlxDataSet;

namespace {

// Checks that the engine's field definitions and a dataset's TFieldDefs stay one list seen from
// two sides, and that the key and index definitions copy completely. The fixture builds defs over
// platform, so a test changes one side and reads the effect on the other. The last two tests need
// no dataset definitions and work on their collections directly. FailureOf turns a raised
// EDatabaseError into its message, so that refusals compare as text; an exception of another kind
// passes through and fails the test.
std::string FailureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

class VlxFieldDefsTest : public ::testing::Test {
protected:
    // The order of these two members matters: defs holds the address of platform and frees
    // definitions in it when it goes, so it must be declared second and thereby destroyed first.
    TFieldDefs platform {nullptr};
    TVlxFieldDefs defs {nullptr, &platform};
};

TEST_F(VlxFieldDefsTest, AddKeepsTheEngineAttributesBesideThePlatformDefinition)
{
    TVlxFieldDef* name = defs.Add("Name", dtString, 40, true);
    TVlxFieldDef* count = defs.Add("Count", dtByte);
    // Asserted rather than expected, because the lines below index both platform definitions.
    ASSERT_EQ(platform.Count(), 2);
    EXPECT_EQ(defs.Count(), 2);

    TFieldDef* def = platform.Items(0);
    EXPECT_EQ(def->Name(), "Name");
    EXPECT_EQ(def->DataType(), Db::ftString);
    EXPECT_EQ(def->Size(), 40);
    EXPECT_TRUE(def->Required());
    EXPECT_EQ(name->LinkId(), def->ID());
    EXPECT_EQ(name->FieldDef(), def);
    // dtByte shares ftSmallint with dtSmallInt, so the platform side cannot tell them apart; the
    // item itself has to remember dtByte.
    EXPECT_EQ(platform.Items(1)->DataType(), Db::ftSmallint);
    EXPECT_EQ(count->DataTypeVlx(), dtByte);
    EXPECT_EQ(count->Size(), 0);
    EXPECT_FALSE(count->Required());

    // What the platform definition holds is read and written there.
    name->SetPrecision(3);
    EXPECT_EQ(def->Precision(), 3);
    def->SetSize(60);
    EXPECT_EQ(name->Size(), 60);
    name->SetDisplayName("Title");
    EXPECT_EQ(def->Name(), "Title");
    EXPECT_EQ(name->GetDisplayName(), "Title");
    // The lookup ignores case and already finds the new name, since the item keeps no name of its
    // own beside the platform's.
    EXPECT_EQ(defs.FindByName("TITLE"), name);
    EXPECT_EQ(defs.IndexOf("count"), 1);
    EXPECT_EQ(defs.FindByName("Nothing"), nullptr);
    EXPECT_EQ(defs.FindById(count->LinkId()), count);

    // Bit 6 of the column flags.
    count->ColumnFlags = 8;
    count->SetIsSpecial(true);
    // Bit 6 is worth 64, so 8 becomes 8 + 64 = 72, and clearing it gives 8 again. The 8 is there
    // to show that the other flags are left alone.
    EXPECT_EQ(count->ColumnFlags, 72);
    EXPECT_TRUE(count->IsSpecial());
    count->SetIsSpecial(false);
    EXPECT_EQ(count->ColumnFlags, 8);
}

TEST_F(VlxFieldDefsTest, DataTypeFollowsThePlatformFieldType)
{
    TVlxFieldDef* item = defs.Add("Code", dtEnum);
    EXPECT_EQ(platform.Items(0)->DataType(), Db::ftString);
    EXPECT_EQ(item->DataTypeVlx(), dtEnum); // ftString still fits dtEnum
    platform.Items(0)->SetDataType(Db::ftWideString);
    // ftWideString is not the field type of dtEnum, so the remembered type gives way to the one
    // derived from the platform.
    EXPECT_EQ(item->DataTypeVlx(), dtWideString);
    platform.Items(0)->SetDataType(Db::ftCurrency);
    EXPECT_EQ(defs.Items(0)->DataTypeVlx(), dtFloat);
    item->SetDataTypeVlx(dtWideMemo);
    // ftBlob read on its own would mean dtBlob; dtWideMemo comes back only because the item
    // remembers it and ftBlob still fits.
    EXPECT_EQ(platform.Items(0)->DataType(), Db::ftBlob);
    EXPECT_EQ(item->DataTypeVlx(), dtWideMemo);
}

TEST_F(VlxFieldDefsTest, ItemsAreMadeForPlatformDefinitionsOnDemand)
{
    platform.Add("ID", Db::ftAutoInc);
    platform.Add("Born", Db::ftDate);
    // Count follows the platform collection, while FindByName sees only items already made, so the
    // two disagree until Items makes one.
    EXPECT_EQ(defs.Count(), 2);
    EXPECT_EQ(defs.FindByName("ID"), nullptr); // none made yet

    TVlxFieldDef* id = defs.Items(0);
    EXPECT_EQ(id->DataTypeVlx(), dtAutoInc);
    EXPECT_EQ(id->TypeDetails, "$1");
    // A second call must hand back the same item, not make another for the same definition.
    EXPECT_EQ(defs.Items(0), id);
    EXPECT_EQ(defs.FindByName("id"), id);
    EXPECT_EQ(defs.Items(1)->DataTypeVlx(), dtDate);
    EXPECT_EQ(defs.Items(1)->TypeDetails, "");
    // Index 2 is one past the end; it raises instead of making a definition.
    EXPECT_THROW(defs.Items(2), EListError);
}

TEST_F(VlxFieldDefsTest, AnItemWithoutItsPlatformDefinitionRefusesToReadIt)
{
    TVlxFieldDef* item = defs.Add("Gone", dtInteger);
    // The platform definition is deleted behind the item's back. The item lives on with a null
    // FieldDef, and reading or writing what the platform held raises.
    delete platform.Items(0);
    EXPECT_EQ(item->FieldDef(), nullptr);
    EXPECT_EQ(FailureOf([&] { item->Name(); }), "FieldDef does not exist.");
    EXPECT_EQ(FailureOf([&] { item->Size(); }), "FieldDef does not exist.");
    EXPECT_EQ(FailureOf([&] { item->DataTypeVlx(); }), "FieldDef does not exist.");
    EXPECT_EQ(FailureOf([&] { item->SetRequired(true); }), "FieldDef does not exist.");
    // The display name is the exception to the refusals: it falls back to the class name, and
    // setting it does not raise.
    EXPECT_EQ(item->GetDisplayName(), "TVlxFieldDef");
    EXPECT_NO_THROW(item->SetDisplayName("x"));
    // The engine's own attributes are still there.
    item->CalcExpression = "$A + 1";
    EXPECT_EQ(item->CalcExpression, "$A + 1");
}

TEST_F(VlxFieldDefsTest, FreeingAnItemFreesItsPlatformDefinition)
{
    defs.Add("A", dtString, 10);
    TVlxFieldDef* b = defs.Add("B", dtFloat);
    defs.Add("C", dtBoolean);
    delete b;
    ASSERT_EQ(platform.Count(), 2);
    // Once B is gone from both sides, C moves up from index 2 to 1.
    EXPECT_EQ(platform.Items(1)->Name(), "C");
    {
        TFieldDefs other(nullptr);
        // Made on the heap so that it can be destroyed while other still exists and can be
        // counted.
        auto* scoped = new TVlxFieldDefs(nullptr, &other);
        scoped->Add("X", dtString);
        scoped->Add("Y", dtString);
        EXPECT_EQ(other.Count(), 2);
        delete scoped;
        EXPECT_EQ(other.Count(), 0);
    }
}

TEST_F(VlxFieldDefsTest, SetIndexMovesBothItems)
{
    TVlxFieldDef* a = defs.Add("A", dtString);
    defs.Add("B", dtString);
    TVlxFieldDef* c = defs.Add("C", dtString);
    // Moving C from 2 to 0 turns A, B, C into C, A, B on both sides, which puts a at index 1.
    c->SetIndex(0);
    EXPECT_EQ(c->Index(), 0);
    EXPECT_EQ(platform.Items(0)->Name(), "C");
    EXPECT_EQ(platform.Items(1)->Name(), "A");
    EXPECT_EQ(defs.Items(1), a);
}

TEST_F(VlxFieldDefsTest, AssignCopiesIntoFreshDefinitionsInOrder)
{
    TFieldDefs sourcePlatform(nullptr);
    TVlxFieldDefs source(nullptr, &sourcePlatform);
    TVlxFieldDef* id = source.Add("ID", dtAutoInc);
    id->TypeDetails = "$1;$2";
    id->SetAttributes({faReadonly});
    TVlxFieldDef* name = source.Add("Name", dtString, 30, true);
    name->ColumnNo = 2;
    name->ColumnFlags = 32 | 64;
    name->RecordOffset = 12;
    name->RecordSize = 31;
    name->CalcExpression = "Upper($First)";
    name->SetInternalCalcField(true);
    TVlxFieldDef* price = source.Add("Price", dtFloat);
    price->SetPrecision(2);
    // The source's order is its platform order.
    price->SetIndex(1);

    // The target starts with one definition that has an item and one that has none; both have to
    // be gone after Assign.
    defs.Add("Old", dtString);
    platform.Add("Stray", Db::ftInteger); // no item made for it yet
    defs.Assign(&source);

    ASSERT_EQ(defs.Count(), 3);
    ASSERT_EQ(platform.Count(), 3);
    const char* names[] = {"ID", "Price", "Name"};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(platform.Items(i)->Name(), names[i]);
        // The copies must be new platform definitions, not the source's own.
        EXPECT_NE(platform.Items(i), sourcePlatform.Items(i));
        EXPECT_EQ(defs.Items(i)->FieldDef(), platform.Items(i));
    }
    // Name was added second but stands at 2, because Price was moved to 1.
    TVlxFieldDef* copy = defs.Items(2);
    EXPECT_EQ(copy->DataTypeVlx(), dtString);
    EXPECT_EQ(copy->Size(), 30);
    EXPECT_TRUE(copy->Required());
    EXPECT_EQ(copy->ColumnNo, 2);
    // 32 + 64 = 96, and the 64 is the bit IsSpecial reads.
    EXPECT_EQ(copy->ColumnFlags, 96);
    EXPECT_TRUE(copy->IsSpecial());
    EXPECT_EQ(copy->CalcExpression, "Upper($First)");
    EXPECT_TRUE(copy->InternalCalcField());
    EXPECT_EQ(copy->RecordOffset, 0); // the place in the record is not copied
    EXPECT_EQ(copy->RecordSize, 0);
    EXPECT_EQ(defs.Items(0)->TypeDetails, "$1;$2");
    EXPECT_TRUE(defs.Items(0)->Attributes().Contains(faReadonly));
    EXPECT_EQ(defs.Items(1)->Precision(), 2);

    // From platform definitions: the data type of each field type.
    TFieldDefs plain(nullptr);
    plain.Add("Key", Db::ftAutoInc);
    plain.Add("Memo", Db::ftFmtMemo);
    defs.Assign(&plain);
    ASSERT_EQ(defs.Count(), 2);
    EXPECT_EQ(defs.Items(0)->DataTypeVlx(), dtAutoInc);
    EXPECT_EQ(defs.Items(0)->TypeDetails, "$1");
    EXPECT_EQ(defs.Items(1)->DataTypeVlx(), dtMemo);

    // From its own platform definitions, which the clearing frees.
    defs.Assign(&platform);
    // Had the source been read only after the clearing, the count would be 0 here.
    ASSERT_EQ(defs.Count(), 2);
    EXPECT_EQ(defs.Items(1)->Name(), "Memo");

    TFieldDefs empty(nullptr);
    defs.Assign(&empty);
    EXPECT_EQ(platform.Count(), 0);
    // Null is not taken for an empty source: an empty one clears the target, null raises.
    EXPECT_THROW(defs.Assign(nullptr), EConvertError);
}

TEST(ForeignKeyDefs, AssignCopiesEveryAttribute)
{
    TVlxForeignKeyDefs source(nullptr);
    TVlxForeignKeyDef* key = source.Add();
    key->SetName("fk_Item_Location");
    key->ParentTableName = "Location";
    key->ParentFields = "ID";
    key->ChildFields = "LocationID";
    key->UpdateAction = tiaCascade;
    key->DeleteAction = tiaSetNull;
    // Left at its defaults, so that the copy can show tiaReject as the update action nobody set.
    source.Add()->SetName("fk_Other");

    TVlxForeignKeyDefs copy(nullptr);
    copy.Add()->SetName("old");
    copy.Assign(&source);
    ASSERT_EQ(copy.Count(), 2);
    TVlxForeignKeyDef* c = copy.Items(0);
    EXPECT_EQ(c->Name(), "fk_Item_Location");
    EXPECT_EQ(c->ParentTableName, "Location");
    EXPECT_EQ(c->ParentFields, "ID");
    EXPECT_EQ(c->ChildFields, "LocationID");
    EXPECT_EQ(c->UpdateAction, tiaCascade);
    EXPECT_EQ(c->DeleteAction, tiaSetNull);
    EXPECT_EQ(copy.Items(1)->UpdateAction, tiaReject);
    EXPECT_EQ(copy.Find("FK_OTHER"), copy.Items(1));

    // Names are unique without regard to case, and the message quotes the name as it was given.
    EXPECT_EQ(FailureOf([&] { copy.Items(1)->SetName("fk_item_location"); }),
              "Duplicate name 'fk_item_location' in TVlxForeignKeyDefs");
    TVlxFulltextIndexDefs other(nullptr);
    // Both are definition items, but of different classes, so there is nothing to copy between
    // them.
    EXPECT_THROW(copy.Items(0)->Assign(other.Add()), EConvertError);
}

TEST(FulltextIndexDefs, AssignCopiesEveryAttributeAndUpdateReadsOnce)
{
    TVlxFulltextIndexDefs source(nullptr);
    TVlxFulltextIndexDef* index = source.Add();
    index->SetName("ft_Notes");
    index->Fields = "Notes;Title";
    index->Dictionary = "Words";
    index->Options = {tfoUpdateDictionary};
    index->MinRelevance = -3;

    TVlxFulltextIndexDefs copy(nullptr);
    copy.Assign(&source);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Items(0)->Name(), "ft_Notes");
    EXPECT_EQ(copy.Items(0)->Fields, "Notes;Title");
    EXPECT_EQ(copy.Items(0)->Dictionary, "Words");
    EXPECT_TRUE(copy.Items(0)->Options.Contains(tfoUpdateDictionary));
    EXPECT_EQ(copy.Items(0)->MinRelevance, -3);

    // Without a reader there is nothing to read; with one it runs until the
    // definitions are up to date.
    int reads = 0;
    copy.Update();
    EXPECT_FALSE(copy.Updated());
    copy.Reader = [&] {
        ++reads;
        // The reader changes the very collection that is being updated; Updated must still be true
        // afterwards.
        copy.Clear();
        copy.Add()->SetName("ft_Read");
    };
    copy.Update();
    copy.Update();
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(copy.Updated());
    EXPECT_EQ(copy.Items(0)->Name(), "ft_Read");
    // Dropping the mark is what makes the next Update read again.
    copy.SetUpdated(false);
    copy.Update();
    EXPECT_EQ(reads, 2);

    TVlxForeignKeyDefs keys(nullptr);
    int keyReads = 0;
    // This reader adds nothing: an empty result counts as read too and is not asked for twice.
    keys.Reader = [&] { ++keyReads; };
    keys.Update();
    keys.Update();
    EXPECT_EQ(keyReads, 1);
}

} // namespace

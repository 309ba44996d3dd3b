/*
 * Pins down the naming rules of a table's indexes and files, and the numbering of its index slots,
 * for the table levels 1 to 5. Levels 1 to 3 build index names from the table's file name plus an
 * extension, while levels 4 and 5 use fixed names with the prefix sys_. Each case creates its own
 * unopened relation, so the results rest on the level, the file name and what the test sets by
 * hand. Names and numbers are checked in both directions.
 */
#include "VlxMemoryRelation.h"
#include "VlxRelationTesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A relation that is never opened: names depend on the level and the file.
class Named {
public:
    Named(const std::string& fileName, int16_t level)
        : relation(nullptr, &folder.FileSystem(), fileName, level)
    {
    }
    // The folder must be declared before the relation: members are initialized in this order, and
    // the relation's constructor takes the folder's file system.
    TVlxTestFolder folder;
    TVlxMemoryRelation relation;
};

TEST(RelationNames, IndexNamesByLevel)
{
    // Level 1 cuts the base name to 8 characters (Customers becomes Customer), level 2 to 40. A
    // number without a name at that level yields an empty string, such as -3 at level 3 or 10 at
    // level 5.
    struct Case {
        std::string file;
        int16_t level;
        int32_t number;
        std::string name;
    };
    const Case cases[] = {
        {"C:\\data\\Customers.dat", 3, -1, "Customers.inr"},
        {"C:\\data\\Customers.dat", 3, -2, "Customers.id"},
        {"C:\\data\\Customers.dat", 3, 1, "Customers.in1"},
        {"C:\\data\\Customers.dat", 3, 9, "Customers.in9"},
        {"C:\\data\\Customers.dat", 3, -3, ""},
        {"C:\\data\\Customers.dat", 3, 10, ""},
        {"/data/Customers.dat", 1, -1, "Customer.inr"},
        {"/data/Customers.dat", 1, -2, "Customer.id"},
        {"/data/Customers.dat", 1, 1, "Customer.in1"},
        {"Customers.dat", 2, 1, "Customers.in1"},
        {std::string(50, 'k') + ".dat", 2, -1, std::string(40, 'k') + ".inr"},
        {"Customers.dat", 4, -1, "sys_Inr"},
        {"Customers.dat", 4, -2, "sys_Id"},
        {"Customers.dat", 4, -3, "sys_Primary"},
        {"Customers.dat", 5, 1, "sys_In1"},
        {"Customers.dat", 5, 9, "sys_In9"},
        {"Customers.dat", 5, 0, ""},
        {"Customers.dat", 5, 10, ""},
        {"Customers.dat", 5, -4, ""},
    };
    for (const auto& c : cases) {
        Named named(c.file, c.level);
        EXPECT_EQ(named.relation.GetIndexName(c.number), c.name)
            << c.file << " level " << c.level << " #" << c.number;
        // Where a name exists, it must lead back to the same number; the empty results have
        // nothing to convert.
        if (!c.name.empty()) {
            EXPECT_EQ(named.relation.IndexNoFromName(c.name), c.number) << c.name;
        }
    }
}

TEST(RelationNames, IndexKinds)
{
    // The kind depends on level and spelling. At level 4 the prefix sys_ matches without case, but
    // tmp matches with case: tmp001 is kind 2, Tmp001 is kind 1. At level 3 the extension decides,
    // so Orders.in3 is kind 3 and Orders.in10 is kind 0.
    struct Case {
        int16_t level;
        std::string name;
        uint8_t kind;
    };
    const Case cases[] = {
        {4, "sys_In0", 4},    {4, "sys_Index", 4},  {4, "sys_In3", 3},     {4, "SYS_inr", 3},
        {4, "sys_Id", 3},     {4, "sys_In12", 3},   {4, "sys_Primary", 4}, {4, "tmp001", 2},
        {4, "Tmp001", 1},     {4, "Name", 1},       {4, "Name.ind", 0},    {5, "sys_", 4},
        {3, "Orders.$07", 2}, {3, "Orders.in0", 0}, {3, "Orders.in3", 3},  {3, "Orders.INR", 3},
        {3, "Orders.id", 3},  {3, "Orders", 1},     {3, "Orders.ind", 1},  {3, "Orders.$$i", 1},
        {3, "Orders.$$I", 1}, {3, "Orders.txt", 0}, {3, "Orders.in10", 0}, {1, "Orders.$1", 0},
        {2, "dir\\x.in5", 3},
    };
    for (const auto& c : cases) {
        Named named("Orders.dat", c.level);
        EXPECT_EQ(named.relation.GetIndexKind(c.name), c.kind) << c.name << " level " << c.level;
    }
}

TEST(RelationNames, IndexNumbersFromNames)
{
    // -9999 means that the name carries no index number. sys_In12 gets it although its kind is 3,
    // so the kind alone does not promise a number. At level 3 the part before the dot need not be
    // the table's name: x.in7 gives 7.
    struct Case {
        int16_t level;
        std::string name;
        int32_t number;
    };
    const Case cases[] = {
        {4, "SYS_INR", -1},    {4, "sys_id", -2},      {4, "sys_primary", -3}, {4, "sys_In4", 4},
        {4, "sys_In0", -9999}, {4, "sys_In12", -9999}, {4, "Name", -9999},     {3, "Orders.inr", -1},
        {3, "x.ID", -2},       {3, "x.in7", 7},        {3, "x.in0", -9999},    {3, "x.ind", -9999},
        {3, "sys_Inr", -9999},
    };
    for (const auto& c : cases) {
        Named named("Orders.dat", c.level);
        EXPECT_EQ(named.relation.IndexNoFromName(c.name), c.number) << c.name << " level " << c.level;
    }
}

TEST(RelationNames, FileNames)
{
    Named level4("C:\\data\\Customers.dat", 4);
    // Level 4 joins the table name and the index name with an exclamation mark, so that the
    // indexes of several tables can share a folder.
    EXPECT_EQ(level4.relation.GetIndexFileName("Name"), "C:\\data\\Customers!Name.ind");
    EXPECT_EQ(level4.relation.GetIndexFileName("sys_Inr"), "C:\\data\\Customers!sys_Inr.ind");
    level4.relation.SetTableName("Kunden");
    EXPECT_EQ(level4.relation.GetIndexFileName("Name"),
              "C:\\data\\Kunden!Name.ind"); // the table name as given

    Named level3("/data/Orders.dat", 3);
    // Level 3 leaves the table name out: a plain name gets .ind, and a name that has its own
    // extension is kept.
    EXPECT_EQ(level3.relation.GetIndexFileName("Name"), "/data/Name.ind");
    EXPECT_EQ(level3.relation.GetIndexFileName("Orders.in1"), "/data/Orders.in1");
    EXPECT_EQ(level3.relation.GetIndexFileName("Orders.$07"), "/data/Orders.$07");

    EXPECT_EQ(level4.relation.TempIndexName(1), "tmp001");
    // Level 4 pads the number to three digits, level 3 to two.
    EXPECT_EQ(level4.relation.TempIndexName(99), "tmp099");
    EXPECT_EQ(level3.relation.TempIndexName(7), "Orders.$07");

    struct TableCase {
        std::string file;
        std::string table;
    };
    // One trailing .dat goes, in whatever case, so Orders.dat.dat keeps its first one; other
    // extensions stay. A dot in a folder name is not taken for an extension.
    const TableCase tables[] = {
        {"dir/Orders.DAT", "Orders"},     {"C:\\data\\Orders.dat", "Orders"},
        {"Orders.rel", "Orders.rel"},     {"Orders", "Orders"},
        {"D:Orders.Dat", "Orders"},       {"a.b/Orders", "Orders"},
        {"Orders.dat.dat", "Orders.dat"}, {"", ""},
    };
    for (const auto& c : tables)
        EXPECT_EQ(TVlxRelation::TableNameFromFileName(c.file), c.table) << c.file;

    Named level1("Kategorien.dat", 1);
    // Level 1 cuts this name to 8 characters as well.
    EXPECT_EQ(level1.relation.RelationTableFileName("Kategorien"), "Kategori.rel");
    EXPECT_EQ(level4.relation.RelationTableFileName("Kategorien"), "Kategorien.rel");
}

TEST(RelationNames, LevelLimits)
{
    Named level3("Orders.dat", 3);
    Named level4("Orders.dat", 4);
    EXPECT_EQ(level3.relation.GetMaxNameLength(), 40);
    EXPECT_EQ(level4.relation.GetMaxNameLength(), 255);
    EXPECT_EQ(VlxRelation::MaxIndexSlots(3), 15);
    EXPECT_EQ(VlxRelation::MaxIndexSlots(4), 50);
    EXPECT_EQ(VlxRelation::MaxKeyFields(3), 10);
    EXPECT_EQ(VlxRelation::MaxKeyFields(5), 256);
    EXPECT_EQ(VlxRelation::MaxKeySize(2), 512);
    EXPECT_EQ(VlxRelation::MaxKeySize(4), 32767);
}

TEST(RelationNames, IndexNumbersToSlots)
{
    Named named("Orders.dat", 4);
    TVlxMemoryRelation& relation = named.relation;
    // Construction leaves the three system slots at 0.
    EXPECT_EQ(relation.GetIndexSlot(-1), 0);
    // User index n lies n slots after the highest system slot: with the three at 0, index 1 is in
    // slot 1.
    EXPECT_EQ(relation.GetIndexSlot(1), 1);

    // The arguments are the slots of the indexes -1, -2 and -3, in this order. The highest is 2,
    // so index 4 lands in slot 2 + 4 = 6.
    relation.SetSystemIndexSlots(0, 1, 2);
    EXPECT_EQ(relation.GetIndexSlot(0), -1);
    EXPECT_EQ(relation.GetIndexSlot(-1), 0);
    EXPECT_EQ(relation.GetIndexSlot(-2), 1);
    EXPECT_EQ(relation.GetIndexSlot(-3), 2);
    EXPECT_EQ(relation.GetIndexSlot(1), 3);
    EXPECT_EQ(relation.GetIndexSlot(4), 6);

    // -1 marks a system index as absent. With none present, the user indexes start at slot 0.
    relation.SetSystemIndexSlots(-1, -1, -1);
    EXPECT_EQ(relation.GetIndexSlot(1), 0);
    EXPECT_EQ(relation.GetIndexSlot(-2), -1);

    relation.SetSystemIndexSlots(0, 1, -1); // no primary index
    EXPECT_EQ(relation.GetIndexSlot(1), 2);
}

} // namespace

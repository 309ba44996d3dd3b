// Tables through the flat interface: created with every column type, keys,
// checks and foreign keys, seen by a second session, opened (passwords and
// the password callback included), read back (descriptor, checks, foreign
// keys, index names and definitions, link columns), closed and deleted.
#include "FlatTestSupport.h"

#include "StoreToolRun.h"

#include "VlxEngHandles.h"
#include "VlxFulltextIndexList.h"
#include "VlxRelationTesting.h"
#include "SysUnicode.h"
#include "VlxLocalSession.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxTemplates.h"

#include <filesystem>

using namespace flattest;

namespace {

// Each test begins with a session whose database is open on an empty folder; the folder's path is
// kept so that tests can look at the files themselves.
class TableFamily : public FlatTest {
protected:
    static void SetUpTestSuite()
    {
        // Static functions are not virtual: this one hides the base's, so the base setup runs only
        // because it is called here.
        FlatTest::SetUpTestSuite();
        // Check texts with "@" are engine-language conditions.
        VlxTemplates::RegisterFactories();
    }

    void SetUp() override
    {
        folder = Folder("inv");
        session = OpenSession("inv");
    }

    // Opens with the same last three arguments throughout. The result is a positive relation
    // handle or a negative error code, whose text LastError can give.
    int16_t Open(const char16_t* name, const char16_t* password = u"")
    {
        return VlxEng::OpenRelation(session, name, password, 15, 1, 0);
    }

    std::string folder;
    int16_t session = 0;
};

// The order and the number of columns matter: the store tool test pairs this list with its own
// array of type names and expects 20 columns. The link "Up" points to "Items", the name under
// which the callers create the table, so it links to itself.
std::vector<TVlxFieldSpec> EveryType()
{
    return {
        Column("C", ftChar),
        Column("S", ftString, 10),
        Column("I16", ftInt16),
        Column("F", ftFloat, 2),
        Column("B", ftByte),
        Column("Ok", ftBoolean),
        Column("D", ftDate),
        Column("M", ftMemo),
        Column("E", ftEnum, 0, "Paris,Rome"),
        Column("Id", ftRecordId, 1),
        Column("Up", ftLink, 0, "Items"),
        Column("Bl", ftBlob),
        Column("Friends", ftRelation),
        Column("T", ftTime, 3),
        Column("L", ftLongInt),
        Column("Dt", ftDateTime),
        Column("W", ftWideString, 10),
        Column("Wm", ftWideMemo),
        Column("I64", ftInt64),
        Column("G", ftGuid),
    };
}

} // namespace

TEST_F(TableFamily, EveryColumnTypeCreatedOpenedAndDescribed)
{
    TVlxTableDescriptor descriptor = Descriptor("Items", 5, 5000);
    const std::vector<TVlxFieldSpec> columns = EveryType();
    // The first key has a kind and a name; the second sets only its columns and is found again
    // below under the generated name sys_Unique1.
    TVlxKeySpec keys[2];
    keys[0].Kind = 1;
    VlxEngRecords::SetText(keys[0].Name, "ByName");
    VlxEngRecords::SetText(keys[0].Definition, "S");
    VlxEngRecords::SetText(keys[1].Definition, "L,I16");
    TVlxCheckRecord check;
    VlxEngRecords::SetText(check.Name, "Positive");
    VlxEngRecords::SetText(check.Condition, u"@L >= 0");
    ASSERT_EQ(VlxEng::CreateTable(session, &descriptor, u"", static_cast<int32_t>(columns.size()),
                                  columns.data(), 2, keys, 1, &check, 0, nullptr),
              0)
        << LastError(session);
    // One creation makes several files: the table itself, two side files with the table's name,
    // and one for the Relation column, named after the column.
    for (const char* file : {"Items.dat", "Items.mmo", "Items.blb", "Friends.rel"})
        EXPECT_TRUE(Exists(folder + "/" + file)) << file;
    EXPECT_EQ(VlxEng::TableExists(session, "Items"), 1);
    // A relation table is looked up with its extension, an ordinary table without it.
    EXPECT_EQ(VlxEng::TableExists(session, "Friends.rel"), 1);
    EXPECT_EQ(VlxEng::TableExists(session, "Nothing"), 0);
    EXPECT_EQ(VlxEng::FindRelation(session, u"Items"), 0) << "the new table comes back closed";

    // A second session of the same database sees it.
    const int16_t other = OpenSession("inv");
    EXPECT_EQ(VlxEng::TableExists(other, "Items"), 1);

    const int16_t relation = Open(u"Items");
    ASSERT_GT(relation, 0) << LastError(session);
    // The handle is (session - 1) * 256 + number, so the division gives back the session: handle
    // 258 gives 258 / 256 + 1 = 2.
    EXPECT_EQ(relation / 256 + 1, session);
    EXPECT_EQ(VlxEng::FindRelation(session, u"Items"), relation);
    EXPECT_EQ(VlxEng::CheckRelationHandle(relation), VlxEng::kLocal);

    TVlxTableDescriptor info;
    // The pattern makes a field that the call skips visible; Filler must come back as 0 and not as
    // 0x55 bytes.
    std::memset(static_cast<void*>(&info), 0x55, sizeof(info));
    ASSERT_EQ(VlxEng::GetTableInfo(relation, &info), 0);
    EXPECT_EQ(std::string(info.Name), folder + "/Items.dat");
    EXPECT_EQ(info.Level, 5);
    EXPECT_EQ(info.TableType, 1) << "no encryption";
    EXPECT_EQ(info.Capacity, 5000);
    EXPECT_EQ(info.Filler, 0);

    ASSERT_EQ(VlxEng::GetCheckCount(relation), 1);
    TVlxCheckRecord read;
    read.Reserved = 77;
    // Checks are counted from 0, so with one check 0 is valid and 1 and -1 are not. Foreign keys
    // and full-text indexes are counted from 1.
    EXPECT_EQ(VlxEng::GetCheck(relation, 0, &read), 0);
    EXPECT_STREQ(read.Name, "Positive");
    EXPECT_EQ(VlxEngRecords::Text(read.Condition), u"@L >= 0");
    EXPECT_EQ(read.Reserved, 77) << "not written";
    EXPECT_EQ(VlxEng::GetCheck(relation, 1, &read), -16);
    EXPECT_EQ(VlxEng::GetCheck(relation, -1, &read), -16);

    char names[256] = {};
    EXPECT_EQ(VlxEng::GetIndexNames(relation, names, 255), 0);
    // rfind with start position 0 can match only at the very beginning, so this tests a prefix.
    // The comma after sys_Inr means that more names follow it.
    EXPECT_EQ(std::string(names).rfind("ByName,sys_Unique1,sys_Inr,", 0), 0u) << names;
    EXPECT_NE(std::string(names).back(), ',') << "no separator at the end";
    char cut[8];
    // Six characters and the closing zero fit the eight bytes, and the cut falls exactly at the
    // end of the first name.
    VlxEng::GetIndexNames(relation, cut, 6);
    EXPECT_STREQ(cut, "ByName");

    char definition[256] = {};
    // The result is the kind of index and not a plain success code: 2 here, 1 for the generated
    // unique key and 0 for sys_Inr. Errors are negative.
    EXPECT_EQ(VlxEng::GetIndexDefinition(relation, "ByName", definition, 255, 1, 0), 2);
    EXPECT_STREQ(definition, "S");
    EXPECT_EQ(VlxEng::GetIndexDefinition(relation, "sys_Unique1", definition, 255, 1, 0), 1);
    // The columns come back with a blank after the comma, though the key was defined as "L,I16".
    EXPECT_STREQ(definition, "L, I16");
    EXPECT_EQ(VlxEng::GetIndexDefinition(relation, "sys_Inr", definition, 255, 1, 0), 0);
    EXPECT_EQ(VlxEng::GetIndexDefinition(relation, "Missing", definition, 255, 1, 0), -16);
    std::strcpy(definition, "old");
    // No open relation has this handle. The text put in beforehand shows that the call clears the
    // buffer even when it fails.
    EXPECT_EQ(VlxEng::GetIndexDefinition(relation + 50, "ByName", definition, 255, 1, 0), -17);
    EXPECT_STREQ(definition, "") << "an invalid handle empties the text";

    char file[64] = {};
    EXPECT_EQ(VlxEng::GetTableFileName(relation, "Friends", file, 63), 0);
    EXPECT_STREQ(file, "Friends.rel");
    EXPECT_EQ(VlxEng::GetHighestRecordNo(relation), 0);
    EXPECT_EQ(VlxEng::GetFulltextIndexCount(relation), 0);
    EXPECT_EQ(VlxEng::GetForeignKeyCount(relation), 0);
    TVlxForeignKeyRecord key;
    // The table has no foreign keys, so 0, which is never a valid position, and 1, the first
    // possible one, fail alike.
    EXPECT_EQ(VlxEng::GetForeignKey(relation, 0, &key), -10);
    EXPECT_EQ(VlxEng::GetForeignKey(relation, 1, &key), -10);

    // The Relation column "Friends" relates the table to itself.
    char link[64] = {};
    // The second argument is the relation's number within its session, not the whole handle: for
    // handle 258 it is 2.
    EXPECT_EQ(VlxEng::GetLinkColumns(relation, relation % 256, link, 63), 0);
    EXPECT_STREQ(link, "Friends");
    // A number without an open table is no error: the result is 0 and the text is empty.
    EXPECT_EQ(VlxEng::GetLinkColumns(relation, 99, link, 63), 0);
    EXPECT_STREQ(link, "");

    EXPECT_EQ(VlxEng::CloseRelation(relation), 0);
    EXPECT_EQ(VlxEng::FindRelation(session, u"Items"), 0);
    EXPECT_EQ(VlxEng::FindRelation(session, u"Friends.rel"), 0) << "its relation tables close with it";
    // The handle ends with the first close; closing it again is refused like any unknown handle.
    EXPECT_EQ(VlxEng::CloseRelation(relation), -17);
}

TEST_F(TableFamily, ForeignKeysReadBack)
{
    ASSERT_EQ(CreateItems(session, "Owners"), 0) << LastError(session);
    // The parent has to be open while the child is created; CreationFailures shows the refusal
    // when it is not.
    const int16_t owners = Open(u"Owners");
    ASSERT_GT(owners, 0);
    TVlxTableDescriptor descriptor = Descriptor("Pets");
    const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 20), Column("Owner", ftLongInt)};
    TVlxForeignKeyRecord rule;
    VlxEngRecords::SetText(rule.Name, "ByOwner");
    VlxEngRecords::SetText(rule.ParentTable, "Owners");
    VlxEngRecords::SetText(rule.ParentColumns, "Id");
    VlxEngRecords::SetText(rule.ChildColumns, "Owner");
    // The two actions differ, so a mix-up between update and delete would show when they are read
    // back.
    rule.UpdateAction = 3;
    rule.DeleteAction = 1;
    ASSERT_EQ(
        VlxEng::CreateTable(session, &descriptor, u"", 2, columns.data(), 0, nullptr, 0, nullptr, 1, &rule),
        0)
        << LastError(session);
    const int16_t pets = Open(u"Pets");
    ASSERT_GT(pets, 0) << LastError(session);
    ASSERT_EQ(VlxEng::GetForeignKeyCount(pets), 1);
    TVlxForeignKeyRecord read;
    // Foreign keys are counted from 1, so with a single rule 2 is already past the end.
    ASSERT_EQ(VlxEng::GetForeignKey(pets, 1, &read), 0);
    EXPECT_STREQ(read.Name, "ByOwner");
    EXPECT_STREQ(read.ParentTable, "Owners");
    // As the definition writes its column lists.
    EXPECT_STREQ(read.ParentColumns, "$Id");
    EXPECT_STREQ(read.ChildColumns, "$Owner");
    EXPECT_EQ(read.Reserved, 3) << "the update action, twice";
    EXPECT_EQ(read.UpdateAction, 3);
    EXPECT_EQ(read.DeleteAction, 1);
    EXPECT_EQ(VlxEng::GetForeignKey(pets, 2, &read), -10);
}

TEST_F(TableFamily, CreationFailures)
{
    const TVlxTableDescriptor descriptor = Descriptor("Empty");
    // A table needs at least one column. The call answers with the general creation code, and the
    // exact reason, -117, is left in the session's error state.
    EXPECT_EQ(VlxEng::CreateTable(session, &descriptor, u"", 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr),
              -14);
    int16_t number = 0;
    char text[256] = {};
    VlxEng::GetLastError(session, &number, text, 255);
    EXPECT_EQ(number, -117);
    EXPECT_EQ(VlxEng::CreateTable(session, nullptr, u"", 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr),
              -14);
    // A count of 3 with no array must be refused before any column is read.
    EXPECT_EQ(VlxEng::CreateTable(session, &descriptor, u"", 3, nullptr, 0, nullptr, 0, nullptr, 0, nullptr),
              -14);
    // The column count is 0 here as well, yet the session's code is returned: the handle is judged
    // before the table.
    EXPECT_EQ(VlxEng::CreateTable(77, &descriptor, u"", 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr),
              -105);

    // A check that does not compile is refused; nothing is left.
    const std::vector<TVlxFieldSpec> columns {Column("Qty", ftLongInt)};
    TVlxCheckRecord check;
    VlxEngRecords::SetText(check.Name, "Junk");
    VlxEngRecords::SetText(check.Condition, u"@Nope > 0");
    const TVlxTableDescriptor junk = Descriptor("Junk");
    // The condition names a column that the table does not have. The same table name is used again
    // below, so a file left behind could get in the way of the valid creation.
    EXPECT_EQ(VlxEng::CreateTable(session, &junk, u"", 1, columns.data(), 0, nullptr, 1, &check, 0, nullptr),
              -14);
    EXPECT_FALSE(Exists(folder + "/Junk.dat"));
    // At level 5 a text without "@" is SQL: one whole condition.
    VlxEngRecords::SetText(check.Condition, u"Qty > 0 junk");
    // "Qty > 0" would be complete on its own; the word left after it must make the whole text
    // invalid instead of being ignored.
    EXPECT_EQ(VlxEng::CreateTable(session, &junk, u"", 1, columns.data(), 0, nullptr, 1, &check, 0, nullptr),
              -14);
    EXPECT_FALSE(Exists(folder + "/Junk.dat"));
    VlxEngRecords::SetText(check.Condition, u"Qty > 0");
    EXPECT_EQ(VlxEng::CreateTable(session, &junk, u"", 1, columns.data(), 0, nullptr, 1, &check, 0, nullptr),
              0)
        << LastError(session);
    // Creation leaves the table closed, so it is opened here to read the check back.
    const int16_t created = Open(u"Junk");
    ASSERT_GT(created, 0);
    TVlxCheckRecord read;
    ASSERT_EQ(VlxEng::GetCheck(created, 0, &read), 0);
    EXPECT_EQ(VlxEngRecords::Text(read.Condition), u"Qty > 0") << "an SQL check without \"@\"";

    // A foreign key whose parent is not open.
    TVlxForeignKeyRecord rule;
    VlxEngRecords::SetText(rule.Name, "Orphan");
    VlxEngRecords::SetText(rule.ParentTable, "Nowhere");
    VlxEngRecords::SetText(rule.ParentColumns, "Qty");
    VlxEngRecords::SetText(rule.ChildColumns, "Qty");
    const TVlxTableDescriptor child = Descriptor("Child");
    // The child's own column exists, so only the missing parent can be the cause, and the error
    // number read below confirms it.
    EXPECT_EQ(VlxEng::CreateTable(session, &child, u"", 1, columns.data(), 0, nullptr, 0, nullptr, 1, &rule),
              -14);
    VlxEng::GetLastError(session, &number, text, 255);
    EXPECT_EQ(number, -88);
}

TEST_F(TableFamily, OpeningFailuresAndThePasswordCallback)
{
    EXPECT_EQ(Open(u"Missing"), -1);
    TVlxTableDescriptor descriptor = Descriptor("Safe");
    descriptor.TableType = 5; // Blowfish
    const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 20)};
    ASSERT_EQ(VlxEng::CreateTable(session, &descriptor, u"secret", 1, columns.data(), 0, nullptr, 0, nullptr,
                                  0, nullptr),
              0)
        << LastError(session);
    // With no callback set yet, a wrong password is refused at once.
    EXPECT_EQ(Open(u"Safe", u"wrong"), -12);

    std::vector<std::string> asked;
    // The callback gets the session number, the table's name and a buffer to write the password
    // into. Answering 0 means that a password was supplied, 1 that none is given. It captures the
    // list by reference and stays set until the next SetPasswordCallback replaces it.
    VlxEng::SetPasswordCallback(session, [&](int32_t number, const char* table, void* buffer) {
        EXPECT_EQ(number, session);
        asked.push_back(table);
        auto* bytes = static_cast<uint8_t*>(buffer);
        EXPECT_EQ(bytes[0], 'X');
        // Bytes 510 and 511 are one two-byte character, expected to be zero on entry, so the
        // buffer is at least 512 bytes long.
        EXPECT_EQ(bytes[510] | bytes[511], 0);
        // Gives up from the second call on, so a password that was refused again could not keep
        // the open asking forever.
        if (asked.size() > 1)
            return 1;
        const std::u16string key = u"secret";
        // Running to key.size() inclusive also writes the closing zero: six letters and the zero
        // fill bytes 0 to 13.
        for (size_t i = 0; i <= key.size(); ++i) {
            const char16_t c = i < key.size() ? key[i] : 0;
            // Two bytes per character, the low one first: "s", 0x73, is written as 73 00.
            bytes[2 * i] = static_cast<uint8_t>(c & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>(c >> 8);
        }
        return 0;
    });
    const int16_t relation = Open(u"Safe", u"wrong");
    EXPECT_GT(relation, 0) << "the callback's password opens it";
    // Asked exactly once, for the bare table name without path or extension: the supplied password
    // was accepted at the first try.
    EXPECT_EQ(asked, (std::vector<std::string> {"Safe"}));
    // Closed so that the second half has to open the table anew and needs the password again.
    ASSERT_EQ(VlxEng::CloseRelation(relation), 0);

    asked.clear();
    // This callback refuses each time, so the outcome is that of the wrong password itself.
    VlxEng::SetPasswordCallback(session, [&](int32_t, const char* table, void*) {
        asked.push_back(table);
        return 1;
    });
    EXPECT_EQ(Open(u"Safe", u"wrong"), -12);
    EXPECT_EQ(asked.size(), 1u) << "asked first, then -12";
    // The right password opens the table although the callback set at this point would give none.
    EXPECT_GT(Open(u"Safe", u"secret"), 0);
}

TEST_F(TableFamily, DeletingTables)
{
    ASSERT_EQ(CreateItems(session), 0);
    const int16_t relation = Open(u"Items");
    ASSERT_GT(relation, 0);
    // An open table is closed first.
    EXPECT_EQ(VlxEng::DeleteTable(session, u"Items", u""), 0) << LastError(session);
    EXPECT_FALSE(Exists(folder + "/Items.dat"));
    // The handle from before the deletion must not remain usable, since the delete closed the
    // relation behind it.
    EXPECT_EQ(VlxEng::CheckRelationHandle(relation), VlxEng::kInvalid);
    // The table is gone, so a second delete finds nothing; this code differs from the -105 of an
    // unknown session below.
    EXPECT_EQ(VlxEng::DeleteTable(session, u"Items", u""), -51);
    EXPECT_EQ(VlxEng::DeleteTable(88, u"Items", u""), -105);

    TVlxTableDescriptor descriptor = Descriptor("Safe");
    descriptor.TableType = 5;
    const std::vector<TVlxFieldSpec> columns {Column("Name", ftString, 20)};
    ASSERT_EQ(VlxEng::CreateTable(session, &descriptor, u"secret", 1, columns.data(), 0, nullptr, 0, nullptr,
                                  0, nullptr),
              0);
    // A protected table is deleted only with its password, and a refused attempt has to leave the
    // file in place.
    EXPECT_EQ(VlxEng::DeleteTable(session, u"Safe", u"wrong"), -12);
    EXPECT_TRUE(Exists(folder + "/Safe.dat"));
    EXPECT_EQ(VlxEng::DeleteTable(session, u"Safe", u"secret"), 0);
    EXPECT_FALSE(Exists(folder + "/Safe.dat"));
}

TEST_F(TableFamily, UnusedTablesCloseAndClosedDatabasesRefuse)
{
    ASSERT_EQ(CreateItems(session), 0);
    const int16_t relation = Open(u"Items");
    ASSERT_GT(relation, 0);
    // The table was opened but has no cursor on it, so it counts as unused and closes without a
    // CloseRelation.
    EXPECT_EQ(VlxEng::CloseUnusedTables(session), 0);
    EXPECT_EQ(VlxEng::FindRelation(session, u"Items"), 0);

    // Opened again, so that CloseDatabase has an open table to close.
    ASSERT_GT(Open(u"Items"), 0);
    EXPECT_EQ(VlxEng::CloseDatabase(session), 0);
    EXPECT_EQ(VlxEng::FindRelation(session, u"Items"), 0);
    // With the database closed, a call that takes a relation handle answers -17, while the calls
    // below, which take the session, answer -105, as if the session did not exist.
    EXPECT_EQ(VlxEng::GetCheckCount(relation), -17);
    EXPECT_EQ(Open(u"Items"), -105);
    EXPECT_EQ(VlxEng::TableExists(session, "Items"), -105);
    EXPECT_EQ(VlxEng::CloseUnusedTables(session), -105);
    EXPECT_EQ(VlxEng::DeleteTable(session, u"Items", u""), -105);
}

TEST_F(TableFamily, TheStoreToolReadsWhatTheInterfaceCreated)
{
    TVlxTableDescriptor descriptor = Descriptor("Items", 5, 5000);
    const std::vector<TVlxFieldSpec> columns = EveryType();
    // The new table is left closed while the session stays open, so the tool reads what the
    // creation itself has written to the file.
    ASSERT_EQ(VlxEng::CreateTable(session, &descriptor, u"", static_cast<int32_t>(columns.size()),
                                  columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0)
        << LastError(session);
    std::string output;
    ASSERT_EQ(RunStoreTool({"header", folder + "/Items.dat"}, output), 0) << output;
    // The line ends are part of the search: without them "columns: 20" would also be found in
    // "columns: 200".
    for (const char* line : {"level: 5\n", "columns: 20\n", "capacity: 5000\n", "records: 0\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line << output;
    // Must follow the order of EveryType, because entry i is compared with column i + 1.
    const char* types[] = {"Char",    "String",   "Int16",      "Float",    "Byte",  "Boolean",  "Date",
                           "Memo",    "Enum",     "RecordId",   "Link",     "Blob",  "Relation", "Time",
                           "LongInt", "DateTime", "WideString", "WideMemo", "Int64", "Guid"};
    for (size_t i = 0; i < columns.size(); ++i) {
        // The blank after the type closes the word: without it "D Date" would also match a column
        // described as "D DateTime".
        const std::string line
            = "column " + std::to_string(i + 1) + ": " + columns[i].Name + " " + types[i] + " ";
        EXPECT_NE(output.find(line), std::string::npos) << line;
    }
    // The Link column is checked in full because its target table has to be kept in the header as
    // well.
    EXPECT_NE(output.find("Up Link width 4 flags 0x0 detail 1 link Items"), std::string::npos);
}

TEST_F(TableFamily, FulltextIndexesReadBack)
{
    // The dictionary comes first: the index below is created against it by name.
    ASSERT_EQ(CreateDictionary(session, "Dict"), 0) << LastError(session);
    const TVlxTableDescriptor docs = Descriptor("Docs");
    const std::vector<TVlxFieldSpec> columns {Column("Title", ftString, 40), Column("Body", ftMemo)};
    ASSERT_EQ(VlxEng::CreateTable(session, &docs, u"", 2, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0);
    // The dictionary is open before the index is created, as the index stays linked to it.
    ASSERT_GT(Open(u"Dict"), 0);
    const int16_t relation = Open(u"Docs");
    ASSERT_GT(relation, 0);
    EXPECT_EQ(VlxEng::GetFulltextIndexCount(relation), 0);
    TVlxFulltextIndexRecord record;
    // With no index yet, even the first position is refused.
    EXPECT_EQ(VlxEng::GetFulltextIndex(relation, 1, &record), -16);

    // The index is created on the engine's own table object, reached through the handle; the flat
    // calls then have to see it.
    auto* table = dynamic_cast<TVlxTable*>(VlxEng::LocalRelation(relation));
    ASSERT_EQ(table->Fulltext().Create("words", "Title,Body", nullptr, "Dict"), 0) << LastError(session);
    EXPECT_EQ(VlxEng::GetFulltextIndexCount(relation), 1);
    ASSERT_EQ(VlxEng::GetFulltextIndex(relation, 1, &record), 0);
    EXPECT_STREQ(record.Name, "words");
    EXPECT_STREQ(record.FieldList, "Title,Body");
    EXPECT_STREQ(record.Dictionary, "Dict");
    // Positions start at 1, so with one index both 0 and 2 lie outside the range.
    EXPECT_EQ(VlxEng::GetFulltextIndex(relation, 0, &record), -16);
    EXPECT_EQ(VlxEng::GetFulltextIndex(relation, 2, &record), -16);

    // Without its dictionary the index cannot be opened: the name, then -32.
    // (A dictionary that is only closed is opened again for the index.)
    table->Fulltext().Get(1)->Close();
    // The index and then its dictionary are closed before the file is renamed. Were the index
    // still open, the call below would have no need to open it and could not fail for lack of the
    // dictionary.
    ASSERT_EQ(VlxEng::CloseRelation(VlxEng::FindRelation(session, u"Dict")), 0);
    std::filesystem::rename(folder + "/Dict.dat", folder + "/Gone.dat");
    // Overwrites the start of "Title,Body" from the successful read. The Z that remains shows that
    // a failed call fills in the name but does not touch the field list.
    std::memset(record.FieldList, 'Z', 4);
    EXPECT_EQ(VlxEng::GetFulltextIndex(relation, 1, &record), -32);
    EXPECT_STREQ(record.Name, "words");
    EXPECT_EQ(record.FieldList[0], 'Z');
}

TEST_F(TableFamily, AutoIncCounterFollowsTheRecordIdIndex)
{
    ASSERT_EQ(CreateItems(session), 0);
    const int16_t relation = Open(u"Items");
    ASSERT_GT(relation, 0);
    auto* table = dynamic_cast<TVlxTable*>(VlxEng::LocalRelation(relation));
    // One buffer serves all inserts; InitRecord prepares it afresh for each record.
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()) + 1, 0);
    TVlxBlobDataList none;
    // The three inserts use up the record ids 1 to 3.
    for (int i = 0; i < 3; ++i) {
        ASSERT_GE(table->InitRecord(record.data()), 0);
        ASSERT_GT(table->InsertRecord(record.data(), none), 0) << LastError(session);
    }
    // Sets the counter back below ids already in use. The update has to take the highest id, 3,
    // and continue with 4; otherwise the next insert would repeat an id.
    table->SetNextAutoInc(1);
    EXPECT_EQ(VlxEng::UpdateAutoIncCounter(relation), 0);
    EXPECT_EQ(table->GetNextAutoInc(), 4);
    EXPECT_EQ(VlxEng::UpdateAutoIncCounter(relation + 40), -17);
}

TEST_F(TableFamily, AKeptRecordIdRaisesTheCounterWithinAHeldWriteLockAndOnItsOwn)
{
    ASSERT_EQ(CreateItems(session), 0);
    const int16_t relation = Open(u"Items");
    ASSERT_GT(relation, 0);
    auto* table = dynamic_cast<TVlxTable*>(VlxEng::LocalRelation(relation));
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()) + 1, 0);
    ASSERT_GE(table->InitRecord(record.data()), 0);
    // The three registrations below run while this lock is held, so RegisterAutoInc has to work
    // inside a write already begun.
    ASSERT_GE(table->BeginWrite(), 0);
    // The counter only rises: id 41 moves it to 42, id 5 lies below and leaves it at 42, and id 60
    // moves it to 61. The record is never inserted; only the id in its buffer counts.
    for (const auto& [id, next] : {std::pair {41, 42}, {5, 42}, {60, 61}}) {
        ASSERT_GE(table->SetRecordId(record.data(), id), 0);
        EXPECT_EQ(table->RegisterAutoInc(record.data()), 0);
        EXPECT_EQ(table->GetNextAutoInc(), next) << id;
    }
    table->EndWrite();
    // The same step without a lock held by the caller: id 99 moves the counter from 61 to 100.
    ASSERT_GE(table->SetRecordId(record.data(), 99), 0);
    EXPECT_EQ(table->RegisterAutoInc(record.data()), 0);
    EXPECT_EQ(table->GetNextAutoInc(), 100);
    // Writing out the table must keep the raised counter and not bring back an older value.
    EXPECT_GE(table->Flush(), 0);
    EXPECT_EQ(table->GetNextAutoInc(), 100);
}

TEST_F(TableFamily, CreatedTablesAreListedInTheCatalogue)
{
    const std::vector<TVlxFieldSpec> tables {Column("Name", ftString, 40), Column("File", ftString, 200),
                                             Column("Password", ftString, 40)};
    const std::vector<TVlxFieldSpec> columns {Column("Table", ftString, 40), Column("Column", ftString, 40),
                                              Column("Type", ftString, 5)};
    const TVlxTableDescriptor userTables = Descriptor("sys_UserTables");
    const TVlxTableDescriptor userColumns = Descriptor("sys_UserColumns");
    // The two catalogue tables are made like ordinary ones, by name and columns; nothing marks
    // them as special at this point.
    ASSERT_EQ(
        VlxEng::CreateTable(session, &userTables, u"", 3, tables.data(), 0, nullptr, 0, nullptr, 0, nullptr),
        0);
    ASSERT_EQ(VlxEng::CreateTable(session, &userColumns, u"", 3, columns.data(), 0, nullptr, 0, nullptr, 0,
                                  nullptr),
              0);
    // The catalogue is noticed when a database opens, so the tables just made take effect only
    // after closing and opening again.
    ASSERT_EQ(VlxEng::CloseDatabase(session), 0);
    ASSERT_EQ(VlxEng::OpenDatabase(session, folder.c_str(), u"", u"", 0, 0), 0);
    int16_t catalogue = 0;
    int16_t encryption = 0;
    ASSERT_EQ(VlxEng::GetDatabaseInfo(session, &catalogue, &encryption), 0);
    EXPECT_EQ(catalogue, 1);
    EXPECT_EQ(encryption, 1);

    TVlxTableDescriptor descriptor = Descriptor("Items");
    const std::vector<TVlxFieldSpec> every = EveryType();
    ASSERT_EQ(VlxEng::CreateTable(session, &descriptor, u"", static_cast<int32_t>(every.size()), every.data(),
                                  0, nullptr, 0, nullptr, 0, nullptr),
              0)
        << LastError(session);
    // Found without an Open call: the catalogue tables were opened together with the database.
    const int16_t listed = VlxEng::FindRelation(session, u"sys_UserTables");
    ASSERT_GT(listed, 0);
    EXPECT_EQ(VlxEng::GetHighestRecordNo(listed), 1) << "one row for the new table";
    const int16_t described = VlxEng::FindRelation(session, u"sys_UserColumns");
    // The highest record number equals the row count here because the rows went into empty tables:
    // 20 columns give 20.
    EXPECT_EQ(VlxEng::GetHighestRecordNo(described), static_cast<int32_t>(every.size()))
        << "a row per column";
    EXPECT_EQ(VlxEng::FindRelation(session, u"Items"), 0);

    // Listed tables open with the database.
    ASSERT_EQ(VlxEng::CloseDatabase(session), 0);
    ASSERT_EQ(VlxEng::OpenDatabase(session, folder.c_str(), u"", u"", 0, 0), 0);
    // Unlike after its creation, when it was closed, the table now has a handle without having
    // been opened by the test.
    EXPECT_GT(VlxEng::FindRelation(session, u"Items"), 0);
    EXPECT_EQ(VlxEng::DeleteTable(session, u"Items", u""), 0) << LastError(session);
    // The catalogue table is looked up again, because the handle found earlier belongs to the
    // database's previous opening.
    EXPECT_EQ(VlxEng::GetHighestRecordNo(VlxEng::FindRelation(session, u"sys_UserTables")), 0)
        << "its row goes with it";
}

TEST_F(TableFamily, NoRelationNumberLeftGivesOutOfMemory)
{
    // Every open table in use (a listener besides its default accessor), so
    // that none can be closed to make room.
    TVlxRecordingListener user;
    std::vector<TVlxRelation*> used;
    const std::vector<TVlxFieldSpec> columns {Column("Qty", ftLongInt)};
    // Creating leaves each table closed, so these 255 tables do not use up relation numbers yet.
    for (int32_t i = 1; i <= 255; ++i) {
        const TVlxTableDescriptor descriptor = Descriptor("T" + std::to_string(i));
        ASSERT_EQ(VlxEng::CreateTable(session, &descriptor, u"", 1, columns.data(), 0, nullptr, 0, nullptr, 0,
                                      nullptr),
                  0);
    }
    int16_t result = 0;
    // Stops at the first refusal, so result keeps that code and used holds just the tables that
    // did open.
    for (int32_t i = 1; i <= 255 && result >= 0; ++i) {
        // The converted name is a temporary that lives until the end of this statement, long
        // enough for the call.
        result = Open(Utf8ToWide("T" + std::to_string(i)).c_str());
        if (result > 0) {
            used.push_back(VlxEng::LocalRelation(result));
            // The listener is what counts as use. Without it the engine could close an earlier
            // table when it runs short of numbers, and the refusal would not come.
            used.back()->AddListener(&user);
        }
    }
    EXPECT_EQ(result, -2);
    // 254 tables stay open and the 255th, T255, is the one refused.
    EXPECT_EQ(used.size(), 254u);
    // Every table lets go of the listener here, which frees them for closing and keeps them from
    // pointing to an object that ends with this test.
    for (TVlxRelation* relation : used)
        relation->RemoveListener(&user);
    // Once they are free again the next open closes the unused ones.
    EXPECT_GT(Open(u"T255"), 0);
}

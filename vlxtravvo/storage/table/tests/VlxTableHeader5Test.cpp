/*
 * Checks the level-5 table header code by writing a header into a byte string, reading it back and
 * comparing, and by damaging such bytes to see which error code comes out. EveryType supplies the
 * columns, Table puts keys and constraints around them, and WriteTable turns a Table into bytes
 * with the password that PasswordOf gives for its mode. Reading goes into a second Table, so the
 * written one stays as the reference. Engine errors arrive as EVlxEngine exceptions, which
 * EngineCode turns into numbers that a test can compare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "ByteFixtures.h"
#include "SysUnicode.h"
#include "VlxCommon.h"
#include "VlxTableHeader5.h"

namespace {

using namespace VlxDataFile;

// The engine error code of an action (0 when none), and its message.
int32_t EngineCode(const std::function<void()>& action, std::string* message = nullptr)
{
    // An exception of another type is not caught here, so it fails the test instead of passing for
    // code 0.
    try {
        action();
    } catch (const EVlxEngine& e) {
        // The caller's string is filled only after a throw; on success it stays as it was.
        if (message)
            *message = e.what();
        return e.ErrorCode();
    }
    return 0;
}

TColumnDefinition Column(const std::string& name, uint8_t type, int fieldWidth, int16_t detail = 2,
                         uint32_t flags = 0)
{
    TColumnDefinition c;
    c.Name = name;
    c.Type = type;
    // fieldWidth counts the bytes a field takes in a record, and Width holds one less: a 2-byte
    // ftChar field gets 1, and the ftRelation column with 0 bytes gets -1.
    c.Width = static_cast<int16_t>(fieldWidth - 1);
    c.TypeDetail = detail;
    c.Flags = flags;
    return c;
}

// With cfFlagByte the field width given to Column has to include that byte: Qty, an ftInt16, takes
// 3 bytes, while "a,b", also ftInt16 but without flags, takes 2.
constexpr uint32_t kNullable = cfNullAllowed | cfFlagByte;

// A table with a column of every type and every kind of per-column text.
TTableDefinition EveryType()
{
    TTableDefinition t;
    t.push_back(Column("Initial", ftChar, 2, 2, kNullable));
    auto name = Column("Name", ftString, 22, 20, kNullable);
    name.TextAttribute = "upper";
    t.push_back(name);
    auto qty = Column("Qty", ftInt16, 3, 2, kNullable | cfHasDefault);
    qty.DefaultText = u"42";
    t.push_back(qty);
    t.push_back(Column("Price", ftFloat, 9, 2, kNullable));
    t.push_back(Column("Level", ftByte, 1));
    t.push_back(Column("Active", ftBoolean, 2, 2, kNullable));
    t.push_back(Column("Born", ftDate, 4, 2, cfNullAllowed));
    auto notes = Column("Notes", ftMemo, 4, 2, cfNullAllowed);
    notes.TextAttribute = "rtf";
    t.push_back(notes);
    auto colour = Column("Colour", ftEnum, 1, 3, cfNullAllowed);
    colour.EnumValues = u"red\ngr\u00fcn\nblue";
    t.push_back(colour);
    t.push_back(Column("Id", ftRecordId, 4, 0));
    auto owner = Column("Owner", ftLink, 4, 1, cfNullAllowed);
    owner.LinkTable = "Persons";
    t.push_back(owner);
    t.push_back(Column("Photo", ftBlob, 4, 2, cfNullAllowed));
    // A relation takes no bytes in the record, hence field width 0. The link "@" means the table
    // itself and comes back from a read as the name of the file being read.
    auto friends = Column("Friends", ftRelation, 0, 0);
    friends.LinkTable = "@";
    t.push_back(friends);
    t.push_back(Column("Alarm", ftTime, 5, 3, kNullable));
    // The literal is split because a hex escape swallows every hex digit behind it: in one piece,
    // \xDF and the e would become the single escape \xDFe, which does not fit a char.
    t.push_back(Column("Gr\xF6\xDF"
                       "e",
                       ftLongInt, 4)); // Windows-1252 umlaut and sharp s
    t.push_back(Column("Stamp", ftDateTime, 9, 2, kNullable));
    auto title = Column("Title", ftWideString, 22, 10);
    title.TextAttribute = "trim";
    title.DefaultText = u"\u041f\u0440\u0438\u0432\u0435\u0442";
    title.Flags |= cfHasDefault;
    t.push_back(title);
    auto story = Column("Story", ftWideMemo, 4, 2, cfNullAllowed);
    story.TextAttribute = "html";
    t.push_back(story);
    t.push_back(Column("Big", ftInt64, 8));
    t.push_back(Column("Key", ftGuid, 17, 2, kNullable));
    // The comma in the name means this column has to be quoted wherever it appears in a list of
    // key columns.
    t.push_back(Column("a,b", ftInt16, 2));
    // Numbers follow position, from 1 to 21. Tests below count on Initial being first, Id being 10
    // and "a,b" being 21, so moving or inserting a column changes their expected bytes and
    // offsets.
    for (size_t i = 0; i < t.size(); ++i)
        t[i].ColumnNo = static_cast<uint8_t>(i + 1);
    return t;
}

int32_t RecordSize(const TTableDefinition& t)
{
    int32_t size = 0;
    // The sum comes to 131 for EveryType. It has to agree with the column widths, because the
    // reader refuses a header where the two differ.
    for (const auto& c : t)
        size += c.Type == ftRelation ? 0 : c.Width + 1;
    return size;
}

// Header data together with the lists it refers to. data points at keys and foreignKeys of the
// same object, so a copied Table would still point into the old one; hand it on by reference.
struct Table {
    TVlxNamedDefs keys;
    TVlxNamedDefs foreignKeys;
    TVlxTableHeaderData data;

    explicit Table(uint8_t mode, bool withLists = true)
    {
        data.EncryptionMode = mode;
        data.Columns = EveryType();
        data.Fixed.RecordSize = RecordSize(data.Columns);
        data.Fixed.Capacity = 5000;
        data.Fixed.LanguageDriver = "ANSI";
        data.Fixed.RecordCount = 3;
        data.NextAutoInc = 17;
        data.IndexNames5 = {u"ByName", u"By\u00c4ge"};
        // Without lists the key description and the three counts at the end of the definitions
        // stay empty, which gives DamagedHeadersAreRefusedAsCorrupt known offsets to aim at.
        if (!withLists)
            return;
        SetKeyColumnNames(data.Columns, "Id,\"a,b\"", data.KeyDescription);
        keys.Add(new TVlxCandidateKeyDef("pk", std::string("Id"), true));
        keys.Add(new TVlxCandidateKeyDef("uq", std::string("Name,Qty"), false));
        foreignKeys.Add(new TVlxForeignKeyDef("fk", "Owner", "Persons", "Id", tiaCascade, tiaSetNull));
        data.CandidateKeys = &keys;
        data.ForeignKeys = &foreignKeys;
        data.Constraints.push_back({"chk", u"Qty > 0", u"second text"});
    }
};

const std::u16string& PasswordOf(uint8_t mode)
{
    // Static strings keep the returned reference valid after the call. The temClassic password
    // needs its two parts around the semicolon, since the writer refuses one without a code part.
    static const std::u16string none, protection = u"Secret", classic = u"acc;1234", strong = u"Geheimnis";
    switch (mode) {
    case temNone:
        return none;
    case temProtection:
        return protection;
    case temClassic:
        return classic;
    default:
        return strong;
    }
}

// Writing also fills in table.data.HeaderSize and AutoIncOffset, so tests look at those only after
// this call. A cipher object is expected for temNone too, not a null pointer.
std::string WriteTable(Table& table)
{
    std::unique_ptr<TVlxEncryption> cipher;
    std::string bytes = WriteHeader5(table.data, PasswordOf(table.data.EncryptionMode), cipher, "people.dat");
    EXPECT_TRUE(cipher != nullptr);
    return bytes;
}

void ExpectSameColumns(const TTableDefinition& expected, const TTableDefinition& actual)
{
    // A failed ASSERT leaves just this function, which keeps the loop from indexing past the
    // shorter list; the calling test carries on.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& e = expected[i];
        const auto& a = actual[i];
        SCOPED_TRACE(e.Name);
        EXPECT_EQ(e.ColumnNo, a.ColumnNo);
        EXPECT_EQ(e.Name, a.Name);
        // Both sides were handled under the file name "people.dat", so a link to the table itself
        // must read back as "people", without the extension.
        EXPECT_EQ(e.LinkTable == "@" ? "people" : e.LinkTable, a.LinkTable);
        EXPECT_EQ(e.Type == ftRelation ? -1 : e.Width, a.Width);
        EXPECT_EQ(e.TypeDetail, a.TypeDetail);
        EXPECT_EQ(e.Type, a.Type);
        EXPECT_EQ(e.Flags, a.Flags);
        EXPECT_TRUE(e.DefaultText == a.DefaultText);
        EXPECT_EQ(e.TextAttribute, a.TextAttribute);
        EXPECT_TRUE(e.EnumValues == a.EnumValues);
    }
}

// The text as the header stores it, two bytes per character with the low byte first: "Co" becomes
// 43 00 6F 00. A search for the plain ANSI text would miss it.
std::string WideBytes(const std::string& ansi)
{
    std::string bytes;
    for (char16_t c : AnsiToWide(ansi)) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

class Header5Modes : public ::testing::TestWithParam<uint8_t> {};

TEST_P(Header5Modes, RoundTripsEveryColumnTypeWithKeysAndConstraints)
{
    const uint8_t mode = GetParam();
    Table written(mode);
    const std::string bytes = WriteTable(written);

    // Record 1 starts on a multiple of 8192 after more than 8192 and at most
    // 16384 bytes of padding behind the definitions.
    const int64_t headerSize = written.data.HeaderSize;
    ASSERT_EQ(static_cast<int64_t>(bytes.size()), headerSize);
    EXPECT_EQ(headerSize % 8192, 0);
    // The 4-byte block length sits at 4525 and counts from behind itself, at 4529, to the end of
    // the header, so padding is included.
    EXPECT_EQ(Le32(bytes, 4525), headerSize - 4529);
    const int64_t definitions
        = static_cast<int64_t>(BuildDefinitions5(written.data, PasswordOf(mode)).size());
    // BuildDefinitions5 gives the definitions without padding, so what is left of the block after
    // them is the padding alone.
    const int64_t padding = headerSize - 4529 - definitions;
    EXPECT_GT(padding, 8192);
    EXPECT_LE(padding, 16384);
    EXPECT_EQ(written.data.AutoIncOffset, 15);
    EXPECT_EQ(static_cast<uint8_t>(bytes[6]), mode);

    // Enciphered modes hide the definitions, and their padding is not zero.
    const bool enciphered = mode >= temClassic;
    EXPECT_EQ(bytes.find(WideBytes("Colour")) == std::string::npos, enciphered);
    // Padding is longer than 8192 bytes, so the last 8192 bytes of the header hold nothing else.
    // Finding no byte other than zero there means that the padding was left unenciphered.
    EXPECT_EQ(bytes.find_first_not_of('\0', headerSize - 8192) == std::string::npos, !enciphered);

    // The first bytes tell how much to read; nothing is taken from them yet.
    Table read(mode);
    // Emptied so that the check after the first, partial read can tell whether columns were filled
    // in too early.
    read.data.Columns.clear();
    std::unique_ptr<TVlxEncryption> cipher;
    EXPECT_EQ(
        ReadHeader5(bytes.substr(0, 4529), headerSize, PasswordOf(mode), read.data, cipher, "people.dat"),
        headerSize);
    EXPECT_TRUE(read.data.Columns.empty());
    EXPECT_EQ(cipher, nullptr);

    // The second call gets the whole header, whose size the first one returned. Only now are the
    // fields, the lists and the cipher set.
    EXPECT_EQ(ReadHeader5(bytes, headerSize, PasswordOf(mode), read.data, cipher, "people.dat"), headerSize);
    ASSERT_NE(cipher, nullptr);
    const auto& d = read.data;
    EXPECT_EQ(d.Fixed.Level, 5);
    EXPECT_EQ(d.EncryptionMode, mode);
    EXPECT_EQ(d.Fixed.RecordCount, 3);
    EXPECT_EQ(d.Fixed.RecordSize, written.data.Fixed.RecordSize);
    EXPECT_EQ(d.Fixed.ColumnCount, 21);
    EXPECT_EQ(d.Fixed.Capacity, 5000);
    EXPECT_EQ(d.Fixed.LanguageDriver, "ANSI");
    EXPECT_EQ(d.NextAutoInc, 17);
    EXPECT_EQ(d.HeaderSize, headerSize);
    EXPECT_EQ(d.AutoIncOffset, 15);
    EXPECT_TRUE(d.IndexNames5 == written.data.IndexNames5);
    EXPECT_EQ(d.KeyDescription, written.data.KeyDescription);
    ExpectSameColumns(written.data.Columns, d.Columns);

    // read was built with two candidate keys of its own, so a count of 2 also shows that the
    // reader replaces the lists; appending would give 4.
    ASSERT_EQ(read.keys.GetCount(), 2);
    auto* pk = read.keys.ItemAs<TVlxCandidateKeyDef>(0);
    auto* uq = read.keys.ItemAs<TVlxCandidateKeyDef>(1);
    ASSERT_TRUE(pk && uq);
    EXPECT_EQ(pk->Name(), "pk");
    EXPECT_TRUE(pk->Primary);
    EXPECT_TRUE(uq->GetColumnsWide() == u"Name,Qty");
    EXPECT_FALSE(uq->Primary);
    ASSERT_EQ(read.foreignKeys.GetCount(), 1);
    auto* fk = read.foreignKeys.ItemAs<TVlxForeignKeyDef>(0);
    ASSERT_TRUE(fk);
    EXPECT_EQ(fk->Name(), "fk");
    EXPECT_EQ(fk->ParentTable, "Persons");
    EXPECT_TRUE(fk->GetColumnsWide() == u"Owner");
    EXPECT_TRUE(fk->GetParentColumnsWide() == u"Id");
    EXPECT_EQ(fk->UpdateAction, tiaCascade);
    EXPECT_EQ(fk->DeleteAction, tiaSetNull);
    ASSERT_EQ(d.Constraints.size(), 1u);
    EXPECT_EQ(d.Constraints[0].Name, "chk");
    EXPECT_TRUE(d.Constraints[0].Expression == u"Qty > 0");
    EXPECT_TRUE(d.Constraints[0].Text2 == u"second text");

    // The cipher handed back reads what the writer's cipher wrote.
    std::unique_ptr<TVlxEncryption> writeCipher;
    // A separate write with the same mode and password yields a fresh cipher, so the two ciphers
    // share nothing but what mode and password determine.
    Table again(mode);
    WriteHeader5(again.data, PasswordOf(mode), writeCipher, "people.dat");
    // These 23 bytes are no multiple of the 8-byte Blowfish or 16-byte Rijndael block, so an
    // incomplete last block has to survive the round trip as well.
    std::string record = "record bytes of one row";
    const std::string clear = record;
    writeCipher->Encrypt(record.data(), static_cast<int32_t>(record.size()));
    // Modes below temClassic hand out a cipher that leaves the record bytes unchanged.
    EXPECT_EQ(record != clear, enciphered);
    cipher->Decrypt(record.data(), static_cast<int32_t>(record.size()));
    EXPECT_EQ(record, clear);
}

INSTANTIATE_TEST_SUITE_P(AllModes, Header5Modes,
                         ::testing::Values(temNone, temProtection, temClassic, temFast, temBlowfish,
                                           temRijndael),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                             // std::to_string promotes the uint8_t to int, so the test name gets
                             // the number of the mode and not a character, which may not be
                             // allowed in a test name.
                             return "Mode" + std::to_string(info.param);
                         });

TEST(Header5, WrongPasswordIsRefused)
{
    struct Case {
        uint8_t mode;
        std::u16string password;
    };
    // The wrong passwords differ as little as possible: by letter case, by the last letter, by a
    // trailing space, or in temClassic by the part behind the semicolon alone.
    const Case cases[] = {
        {temProtection, u"secret"}, // letter case counts
        {temProtection, u""},        {temClassic, u"acc;9999"},    {temFast, u"Geheimnix"},
        {temBlowfish, u"geheimnis"}, {temRijndael, u"Geheimnis "}, {temRijndael, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Table table(c.mode);
        const std::string bytes = WriteTable(table);
        Table read(c.mode);
        std::unique_ptr<TVlxEncryption> cipher;
        std::string message;
        EXPECT_EQ(
            EngineCode([&] { ReadHeader5(bytes, bytes.size(), c.password, read.data, cipher, "t.dat"); },
                       &message),
            38);
        EXPECT_NE(message.find("The supplied user credentials are invalid"), std::string::npos) << message;
        // A refused password must leave the cipher unset, so that the caller can't go on to read
        // records with it.
        EXPECT_EQ(cipher, nullptr);
    }
}

TEST(Header5, PasswordsThatDoNotFitTheirModeAreRefusedWhenWriting)
{
    struct Case {
        uint8_t mode;
        std::u16string password;
    };
    // The limit is 40 characters, so 41 is the first length refused. For temClassic it is the
    // missing semicolon part that counts, not the length.
    const Case cases[] = {
        {temProtection, u""},
        {temProtection, std::u16string(41, u'p')},
        {temClassic, u"no code part"},
        {temBlowfish, u""},
    };
    for (const auto& c : cases) {
        Table table(c.mode);
        std::unique_ptr<TVlxEncryption> cipher;
        EXPECT_EQ(EngineCode([&] { WriteHeader5(table.data, c.password, cipher, "t.dat"); }), 186);
        EXPECT_EQ(cipher, nullptr);
    }
}

// Where the block is not enciphered its check letters prove nothing, so a
// block whose letters differ still opens; the mode-2 password still counts.
TEST(Header5, UncipheredBlockWithOtherCheckLettersOpens)
{
    for (uint8_t mode : {temNone, temProtection}) {
        Table table(mode);
        std::string bytes = WriteTable(table);
        // Position counts characters in the verification text at the start of the block: + 2 skips
        // its 16-bit count, and each character takes 2 bytes.
        for (const auto& check : Level5CheckLetters)
            Put16(bytes, 4529 + 2 + 2 * check.Position, u'q');
        Table read(mode);
        std::unique_ptr<TVlxEncryption> cipher;
        EXPECT_EQ(EngineCode([&] {
                      ReadHeader5(bytes, bytes.size(), PasswordOf(mode), read.data, cipher, "t.dat");
                  }),
                  0);
        EXPECT_EQ(read.data.Columns.size(), 21u);
    }
}

TEST(Header5, DamagedHeadersAreRefusedAsCorrupt)
{
    // A plain table without keys or lists, so that offsets in the block are known.
    Table table(temNone, false);
    const std::string good = WriteTable(table);
    const size_t block = 4529;
    // Each 82-byte field is a 16-bit count with room for 40 characters (2 + 40 * 2). The offsets
    // work out to 4693 for language, 4703 for capacity, 4711 for recordSize and 4717 for
    // columnCount, and they shift if the language name changes its length.
    const size_t language = block + 82 + 82; // Wide16 "ANSI"
    const size_t capacity = language + 2 + 8;
    const size_t recordSize = capacity + 8;
    const size_t columnCount = recordSize + 4 + 2; // behind the empty key names
    const size_t definitions = BuildDefinitions5(table.data, u"").size();
    // With all lists empty, the definitions end in three 16-bit zero counts: candidate keys,
    // constraints, foreign keys. Counting back from the end avoids adding up the size of every
    // column.
    const size_t keyCount = block + definitions - 6;
    const size_t constraintCount = block + definitions - 4;
    const size_t foreignKeyCount = block + definitions - 2;
    const uint32_t length = Le32(good, 4525);
    const uint16_t size = static_cast<uint16_t>(table.data.Fixed.RecordSize);

    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    // Neighbouring cases aim at separate checks. Adding 8192 to the length keeps the end on a
    // boundary but runs past the file, while length - 1 stays inside it but misses the boundary.
    // 1001 columns break the limit itself, whereas 1000 are allowed but not present. For the Char
    // width, the sum skips the count (2), the type (1), the name length (2), the 14 bytes of
    // "Initial" and 4 more.
    const Case cases[] = {
        {"block beyond the file", [&](std::string& b) { Put32(b, 4525, length + 8192); }},
        {"block not ending on 8192", [&](std::string& b) { Put32(b, 4525, length - 1); }},
        {"negative block length", [&](std::string& b) { Put32(b, 4525, 0xFFFFF000u); }},
        {"file shorter than the fixed part", [&](std::string& b) { b.resize(4000); }},
        {"51 index names", [&](std::string& b) { Put16(b, 23, 51); }},
        {"unknown mode", [&](std::string& b) { b[6] = 9; }},
        {"negative record count", [&](std::string& b) { Put32(b, 7, 0x80000000u); }},
        {"verification count", [&](std::string& b) { Put16(b, block, 41); }},
        {"oversize Wide16 count", [&](std::string& b) { Put16(b, language, 0xFFFF); }},
        {"capacity 0", [&](std::string& b) { Put32(b, capacity, 0); }},
        {"record size 0", [&](std::string& b) { Put16(b, recordSize, 0); }},
        {"record size 32768", [&](std::string& b) { Put16(b, recordSize, 32768); }},
        {"widths not summing to the record size", [&](std::string& b) { Put16(b, recordSize, size + 1); }},
        {"no columns", [&](std::string& b) { Put16(b, columnCount, 0); }},
        {"1001 columns", [&](std::string& b) { Put16(b, columnCount, 1001); }},
        {"more columns than the block holds", [&](std::string& b) { Put16(b, columnCount, 1000); }},
        {"unknown column type", [&](std::string& b) { b[columnCount + 2] = 30; }},
        {"Char field of 3 bytes", [&](std::string& b) { Put16(b, columnCount + 2 + 1 + 2 + 14 + 4, 3); }},
        {"candidate keys beyond the block", [&](std::string& b) { Put16(b, keyCount, 0xFFFF); }},
        {"constraints beyond the block", [&](std::string& b) { Put16(b, constraintCount, 0x4000); }},
        {"foreign keys beyond the block", [&](std::string& b) { Put16(b, foreignKeyCount, 0x2000); }},
    };
    // The unchanged header reads, so each case fails for its own damage.
    Table read(temNone, false);
    std::unique_ptr<TVlxEncryption> cipher;
    ASSERT_EQ(EngineCode([&] { ReadHeader5(good, good.size(), u"", read.data, cipher, "t.dat"); }), 0);
    ASSERT_EQ(read.data.Columns[0].Name, "Initial");
    // A length beyond the largest block is damage even in a file that large.
    std::string oversize = good;
    // The end lands at Level5MaxBlockLength + 8192, so the length is 8192 - 4529 = 3663 above the
    // limit. The file size is a mere argument, and 1 << 40 keeps the end-of-file check from being
    // the one that refuses.
    Put32(oversize, 4525, static_cast<uint32_t>(Level5MaxBlockLength + 8192 - 4529));
    EXPECT_EQ(EngineCode([&] { ReadHeader5(oversize, int64_t {1} << 40, u"", read.data, cipher, "t.dat"); }),
              134);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.damage(bytes);
        // Each case reads into a fresh target, so nothing left by an earlier failed read can
        // influence it.
        Table target(temNone, false);
        std::unique_ptr<TVlxEncryption> none;
        EXPECT_EQ(EngineCode([&] { ReadHeader5(bytes, bytes.size(), u"", target.data, none, "t.dat"); }),
                  134);
        EXPECT_EQ(none, nullptr);
    }
}

TEST(Header5, KeyColumnNamesRoundTrip)
{
    const TTableDefinition columns = EveryType();
    TVlxHeaderKeyDescription key {};
    key.fill(0xEE); // cleared first
    // The input mixes a space after a comma, a quoted name, a name in other letter case and an
    // unknown name. The unknown one is skipped, NAME comes back in the table's spelling, and Alarm
    // is dropped because ten entries are already taken.
    SetKeyColumnNames(columns, "Id, \"a,b\",NAME,Qty,nosuch,Price,Level,Active,Born,Colour,Owner,Alarm", key);
    EXPECT_EQ(KeyColumnNames(columns, key), "Id,\"a,b\",Name,Qty,Price,Level,Active,Born,Colour,Owner");
    // Entries: column number, field width, type.
    const uint8_t first[5] = {10, 0, 4, 0, ftRecordId};
    const uint8_t second[5] = {21, 0, 2, 0, ftInt16};
    const uint8_t third[5] = {2, 0, 22, 0, ftString};
    EXPECT_TRUE(std::equal(first, first + 5, key.begin()));
    EXPECT_TRUE(std::equal(second, second + 5, key.begin() + 5));
    EXPECT_TRUE(std::equal(third, third + 5, key.begin() + 10));

    SetKeyColumnNames(columns, "", key);
    EXPECT_EQ(key, TVlxHeaderKeyDescription {});
    EXPECT_EQ(KeyColumnNames(columns, key), "");

    // Column numbers are positions, also beyond the 255 a definition's byte counts.
    TTableDefinition wide;
    for (int i = 1; i <= 300; ++i)
        wide.push_back(Column("c" + std::to_string(i), ftInt16, 2));
    // 300 is 0x012C, so the entry starts with 2C 01; a single byte would keep just 44. ColumnNo is
    // not set in this table, so the number has to come from the position.
    SetKeyColumnNames(wide, "c300", key);
    EXPECT_EQ(key[0] | (key[1] << 8), 300);
    EXPECT_EQ(KeyColumnNames(wide, key), "c300");
}

} // namespace

namespace {

TEST(Header5, OwnLinkTableFollowsTheEnginesPathSeparators)
{
    Table table(temNone, false);
    const std::string bytes = WriteTable(table);
    // The same bytes are read under three names, so the link is resolved from the name given at
    // reading time. Backslashes must split the path on every platform, and the extension goes in
    // either letter case.
    for (const char* fileName : {"db\\Shop.dat", "C:\\data\\Shop.DAT", "/srv/db/Shop.dat"}) {
        Table read(temNone, false);
        std::unique_ptr<TVlxEncryption> cipher;
        ASSERT_EQ(EngineCode([&] { ReadHeader5(bytes, bytes.size(), u"", read.data, cipher, fileName); }), 0);
        const auto friends = std::find_if(read.data.Columns.begin(), read.data.Columns.end(),
                                          [](const TColumnDefinition& c) { return c.Name == "Friends"; });
        ASSERT_NE(friends, read.data.Columns.end());
        EXPECT_EQ(friends->LinkTable, "Shop") << fileName;
    }
}

} // namespace

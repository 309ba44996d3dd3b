// Level-5 column records as other programs may write them: the width - 1
// that level 4 keeps instead of the field width this engine writes. The
// fixture is one of our own tables whose definition block is rewritten by a
// walker of the block's layout, in clear and enciphered.
#include "ByteFixtures.h"
#include "DataFileSupport.h"

#include "StoreToolRun.h"
#include "VlxCrypt.h"
#include "VlxFields.h"

namespace {

// Walks the deciphered definition block and gives every column's stored
// width to `change` (the offset of the 16-bit width and the column's type).
void ForEachStoredWidth(std::string& block, const std::function<void(size_t, uint8_t)>& change)
{
    // Each of the two texts is a 16-bit count and 40 UTF-16 characters, 82 bytes, so the walk
    // starts at offset 164.
    size_t at = 2 + 80 + 2 + 80; // verification block, password check text
    // Steps over a counted UTF-16 text: two bytes of count and two for each character, so "Id"
    // takes 6 bytes and an empty text 2.
    auto wide = [&]() { at += 2 + 2 * size_t(Le16(block, at)); };
    wide();      // language driver
    at += 4 + 4; // capacity, reserved
    at += 2 + 2; // record size, reserved
    // Must be read before the step over the names moves the offset: one more byte follows them
    // only when their count is not zero.
    const bool keyNames = Le16(block, at) != 0;
    wide();
    at += keyNames ? 1 : 0;
    const int32_t columns = Le16(block, at);
    at += 2;
    for (int32_t i = 0; i < columns; ++i) {
        const uint8_t type = uint8_t(block[at]);
        at += 1;
        wide();  // name
        at += 4; // flags
        // The callback may overwrite the two bytes but must not resize the block, because the walk
        // goes on from the same offsets.
        change(at, type);
        at += 2;
        wide(); // default text
        // What ends a column record depends on its type. A wrong step here would make every later
        // column be read from the wrong place.
        switch (type) {
        case ftString:
        case ftWideString:
            wide();
            at += 2;
            break;
        case ftFloat:
        case ftTime:
            at += 1;
            break;
        case ftMemo:
        case ftWideMemo:
        case ftEnum:
        case ftLink:
        case ftRelation:
            wide();
            break;
        default:
            break;
        }
    }
}

struct Row {
    std::string name;
    int32_t count;
    double price;
    std::u16string title;
};

class WidthConvention : public DataFileTest, public testing::WithParamInterface<uint8_t> {
protected:
    const std::u16string password = GetParam() == temNone ? u"" : u"Geheim";

    // Stores the row's value for one column through that column's own offset and width. A column
    // of another type than the four below leaves the record as it was.
    void Put(TVlxDataFile1& file, std::string& record, const char* column, const Row& row)
    {
        TColumnDefinition c;
        const int32_t no = file.FindColumn(column);
        file.GetColumnDefinition(no, c);
        const int32_t offset = file.ColumnOffset(no);
        // The definition holds the field width less one, while the setters take the whole field: a
        // nullable LongInt has Width 4 and a field of 5 bytes, the flag byte included.
        const int32_t width = c.Width + 1;
        const bool option = (c.Flags & cfFlagByte) != 0;
        if (c.Type == ftString)
            SetFieldString(record.data(), offset, width, false, row.name, 5, option);
        else if (c.Type == ftLongInt)
            SetFieldInteger(record.data(), offset, width, false, row.count, 5, option);
        else if (c.Type == ftFloat)
            SetFieldFloat(record.data(), offset, width, false, row.price, 5, option);
        else if (c.Type == ftWideString)
            SetFieldWideString(record.data(), offset, width, false, row.title, 5, option);
    }
};

TEST_P(WidthConvention, WidthLessOneColumnRecordsReadBackTheSameRecords)
{
    // The rows cover a non-ASCII title, a count that does not fit 16 bits, and empty and zero
    // values that are stored as values, not as nulls.
    const Row rows[]
        = {{"first", 1, 1.5, u"\u00c4pfel"}, {"second", -70000, 2.25, u"Birnen"}, {"", 0, 0, u""}};
    std::vector<std::string> written;
    {
        auto file = NewFile("shop.dat", 5);
        file->EncryptionMode = GetParam();
        file->Password = password;
        ASSERT_EQ(file->AddColumn("Id", ftRecordId, 0, 0, "", u""), 0);
        ASSERT_EQ(file->AddColumn("Name", ftString, 20, cfNullAllowed, "", u""), 0);
        ASSERT_EQ(file->AddColumn("Count", ftLongInt, 0, cfNullAllowed, "", u""), 0);
        // The link "@" stands for the table itself; after reopening, LinkTable is expected to be
        // "shop".
        ASSERT_EQ(file->AddColumn("Self", ftRelation, 0, 0, "@", u""), 0);
        ASSERT_EQ(file->AddColumn("Price", ftFloat, 2, cfNullAllowed, "", u""), 0);
        ASSERT_EQ(file->AddColumn("Title", ftWideString, 12, cfNullAllowed, "", u""), 0);
        ASSERT_EQ(file->CreateFile(nullptr, nullptr), 0);
        for (const Row& row : rows) {
            std::string record(file->RecordSize, '\0');
            for (const char* column : {"Name", "Count", "Price", "Title"})
                Put(*file, record, column, row);
            ASSERT_GT(file->AppendRecord(record.data()), 0);
            // Copied after the append, which gets a writable buffer, so the image includes
            // whatever the append put into it.
            written.push_back(record);
        }
        ASSERT_EQ(file->Flush(), 0);
        ASSERT_EQ(file->Close(), 0);
    }

    // The same file with every column's width stored as width - 1.
    std::string bytes = Bytes("shop.dat");
    // The length of the definition block is the 32-bit value just before the block, which starts
    // at 4529.
    const int32_t length = Le32(bytes, 4525);
    auto cipher = VlxCrypt::CreateEncryption(GetParam(), password);
    ASSERT_TRUE(cipher);
    std::string block = bytes.substr(4529, size_t(length));
    cipher->Decrypt(block.data(), length);
    std::vector<int32_t> full;
    ForEachStoredWidth(block, [&](size_t at, uint8_t type) {
        full.push_back(Le16(block, at));
        // Count goes from 5 to 4. The relation has width 0, so its width less one is -1, stored as
        // 0xFFFF.
        Put16(block, at, uint16_t(type == ftRelation ? 0xFFFF : Le16(block, at) - 1));
    });
    // One entry for each column added above, in that order; the checks below rely on index 1 being
    // Name and index 3 being Self.
    ASSERT_EQ(full.size(), 6u);
    EXPECT_EQ(full[3], 0) << "a relation has no bytes";
    cipher->Encrypt(block.data(), length);
    // The block keeps its length, so the records after it stay at their offsets.
    bytes.replace(4529, size_t(length), block);
    fs->DeleteFile("shop.dat");
    Write("shop.dat", bytes);

    auto file = NewFile("shop.dat", 5);
    file->Password = password;
    ASSERT_EQ(EngineCode([&] { file->Open(false, false, nullptr, nullptr); }), 0);
    EXPECT_TRUE(file->WidthsLessOne());
    ASSERT_EQ(file->GetRecordCount(), 3);
    for (int32_t n = 1; n <= 3; ++n) {
        std::string record(file->RecordSize, '\0');
        ASSERT_EQ(file->ReadRecord(n, record.data()), 0);
        // Equal bytes show that the column offsets and the record size came out the same from the
        // reduced widths.
        EXPECT_EQ(record, written[size_t(n - 1)]) << "record " << n;
    }
    TColumnDefinition self;
    file->GetColumnDefinition(file->FindColumn("Self"), self);
    // Width less one for a field without bytes.
    EXPECT_EQ(self.Width, -1);
    EXPECT_EQ(self.LinkTable, "shop");
    TColumnDefinition name;
    file->GetColumnDefinition(file->FindColumn("Name"), name);
    EXPECT_EQ(name.Width + 1, full[1]);
    // Records written now keep the file's layout; the header stays as it was.
    std::string added = written[0];
    // The image of the first row is appended again and becomes record 4 after the three already
    // there.
    ASSERT_EQ(file->AppendRecord(added.data()), 4);
    ASSERT_EQ(file->Flush(), 0);
    ASSERT_EQ(file->Close(), 0);
    EXPECT_EQ(Bytes("shop.dat").substr(4529, size_t(length)), bytes.substr(4529, size_t(length)));
    // The tool is run without a password, so only the table in clear is shown to it.
    if (GetParam() == temNone) {
        std::string out;
        EXPECT_EQ(RunStoreTool({"header", dir / "shop.dat"}, out), 0);
        EXPECT_NE(out.find("column widths: stored as width - 1"), std::string::npos) << out;
    }

    // Widths that add up under neither convention are damage.
    cipher->Decrypt(block.data(), length);
    // The block was enciphered in place earlier, hence the decipher step before this walk. Count
    // goes from 4 to 5: with one added to each width the fields take one byte more than the record
    // has, and read as full widths the other columns are still one too small.
    ForEachStoredWidth(block, [&](size_t at, uint8_t type) {
        if (type == ftLongInt)
            Put16(block, at, 5);
    });
    cipher->Encrypt(block.data(), length);
    bytes.replace(4529, size_t(length), block);
    fs->DeleteFile("shop.dat");
    Write("shop.dat", bytes);
    auto damaged = NewFile("shop.dat", 5);
    // The password is the right one, so the expected 134 comes from the widths and not from a
    // failed password check.
    damaged->Password = password;
    EXPECT_EQ(EngineCode([&] { damaged->Open(true, false, nullptr, nullptr); }), 134);
}

// Runs the whole test once with the block in clear and once under each of two ciphers. The mode
// number in the name keeps the instances apart.
INSTANTIATE_TEST_SUITE_P(Modes, WidthConvention, testing::Values(temNone, temRijndael, temBlowfish),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

} // namespace

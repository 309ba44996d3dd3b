/*
 * Builds and reads level 5 headers: a readable front part with counters and index names, then one
 * block of definitions that is padded and enciphered as a whole. WriteHeader5 gets the block from
 * BuildDefinitions5; ReadHeader5 deciphers it and has ReadDefinitions5 collect the contents in a
 * TDefinitions5. The caller's data and cipher are replaced after that has succeeded, so a wrong
 * password or a damaged block leaves them as they were. Writing and reading follow the same field
 * order, and a change to one side needs the same change on the other.
 */
#include "VlxTableHeader5.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <utility>

#include "SysUnicode.h"
#include "VlxCommon.h"
#include "kxByteOrder.h"

namespace VlxDataFile {

namespace {

constexpr size_t kNameChars = 40;
constexpr size_t kMaxWide16 = 0xFFFF;
// "The expression too long or contains too many nested levels"
constexpr int32_t kExpressionTooLong = 60;
// The smallest column record: type, name count, flags, width, default count.
constexpr size_t kMinColumnRecord = 1 + 2 + 4 + 2 + 2;
// The primary byte and two empty texts, 5 bytes. These minimums let GetCount refuse a count that
// the rest of the block cannot hold.
constexpr size_t kMinCandidateKey = 1 + 2 + 2;
constexpr size_t kMinConstraint = 3 * 2;
// Four empty texts and the two action bytes, 10 bytes.
constexpr size_t kMinForeignKey = 4 * 2 + 2;

[[noreturn]] void WrongPassword()
{
    RaiseEngineMessage(38);
}
[[noreturn]] void CreationFailed()
{
    RaiseEngineError(3, u"Internal file creation error");
}

// The characters a String or WideString field holds.
int32_t MaxTextLength(const TColumnDefinition& column)
{
    // Starts from the bytes of the field, without the extra byte that cfFlagByte adds. A
    // WideString gives two of them to its length: 42 bytes hold (42 - 2) / 2 = 20 characters.
    const int32_t value = column.Width + 1 - ((column.Flags & cfFlagByte) ? 1 : 0);
    if (column.Type == ftWideString)
        return std::max(0, (value - 2) / 2);
    if (value <= 1)
        return std::max(0, value);
    // A String loses one byte to its length, or two once it has more than 256 bytes: 256 bytes
    // hold 255 characters, 257 also hold 255, and 300 hold 298.
    return value - (value > 256 ? 2 : 1);
}

int32_t EnumValueCount(const std::u16string& values)
{
    if (values.empty())
        return 0;
    int32_t count = static_cast<int32_t>(std::count(values.begin(), values.end(), u'\n')) + 1;
    // A line feed at the end closes the last value and starts no new one, so "A\nB" and "A\nB\n"
    // both count 2.
    if (values.back() == u'\n')
        --count;
    return count;
}

void PutWide(TVlxHeaderWriter& writer, const std::u16string& text)
{
    // The length is stored in 16 bits, so a longer text would get a wrong count and put the reader
    // out of step with what follows.
    if (text.size() > kMaxWide16)
        CreationFailed();
    writer.WriteWide16(text);
}

// The text of a calculated column or of a check: one too long for its
// 16-bit length is refused as too long.
void PutExpression(TVlxHeaderWriter& writer, const std::u16string& text)
{
    if (text.size() > kMaxWide16)
        RaiseEngineMessage(kExpressionTooLong);
    writer.WriteWide16(text);
}

void PutCount(TVlxHeaderWriter& writer, size_t count)
{
    if (count > kMaxWide16)
        CreationFailed();
    writer.WriteWord(static_cast<uint16_t>(count));
}

// A Wide16 bounded only by the bytes left in the block.
std::u16string GetWide(TVlxHeaderReader& reader)
{
    return reader.ReadWide16(kMaxWide16);
}

// A counted list whose entries need at least minEntry bytes each.
int32_t GetCount(TVlxHeaderReader& reader, size_t minEntry)
{
    const size_t count = reader.ReadWord();
    // Checked before memory is set aside for the entries: 100 columns of at least 11 bytes need
    // 1100 bytes, and a block with fewer left is damaged.
    if (count * minEntry > reader.Remaining())
        reader.Damaged();
    return static_cast<int32_t>(count);
}

std::u16string VerificationLetters()
{
    // Each thread has an engine of its own, seeded at its first use, so writers on several threads
    // share no state here.
    static thread_local std::mt19937 engine {std::random_device {}()};
    std::uniform_int_distribution<int> letter(0, 25);
    std::u16string letters(Level5VerificationChars, u'a');
    for (auto& c : letters)
        c = static_cast<char16_t>(u'a' + letter(engine));
    // The fixed letters go in last, over the random ones. HasCheckLetters looks for the same
    // letters at the same positions after deciphering.
    for (const auto& check : Level5CheckLetters)
        letters[check.Position] = check.Letter;
    return letters;
}

bool HasCheckLetters(const std::u16string& letters)
{
    for (const auto& check : Level5CheckLetters)
        if (letters[check.Position] != check.Letter)
            return false;
    return true;
}

void WriteColumn(TVlxHeaderWriter& writer, const TColumnDefinition& column)
{
    writer.WriteByte(column.Type);
    PutWide(writer, AnsiToWide(column.Name));
    writer.WriteInteger(static_cast<int32_t>(column.Flags));
    // A Relation takes no bytes in the record, so 0 is written for it whatever its Width is. For
    // other types the full field width is stored, one more than Width.
    writer.WriteWord(static_cast<uint16_t>(column.Type == ftRelation ? 0 : column.Width + 1));
    PutExpression(writer, column.DefaultText);
    // What follows the default text depends on the type, and ReadColumn must take the same fields
    // in the same case. Types without a case here end their record at the default text.
    switch (column.Type) {
    case ftString:
    case ftWideString:
        PutWide(writer, AnsiToWide(column.TextAttribute));
        writer.WriteWord(static_cast<uint16_t>(MaxTextLength(column)));
        break;
    case ftFloat:
    case ftTime:
        writer.WriteByte(static_cast<uint8_t>(column.TypeDetail));
        break;
    case ftMemo:
    case ftWideMemo:
        PutWide(writer, AnsiToWide(column.TextAttribute));
        break;
    case ftEnum:
        PutWide(writer, column.EnumValues);
        break;
    case ftLink:
    case ftRelation:
        PutWide(writer, AnsiToWide(column.LinkTable));
        break;
    default:
        break;
    }
}

// Reads one column record as stored; its width is settled by FinishColumn
// once the convention of the whole block is known.
void ReadColumn(TVlxHeaderReader& reader, TColumnDefinition& column, int32_t& storedWidth)
{
    column = TColumnDefinition();
    column.Type = reader.ReadByte();
    // Types 14 and 15 pass this test although they are unused; ReadDefinitions5 keeps such columns
    // with their widths.
    if (column.Type > ftGuid)
        reader.Damaged();
    std::string name = WideToAnsi(GetWide(reader));
    // Cutting a long name can make two names equal, so ReadDefinitions5 calls
    // MakeColumnNamesUnique once the columns are together.
    column.Name = name.substr(0, kNameChars);
    column.Flags = reader.ReadCardinal();
    storedWidth = reader.ReadWord();
    column.DefaultText = GetWide(reader);
    switch (column.Type) {
    case ftString:
    case ftWideString:
        column.TextAttribute = WideToAnsi(GetWide(reader));
        reader.ReadWord(); // the maximum length follows from the width
        break;
    case ftFloat:
    case ftTime:
        column.TypeDetail = reader.ReadByte();
        break;
    case ftMemo:
    case ftWideMemo:
        column.TextAttribute = WideToAnsi(GetWide(reader));
        break;
    case ftEnum:
        column.EnumValues = GetWide(reader);
        break;
    case ftLink:
    case ftRelation:
        column.LinkTable = WideToAnsi(GetWide(reader)).substr(0, kNameChars);
        break;
    default:
        break;
    }
}

// The field width a stored width gives under a convention: our writer stores
// the field width, other programs may store the width - 1 that level 4
// keeps (a Relation's bytes are none either way: 0 or -1 when stored).
int32_t FieldWidth(const TColumnDefinition& column, int32_t stored, bool lessOne)
{
    if (!lessOne)
        return stored;
    // A stored 0 or 0xFFFF means no bytes for a Relation. Other values give -1, which WidthsFit
    // takes as a sign that this convention is wrong.
    if (column.Type == ftRelation)
        return stored == 0 || stored == 0xFFFF ? 0 : -1;
    return stored + 1;
}

// Whether the widths under a convention add up to the record size with
// every known column's field holding its type's value. Columns of the unused
// types 14 and 15 are kept with their widths.
bool WidthsFit(const TTableDefinition& columns, const std::vector<int32_t>& stored, bool lessOne,
               int32_t recordSize)
{
    // Two fields of 21 and 4 bytes in a record of 25 are stored as 21 and 4, or as 20 and 3 by
    // programs that store one less. Read as one less, the first pair gives 22 + 5 = 27 and fails,
    // while the second gives 21 + 4 = 25 and fits.
    int64_t sum = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int32_t width = FieldWidth(columns[i], stored[i], lessOne);
        if (width < 0 || (IsKnownType(columns[i].Type) && !WidthFits(columns[i].Type, width, 5)))
            return false;
        sum += width;
    }
    return sum == recordSize;
}

// Sets the width and the type detail that follow from the field width.
void FinishColumn(TVlxHeaderReader& reader, TColumnDefinition& column, int32_t fieldWidth)
{
    // The value fits 16 bits because WidthsFit has made the widths, none below zero, add up to a
    // record size under 32768.
    column.Width = static_cast<int16_t>(column.Type == ftRelation ? -1 : fieldWidth - 1);
    switch (column.Type) {
    case ftString:
    case ftWideString:
        // MaxTextLength works from Width, which must be set by now. The detail is capped at 40: a
        // plain String field of 21 bytes gets 20, one of 300 bytes gets 40.
        column.TypeDetail = static_cast<int16_t>(std::min(MaxTextLength(column), 40));
        break;
    case ftEnum: {
        const int32_t values = EnumValueCount(column.EnumValues);
        // The level 1 to 4 code keeps this count in four bits, which gives the same limit of 15.
        if (values > 15)
            reader.Damaged();
        column.TypeDetail = static_cast<int16_t>(values);
        break;
    }
    // These keep the type detail that ReadColumn took from the record.
    case ftFloat:
    case ftTime:
        break;
    case ftRecordId:
    case ftRelation:
        column.TypeDetail = 0;
        break;
    case ftLink:
        column.TypeDetail = 1;
        break;
    default:
        column.TypeDetail = 2;
    }
}

// What a definition block holds, before it replaces the caller's data.
struct TDefinitions5 {
    std::string LanguageDriver;
    int32_t Capacity = 0;
    int32_t RecordSize = 0;
    // True when the widths were stored as one less than the field width, as found by WidthsFit.
    bool WidthsLessOne = false;
    std::string KeyColumnNames;
    TTableDefinition Columns;
    // The keys belong to this struct until ReplaceList hands them over, so they are freed when
    // reading stops with an error.
    std::vector<std::unique_ptr<TVlxNamedDef>> CandidateKeys;
    std::vector<TConstraint> Constraints;
    std::vector<std::unique_ptr<TVlxNamedDef>> ForeignKeys;
};

// Checks the verification block and the password check text, then reads the
// definitions. A block that was deciphered with a wrong key fails the
// verification block (38); anything implausible after it is damage (134).
TDefinitions5 ReadDefinitions5(const std::string& block, uint8_t mode, const std::u16string& password,
                               const std::string& fileName)
{
    TVlxHeaderReader reader(block, fileName);
    const bool enciphered = mode != temNone && mode != temProtection;
    // The block starts with a known count, so a wrong key usually shows here already. In an
    // enciphered table a different count is taken for a wrong password, elsewhere for damage.
    if (reader.ReadWord() != Level5VerificationChars) {
        if (enciphered)
            WrongPassword();
        reader.Damaged();
    }
    std::u16string letters(Level5VerificationChars, u'\0');
    for (auto& c : letters)
        c = static_cast<char16_t>(reader.ReadWord());
    // Where nothing is enciphered the letters prove nothing, so tables
    // whose letters differ still open there.
    if (enciphered && !HasCheckLetters(letters))
        WrongPassword();

    const size_t checkStart = reader.Position();
    const size_t checkCount = reader.ReadWord();
    if (checkCount > Level5PasswordChars)
        reader.Damaged();
    std::u16string check(Level5PasswordChars, u'\0');
    for (size_t i = 0; i < checkCount; ++i)
        check[i] = static_cast<char16_t>(reader.ReadWord());
    // The check text has a fixed room whatever its count says. With a count of 3 the loop reads 6
    // bytes, and this jump passes the rest of the room; the characters not read stay zero in
    // check.
    reader.Seek(checkStart + 2 + 2 * Level5PasswordChars);
    // The length is tested first because ScramblePasswordText cuts its text: a longer password
    // would otherwise match by its beginning. In the other modes the check text is not compared.
    if (mode == temProtection
        && (password.size() > Level5PasswordChars || check != ScramblePasswordText(password)))
        WrongPassword();

    TDefinitions5 defs;
    defs.LanguageDriver = WideToAnsi(GetWide(reader));
    defs.Capacity = reader.ReadInteger();
    reader.Skip(4);
    defs.RecordSize = reader.ReadWord();
    reader.Skip(2);
    if (defs.Capacity <= 0 || defs.RecordSize == 0 || defs.RecordSize >= 32768)
        reader.Damaged();
    std::u16string keyNames = GetWide(reader);
    // One more byte follows the key names when there are some, and none when the text is empty;
    // BuildDefinitions5 writes it by the same rule.
    if (!keyNames.empty())
        reader.Skip(1);
    defs.KeyColumnNames = WideToAnsi(keyNames);

    const int32_t columnCount = GetCount(reader, kMinColumnRecord);
    // BuildDefinitions5 keeps to the same range of 1 to 1000 columns.
    if (columnCount == 0 || columnCount > 1000)
        reader.Damaged();
    TTableDefinition stored(static_cast<size_t>(columnCount));
    std::vector<int32_t> storedWidths(static_cast<size_t>(columnCount));
    for (int32_t i = 0; i < columnCount; ++i)
        ReadColumn(reader, stored[size_t(i)], storedWidths[size_t(i)]);
    // Whichever convention makes the widths add up to the record size (both
    // cannot: they differ by one byte a column that has bytes).
    if (WidthsFit(stored, storedWidths, true, defs.RecordSize))
        defs.WidthsLessOne = true;
    else if (!WidthsFit(stored, storedWidths, false, defs.RecordSize))
        reader.Damaged();
    // A column of the unused types 14 and 15 stays in the definition with
    // its width: its bytes are in the record, and the table decides what to
    // make of it. A definition without any known column is damaged.
    bool anyKnown = false;
    for (int32_t i = 0; i < columnCount; ++i) {
        TColumnDefinition& column = stored[size_t(i)];
        anyKnown = anyKnown || IsKnownType(column.Type);
        // Needs the widths of the whole block to be settled first, as the convention cannot be
        // told from a single column.
        FinishColumn(reader, column, FieldWidth(column, storedWidths[size_t(i)], defs.WidthsLessOne));
        column.ColumnNo = static_cast<uint8_t>(defs.Columns.size() + 1);
        if (IsLinkType(column.Type) && column.LinkTable == "@")
            column.LinkTable = OwnTableName(fileName);
        defs.Columns.push_back(std::move(column));
    }
    if (!anyKnown)
        reader.Damaged();
    MakeColumnNamesUnique(defs.Columns);

    const int32_t keyCount = GetCount(reader, kMinCandidateKey);
    for (int32_t i = 0; i < keyCount; ++i) {
        const bool primary = reader.ReadByte() != 0;
        std::string name = WideToAnsi(GetWide(reader));
        std::u16string columns = GetWide(reader);
        defs.CandidateKeys.push_back(std::make_unique<TVlxCandidateKeyDef>(name, columns, primary));
    }
    const int32_t constraintCount = GetCount(reader, kMinConstraint);
    for (int32_t i = 0; i < constraintCount; ++i) {
        TConstraint constraint;
        constraint.Name = WideToAnsi(GetWide(reader));
        constraint.Expression = GetWide(reader);
        constraint.Text2 = GetWide(reader);
        defs.Constraints.push_back(std::move(constraint));
    }
    const int32_t foreignKeyCount = GetCount(reader, kMinForeignKey);
    for (int32_t i = 0; i < foreignKeyCount; ++i) {
        std::string name = WideToAnsi(GetWide(reader));
        // The key's own columns come before the parent table here, and the update action is stored
        // once; both differ from the level 4 layout.
        std::u16string childColumns = GetWide(reader);
        std::string parentTable = WideToAnsi(GetWide(reader));
        std::u16string parentColumns = GetWide(reader);
        const uint8_t update = reader.ReadByte();
        const uint8_t remove = reader.ReadByte();
        defs.ForeignKeys.push_back(std::make_unique<TVlxForeignKeyDef>(name, childColumns, parentTable,
                                                                       parentColumns, update, remove));
    }
    // Bytes may be left over at this point and are not looked at: WriteHeader5 fills the block
    // with zeros up to its padded length.
    return defs;
}

void ReplaceList(TVlxNamedDefs* list, std::vector<std::unique_ptr<TVlxNamedDef>>& items)
{
    // Without a list the items stay in the vector and are freed with it. With one, release passes
    // ownership to the list.
    if (list == nullptr)
        return;
    list->Clear();
    for (auto& item : items)
        list->Add(item.release());
}

} // namespace

std::u16string ScramblePasswordText(const std::u16string& text)
{
    // Text past Level5PasswordChars is dropped without an error, so callers test the length
    // themselves.
    const size_t count = std::min(text.size(), Level5PasswordChars);
    std::string bytes(2 * count, '\0');
    kxLE::PutUtf16(bytes.data(), text.substr(0, count));
    VlxCrypt::ScrambleText(bytes);
    std::u16string result = kxLE::GetUtf16(bytes.data(), count);
    // The zeros are added after the scrambling and so stay zeros. This matches the check text in
    // ReadDefinitions5, where places beyond the stored count are zero as well.
    result.resize(Level5PasswordChars, u'\0');
    return result;
}

std::string BuildDefinitions5(const TVlxTableHeaderData& data, const std::u16string& password)
{
    const TTableDefinition& columns = data.Columns;
    int64_t widths = 0;
    bool fit = true;
    for (const auto& column : columns) {
        const int32_t width = column.Type == ftRelation ? 0 : column.Width + 1;
        widths += width;
        // Collects the result over the columns, so one width that does not suit its type refuses
        // the whole definition. The sum must equal the record size exactly, as WidthsFit demands
        // when reading.
        fit = fit && WidthFits(column.Type, width, 5);
    }
    const int32_t recordSize = data.Fixed.RecordSize;
    // A header this routine writes must read back.
    if (columns.empty() || columns.size() > 1000 || recordSize <= 0 || recordSize >= 32768
        || widths != recordSize || !fit || data.Fixed.Capacity <= 0)
        CreationFailed();

    TVlxHeaderWriter writer;
    writer.WriteWord(static_cast<uint16_t>(Level5VerificationChars));
    for (char16_t c : VerificationLetters())
        writer.WriteWord(c);
    // The password leaves a trace in the block in temProtection mode alone. Other modes store
    // zeros, and where the block is enciphered the verification letters show whether the key is
    // right.
    const std::u16string check = data.EncryptionMode == temProtection
        ? ScramblePasswordText(password)
        : std::u16string(Level5PasswordChars, u'\0');
    writer.WriteWord(static_cast<uint16_t>(Level5PasswordChars));
    for (char16_t c : check)
        writer.WriteWord(c);

    PutWide(writer, AnsiToWide(data.Fixed.LanguageDriver));
    writer.WriteInteger(data.Fixed.Capacity);
    writer.WriteInteger(0);
    writer.WriteWord(static_cast<uint16_t>(recordSize));
    writer.WriteWord(0);
    const std::u16string keyNames = AnsiToWide(KeyColumnNames(columns, data.KeyDescription));
    PutWide(writer, keyNames);
    if (!keyNames.empty())
        writer.WriteByte(0);

    writer.WriteWord(static_cast<uint16_t>(columns.size()));
    for (const auto& column : columns)
        WriteColumn(writer, column);

    std::vector<const TVlxCandidateKeyDef*> keys;
    // Entries that give no key are left out before the count is written, so the count matches what
    // follows. The level 4 writer keeps a place for them instead.
    for (int32_t i = 0; data.CandidateKeys && i < data.CandidateKeys->GetCount(); ++i)
        if (auto* key = data.CandidateKeys->ItemAs<TVlxCandidateKeyDef>(i))
            keys.push_back(key);
    PutCount(writer, keys.size());
    for (const auto* key : keys) {
        writer.WriteByte(key->Primary ? 1 : 0);
        PutWide(writer, AnsiToWide(key->Name()));
        PutWide(writer, key->GetColumnsWide());
    }

    PutCount(writer, data.Constraints.size());
    for (const auto& constraint : data.Constraints) {
        PutWide(writer, AnsiToWide(constraint.Name));
        PutExpression(writer, constraint.Expression);
        PutWide(writer, constraint.Text2);
    }

    std::vector<const TVlxForeignKeyDef*> foreignKeys;
    for (int32_t i = 0; data.ForeignKeys && i < data.ForeignKeys->GetCount(); ++i)
        if (auto* key = data.ForeignKeys->ItemAs<TVlxForeignKeyDef>(i))
            foreignKeys.push_back(key);
    PutCount(writer, foreignKeys.size());
    for (const auto* key : foreignKeys) {
        PutWide(writer, AnsiToWide(key->Name()));
        PutWide(writer, key->GetColumnsWide());
        PutWide(writer, AnsiToWide(key->ParentTable));
        PutWide(writer, key->GetParentColumnsWide());
        writer.WriteByte(key->UpdateAction);
        writer.WriteByte(key->DeleteAction);
    }
    return writer.Bytes;
}

std::string WriteHeader5(TVlxTableHeaderData& data, const std::u16string& password,
                         std::unique_ptr<TVlxEncryption>& encryption, const std::string& fileName)
{
    const uint8_t mode = data.EncryptionMode;
    if (mode == temProtection && password.size() > Level5PasswordChars)
        RaiseEngineError(186, Utf8ToWide(fileName));
    std::unique_ptr<TVlxEncryption> cipher = VlxCrypt::CreateEncryption(mode, password);
    if (!cipher)
        RaiseEngineError(186, Utf8ToWide(fileName));

    std::string block = BuildDefinitions5(data, password);
    // Tested before the size is narrowed to 32 bits, and again below because padding can carry a
    // block over the limit.
    if (static_cast<int64_t>(block.size()) > Level5MaxBlockLength)
        CreationFailed();
    const int32_t length = Level5BlockLength(static_cast<int32_t>(block.size()));
    if (length > Level5MaxBlockLength)
        CreationFailed();
    // The padding is added before enciphering, so the cipher runs over the full length and
    // ReadHeader5 can decipher that same length.
    block.resize(static_cast<size_t>(length), '\0');
    cipher->Encrypt(block.data(), length);

    TVlxHeaderWriter writer;
    writer.WriteInteger(static_cast<int32_t>(VlxTableMagic));
    writer.WriteWord(5);
    writer.WriteByte(mode);
    writer.WriteInteger(data.Fixed.RecordCount);
    writer.WriteInteger(0);
    // Lands at byte 15: 4 for the magic number, 2 for the level, 1 for the mode, 4 for the record
    // count and 4 zeros. AutoIncOffset relies on this, so nothing before it may change size.
    writer.WriteInteger(data.NextAutoInc);
    writer.WriteInteger(0);
    // The wide names win when there are some; otherwise the names of the fixed part are widened
    // and written.
    std::vector<std::u16string> names = data.IndexNames5;
    if (names.empty())
        for (const auto& name : data.Fixed.IndexNames)
            names.push_back(AnsiToWide(name));
    WriteIndexNames5(writer, names);
    writer.WriteInteger(length);
    writer.Bytes += block;

    // The caller's data changes from here on, after the checks above have passed. HeaderSize must
    // be taken before the bytes are moved out at the end.
    data.Fixed.Level = 5;
    data.Fixed.ColumnCount = static_cast<int32_t>(data.Columns.size());
    data.HeaderSize = static_cast<int64_t>(writer.Bytes.size());
    data.AutoIncOffset = HasRecordId(data.Columns) ? 15 : 0;
    encryption = std::move(cipher);
    return std::move(writer.Bytes);
}

int64_t ReadHeader5(const std::string& bytes, int64_t fileSize, const std::u16string& password,
                    TVlxTableHeaderData& data, std::unique_ptr<TVlxEncryption>& encryption,
                    const std::string& fileName)
{
    TVlxHeaderReader reader(bytes, fileName);
    if (reader.ReadCardinal() != VlxTableMagic || reader.ReadWord() != 5)
        reader.Damaged();
    const uint8_t mode = reader.ReadByte();
    if (mode < temNone || mode > temRijndael)
        reader.Damaged();
    std::unique_ptr<TVlxEncryption> cipher = VlxCrypt::CreateEncryption(mode, password);
    if (!cipher)
        WrongPassword();
    const int32_t recordCount = reader.ReadInteger();
    reader.Skip(4);
    const int32_t nextAutoInc = reader.ReadInteger();
    reader.Skip(4);
    if (recordCount < 0)
        reader.Damaged();
    std::vector<std::u16string> names = ReadIndexNames5(reader);
    const int64_t length = reader.ReadInteger();
    if (length > Level5MaxBlockLength || !Level5BlockLengthFits(length, fileSize))
        reader.Damaged();
    const int64_t headerSize = static_cast<int64_t>(Level5BlockOffset) + length;
    // With too few bytes the needed size is returned while data and encryption stay untouched. The
    // caller must compare the result with what it passed and call again with at least that many
    // bytes.
    if (static_cast<int64_t>(bytes.size()) < headerSize)
        return headerSize;

    // A copy is needed because Decrypt works in place and the caller's bytes are constant.
    std::string block = bytes.substr(Level5BlockOffset, static_cast<size_t>(length));
    cipher->Decrypt(block.data(), static_cast<int32_t>(length));
    TDefinitions5 defs = ReadDefinitions5(block, mode, password, fileName);

    // The key names are matched while defs still holds the columns; further down they are moved
    // into data.
    TVlxHeaderKeyDescription key {};
    SetKeyColumnNames(defs.Columns, defs.KeyColumnNames, key);

    data.Fixed = TVlxTableHeaderFixed();
    data.Fixed.Level = 5;
    data.WidthsLessOne = defs.WidthsLessOne;
    data.Fixed.LanguageDriver = defs.LanguageDriver;
    data.Fixed.RecordCount = recordCount;
    data.Fixed.RecordSize = defs.RecordSize;
    data.Fixed.ColumnCount = static_cast<int32_t>(defs.Columns.size());
    data.Fixed.Capacity = defs.Capacity;
    data.Fixed.IndexNameCount = static_cast<int32_t>(names.size());
    // The names are kept in both forms. This loop and the count above must run before names is
    // moved away.
    for (const auto& name : names)
        data.Fixed.IndexNames.push_back(WideToAnsi(name));
    data.IndexNames5 = std::move(names);
    data.EncryptionMode = mode;
    data.Columns = std::move(defs.Columns);
    // The level 5 block carries no ranges, so those of an earlier read must not remain.
    data.Ranges.clear();
    data.Constraints = std::move(defs.Constraints);
    ReplaceList(data.CandidateKeys, defs.CandidateKeys);
    ReplaceList(data.ForeignKeys, defs.ForeignKeys);
    data.KeyDescription = key;
    data.NextAutoInc = nextAutoInc;
    data.HeaderSize = headerSize;
    data.AutoIncOffset = HasRecordId(data.Columns) ? 15 : 0;
    encryption = std::move(cipher);
    return headerSize;
}

} // namespace VlxDataFile

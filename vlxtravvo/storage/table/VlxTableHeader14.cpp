/*
 * Turns table header data into the bytes of a level 1 to 4 header and back, and judges whether a
 * first record suits its columns. The write helpers append to one writer and the read helpers move
 * one reader forward, in the same order. The variable part carries no section marks: the level and
 * the column types, flags and counts tell the reader what comes next, so a helper and its partner
 * must change together. ReadHeader fills data as it goes and tries the password last, so data
 * holds partial results when it raises an error.
 */
#include "VlxTableHeader14.h"

#include <algorithm>
#include <cstring>

#include "SysTime.h"
#include "SysUnicode.h"
#include "VlxCharTables.h"
#include "VlxCommon.h"
#include "VlxFields.h"
#include "VlxLatin1.h"
#include "kxByteOrder.h"

namespace VlxDataFile {

namespace {

constexpr size_t kCheckChars = 10;
// Writer and reader must use the same bound for an enum value, so that a value is read back as it
// was written.
constexpr size_t kEnumValueChars = 20;
constexpr size_t kOldDefaultChars = 255;
constexpr size_t kNameChars = 40;
constexpr size_t kAnyLength = 0xFFFF;
// "The expression too long or contains too many nested levels"
constexpr int32_t kExpressionTooLong = 60;

// A default or check text: one too long for its 16-bit length is refused
// as too long, never cut.
void WriteExpression(TVlxHeaderWriter& writer, const std::u16string& text)
{
    if (text.size() > kAnyLength)
        RaiseEngineMessage(kExpressionTooLong);
    writer.WriteWide16(text);
}

std::u16string FileText(const std::string& fileName)
{
    return Utf8ToWide(fileName);
}

std::u16string WithoutAt(std::u16string text)
{
    // One mark at most is dropped: "@@A" becomes "@A", and a text without the mark stays as it is.
    if (!text.empty() && text[0] == u'@')
        text.erase(0, 1);
    return text;
}

// Enum values are kept as one text with line feeds between them.
std::vector<std::string> EnumValueList(const TColumnDefinition& column, int32_t level)
{
    std::vector<std::string> values;
    std::string all = WideToAnsi(column.EnumValues);
    size_t start = 0;
    // The second test keeps an empty text from giving one empty value. With "A\nB" start goes 0,
    // 2, 4 and ends past the size of 3; with "A\n" it reaches 2, equal to the size, and an empty
    // last value is added.
    while (start <= all.size() && !all.empty()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        values.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    // Levels below 2 keep these texts in the OEM character set; ReadHeader converts them back.
    if (level < 2)
        for (auto& value : values)
            AnsiToOemStr(value);
    // The reader takes the number of values from the low four bits of TypeDetail, so the list is
    // cut or filled with empty values to exactly that number. Two values with a TypeDetail of 3
    // get a third, empty one.
    values.resize(static_cast<size_t>(column.TypeDetail & 15));
    return values;
}

const TVlxRangeConstraint* FindRange(const std::vector<TVlxRangeConstraint>& ranges, int32_t columnNo)
{
    // Gives the first match when a column has several ranges. The pointer goes into the caller's
    // vector and holds until that vector changes.
    for (const auto& range : ranges)
        if (range.ColumnNo == columnNo)
            return &range;
    return nullptr;
}

void WriteVerifyBlock(TVlxHeaderWriter& writer, const TVlxTableHeaderData& data, TVlxEncryption& cipher)
{
    // Random letters fill the block, then two of them are overwritten with numbers.
    // VerifyBlockFits looks for these numbers after deciphering, which is how a wrong key shows
    // itself at level 4.
    std::u16string block(VerifyBlockChars, u'a');
    for (auto& c : block)
        c = static_cast<char16_t>(u'a' + Random(26));
    block[VerifyRecordSizePos] = static_cast<char16_t>(data.Fixed.RecordSize);
    block[VerifyColumnCountPos] = static_cast<char16_t>(data.Fixed.ColumnCount);
    TVlxHeaderWriter chars;
    for (char16_t c : block)
        chars.WriteWord(c);
    // The 40 characters become 80 bytes and are enciphered apart from the writer, because the
    // count in front of them stays readable: ReadHeader checks it before it has a cipher.
    cipher.Encrypt(chars.Bytes.data(), static_cast<int32_t>(chars.Bytes.size()));
    writer.WriteWord(VerifyBlockChars);
    writer.Bytes += chars.Bytes;
}

void WriteDefaults(TVlxHeaderWriter& writer, const TTableDefinition& columns, int32_t level)
{
    if (level < 4) {
        // Up to level 3 no column number is stored. The flag tells the reader which column a text
        // belongs to, so a flagged column writes its text even when it is empty.
        for (const auto& column : columns) {
            if (!(column.Flags & cfHasDefault))
                continue;
            std::string text = WideToAnsi(column.DefaultText);
            if (level < 2)
                AnsiToOemStr(text);
            writer.WriteShort(text, kOldDefaultChars);
        }
        return;
    }
    // Level 4 goes by the text and not by the flag: a count comes first, then pairs of column
    // number and text. Texts in columns 2 and 5 give the count 2, then 2 with its text, then 5
    // with its text.
    uint16_t count = 0;
    for (const auto& column : columns)
        count += column.DefaultText.empty() ? 0 : 1;
    writer.WriteWord(count);
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].DefaultText.empty())
            continue;
        writer.WriteWord(static_cast<uint16_t>(i + 1));
        WriteExpression(writer, columns[i].DefaultText);
    }
}

void WriteRanges(TVlxHeaderWriter& writer, const TVlxTableHeaderData& data, int32_t level)
{
    for (size_t i = 0; i < data.Columns.size(); ++i) {
        if (!(data.Columns[i].Flags & cfHasRange))
            continue;
        const TVlxRangeConstraint* range = FindRange(data.Ranges, static_cast<int32_t>(i + 1));
        // A flagged column without a constraint still writes zeros for both bounds, since
        // ReadRanges expects a pair for each flagged column.
        const double minimum = range ? range->Minimum : 0;
        const double maximum = range ? range->Maximum : 0;
        // Below level 2 a bound is a six-byte real, 12 bytes a column; later levels store doubles,
        // 16 bytes a column.
        if (level < 2) {
            uint8_t real[6];
            VlxFields::DoubleToReal48(minimum, real);
            writer.Bytes.append(reinterpret_cast<const char*>(real), 6);
            VlxFields::DoubleToReal48(maximum, real);
            writer.Bytes.append(reinterpret_cast<const char*>(real), 6);
        } else {
            writer.WriteDouble(minimum);
            writer.WriteDouble(maximum);
        }
    }
}

void WriteKeysAndConstraints(TVlxHeaderWriter& writer, const TVlxTableHeaderData& data)
{
    const int32_t keyCount = data.CandidateKeys ? data.CandidateKeys->GetCount() : 0;
    writer.WriteWord(static_cast<uint16_t>(keyCount));
    for (int32_t i = 0; i < keyCount; ++i) {
        auto* key = data.CandidateKeys->ItemAs<TVlxCandidateKeyDef>(i);
        // An entry that gives no candidate key still takes its place, as a zero byte and two empty
        // texts, because the count written above includes it.
        writer.WriteByte(key && key->Primary ? 1 : 0);
        writer.WriteString8(key ? key->Name() : std::string());
        writer.WriteString8(key ? WideToAnsi(key->GetColumnsWide()) : std::string());
    }
    writer.WriteWord(static_cast<uint16_t>(data.Constraints.size()));
    for (const auto& constraint : data.Constraints) {
        writer.WriteString8(constraint.Name);
        WriteExpression(writer, constraint.Expression);
    }
    const int32_t foreignCount = data.ForeignKeys ? data.ForeignKeys->GetCount() : 0;
    writer.WriteWord(static_cast<uint16_t>(foreignCount));
    for (int32_t i = 0; i < foreignCount; ++i) {
        auto* key = data.ForeignKeys->ItemAs<TVlxForeignKeyDef>(i);
        if (!key) {
            // An empty entry in the layout used below: four empty texts of 2 length bytes each and
            // three action bytes, 4 * 2 + 3 = 11.
            writer.WriteZeros(11);
            continue;
        }
        writer.WriteString8(key->Name());
        writer.WriteString8(key->ParentTable);
        // The parent's columns go before the key's own columns in the file, while the constructor
        // of TVlxForeignKeyDef takes them the other way round.
        writer.WriteWide16(key->GetParentColumnsWide());
        writer.WriteWide16(key->GetColumnsWide());
        writer.WriteByte(key->UpdateAction);
        writer.WriteByte(key->UpdateAction);
        writer.WriteByte(key->DeleteAction);
    }
}

void ReadDefaults(TVlxHeaderReader& reader, TTableDefinition& columns, int32_t level)
{
    if (level < 4) {
        for (auto& column : columns) {
            if (!(column.Flags & cfHasDefault))
                continue;
            std::string text = reader.ReadShort(kOldDefaultChars);
            if (level < 2)
                OemToAnsiStr(text);
            column.DefaultText = AnsiToWide(text);
        }
        return;
    }
    const int32_t count = reader.ReadWord();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t columnNo = reader.ReadWord();
        std::u16string text = WithoutAt(reader.ReadWide16(kAnyLength));
        // Column numbers start at 1 and the index is one less, so 0 or a number above the column
        // count must be refused before the index is used. When a number occurs twice, the later
        // text stays.
        if (columnNo < 1 || columnNo > static_cast<int32_t>(columns.size()))
            reader.Damaged();
        columns[static_cast<size_t>(columnNo - 1)].DefaultText = std::move(text);
    }
}

void ReadRanges(TVlxHeaderReader& reader, TVlxTableHeaderData& data, int32_t level)
{
    data.Ranges.clear();
    for (size_t i = 0; i < data.Columns.size(); ++i) {
        if (!(data.Columns[i].Flags & cfHasRange))
            continue;
        TVlxRangeConstraint range;
        // The stored pair has no column number; it follows from the place of the flagged column,
        // counted from 1.
        range.ColumnNo = static_cast<int16_t>(i + 1);
        if (level < 2) {
            uint8_t real[6];
            for (auto& b : real)
                b = reader.ReadByte();
            range.Minimum = VlxFields::Real48ToDouble(real);
            for (auto& b : real)
                b = reader.ReadByte();
            range.Maximum = VlxFields::Real48ToDouble(real);
        } else {
            range.Minimum = reader.ReadDouble();
            range.Maximum = reader.ReadDouble();
        }
        data.Ranges.push_back(range);
    }
}

void ReadKeysAndConstraints(TVlxHeaderReader& reader, TVlxTableHeaderData& data)
{
    if (data.CandidateKeys)
        data.CandidateKeys->Clear();
    int32_t count = reader.ReadWord();
    for (int32_t i = 0; i < count; ++i) {
        const bool primary = reader.ReadByte() != 0;
        std::string name = reader.ReadString8(kAnyLength);
        std::string columns = reader.ReadString8(kAnyLength);
        // The texts are read even when the caller gave no list, as the reader must pass them to
        // reach the constraints.
        if (data.CandidateKeys)
            data.CandidateKeys->Add(new TVlxCandidateKeyDef(name, columns, primary));
    }
    data.Constraints.clear();
    count = reader.ReadWord();
    for (int32_t i = 0; i < count; ++i) {
        TConstraint constraint;
        constraint.Name = reader.ReadString8(kAnyLength);
        constraint.Expression = WithoutAt(reader.ReadWide16(kAnyLength));
        data.Constraints.push_back(std::move(constraint));
    }
    if (data.ForeignKeys)
        data.ForeignKeys->Clear();
    count = reader.ReadWord();
    for (int32_t i = 0; i < count; ++i) {
        std::string name = reader.ReadString8(kAnyLength);
        std::string parentTable = reader.ReadString8(kAnyLength);
        std::u16string parentColumns = reader.ReadWide16(kAnyLength);
        std::u16string childColumns = reader.ReadWide16(kAnyLength);
        const uint8_t update = reader.ReadByte();
        // The update action is stored twice; the first copy is used and this one is stepped over
        // to reach the delete action.
        reader.ReadByte();
        const uint8_t remove = reader.ReadByte();
        if (data.ForeignKeys)
            data.ForeignKeys->Add(
                new TVlxForeignKeyDef(name, childColumns, parentTable, parentColumns, update, remove));
    }
}

// The deciphered verification block must carry the record size and the
// column count; in modes 1 and 2 nothing is enciphered and a block written
// with other positions is accepted.
bool VerifyBlockFits(const std::string& chars, const TVlxTableHeaderData& data, uint8_t mode)
{
    if (mode == temNone || mode == temProtection)
        return true;
    // A position counts 16-bit characters, so it is doubled for the byte offset: 11 gives bytes 22
    // and 23, 27 gives bytes 54 and 55.
    auto at = [&](int32_t pos) { return int32_t(kxLE::GetU16(chars.data() + 2 * pos)); };
    return at(VerifyRecordSizePos) == data.Fixed.RecordSize
        && at(VerifyColumnCountPos) == data.Fixed.ColumnCount;
}

int32_t ReadInt(const uint8_t* p, int32_t bytes)
{
    return bytes == 2 ? kxLE::GetI16(p) : kxLE::GetI32(p);
}

} // namespace

std::string WriteHeader(TVlxTableHeaderData& data, const std::u16string& password,
                        std::unique_ptr<TVlxEncryption>& encryption, const std::string& fileName)
{
    const int32_t level = data.Fixed.Level;
    // Must be set before the writing starts: the verification block carries this count, and
    // ReadHeader compares it with the one in the fixed part.
    data.Fixed.ColumnCount = static_cast<int32_t>(data.Columns.size());
    // A header this routine writes must read back.
    for (const auto& column : data.Columns)
        if (IsKnownType(column.Type) && !WidthFits(column.Type, column.Width + 1, level))
            RaiseEngineError(3, u"Internal file creation error");
    TVlxHeaderWriter writer;
    WriteFixedHeader(writer, data.Fixed);
    WriteColumnRecords(writer, data.Columns, level);

    // Every mode but the first needs a password; the cipher comes from the
    // check text the way it will when the file is opened.
    std::string check;
    uint8_t mode = temNone;
    // The order of the tests matters: PasswordCheckText fills check, and CheckPassword then uses
    // it to set mode and encryption.
    if ((data.EncryptionMode != temNone && password.empty())
        || !PasswordCheckText(data.EncryptionMode, level, password, check)
        || !CheckPassword(check, level, password, mode, encryption))
        RaiseEngineError(186, FileText(fileName));
    data.EncryptionMode = mode;
    writer.Bytes += EncodeCheckField(check);
    if (level >= 4)
        WriteVerifyBlock(writer, data, *encryption);

    for (const auto& column : data.Columns) {
        if (column.Type != ftEnum)
            continue;
        for (const auto& value : EnumValueList(column, level))
            writer.WriteShort(value, kEnumValueChars);
    }
    WriteDefaults(writer, data.Columns, level);
    WriteRanges(writer, data, level);
    if (level >= 4)
        WriteKeysAndConstraints(writer, data);
    data.AutoIncOffset = 0;
    if (HasRecordId(data.Columns)) {
        writer.Bytes.append(reinterpret_cast<const char*>(data.KeyDescription.data()),
                            data.KeyDescription.size());
        // Taken before the number is written, so it is the place of the number itself. It stays 0
        // for a table without a record id column.
        data.AutoIncOffset = static_cast<int64_t>(writer.Bytes.size());
        writer.WriteInteger(data.NextAutoInc);
    }
    data.HeaderSize = static_cast<int64_t>(writer.Bytes.size());
    return writer.Bytes;
}

void ReadHeader(const std::string& bytes, int32_t level, const std::u16string& password,
                TVlxTableHeaderData& data, std::unique_ptr<TVlxEncryption>& encryption,
                const std::string& fileName)
{
    TVlxHeaderReader reader(bytes, fileName);
    data.Fixed = ReadFixedHeader(reader, level);
    if (data.Fixed.RecordSize > 32767)
        reader.Damaged();
    data.Columns = ReadColumnRecords(reader, level, data.Fixed.ColumnCount);

    int32_t used = 0;
    for (auto& column : data.Columns) {
        // A field must hold its type's value: the readers of a record take
        // the type from here and the width from here.
        if (!WidthFits(column.Type, column.Width + 1, level))
            reader.Damaged();
        // Width is one less than the bytes of the field, so a Width of 10 adds 11. The sum may
        // stay below the record size but not pass it.
        used += column.Width + 1;
        if (column.LinkTable == "@")
            column.LinkTable = OwnTableName(fileName);
        // Lowers the type detail of a string when it equals the full width and passes this limit.
        // With Kind and name length adding up to 12 the limit is 65, so a width and detail of 100
        // give a detail of 65.
        const int32_t cut = 77 - column.Kind - static_cast<int32_t>(column.Name.size());
        if (column.Type == ftString && column.TypeDetail == column.Width && column.TypeDetail > cut)
            column.TypeDetail = static_cast<int16_t>(cut);
    }
    if (used > data.Fixed.RecordSize)
        reader.Damaged();

    std::string check = reader.ReadShort(kCheckChars);
    VlxCrypt::ScrambleText(check);
    std::string verify;
    if (level >= 4) {
        if (reader.ReadWord() != VerifyBlockChars)
            reader.Damaged();
        // Kept as raw bytes, since there is no cipher until CheckPassword has run at the end.
        // Damage found on the way is therefore reported before a wrong password.
        for (int32_t i = 0; i < 2 * VerifyBlockChars; ++i)
            verify.push_back(static_cast<char>(reader.ReadByte()));
    }

    for (auto& column : data.Columns) {
        if (column.Type != ftEnum)
            continue;
        std::u16string values;
        for (int32_t i = 0; i < (column.TypeDetail & 15); ++i) {
            std::string value = reader.ReadShort(kEnumValueChars);
            if (level < 2)
                OemToAnsiStr(value);
            // The test goes by the index and not by the text so far, so an empty first value keeps
            // its place: "" and "B" give "\nB", which EnumValueList splits into the same two
            // values.
            if (i > 0)
                values += u'\n';
            values += AnsiToWide(value);
        }
        column.EnumValues = values;
    }
    ReadDefaults(reader, data.Columns, level);
    ReadRanges(reader, data, level);
    if (level >= 4)
        ReadKeysAndConstraints(reader, data);
    else
        data.Constraints.clear();
    // A table without a record id column stores neither the key description nor the next value, so
    // both must be cleared here.
    data.KeyDescription.fill(0);
    data.NextAutoInc = 0;
    data.AutoIncOffset = 0;
    if (HasRecordId(data.Columns)) {
        for (size_t i = 0; i < data.KeyDescription.size(); ++i)
            data.KeyDescription[i] = reader.ReadByte();
        // Ten entries of five bytes begin with a column number, so entry 2 starts at byte 10. Zero
        // passes; a number above the column count is damage.
        for (size_t entry = 0; entry < 10; ++entry) {
            const int32_t columnNo = kxLE::GetU16(&data.KeyDescription[5 * entry]);
            if (columnNo > static_cast<int32_t>(data.Columns.size()))
                reader.Damaged();
        }
        data.AutoIncOffset = static_cast<int64_t>(reader.Position());
        data.NextAutoInc = reader.ReadInteger();
    }
    data.HeaderSize = static_cast<int64_t>(reader.Position());

    uint8_t mode = temNone;
    bool ok = CheckPassword(check, level, password, mode, encryption);
    if (ok && level >= 4) {
        encryption->Decrypt(verify.data(), static_cast<int32_t>(verify.size()));
        ok = VerifyBlockFits(verify, data, mode);
    }
    if (!ok) {
        // Leaves the caller without a cipher even where CheckPassword made one and the
        // verification block then failed.
        encryption.reset();
        RaiseEngineError(38, FileText(fileName));
    }
    data.EncryptionMode = mode;
}

bool CheckFirstRecord(const TTableDefinition& columns, const void* record, int32_t recordSize)
{
    const auto* bytes = static_cast<const uint8_t*>(record);
    int32_t offset = 0;
    for (const auto& column : columns) {
        const int32_t width = column.Width + 1;
        // Fields lie one after another: Widths of 10 and 3 put the second field at byte 11 and the
        // end at 15. A field reaching past recordSize fails the record before its bytes are looked
        // at.
        if (offset + width > recordSize)
            return false;
        const uint8_t* field = bytes + offset;
        offset += width;
        switch (column.Type) {
        case ftString:
            if (width > 0 && field[0] > column.Width)
                return false;
            break;
        case ftWideString:
            if (width >= 2 && kxLE::GetU16(field) > width / 2)
                return false;
            break;
        case ftEnum:
            // An enum has at most 15 values, as their count is kept in four bits.
            if (width >= 1 && field[0] > 15)
                return false;
            break;
        case ftTime: {
            const int32_t size = column.TypeDetail <= 2 ? 2 : 4;
            // A time is two or four bytes by its type detail. A field too short for that is passed
            // over and does not fail the record; the cases below do the same.
            if (width >= size && ReadInt(field, size) < 0)
                return false;
            break;
        }
        case ftDateTime:
            if (width >= 8 && ReadInt(field + 4, 4) < 0)
                return false;
            break;
        case ftLink:
        case ftRecordId:
            if (width >= 4 && ReadInt(field, 4) < 0)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace VlxDataFile

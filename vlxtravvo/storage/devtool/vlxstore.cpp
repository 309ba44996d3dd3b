// vlxstore: a developer's look into a table data file of a directory
// database. Not shipped.
//
//   vlxstore header <table.dat> [password]   the header: level, counts, columns, index names
//   vlxstore dump <table.dat> [password]     every record's fields
//   vlxstore dump <database> <table.dat> [password]
//       every record of a table of a folder or single-file (".vlxd")
//       database, opened as the engine opens a database, with the values of
//       its memo, wide-memo and blob columns (a blob as its length and its
//       first bytes in hex)
//
// A password of "-" is read from the first line of the standard input; with
// no password argument VLXSTORE_PASSWORD is used when set. Passwords are
// never printed. Exit status: 0 ok, 1 failure, 2 usage.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "SysFormat.h"
#include "SysNumbers.h"
#include "SysUnicode.h"
#include "VlxCommon.h"
#include "VlxDataFile.h"
#include "VlxDate.h"
#include "VlxFields.h"
#include "VlxDatabaseStorage.h"
#include "VlxMessages.h"
#include "VlxTableFiles.h"
#include "WinFiles.h"
#include "kxCompoundFileIntf.h"
#include "kxOSFileSystem.h"

namespace {

// The type code is the index into the table, so the order of the names must follow the codes.
// Codes 14 and 15 have no name, and codes from 22 on fall outside the table; both give "?".
const char* TypeName(uint8_t type)
{
    static const char* const names[]
        = {"Char",    "String",   "Int16",      "Float",    "Byte",     "Boolean", "Date", "Memo",
           "Enum",    "RecordId", "Link",       "Blob",     "Relation", "Time",    "?",    "?",
           "LongInt", "DateTime", "WideString", "WideMemo", "Int64",    "Guid"};
    return type < sizeof(names) / sizeof(names[0]) ? names[type] : "?";
}

std::string Text(const std::string& ansi)
{
    return AnsiToUtf8(ansi);
}

// Pads with zeros to a fixed width, as in 2024-03-05. A packed value of 0 isn't treated here; for
// date columns FieldText sorts it out first.
std::string DateText(int32_t packed)
{
    int32_t y = 0, m = 0, d = 0;
    VlxDate::DecodeDate(packed, y, m, d);
    return Format("%.4d-%.2d-%.2d", {y, m, d});
}

// For example, 3723004 milliseconds give 01:02:03.004.
std::string MsText(int32_t ms)
{
    int32_t h = 0, n = 0, s = 0, z = 0;
    VlxDate::DecodeMilliSeconds(ms, h, n, s, z);
    return Format("%.2d:%.2d:%.2d.%.3d", {h, n, s, z});
}

// Gives the usual form of 8-4-4-4-12 hex digits in braces. The last two groups both come from the
// eight bytes of D4, with the hyphen put in before its third byte.
std::string GuidText(const TGUID& g)
{
    std::string text = Format("{%.8x-%.4x-%.4x-", {int64_t(g.D1), int32_t(g.D2), int32_t(g.D3)});
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            text += "-";
        text += Format("%.2x", {int32_t(g.D4[i])});
    }
    return text + "}";
}

// Names stand one per line in EnumValues and count from 1. With "red\ngreen\nblue" and value 2,
// the loop steps once past a line end to position 4, and the result is "2 (green)". A value of 4
// runs out of lines and gives just "4", as does any number without a name.
std::string EnumText(const TColumnDefinition& column, uint8_t value)
{
    const std::string all = WideToUtf8(column.EnumValues);
    size_t start = 0;
    for (uint8_t i = 1; i < value && start != std::string::npos; ++i) {
        start = all.find('\n', start);
        if (start != std::string::npos)
            ++start;
    }
    if (value == 0 || start == std::string::npos)
        return std::to_string(value);
    // For the last name no line end is found, and the huge length that results is cut by substr to
    // the rest of the text.
    return std::to_string(value) + " (" + all.substr(start, all.find('\n', start) - start) + ")";
}

// A field as text; "null" when it holds no value.
std::string FieldText(const TColumnDefinition& column, const std::string& record, int32_t offset, int level)
{
    const char* r = record.data();
    // The definition holds the width less one, while the field readers want the full width.
    const int32_t width = column.Width + 1;
    const bool option = (column.Flags & cfFlagByte) != 0;
    // Used for link columns only; the other types that take such an option get the one from
    // cfFlagByte.
    const bool linkOption = (column.Flags & cfIdFlag) != 0;
    // The text is worked out before this call even when the field holds no value, and is then
    // dropped.
    auto or_null = [](bool present, const std::string& text) { return present ? text : std::string("null"); };
    switch (column.Type) {
    case ftChar: {
        char c = 0;
        bool present = GetFieldChar(r, offset, width, c, level, option);
        return or_null(present, Text(std::string(1, c)));
    }
    case ftString: {
        std::string s;
        bool present = GetFieldString(r, offset, width, s, level, option);
        return or_null(present, "\"" + Text(s) + "\"");
    }
    case ftInt16: {
        int16_t v = 0;
        bool present = GetFieldSmallInt(r, offset, width, v, level, option);
        return or_null(present, std::to_string(v));
    }
    case ftFloat: {
        double v = 0;
        bool present = GetFieldFloat(r, offset, width, v, level, option);
        return or_null(present, FloatToStr(v));
    }
    case ftByte:
    case ftBoolean: {
        uint8_t v = 0;
        bool present = GetFieldByte(r, offset, width, v, level, option);
        // Booleans are read as bytes, and any value but 0 counts as true.
        if (column.Type == ftBoolean)
            return or_null(present, v ? "true" : "false");
        return or_null(present, std::to_string(v));
    }
    case ftEnum: {
        uint8_t v = 0;
        bool present = GetFieldEnum(r, offset, width, v, level, option);
        return or_null(present, EnumText(column, v));
    }
    case ftDate: {
        int32_t v = 0;
        // The result of the read isn't used: for dates the value 0 itself means null.
        GetFieldInteger(r, offset, width, v, level, false);
        return v == 0 ? "null" : DateText(v);
    }
    case ftMemo:
    case ftBlob:
    case ftWideMemo: {
        int32_t v = 0;
        GetFieldInteger(r, offset, width, v, level, false);
        // Only the record's bytes are at hand here, so the value can be shown just as its block
        // number; 0 means there is none. DumpDatabaseTable sends these columns to BlockValueText
        // instead, which reads the contents.
        return v == 0 ? "null" : "block " + std::to_string(v);
    }
    case ftRecordId:
    case ftLongInt: {
        int32_t v = 0;
        bool present = GetFieldInteger(r, offset, width, v, level, option);
        return or_null(present, std::to_string(v));
    }
    case ftLink: {
        int32_t v = 0;
        bool present = GetFieldLink(r, offset, width, v, level, linkOption);
        return or_null(present, "-> " + std::to_string(v));
    }
    case ftRelation:
        // No bytes of the record are read for this type.
        return "(relation)";
    case ftTime: {
        int64_t v = 0;
        bool present = GetFieldTime(r, offset, width, v, level, option);
        return or_null(present, MsText(VlxDate::TimeToMilliSeconds(v)));
    }
    case ftDateTime: {
        TVlxTimeStamp v;
        bool present = GetFieldTimeStamp(r, offset, width, v, level, option);
        return or_null(present, DateText(v.Date) + " " + MsText(v.Time));
    }
    case ftWideString: {
        std::u16string s;
        bool present = GetFieldWideString(r, offset, width, s, level, option);
        return or_null(present, "\"" + WideToUtf8(s) + "\"");
    }
    case ftInt64: {
        int64_t v = 0;
        bool present = GetFieldInt64(r, offset, width, v, level, option);
        return or_null(present, std::to_string(v));
    }
    case ftGuid: {
        TGUID v;
        bool present = GetFieldGuid(r, offset, width, v, level, option);
        return or_null(present, GuidText(v));
    }
    default:
        return "?";
    }
}

// Shows what the open file object already holds and reads no records, so the file must have been
// opened before.
void PrintHeader(TVlxDataFile1& file)
{
    std::cout << "level: " << file.Level << "\n"
              << "mode: " << int(file.EncryptionMode) << "\n"
              << "records: " << file.GetRecordCount() << "\n"
              << "columns: " << file.GetColumnCount() << "\n"
              << "record size: " << file.RecordSize << "\n"
              << "header size: " << file.HeaderSize() << "\n"
              << "capacity: " << file.Capacity << "\n";
    if (file.WidthsLessOne())
        std::cout << "column widths: stored as width - 1\n";
    if (file.HasRecordId)
        std::cout << "next auto-increment: " << file.GetNextAutoInc() << "\n";
    int32_t position = 0;
    for (const auto& c : file.Columns()) {
        // Columns are numbered from 1, like the positions that ColumnOffset takes in Dump.
        std::cout << "column " << ++position << ": " << Text(c.Name) << " " << TypeName(c.Type) << " width "
                  << (c.Width + 1) << " flags " << Format("0x%x", {int64_t(c.Flags)}) << " detail "
                  << c.TypeDetail;
        if (!c.LinkTable.empty())
            std::cout << " link " << Text(c.LinkTable);
        if (!c.DefaultText.empty())
            std::cout << " default \"" << WideToUtf8(c.DefaultText) << "\"";
        std::cout << "\n";
    }
    for (int32_t i = 0; i < file.IndexNames.Count(); ++i)
        std::cout << "index " << (i + 1) << ": " << Text(file.IndexNames[i]) << "\n";
}

// Follows the file's own chain of record numbers until it yields 0 or less, reusing one buffer of
// the record size. A record that can't be read ends the dump with status 1; the records before it
// have been printed by then.
int Dump(TVlxDataFile1& file)
{
    std::string record(file.RecordSize, '\0');
    for (int32_t n = file.FirstRecordNo(); n > 0; n = file.NextRecordNo(n)) {
        if (file.ReadRecord(n, record.data()) < 0) {
            std::cerr << "vlxstore: cannot read record " << n << "\n";
            return 1;
        }
        std::cout << "record " << n << ":\n";
        int32_t position = 0;
        for (const auto& c : file.Columns())
            std::cout << "  " << Text(c.Name) << " = "
                      << FieldText(c, record, file.ColumnOffset(++position), file.Level) << "\n";
    }
    return 0;
}

// A memo, blob or wide-memo value as text: memo and wide-memo text quoted
// (line ends as \r and \n), a blob as its length and its first bytes in hex.
std::string BlockValueText(TVlxTableFiles& table, const std::vector<uint8_t>& record, int32_t column)
{
    const uint8_t type = table.Column(column).Type;
    // Block number 0 means null. This is tested first, so that a missing value differs from an
    // empty one, which gives "0 bytes" or a pair of quotes.
    if (table.ValueBlock(record, column) == 0)
        return "null";
    std::string text;
    if (type == ftBlob) {
        const std::string bytes = table.ReadBlob(record, column);
        text = std::to_string(bytes.size()) + " bytes";
        // At most 16 bytes are shown: a blob of 20 bytes gives "20 bytes:", 16 hex pairs and "
        // ...", one of exactly 16 has no dots.
        const size_t shown = std::min<size_t>(bytes.size(), 16);
        if (shown)
            text += ":";
        for (size_t i = 0; i < shown; ++i)
            text += Format(" %.2x", {int32_t(uint8_t(bytes[i]))});
        return shown < bytes.size() ? text + " ..." : text;
    }
    const std::string value = type == ftMemo ? Text(table.ReadMemo(record, column))
                                             : WideToUtf8(table.ReadWideMemo(record, column));
    // Replacing the line ends keeps each value on one line of output. Other characters, quotes
    // among them, go out unchanged, and UTF-8 sequences pass through byte by byte in their order.
    for (char c : value)
        text += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return "\"" + text + "\"";
}

// Every record of a table of a folder or single-file database, with the
// values of its memo, blob and wide-memo columns.
int DumpDatabaseTable(const std::string& databasePath, const std::string& tableFile,
                      const std::string& password)
{
    // Declared before the table that is built on it, so it is destroyed after the table.
    TVlxDatabaseStorage database;
    // Has to be set before Open for the database to be opened that way.
    database.ReadOnly = true;
    database.Open(databasePath);
    TVlxTableFiles table(database, 1, tableFile);
    table.Open(true, false, Utf8ToWide(password));
    std::vector<uint8_t> record;
    // Counts from 1 to the record count, where Dump follows the chain of record numbers. Errors
    // aren't caught here; they go up to main, which reports them.
    for (int32_t n = 1; n <= table.RecordCount(); ++n) {
        table.ReadRecord(n, record);
        // FieldText takes the record as a string and the block readers take the vector, so both
        // forms are kept.
        const std::string bytes(record.begin(), record.end());
        std::cout << "record " << n << ":\n";
        for (int32_t column = 1; column <= table.ColumnCount(); ++column) {
            const TColumnDefinition& c = table.Column(column);
            const bool block = c.Type == ftMemo || c.Type == ftBlob || c.Type == ftWideMemo;
            std::cout << "  " << Text(c.Name) << " = "
                      << (block ? BlockValueText(table, record, column)
                                : FieldText(c, bytes, table.Field(column).Offset, table.TableLevel()))
                      << "\n";
        }
    }
    return 0;
}

// A folder, or a file that is a single-file database (a table's data file
// never is one).
bool IsDatabasePath(const std::string& path)
{
    // A folder is enough by itself, whatever it contains. The compound-file test is made only for
    // a file that exists.
    return DirectoryExists(path) || (FileExists(path) && TkxCompoundFileIntf::IsCompoundFile(path));
}

// Returns the exit status, so that main can print the help and leave in one statement.
int Usage()
{
    std::cerr << "usage: vlxstore header|dump <table.dat> [password|-]\n"
                 "       vlxstore dump <database folder or .vlxd> <table.dat> [password|-]\n";
    return 2;
}

void ReportError(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const EVlxEngine*>(&error)) {
        // Only the low 16 bits select the message.
        const int32_t code = e->ErrorCode() & 0xFFFF;
        const std::string about = WideToUtf8(e->Description());
        const std::string& text = EngineMessage(code);
        // The part of the message before "%s" decides. With the message "Cannot open %s", a
        // description that starts with "Cannot open " is taken as complete and printed alone,
        // while "a.dat" is put in for "%s". A message without "%s" is compared as a whole and
        // otherwise printed in front of the description.
        const size_t place = text.find("%s");
        // Descriptions are either the whole message or what it is about.
        if (!text.empty() && about.compare(0, std::min(place, text.size()), text, 0, place) == 0)
            std::cerr << "vlxstore: " << about << "\n";
        else if (place != std::string::npos)
            std::cerr << "vlxstore: " << FormatEngineMessage(code, {about}) << "\n";
        else
            std::cerr << "vlxstore: " << text << ": " << about << "\n";
    } else {
        std::cerr << "vlxstore: " << error.what() << "\n";
    }
}

// An argument wins over the environment variable even when it is empty, since only its presence
// counts.
std::string PasswordArgument(int argc, char** argv, int index)
{
    std::string password;
    if (argc > index) {
        password = argv[index];
        // Without a line to read, the "-" itself must not be left behind as the password.
        if (password == "-" && !std::getline(std::cin, password))
            password.clear();
    } else if (const char* env = std::getenv("VLXSTORE_PASSWORD")) {
        password = env;
    }
    return password;
}

} // namespace

int main(int argc, char** argv)
{
    // The program's name counts too, so this allows two to four arguments.
    if (argc < 3 || argc > 5)
        return Usage();
    const std::string command = argv[1];
    if (command != "header" && command != "dump")
        return Usage();
    // With three arguments the last two may be a database and a table or a table and a password.
    // What the first path turns out to be decides, so a password is never tried as a table name
    // unless that path is a database.
    if (command == "dump" && argc >= 4 && IsDatabasePath(argv[2])) {
        try {
            return DumpDatabaseTable(argv[2], argv[3], PasswordArgument(argc, argv, 4));
        } catch (const std::exception& e) {
            ReportError(e);
        }
        // Reached only after an error has been reported, because the dump returns from inside the
        // try block.
        return 1;
    }
    // Four arguments make sense only in the database form handled above.
    if (argc > 4)
        return Usage();
    const std::string password = PasswordArgument(argc, argv, 3);
    const std::string path = argv[2];
    // Splits the path into the root folder and the name within it: "data/t.dat" gives "data/" and
    // "t.dat", and a bare name is looked up in the current folder.
    const size_t slash = path.find_last_of('/');
    TkxOSFileSystem fileSystem;
    fileSystem.SetRootDir(slash == std::string::npos ? "." : path.substr(0, slash + 1));
    // The file system and the page manager are declared before the file because its storage refers
    // to both; they are destroyed after it.
    TVlxPageManager manager;
    manager.IncreaseCacheLimit(4096);
    auto storage = std::make_unique<TVlxClientStorage>(manager, &fileSystem, 1);
    // Set while the storage is still held here: the next statement hands it over to the file.
    storage->FileName = slash == std::string::npos ? path : path.substr(slash + 1);
    TVlxDataFile1 file(std::move(storage), nullptr, nullptr);
    // The password must be in place before Open, which isn't given it as an argument.
    file.Password = Utf8ToWide(password);
    try {
        file.Open(true, false, nullptr, nullptr);
        // The comma makes the header command give 0, while a dump passes on its own status. The
        // result is kept so that the file is closed before returning, also when the dump stopped
        // at a record.
        const int result = command == "header" ? (PrintHeader(file), 0) : Dump(file);
        file.Close();
        return result;
    } catch (const std::exception& e) {
        ReportError(e);
    }
    return 1;
}

/*
 * Streams an engine table's rows into an XML packet through one buffered file. Open prepares the
 * XML names and attribute prefixes and writes the header, each Post checks a whole row and then
 * writes it, and Close adds the closing lines. The column vectors names_, types_, sizes_,
 * xmlNames_ and attributes_ run in parallel and are read with the same index. A row that fails the
 * check sets refused_, which turns the later Close into an abandon.
 */
#include "VlxXmlTable.h"

#include "SysUnicode.h"
#include "VlxExtText.h"
#include "VlxTableColumns.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

using VlxExtText::Copy;

// The UTF-8 bytes of every Windows-1252 byte.
const std::array<std::string, 256>& Utf8OfAnsi()
{
    // Built on the first call and kept, so WriteText pays one array lookup per non-ASCII byte;
    // byte 0xE9, for example, yields the two bytes C3 A9.
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (int b = 0; b < 256; ++b)
            t[static_cast<size_t>(b)]
                = WideToUtf8(std::u16string(1, AnsiCharToWide(static_cast<unsigned char>(b))));
        return t;
    }();
    return table;
}

// Open and Post both skip columns by this test. They have to agree, or a ROW line would carry an
// attribute that no FIELD line declares.
bool IsLeftOut(int32_t type)
{
    return type == ftGuid;
}

// Types whose value is written from the column's text (the others are
// fixed words or always empty).
bool HasTextValue(int32_t type)
{
    // Has to stay in step with WriteValue: a type that copies its text to the file but is missing
    // here would bypass the control character check.
    return !IsLeftOut(type) && type != ftLink && type != ftBlob && type != ftRelation && type != ftBoolean;
}

// Characters XML 1.0 cannot carry in any form: the controls but TAB, CR
// and LF.
bool IsForbiddenInXml(unsigned char c)
{
    // The parameter is unsigned because a signed char from 0x80 up would be negative and count as
    // a control character.
    return c < 0x20 && c != '\t' && c != '\r' && c != '\n';
}

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Letters that every XML 1.0 reader takes in a name: ASCII, "_" and the
// Latin-1 letters.
bool IsNameStart(char16_t c)
{
    // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the Latin-1
    // letters.
    return IsAsciiLetter(c) || c == u'_' || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

bool IsNameChar(char16_t c)
{
    return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// A char16_t needs at most four hexadecimal digits, so the buffer suffices; a blank becomes
// _x0020_.
std::string Escaped(char16_t c)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
    return std::string("_x") + hex + "_";
}

} // namespace

TXmlTable::~TXmlTable() = default;

// Some results hold a quote that ends fieldtype and then start a second attribute, whose closing
// quote comes from Open. A String of size 20 gives string" WIDTH="20, and Open appends the quote
// and the end of the tag. The size is used only in the default case.
std::string TXmlTable::FieldTypeText(int32_t type, int32_t size)
{
    switch (type) {
    case ftInt16:
    case ftByte:
        return "i2";
    case ftFloat:
        return "r8";
    case ftBoolean:
        return "boolean";
    case ftDate:
        return "date";
    case ftMemo:
    case ftWideMemo:
        return "bin.hex\" SUBTYPE=\"Text";
    case ftEnum:
        return "string\" WIDTH=\"40";
    case ftRecordId:
    case ftLongInt:
    case ftLink:
        return "i4";
    case ftBlob:
        return "bin.hex\" SUBTYPE=\"Binary";
    case ftRelation:
        return "";
    case ftTime:
        return "time";
    case ftDateTime:
        return "dateTime";
    case ftInt64:
        return "i8";
    default: // Char, String, WideString and codes without a type of their own
        return "string\" WIDTH=\"" + std::to_string(size);
    }
}

std::string TXmlTable::XmlName(const std::string& name)
{
    // Works on UTF-16 so that an escape shows the Unicode code point and not the ANSI byte: the
    // euro sign, byte 0x80, becomes _x20AC_.
    const std::u16string wide = AnsiToWide(name);
    if (wide.empty())
        return "_";
    const bool reservedStart = wide.size() >= 3 && (wide[0] == u'x' || wide[0] == u'X')
        && (wide[1] == u'm' || wide[1] == u'M') && (wide[2] == u'l' || wide[2] == u'L');
    // Post writes a RowState attribute of its own in each ROW, and XML forbids the same attribute
    // twice in a tag. The comparison is exact because XML names are case-sensitive; the column
    // becomes _x0052_owState.
    const bool rowState = wide == u"RowState";
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = wide[i];
        const bool allowed = i == 0 ? IsNameStart(c) && !reservedStart && !rowState : IsNameChar(c);
        // A literal "_x" would look like the start of an escape to a reader, so its underscore is
        // escaped too: a_x1 becomes a_x005F_x1.
        const bool escapeMark = c == u'_' && i + 1 < wide.size() && wide[i + 1] == u'x';
        if (allowed && !escapeMark)
            out += WideToUtf8(std::u16string(1, c));
        else
            out += Escaped(c);
    }
    return out;
}

void TXmlTable::Write(const std::string& text)
{
    if (!file_)
        throw EWriteError("Stream write error");
    file_->Write(text);
}

void TXmlTable::Write(const char* text)
{
    if (!file_)
        throw EWriteError("Stream write error");
    file_->Write(text, std::strlen(text));
}

void TXmlTable::WriteLine(const std::string& text)
{
    Write(text);
    Write("\r\n");
}

// Copies stretches of unchanged characters in one go; from marks where the pending stretch starts.
// For a<b the loop appends "a" and "&lt;" and sets from to 2, and the tail "b" follows after the
// loop.
void TXmlTable::WriteText(const std::string& text)
{
    const auto& utf8 = Utf8OfAnsi();
    out_.clear();
    // Runs of plain ASCII go as they are.
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* escape = nullptr;
        switch (c) {
        case '&':
            escape = "&amp;";
            break;
        case '<':
            escape = "&lt;";
            break;
        case '>':
            escape = "&gt;";
            break;
        case '"':
            escape = "&quot;";
            break;
        case '\t':
            escape = "&#9;";
            break;
        case '\r':
            escape = "&#13;";
            break;
        case '\n':
            escape = "&#10;";
            break;
        default:
            // This continue belongs to the for loop: a plain ASCII character stays in the pending
            // stretch. A byte from 0x80 up falls through with escape still null and is taken from
            // the table.
            if (static_cast<uint8_t>(c) < 0x80)
                continue;
        }
        out_.append(text, from, i - from);
        if (escape != nullptr)
            out_ += escape;
        else
            out_ += utf8[static_cast<uint8_t>(c)];
        from = i + 1;
    }
    // Each replacement sets from to at least 1, so 0 means that nothing was replaced and the text
    // can go out without a copy.
    if (from == 0) {
        Write(text);
        return;
    }
    out_.append(text, from, std::string::npos);
    Write(out_);
}

void TXmlTable::WriteValue(int32_t type, const std::string& value)
{
    switch (type) {
    case ftLink:
    case ftBlob:
    case ftRelation:
        return;
    case ftFloat: {
        std::string number = value;
        // XML readers expect a decimal point, so 3,14 is written as 3.14.
        const size_t comma = number.find(',');
        if (comma != std::string::npos)
            number[comma] = '.';
        WriteText(number);
        return;
    }
    case ftBoolean:
        // No value stays empty, as it does in every other column.
        if (!value.empty())
            Write(value[0] == 'T' ? "TRUE" : "FALSE");
        return;
    case ftDate:
        WriteText(VlxExtText::DateToYmd(value));
        return;
    case ftTime:
        WriteText(Copy(value, 1, 8) + Copy(value, 10, 3));
        return;
    case ftDateTime:
        // Without this return an empty value would still produce the "T" below instead of an empty
        // attribute.
        if (value.empty())
            return;
        // Both offsets are 11 higher than in the ftTime case, which skips the date part in front
        // of the time.
        WriteText(VlxExtText::DateToYmd(value) + "T" + Copy(value, 12, 8) + Copy(value, 21, 3));
        return;
    default: // texts and numbers
        WriteText(value);
    }
}

void TXmlTable::Open()
{
    if (Writing == 0)
        throw ETable("Reading an XML data packet is not supported", 0);
    fileName_ = VlxExtTable::WithDefaultExtension(fileName_, ".xml");
    file_ = std::make_unique<TExtFile>(fileName_, true);
    row_.assign(names_.size(), std::string());
    xmlNames_.clear();
    attributes_.clear();
    // Entries are made for left-out columns too, which keeps the indexes equal to those of names_.
    for (const std::string& name : names_) {
        xmlNames_.push_back(XmlName(name));
        // The prefix begins with the quote that closes the value before it. That is why Post
        // starts a row with an unclosed RowState value and ends it with a quote.
        attributes_.push_back("\" " + xmlNames_.back() + "=\"");
    }

    WriteLine("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
    WriteLine("<DATAPACKET Version=\"2.0\">");
    WriteLine("  <METADATA>");
    WriteLine("    <FIELDS>");
    for (size_t i = 0; i < names_.size(); ++i) {
        if (IsLeftOut(types_[i]))
            continue;
        Write("      <FIELD attrname=\"");
        Write(xmlNames_[i]);
        Write("\" fieldtype=\"" + FieldTypeText(types_[i], sizes_[i]));
        WriteLine("\" />");
    }
    WriteLine("    </FIELDS>");
    WriteLine("  </METADATA>");
    WriteLine("  <ROWDATA>");
}

void TXmlTable::Close()
{
    // Close and Abandon both move file_ into a local, so a second call of either ends here.
    if (!file_)
        return;
    // Released on every path, also when the closing lines cannot be written.
    std::unique_ptr<TExtFile> file = std::move(file_);
    if (refused_) {
        // No packet is left behind that a reader could take for the table.
        file->Abandon();
        return;
    }
    // Goes through the local pointer, since the Write methods use file_, which is empty by now and
    // would make them raise.
    if (Writing != 0)
        file->Write("  </ROWDATA>\r\n</DATAPACKET>\r\n");
    file->Close();
}

void TXmlTable::Abandon()
{
    if (!file_)
        return;
    std::unique_ptr<TExtFile> file = std::move(file_);
    file->Abandon();
}

// Runs before Post writes the first byte of the row, so a refused row leaves no partial line.
// Values of types that are not written from their text are not looked at.
void TXmlTable::CheckRow()
{
    for (size_t i = 0; i < names_.size() && i < row_.size(); ++i) {
        if (!HasTextValue(types_[i]))
            continue;
        for (char c : row_[i]) {
            if (!IsForbiddenInXml(static_cast<unsigned char>(c)))
                continue;
            refused_ = true;
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            throw ETable::Engine(153, Format("field %s of record %d holds the character %s, which XML "
                                             "cannot carry",
                                             {AnsiToUtf8(names_[i]), posted_ + 1, std::string(code)}));
        }
    }
}

void TXmlTable::Post()
{
    CheckPostMode();
    CheckRow();
    Write("    <ROW RowState=\"4");
    for (size_t i = 0; i < names_.size(); ++i) {
        if (IsLeftOut(types_[i]))
            continue;
        Write(attributes_[i]);
        // A row shorter than the column list gets empty attributes for the rest.
        WriteValue(types_[i], i < row_.size() ? row_[i] : std::string());
    }
    WriteLine("\" />");
    // Counted only once the whole line is written; CheckRow reports posted_ + 1 as the 1-based
    // number of the record at hand.
    ++posted_;
}

void TXmlTable::Flush()
{
    if (file_)
        file_->FlushBuffer();
}

// Without an open file the table counts as ended, so a loop that runs until Eof stops at once.
bool TXmlTable::Eof()
{
    return !file_ || file_->Position() >= file_->Size();
}

int64_t TXmlTable::GetRowCount()
{
    return file_ ? file_->Size() : 0;
}

int64_t TXmlTable::GetRowNo()
{
    return file_ ? file_->Position() : 0;
}

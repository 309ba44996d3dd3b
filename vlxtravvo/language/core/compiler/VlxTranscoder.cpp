// The transcoder: a character-level pass over a whole text that copies
// punctuation, translates operators, literals and names where they stand
// and checks no grammar beyond the balance of brackets (the interpreter
// checks the grammar when it runs the code).
#include "VlxCoreCoder.h"

#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxDate.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxLatin1.h"
#include "VlxParse.h"
#include "VlxServices.h"

using namespace VlxCode;

namespace {

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool IsDigitWide(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Only A to Z in both cases and the capitals Ä, Ö and Ü open a word. TranscodeStep asks this after
// its switch and the digit test, so a character that none of them takes ends in error 45.
bool StartsWord(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'\u00C4' || c == u'\u00D6'
        || c == u'\u00DC';
}

} // namespace

// Clears what an earlier run left in the members, runs Transcode and hands the results back
// through the references. Position, tables and code are written on failure too, so a caller must
// look at the result before using the code. CurrentTable and the host's link root are put back
// because resolving names may move them and an error can leave a table scope open.
int16_t TVlxCoreCoder::Compile(int32_t resultClassId, int16_t currentTable, int32_t& position,
                               const std::u16string& source, TVlxTableSet& tableSet, std::string& code,
                               TVlxTableSet& linkTableSet)
{
    Code.clear();
    TableSet.fill(0);
    LinkTableSet = linkTableSet;
    IVlxSessionHost* host = Host();
    const int16_t root = host ? host->GetLinkRoot() : 0;
    services_.ClearError();
    Source = source;
    // Positions count from 1 and every access reads Source[Position - 1], so 0 or a negative start
    // is raised to 1.
    Position = position < 1 ? 1 : position;
    CurrentTable = currentTable;
    resultClass_ = resultClassId;
    error_ = 0;
    ErrorText.clear();
    enumContext_ = 0;
    lastWasIn_ = false;
    depth_ = 0;
    tableScopes_.clear();
    // Class 0 means that no result class is given and skips the check; an unknown class fails with
    // 133 before a character is read.
    const int16_t result = resultClassId != 0 && !IsKnownClass(resultClassId) ? Fail(133, u"") : Transcode();
    CurrentTable = currentTable;
    if (host)
        host->SetLinkRoot(root);
    position = Position;
    tableSet = TableSet;
    code = Code;
    linkTableSet = LinkTableSet;
    if (result < 0)
        ReportCompileError(error_, ErrorText, Position, source);
    return result;
}

// Starts from the host's link table set, or an empty one without a host. Compile changes only the
// local copy, so the caller gets the tables read but not the changed link tables.
int16_t TVlxCoreCoder::CompileInSession(int32_t resultClassId, int16_t currentTable,
                                        const std::u16string& source, TVlxTableSet& tableSet,
                                        std::string& code)
{
    IVlxSessionHost* host = Host();
    TVlxTableSet linkTableSet = host ? host->GetLinkTableSet() : TVlxTableSet {};
    int32_t position = 1;
    return Compile(resultClassId, currentTable, position, source, tableSet, code, linkTableSet);
}

// Runs one step after another until the text ends or a step fails.
int16_t TVlxCoreCoder::Transcode()
{
    const uint16_t resultType
        = resultClass_ != 0 ? static_cast<uint16_t>(Vlx02::ClassIdToEasyType(resultClass_)) : uint16_t(0);
    while (Position <= static_cast<int32_t>(Source.size()) && error_ == 0) {
        // The operand type is reset before each step except at a point, because TranscodeMember
        // needs the type of the operand just written. A blank is a step too, so a point after a
        // blank sees the type of the result class instead.
        if (Source[Position - 1] != u'.')
            currentType_ = resultType;
        const int16_t result = TranscodeStep();
        if (result < 0)
            return result;
    }
    return error_ != 0 ? static_cast<int16_t>(-error_) : 0;
}

int16_t TVlxCoreCoder::TranscodeStep()
{
    const int32_t size = static_cast<int32_t>(Source.size());
    const char16_t c = Source[Position - 1];
    const char16_t next = Position < size ? Source[Position] : u'\0';
    if (IsBlank(c)) {
        ++Position;
        return 0;
    }
    // The mark left by "in" lasts for one step that is not a blank. Blanks return above this line,
    // so "in [" and "in   [" both reach TranscodeList, while any other character in between drops
    // the mark.
    const bool wasIn = lastWasIn_;
    lastWasIn_ = false;
    auto emit = [this](uint8_t byte, int32_t advance) -> int16_t {
        EmitByte(Code, byte);
        Position += advance;
        return 0;
    };
    switch (c) {
    case u':':
        // The order matters: ":=" is tried first, then a width as in ":10", and only then is the
        // colon copied as it stands.
        if (next == u'=')
            return emit(opAssign, 2);
        if (TranscodeFormat())
            return 0;
        return emit(58, 1);
    case u'.':
        if (next == u'.') {
            // Two points: the rest of the text is ignored.
            Position = size + 1;
            return 0;
        }
        return TranscodeMember();
    case u'!':
    case u'*':
    case u'+':
    case u',':
    case u'-':
    case u'/':
    case u';':
    case u'\\':
    case u']':
    case u'_':
    case u'}':
    case u'~':
        return emit(static_cast<uint8_t>(c), 1);
    case u')':
        // The depth goes down before the comparison because a scope is stored with the depth
        // outside its bracket. The test against 0 keeps a surplus ")" from making the depth
        // negative.
        if (depth_ > 0)
            --depth_;
        if (!tableScopes_.empty() && tableScopes_.back().first == depth_) {
            CurrentTable = tableScopes_.back().second;
            tableScopes_.pop_back();
        }
        return emit(static_cast<uint8_t>(c), 1);
    case u'(': {
        // Checking at depth 0 is enough, since the match of the outermost bracket covers those
        // nested in it. On failure Position moves to where the search ended: "(1 + (2)" has 8
        // characters and reports position 9.
        if (depth_ == 0) {
            int32_t at = Position;
            if (MatchBrackets(Source, at) != 0) {
                Position = at;
                return Fail(41, ErrorText);
            }
        }
        ++depth_;
        return emit(40, 1);
    }
    case u'\'':
    case u'"': {
        std::u16string text;
        // ScanQuoted moves Position past the literal itself. EmitText refuses a text whose length
        // does not fit its 16-bit count, which becomes error 60.
        const int32_t result = ScanQuoted(Source, Position, text);
        if (result < 0)
            return Fail(-result, ErrorText);
        EmitByte(Code, bcString);
        if (!EmitText(Code, text))
            return Fail(60, u"");
        currentType_ = ltString;
        return 0;
    }
    case u'#':
        return emit(opNotEqual, 1);
    case u'&':
        return emit(opAnd, 1);
    case u'|':
        return emit(opHas, 1);
    case u'=':
        return emit(opEqual, 1);
    case u'<':
        if (next == u'=')
            return emit(opLessEqual, 2);
        if (next == u'>')
            return emit(opNotEqual, 2);
        return emit(opLess, 1);
    case u'>':
        if (next == u'=')
            return emit(opGreaterEqual, 2);
        if (next == u'<')
            return emit(opNotEqual, 2);
        return emit(opGreater, 1);
    case u'?':
        if (next == u'?') {
            emit(opLike, 2);
            const int16_t result = CompileRecordLoop(bcSel, false);
            return result < 0 ? result : 0;
        }
        return emit(opLike, 1);
    // The next character is cut to its low five bits: "^M" has M = 77, and 77 & 31 = 13, a string
    // of one carriage return. At the end of the text Position stays on the "^" for the message.
    case u'^':
        if (Position >= size)
            return Fail(45, u"^");
        EmitByte(Code, bcString);
        EmitText(Code, std::u16string(1, static_cast<char16_t>(next & 31)));
        Position += 2;
        currentType_ = ltString;
        return 0;
    case u'[':
        if (wasIn)
            return TranscodeList();
        return emit(91, 1);
    case u'$': {
        ++Position;
        std::u16string name;
        if (Position <= size && Source[Position - 1] == u'{') {
            // Position is 1-based and stands on "{", so used as an index it names the first
            // character inside. In "${Name}" it is 2 and the brace is found at index 6: the name
            // has 6 - 2 = 4 characters and Position becomes 8, just past the end.
            const size_t close = Source.find(u'}', static_cast<size_t>(Position));
            if (close == std::u16string::npos)
                return Fail(45, u"<end of file>");
            name = Source.substr(static_cast<size_t>(Position), close - static_cast<size_t>(Position));
            Position = static_cast<int32_t>(close) + 2;
        } else {
            name = VlxParse::ReadIdentWide(Source, 0, Position);
        }
        const int16_t result = name.empty() ? 0 : ResolveName(name, false);
        if (result < 0)
            return result;
        return result == 0 ? Fail(50, name) : 0;
    }
    case u'{': {
        int32_t at = Position;
        if (MatchBrackets(Source, at) != 0)
            return Fail(45, u"<end of file>");
        // MatchBrackets leaves its position behind the closing brace, so two is taken off for the
        // braces: "{abc}" gives 6 - 1 - 2 = 3 characters. The name then goes through ResolveWord
        // like a bare word, unlike "${name}", which goes through ResolveName.
        const std::u16string name
            = Source.substr(static_cast<size_t>(Position), static_cast<size_t>(at - Position - 2));
        Position = at;
        const int16_t result = ResolveWord(name, false);
        if (result < 0)
            return result;
        return result == 0 ? Fail(50, name) : 0;
    }
    case u'@': {
        ++Position;
        const std::u16string name = VlxParse::ReadIdentWide(Source, 0, Position);
        const std::string narrow = WideToAnsi(name);
        // Without a NameCheck callback every "@" name is refused with 50. The length is written in
        // one byte, hence the separate limit below.
        if (name.empty() || !NameCheck || !NameCheck(narrow))
            return Fail(50, name);
        if (narrow.size() > static_cast<size_t>(kMaxByteLength))
            return Fail(60, name);
        EmitByte(Code, bcHostName);
        EmitByte(Code, static_cast<uint8_t>(narrow.size()));
        Code += narrow;
        currentType_ = ltString;
        return 0;
    }
    default:
        break;
    }
    if (IsDigitWide(c)) {
        const std::u16string number = VlxParse::ReadNumberWide(Source, Position);
        std::string literal;
        const int32_t result = EmitNumber(literal, number);
        if (result < 0)
            return Fail(-result, number);
        Code += literal;
        // EmitNumber decides from the text whether it is a number, a date, a time or a time stamp,
        // so the type is read back from the tag it wrote. Tags not listed here are the integer
        // widths.
        currentType_ = static_cast<uint8_t>(literal[0]) == bcReal ? ltReal
            : static_cast<uint8_t>(literal[0]) == bcTime          ? ltTime
            : static_cast<uint8_t>(literal[0]) == bcDate          ? ltDate
            : static_cast<uint8_t>(literal[0]) == bcTimeStamp     ? ltDateTime
                                                                  : ltInteger;
        return 0;
    }
    if (StartsWord(c))
        return TranscodeWord();
    return Fail(45, std::u16string(1, c));
}

// Answers false before anything is written or Position has moved, so the caller can go on and read
// the same characters as a colon or a word. "x R 300" writes 90, then 300 as an integer.
bool TVlxCoreCoder::TranscodeFormat()
{
    // ":" width, or "L"/"R" blank width, as an output format.
    const int32_t size = static_cast<int32_t>(Source.size());
    const char16_t c = Source[Position - 1];
    int32_t at = Position + 1;
    uint8_t tag = 58;
    // The blank must follow the letter directly; this keeps words such as "Left" out of the
    // format.
    if (c == u'L' || c == u'R') {
        if (at > size || Source[at - 1] != u' ')
            return false;
        tag = c == u'L' ? 89 : 90;
    }
    while (at <= size && IsBlank(Source[at - 1]))
        ++at;
    if (at > size || !IsDigitWide(Source[at - 1]))
        return false;
    int64_t width = 0;
    while (at <= size && IsDigitWide(Source[at - 1])) {
        // Capping at 65535 in each round keeps the value below 655360 however many digits follow,
        // so it cannot overflow.
        width = std::min<int64_t>(width * 10 + (Source[at - 1] - u'0'), 65535);
        ++at;
    }
    EmitByte(Code, tag);
    EmitInteger(Code, width);
    // An "F" counts as a suffix only when no identifier character follows; otherwise it stays in
    // the text as the start of a word.
    if (at <= size && (Source[at - 1] == u'F' || Source[at - 1] == u'f')
        && (at == size || !IsIdentCharWide(Source[at]))) {
        EmitByte(Code, bcFormatF);
        ++at;
    }
    if (at <= size && (Source[at - 1] == u'.' || Source[at - 1] == u'_')) {
        EmitByte(Code, static_cast<uint8_t>(Source[at - 1]));
        ++at;
    }
    Position = at;
    return true;
}

int16_t TVlxCoreCoder::TranscodeWord()
{
    const int32_t size = static_cast<int32_t>(Source.size());
    const char16_t c = Source[Position - 1];
    // D'…' and T'…': a time stamp written as days with fraction.
    if ((c == u'D' || c == u'd' || c == u'T' || c == u't') && Position < size
        && (Source[Position] == u'\'' || Source[Position] == u'"')) {
        // The literal is scanned with a copy of the position, so a bad quote or an invalid date is
        // reported at the letter in front. The letters D and T are handled alike.
        int32_t at = Position + 1;
        std::u16string text;
        const int32_t result = ScanQuoted(Source, at, text);
        if (result < 0)
            return Fail(-result, ErrorText);
        TVlxTimeStamp stamp;
        if (VlxDate::StrToTimeStamp(text, stamp) != 0)
            return Fail(137, text);
        Position = at;
        EmitReal(Code, VlxDate::TimeStampToFloat(stamp));
        currentType_ = ltReal;
        return 0;
    }
    if ((c == u'L' || c == u'R') && TranscodeFormat())
        return 0;
    const int32_t start = Position;
    const std::u16string word = VlxParse::ReadIdentWide(Source, 0, Position);
    if (word.empty())
        return Fail(45, std::u16string(1, c));
    const int16_t result = ResolveWord(word, false);
    if (result < 0)
        return result;
    if (result == 0) {
        // Resolving may have read further along a path, so the position is set again to just
        // behind the word: in "1 + Nosuch" it is 5 + 6 = 11.
        Position = start + static_cast<int32_t>(word.size());
        return Fail(50, word);
    }
    return 0;
}

// Writes the point first; one without an identifier behind it is simply copied. A name is looked
// up in the class of the last operand, and if that class does not know it, only an OLE or
// late-bound operand still accepts it.
int16_t TVlxCoreCoder::TranscodeMember()
{
    EmitByte(Code, 46);
    ++Position;
    if (Position > static_cast<int32_t>(Source.size()) || !IsIdentCharWide(Source[Position - 1]))
        return 0;
    const std::u16string name = VlxParse::ReadIdentWide(Source, 0, Position);
    const int32_t classId = Vlx02::EasyTypeToClassId(currentType_);
    if (classId != 0) {
        const int16_t result = ResolveMember(name, classId, false);
        if (result != 0)
            return result < 0 ? result : 0;
    }
    if (currentType_ == ltOleObject || currentType_ == ltLateBound) {
        // No class can check the name at compile time, so it is stored as text, followed by its
        // arguments if there are any.
        EmitByte(Code, bcOleMember);
        if (!EmitText(Code, name))
            return Fail(60, name);
        currentType_ = ltLateBound;
        return CompileCallArguments() < 0 ? static_cast<int16_t>(-error_) : 0;
    }
    return Fail(50, name);
}

int16_t TVlxCoreCoder::TranscodeList()
{
    // The value list after "in": "[" text "]" compiled on its own and
    // embedded with its length.
    int32_t at = Position;
    if (MatchBrackets(Source, at) != 0)
        return Fail(56, u"]");
    const int32_t innerStart = Position + 1;
    // In "2 in [1, 2]" the bracket is at 6 and the search ends at 12, so the inner text starts at
    // 7 and has 12 - 7 - 1 = 4 characters.
    std::u16string inner
        = Source.substr(static_cast<size_t>(innerStart - 1), static_cast<size_t>(at - innerStart - 1));
    std::string list;
    TVlxTableSet tables {};
    // Names inside the list may change the Enum context, so the outer one is kept for the text
    // after the bracket.
    const uint8_t savedEnum = enumContext_;
    const int16_t result = CompileInner(std::move(inner), innerStart, list, tables, true);
    enumContext_ = savedEnum;
    if (result < 0)
        return result;
    Position = at;
    EmitByte(Code, bcList);
    EmitRawInt32(Code, static_cast<int32_t>(list.size()));
    Code += list;
    // Tables read only inside the list still count as read by the whole code.
    VlxServices::RelSetAdd(TableSet, tables);
    return 0;
}

// The token scanner of the compiler's recursive-descent front end, and the
// bracket check of both front ends.
#include "VlxCoder.h"

#include <vector>

#include "VlxCodeFormat.h"
#include "VlxLatin1.h"
#include "VlxParse.h"

namespace {

// The scanner returns these codes negated, with 0 for success; the bracket check returns its code
// positive.
constexpr int32_t kIncomplete = 41;
constexpr int32_t kTokenNotAllowed = 45;

bool IsScanBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

char16_t UpAscii(char16_t c)
{
    // Only a to z are changed, by the fixed distance of 32: 'a' (97) becomes 'A' (65).
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

bool StartsWord(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || c == u'\u00C4' || c == u'\u00D6' || c == u'\u00DC';
}

// The operator byte of an operator word, 0 for any other word.
uint8_t OperatorWord(std::u16string word)
{
    // The word was passed by value, so this upper-casing leaves the caller's TokenText in its
    // original spelling.
    UpperCaseLatin1Wide(word);
    static const struct {
        const char16_t* Word;
        uint8_t Code;
    } kWords[] = {
        {u"WIE", VlxCode::opLike},
        {u"LIKE", VlxCode::opLike},
        {u"VON", VlxCode::opRange},
        {u"FROM", VlxCode::opRange},
        {u"BIS", VlxCode::opLessEqual},
        {u"UPTO", VlxCode::opLessEqual},
        {u"IN", VlxCode::opIn},
        {u"HAT", VlxCode::opHas},
        {u"ENTH\u00C4LT", VlxCode::opHas},
        {u"HAS", VlxCode::opHas},
        {u"\u00C4HNLICH", VlxCode::opSimilar},
        {u"SIMILAR", VlxCode::opSimilar},
        {u"AND", VlxCode::opAnd},
        {u"UND", VlxCode::opAnd},
        {u"OR", VlxCode::opOr},
        {u"ODER", VlxCode::opOr},
        {u"NOT", VlxCode::opNot},
        {u"NICHT", VlxCode::opNot},
        {u"MOD", VlxCode::opMod},
        {u"DIV", VlxCode::opDiv},
    };
    for (const auto& entry : kWords) {
        if (word == entry.Word)
            return entry.Code;
    }
    return 0;
}

// Finds the end of the bracketed group or quoted text that starts at the 1-based position, keeping
// a stack of the closers still due. On success position is just past the last closer: "(a[1])"
// from 1 gives 7. If the first character is neither a bracket, a quote nor a caret, the stack is
// empty at once and the scan ends successfully after that one character.
template <typename String> int32_t MatchIn(const String& text, int32_t& position, std::u16string& expected)
{
    using Char = typename String::value_type;
    const int32_t size = static_cast<int32_t>(text.size());
    std::vector<Char> closers;
    int32_t at = position;
    // A start below 1 or past the end skips the loop and ends as incomplete, with expected empty.
    while (at >= 1 && at <= size) {
        const Char c = text[at - 1];
        ++at;
        if (c == Char('\'') || c == Char('"')) {
            // Brackets between quotes do not count. Inside a group, a doubled quote reads as the
            // end of one literal and the start of the next, which leaves the nesting unchanged.
            while (at <= size && text[at - 1] != c)
                ++at;
            if (at > size) {
                expected
                    = std::u16string(1, static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(c)));
                position = at;
                return kIncomplete;
            }
            ++at;
        } else if (c == Char('(')) {
            closers.push_back(Char(')'));
        } else if (c == Char('[')) {
            closers.push_back(Char(']'));
        } else if (c == Char('{')) {
            closers.push_back(Char('}'));
        } else if (c == Char(')') || c == Char(']') || c == Char('}')) {
            // A closer must match the innermost open bracket. For "(a]" from 1, position goes back
            // to 3, the wrong character, and expected becomes ")"; a closer with no open bracket
            // leaves expected empty.
            if (closers.empty() || closers.back() != c) {
                expected = closers.empty() ? std::u16string() : std::u16string(1, char16_t(closers.back()));
                position = at - 1;
                return kIncomplete;
            }
            closers.pop_back();
        } else if (c == Char('^')) {
            // The character after a caret is skipped, so "^(" opens no group. ScanToken likewise
            // takes the caret and its follower as one token.
            ++at;
        }
        if (closers.empty()) {
            position = at;
            return 0;
        }
    }
    // The text ran out inside a group, so expected names the innermost bracket still open.
    expected = closers.empty() ? std::u16string() : std::u16string(1, char16_t(closers.back()));
    position = at;
    return kIncomplete;
}

} // namespace

// Must run before other ScanToken calls, since it sets the text and the position they share. It
// also drops the code and table set of an earlier run and scans the first token, so the caller
// starts with one token already loaded and gets that token's error, if there is one.
int32_t TVlxCoder::StartScan(const std::u16string& source, int32_t position, int16_t currentTable)
{
    Source = source;
    Position = position < 1 ? 1 : position;
    Code.clear();
    TableSet.fill(0);
    CurrentTable = currentTable;
    return ScanToken();
}

// Reads one token at Position, which is 1-based, so Source[Position - 1] is the current character.
// The result is left in TokenKind and TokenText, with TokenStart at the first character after the
// blanks. Returns 0, also at the end of the text, or a negative code with ErrorText set.
int32_t TVlxCoder::ScanToken()
{
    const int32_t size = static_cast<int32_t>(Source.size());
    while (Position <= size && IsScanBlank(Source[Position - 1]))
        ++Position;
    TokenText.clear();
    TokenStart = Position;
    if (Position > size) {
        TokenKind = tkEnd;
        return 0;
    }
    // The upper-cased character only selects the case; names and words are read from Source again
    // and so keep their spelling.
    const char16_t c = UpAscii(Source[Position - 1]);
    // A zero stands in for the follower of the last character, so the tests for two-character
    // operators fail there without reading past the text.
    const char16_t next = Position < size ? Source[Position] : u'\0';
    switch (c) {
    case u'!':
    case u')':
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
        // These characters serve as their own token kinds.
        TokenKind = static_cast<uint8_t>(c);
        ++Position;
        return 0;
    case u'(':
        TokenKind = 40;
        ++Position;
        return 0;
    case u'&':
        TokenKind = VlxCode::opAnd;
        ++Position;
        return 0;
    case u'#':
        TokenKind = VlxCode::opNotEqual;
        ++Position;
        return 0;
    case u'=':
        TokenKind = VlxCode::opEqual;
        ++Position;
        return 0;
    case u'?':
        TokenKind = VlxCode::opLike;
        ++Position;
        return 0;
    case u'@':
        TokenKind = tkAt;
        ++Position;
        return 0;
    case u'[':
        TokenKind = 91;
        ++Position;
        return 0;
    case u'|':
        TokenKind = VlxCode::opHas;
        ++Position;
        return 0;
    case u':':
        TokenKind = next == u'=' ? uint8_t(VlxCode::opAssign) : uint8_t(58);
        Position += next == u'=' ? 2 : 1;
        return 0;
    case u'<':
        TokenKind = next == u'=' ? VlxCode::opLessEqual
            : next == u'>'       ? VlxCode::opNotEqual
                                 : VlxCode::opLess;
        // Two characters are consumed only when the second belongs to the operator: "<=" and "<>"
        // advance by 2, "<a" by 1. The case for '>' also takes "><" as not equal.
        Position += next == u'=' || next == u'>' ? 2 : 1;
        return 0;
    case u'>':
        TokenKind = next == u'=' ? VlxCode::opGreaterEqual
            : next == u'<'       ? VlxCode::opNotEqual
                                 : VlxCode::opGreater;
        Position += next == u'=' || next == u'<' ? 2 : 1;
        return 0;
    case u'.':
        // Because Position jumps past the end, whatever follows the points is not scanned and
        // later calls give tkEnd again.
        if (next == u'.') {
            // Two points end the text.
            Position = size + 1;
            TokenKind = tkEnd;
            return 0;
        }
        TokenKind = 46;
        ++Position;
        return 0;
    case u'\'':
    case u'"':
        TokenKind = tkString;
        return ScanQuoted(Source, Position, TokenText);
    case u'$':
        ++Position;
        // "${name}": a name in braces after the marker, as candidate keys
        // write their columns.
        if (Position <= size && Source[static_cast<size_t>(Position - 1)] == u'{')
            return ScanToken();
        // A marked name does not go through OperatorWord, so "$AND" is a name while a bare "AND"
        // is an operator.
        TokenKind = tkName;
        TokenText = VlxParse::ReadIdentWide(Source, 0, Position);
        return 0;
    case u'{': {
        // Position is 1-based, so used as a 0-based index it points just behind the opening brace.
        // For "{ab}" at Position 1, close is 3, the text is the 2 characters from index 1, and
        // Position becomes 5.
        const size_t close = Source.find(u'}', static_cast<size_t>(Position));
        if (close == std::u16string::npos) {
            ErrorText = u"<end of file>";
            return -kTokenNotAllowed;
        }
        TokenText = Source.substr(static_cast<size_t>(Position), close - static_cast<size_t>(Position));
        Position = static_cast<int32_t>(close) + 2;
        TokenKind = tkName;
        return 0;
    }
    case u'^':
        // A caret needs a character after it, so one at the very end of the text is an error.
        if (Position >= size) {
            ErrorText = u"^";
            return -kTokenNotAllowed;
        }
        TokenKind = tkString;
        // The mask keeps the low five bits, which turns a letter into its control character
        // whatever its case: "^M" and "^m" both give 13. The result is a string token of one
        // character.
        TokenText = std::u16string(1, static_cast<char16_t>(next & 31));
        Position += 2;
        return 0;
    default:
        break;
    }
    if (c >= u'0' && c <= u'9') {
        TokenKind = tkNumber;
        TokenText = VlxParse::ReadNumberWide(Source, Position);
        return 0;
    }
    if (StartsWord(c))
        return ScanWord();
    // Reports the character as written, not the upper-cased copy.
    ErrorText = std::u16string(1, Source[Position - 1]);
    return -kTokenNotAllowed;
}

int32_t TVlxCoder::ScanWord()
{
    TokenText = VlxParse::ReadIdentWide(Source, 0, Position);
    // An operator word takes its operator byte as token kind, so the parser sees "UND" and '&' as
    // the same token; 0 means an ordinary word.
    const uint8_t op = OperatorWord(TokenText);
    TokenKind = op != 0 ? op : uint8_t(tkWord);
    return 0;
}

// Reads a literal whose opening quote stands at position. A doubled quote gives one quote
// character, and the other kind of quote is plain text: 'it''s' yields it's and moves position
// from 1 to 8.
int32_t TVlxCoder::ScanQuoted(const std::u16string& source, int32_t& position, std::u16string& text)
{
    const int32_t size = static_cast<int32_t>(source.size());
    const int32_t open = position;
    const char16_t quote = source[open - 1];
    text.clear();
    int32_t at = open + 1;
    while (at <= size) {
        const char16_t c = source[at - 1];
        if (c == quote) {
            // The test at < size keeps the look-ahead inside the text; a quote in last place can
            // only be the closing one.
            if (at < size && source[at] == quote) {
                text += quote;
                at += 2;
                continue;
            }
            position = at + 1;
            return 0;
        }
        text += c;
        ++at;
    }
    // The error text runs from the opening quote to the end, and position moves past the end
    // because no closing quote was found.
    ErrorText = source.substr(static_cast<size_t>(open - 1));
    position = size + 1;
    return -kIncomplete;
}

// The closer that was due goes into ErrorText, which the scanner's own errors use too, so it must
// be read before the next failure overwrites it.
int32_t TVlxCoder::MatchBrackets(const std::u16string& text, int32_t& position)
{
    return MatchIn(text, position, ErrorText);
}

int32_t TVlxCoder::MatchBrackets(const std::string& text, int32_t& position)
{
    return MatchIn(text, position, ErrorText);
}

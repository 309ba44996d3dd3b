// The scanner half of TSqlParser: tokens, positions and the raising of
// syntax errors at the current token.
#include "VlxSqlErrors.h"
#include "VlxSqlParser.h"

#include "SysFormat.h"
#include "SysUnicode.h"

#include <atomic>

namespace {

// Shared by all parsers of the process, hence atomic. ScanNumber loads it once per number, so a
// change made meanwhile cannot affect half a token.
std::atomic<char16_t> gLocaleDecimalSeparator {u'.'};

constexpr int16_t kIllegalToken = 45;
constexpr int16_t kNotTerminated = 97;
// How much of an unterminated block its message shows.
constexpr size_t kShownBlockLength = 20;

// Other blanks, such as the no-break space, are not skipped and end in the illegal token error of
// NextToken.
bool IsWhite(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool IsDigitChar(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The sharp s is left out on purpose of this test: IsIdentifierChar adds it, so it may continue a
// name but not start one.
bool IsUmlaut(char16_t c)
{
    return c == u'ä' || c == u'ö' || c == u'ü' || c == u'Ä' || c == u'Ö' || c == u'Ü';
}

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Letters and umlauts: where identifiers and parameter names may start.
bool IsNameStart(char16_t c)
{
    return IsAsciiLetter(c) || IsUmlaut(c);
}

// A hyphen belongs to an identifier: a-b is one word.
bool IsIdentifierChar(char16_t c)
{
    return IsNameStart(c) || c == u'ß' || IsDigitChar(c) || c == u'-' || c == u'_';
}

// Dots, colons and underscores count wherever they stand, so 12:30:00 and 1_000 are each one
// number token. Whether the text is a valid value is not checked here.
bool IsNumberChar(char16_t c)
{
    return IsDigitChar(c) || c == u'_' || c == u'.' || c == u':';
}

} // namespace

char16_t TSqlParser::LocaleDecimalSeparator()
{
    return gLocaleDecimalSeparator.load();
}

void TSqlParser::SetLocaleDecimalSeparator(char16_t separator)
{
    gLocaleDecimalSeparator.store(separator);
}

// Each turn skips white space, notes TokenStart and empties TokenText before looking at the
// character; the Scan methods rely on this. Comments restart the loop, so TokenStart never points
// at a skipped comment. Positions count from 1, and at the end of the text every further call
// gives sqEndOfStatement again.
void TSqlParser::NextToken()
{
    for (;;) {
        while (InText(Position) && IsWhite(CharAt(Position)))
            ++Position;
        TokenStart = Position;
        TokenText.clear();
        if (!InText(Position)) {
            Token = sqEndOfStatement;
            return;
        }
        const char16_t c = CharAt(Position);
        // Zero at the end of the text matches none of the second characters tested below.
        const char16_t next = InText(Position + 1) ? CharAt(Position + 1) : 0;
        auto single = [&](TSqlToken kind) {
            Token = kind;
            TokenText = std::u16string(1, c);
            ++Position;
        };
        switch (c) {
        case u'(':
            return single(sqOpenParen);
        case u')':
            return single(sqCloseParen);
        case u'*':
            return single(sqStar);
        case u'+':
            return single(sqPlus);
        case u',':
            return single(sqComma);
        case u'.':
            return single(sqDot);
        case u';':
            return single(sqSemicolon);
        case u'=':
            return single(sqEqual);
        case u'!':
            single(sqExclamation);
            if (next == u'=') {
                Token = sqNotEqual;
                TokenText += next;
                ++Position;
            }
            return;
        case u'<':
            // "<>" and "<=>" are both the not-equal token.
            single(sqLess);
            // Reads at the moved Position instead of using `next`, because two more characters may
            // follow. For "<=>" the "=" first makes sqLessEqual, then the ">" turns it into
            // sqNotEqual with all three characters as text.
            if (InText(Position) && CharAt(Position) == u'=') {
                Token = sqLessEqual;
                TokenText += u'=';
                ++Position;
            }
            if (InText(Position) && CharAt(Position) == u'>') {
                Token = sqNotEqual;
                TokenText += u'>';
                ++Position;
            }
            return;
        case u'>':
            single(sqGreater);
            if (next == u'=') {
                Token = sqGreaterEqual;
                TokenText += next;
                ++Position;
            }
            return;
        case u'|':
            // Concatenation is the plus token.  A lone bar would swallow the
            // next character, so it is refused.
            if (next != u'|')
                RaiseSyntaxError(kIllegalToken, "|");
            Token = sqPlus;
            TokenText = u"||";
            Position += 2;
            return;
        case u'-':
            // Reached only when the hyphen starts a token: "5--3" is the number 5 and a comment,
            // while "a--3" is a single identifier.
            if (next == u'-') {
                SkipLineComment();
                continue;
            }
            return single(sqMinus);
        case u'/':
            if (next == u'/') {
                SkipLineComment();
                continue;
            }
            if (next == u'*') {
                SkipBlockComment();
                continue;
            }
            return single(sqSlash);
        case u'\'':
        case u'"':
        case u'[':
            return ScanQuoted(c);
        case u'$':
            // The dollar sign is not part of the text, and the reserved words are not consulted,
            // so $select is the plain name "select". A digit may follow directly, as in $1.
            ++Position;
            while (InText(Position) && IsIdentifierChar(CharAt(Position)))
                TokenText += CharAt(Position++);
            Token = sqName;
            return;
        case u':':
            return ScanParameter();
        case u'?':
            if (!QuestionMarkParameters)
                RaiseSyntaxError(kIllegalToken, "?");
            // Raised before use, so with a count of 0 the question mark becomes "Param1" and the
            // next one read "Param2".
            ++ParameterCount;
            Token = sqParameter;
            TokenText = AnsiToWide(Format("Param%d", {ParameterCount}));
            ++Position;
            return;
        default:
            break;
        }
        if (IsDigitChar(c))
            return ScanNumber();
        if (IsNameStart(c))
            return ScanIdentifier();
        RaiseSyntaxError(kIllegalToken, WideToAnsi(std::u16string(1, c)));
    }
}

// Keeps the number as written, without converting it. With LocalNumberFormat and a comma as
// separator, 3,14 is one token; otherwise it ends before the comma.
void TSqlParser::ScanNumber()
{
    const char16_t separator = LocaleDecimalSeparator();
    while (InText(Position)) {
        const char16_t c = CharAt(Position);
        if (!IsNumberChar(c) && !(LocalNumberFormat && c == separator))
            break;
        TokenText += c;
        ++Position;
    }
    // At most one exponent is taken, and after it only digits: 1.5E-3 is one token, while 1E5.2
    // stops after 1E5 and the dot becomes the next token.
    if (InText(Position) && (CharAt(Position) == u'E' || CharAt(Position) == u'e')) {
        TokenText += CharAt(Position++);
        if (InText(Position) && (CharAt(Position) == u'+' || CharAt(Position) == u'-'))
            TokenText += CharAt(Position++);
        while (InText(Position) && IsDigitChar(CharAt(Position)))
            TokenText += CharAt(Position++);
    }
    Token = sqNumber;
}

// Inside quotes the quote written twice is one quote; inside brackets an
// opening bracket written twice is one, and a closing bracket always closes.
// The end of the text ends the token, an error only when RefuseUnterminated
// is set.
void TSqlParser::ScanQuoted(char16_t opening)
{
    const char16_t closing = opening == u'[' ? u']' : opening;
    const char16_t doubled = opening;
    Token = opening == u'\'' ? sqString : sqName;
    ++Position;
    while (InText(Position)) {
        const char16_t c = CharAt(Position);
        // The doubled character must be tested before the closing one, or the first quote of a
        // pair would end the token. 'it''s' yields it's, [a[[b] yields a[b, and '' yields an empty
        // string because the opening quote has already been passed.
        if (c == doubled && InText(Position + 1) && CharAt(Position + 1) == doubled) {
            TokenText += c;
            Position += 2;
            continue;
        }
        ++Position;
        if (c == closing)
            return;
        TokenText += c;
    }
    if (RefuseUnterminated)
        RaiseUnterminated();
}

void TSqlParser::ScanIdentifier()
{
    while (InText(Position) && IsIdentifierChar(CharAt(Position)))
        TokenText += CharAt(Position++);
    // Only the copy for the lookup is raised to upper case, and only a to z; TokenText keeps the
    // spelling of the statement. As hyphens belong to the word, order-by is looked up as a whole
    // and not as "ORDER".
    std::u16string upper = TokenText;
    for (auto& c : upper) {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
    }
    TSqlToken kind;
    Token = VlxSqlVocabulary::FindReservedWord(upper, kind) ? kind : sqIdentifier;
}

// Named parameters and question marks exclude each other, depending on QuestionMarkParameters. The
// colon is left out of the text, so :Id gives "Id", and :1 is refused because a name cannot start
// with a digit. TokenStart stays on the colon, which is where errors are reported.
void TSqlParser::ScanParameter()
{
    if (QuestionMarkParameters)
        RaiseSyntaxError(kIllegalToken, ":");
    ++Position;
    if (!InText(Position))
        RaiseSyntaxError(kIllegalToken, "");
    if (!IsNameStart(CharAt(Position)))
        RaiseSyntaxError(kIllegalToken, WideToAnsi(std::u16string(1, CharAt(Position))));
    TokenText += CharAt(Position++);
    while (InText(Position) && IsIdentifierChar(CharAt(Position)))
        TokenText += CharAt(Position++);
    Token = sqParameter;
}

// Stops on the line feed, which NextToken then skips as white space. A carriage return alone does
// not end the comment.
void TSqlParser::SkipLineComment()
{
    while (InText(Position) && CharAt(Position) != u'\n')
        ++Position;
}

// Ends after the first "*/" that begins after the opening "/*", or at the
// end of the text (an error only when RefuseUnterminated is set).
void TSqlParser::SkipBlockComment()
{
    Position += 2;
    while (InText(Position)) {
        if (CharAt(Position) == u'*' && InText(Position + 1) && CharAt(Position + 1) == u'/') {
            Position += 2;
            return;
        }
        ++Position;
    }
    if (RefuseUnterminated)
        RaiseUnterminated();
}

// The block from TokenStart to the end of the text, shortened.
void TSqlParser::RaiseUnterminated() const
{
    // TokenStart counts from 1 and substr from 0. A block of 25 characters is shown as its first
    // 20 followed by three dots.
    std::u16string block = Text.substr(static_cast<size_t>(TokenStart - 1));
    if (block.size() > kShownBlockLength)
        block = block.substr(0, kShownBlockLength) + u"...";
    RaiseSyntaxError(kNotTerminated, WideToAnsi(block));
}

// There is a single slot, so a second save overwrites the first and saves cannot be nested. After
// RestoreState, NextToken continues behind the saved token.
void TSqlParser::SaveState()
{
    saved_ = {Position, Token, TokenText, TokenStart};
}

void TSqlParser::RestoreState()
{
    Position = saved_.Position;
    Token = saved_.Token;
    TokenText = saved_.TokenText;
    TokenStart = saved_.TokenStart;
}

// Counted anew from the start of the text on each call. In "a", line feed, "b", the token b starts
// at 3 and the line feed at 2, which gives row 2 and, in TokenColumn, column 3 - 2 = 1.
int32_t TSqlParser::TokenRow() const
{
    int32_t row = 1;
    for (int32_t i = 1; i < TokenStart && InText(i); ++i) {
        if (CharAt(i) == u'\n')
            ++row;
    }
    return row;
}

int32_t TSqlParser::TokenColumn() const
{
    for (int32_t i = std::min<int32_t>(TokenStart - 1, static_cast<int32_t>(Text.size())); i >= 1; --i) {
        if (CharAt(i) == u'\n')
            return TokenStart - i;
    }
    // Without an earlier line feed the token is in the first row, where its position is also its
    // column.
    return TokenStart;
}

// Gives the whole line in which the token starts, including what follows the token, but without
// its line end.
std::string TSqlParser::TokenLine() const
{
    int32_t start = 1;
    for (int32_t i = std::min<int32_t>(TokenStart - 1, static_cast<int32_t>(Text.size())); i >= 1; --i) {
        if (CharAt(i) == u'\n') {
            start = i + 1;
            break;
        }
    }
    std::u16string line;
    for (int32_t i = start; InText(i) && CharAt(i) != u'\r' && CharAt(i) != u'\n'; ++i)
        line += CharAt(i);
    return WideToAnsi(line);
}

// Always throws, and callers depend on it: ScanParameter reads the next character right after its
// end check, and NextToken would otherwise loop on an illegal character.
void TSqlParser::RaiseSyntaxError(int16_t code, const std::string& argument) const
{
    throw ESqlParser(TokenRow(), TokenColumn(), code, argument, TokenLine());
}

// Names the token that was expected and shows the text of the one found. That text lacks quotes,
// brackets and prefixes, and is empty at the end of the statement.
void TSqlParser::Unexpected(TSqlToken expected) const
{
    throw EVlxSqlUnexpectedToken(TokenRow(), TokenColumn(), TokenName(expected), TokenTextAnsi(),
                                 TokenLine());
}

std::string TSqlParser::TokenTextAnsi() const
{
    return WideToAnsi(TokenText);
}

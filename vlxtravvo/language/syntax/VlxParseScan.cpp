// Text scanning of the engine language: blanks, tokens, numbers, paths,
// identifiers, literals and link texts.
#include "VlxParse.h"

#include "SysNumbers.h"
#include "SysUnicode.h"
#include "VlxLatin1.h"

namespace VlxParse {

namespace {

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

template <typename String> void SkipBlanksIn(const String& text, int32_t& position)
{
    // Positions below 1 are raised to 1, so the callers can index with position - 1 afterwards.
    // Line breaks are not blanks and stop the skipping.
    if (position < 1)
        position = 1;
    while (position <= static_cast<int32_t>(text.size()) && IsBlank(text[position - 1]))
        ++position;
}

// ReadToken over 8-bit or wide text with that text's identifier rule.
template <typename String, typename IsIdent>
String ReadTokenIn(const String& text, typename String::value_type extra, int32_t& position, IsIdent isIdent)
{
    SkipBlanksIn(text, position);
    const int32_t size = static_cast<int32_t>(text.size());
    String token;
    if (position > size)
        return token;
    const auto first = text[position - 1];
    if (first == '\'' || first == '"') {
        ++position;
        while (position <= size && text[position - 1] != first)
            token += text[position++ - 1];
        // The position rests on the closing mark, or one past the end when the mark is missing,
        // which is not reported. For 'ab' at position 1 the token is ab and the position 4; the
        // caller has to step over the mark.
        return token;
    }
    while (position <= size) {
        const auto c = text[position - 1];
        if (!isIdent(c) && c != '.' && (extra == 0 || c != extra))
            break;
        token += c;
        ++position;
    }
    // Dropped characters stay consumed: "abc. " yields "abc" but leaves the position at 5, behind
    // the point. A lone "." gives an empty token and still moves the position.
    while (!token.empty() && !isIdent(token.back()))
        token.pop_back();
    return token;
}

bool IsIdentifierLetter(unsigned char c)
{
    // The numbers are the Latin-1 codes of the umlauts and the sharp s. The parameter is unsigned
    // because a signed char would make them negative and no comparison would match.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 196 || c == 214 || c == 220 || c == 223
        || c == 228 || c == 246 || c == 252;
}

// Decimal digits with an optional sign, within 64 bits.
bool ParseDecimalInt64(const std::string& text, int64_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Empty text and a lone sign are refused here; the loop below would otherwise accept them as
    // 0.
    if (i == text.size())
        return false;
    uint64_t magnitude = 0;
    // The negative range reaches one further, so the smallest 64-bit integer can be read too.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Testing before multiplying keeps the product within the limit. After 922337203685477580
        // a 7 is still accepted for a positive number, an 8 only for a negative one.
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    // The negation is done unsigned, since 2^63 has no positive signed counterpart.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

enum class LiteralKind { TimeStamp, Date, Time, TooManyPoints, Number };

// Only counts the marks and leaves validity to the parsers. The order of the tests decides mixed
// texts: "1.5.2020_12:30" is a time stamp despite its two points and colon, and "12:30:15.5" is a
// time despite its point.
LiteralKind ClassifyLiteral(const std::u16string& text)
{
    int32_t points = 0, colons = 0, underscores = 0;
    for (char16_t c : text) {
        points += c == u'.';
        colons += c == u':';
        underscores += c == u'_';
    }
    if (underscores > 0)
        return LiteralKind::TimeStamp;
    if (points == 2)
        return LiteralKind::Date;
    if (colons > 0)
        return LiteralKind::Time;
    if (points >= 3)
        return LiteralKind::TooManyPoints;
    return LiteralKind::Number;
}

std::string TrimBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    // A text of blanks alone must return here, because substr throws when its start lies beyond
    // the text.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

void SkipBlanks(const std::string& text, int32_t& position)
{
    SkipBlanksIn(text, position);
}

void SkipBlanksWide(const std::u16string& text, int32_t& position)
{
    SkipBlanksIn(text, position);
}

uint16_t ReadDecimal(const std::string& text, int32_t& position)
{
    uint16_t value = 0;
    while (position >= 1 && position <= static_cast<int32_t>(text.size()) && IsDigit(text[position - 1])) {
        // The largest value that still grows is 6499, giving at most 64999, which fits 16 bits.
        // "123456" yields 12345: the 6 is dropped but still consumed.
        if (value < 6500)
            value = static_cast<uint16_t>(value * 10 + (text[position - 1] - '0'));
        ++position;
    }
    return value;
}

std::string ReadToken(const std::string& text, char extra, int32_t& position)
{
    return ReadTokenIn(text, extra, position, [](char c) { return IsIdentChar(c); });
}

std::u16string ReadTokenWide(const std::u16string& text, char16_t extra, int32_t& position)
{
    return ReadTokenIn(text, extra, position, [](char16_t c) { return IsIdentCharWide(c); });
}

std::u16string ReadIdentWide(const std::u16string& text, char16_t extra, int32_t& position)
{
    if (position < 1)
        position = 1;
    std::u16string ident;
    while (position <= static_cast<int32_t>(text.size())) {
        const char16_t c = text[position - 1];
        // Blanks are not skipped beforehand, so a blank at the position gives an empty result
        // without moving, unless it is the extra character.
        if (!IsIdentCharWide(c) && (extra == 0 || c != extra))
            break;
        ident += c;
        ++position;
    }
    while (!ident.empty() && !IsIdentCharWide(ident.back()))
        ident.pop_back();
    return ident;
}

std::u16string ReadIdentAfterBlanks(const std::u16string& text, char16_t extra, int32_t& position)
{
    SkipBlanksWide(text, position);
    return ReadIdentWide(text, extra, position);
}

std::u16string ReadNumberWide(const std::u16string& text, int32_t& position)
{
    if (position < 1)
        position = 1;
    std::u16string number;
    while (position <= static_cast<int32_t>(text.size())) {
        const char16_t c = text[position - 1];
        if (!(c >= u'0' && c <= u'9') && c != u'.' && c != u':' && c != u'_')
            break;
        number += c;
        ++position;
    }
    // Just one point is given back, so the position lands on it: "12." gives "12" with position 3,
    // while "12.." gives "12." with position 4.
    if (!number.empty() && number.back() == u'.') {
        number.pop_back();
        --position;
    }
    return number;
}

std::u16string ReadPathWide(const std::u16string& text, int32_t& position)
{
    SkipBlanksWide(text, position);
    std::u16string path;
    while (position <= static_cast<int32_t>(text.size())) {
        const char16_t c = text[position - 1];
        // Unlike the token readers, this one treats quotes as an end and trims nothing, so a final
        // "." or "\" stays in the path.
        if (!IsIdentCharWide(c) && c != u':' && c != u'\\' && c != u'.')
            break;
        path += c;
        ++position;
    }
    return path;
}

bool IsValidIdentifier(const std::string& name)
{
    // The length is counted in bytes of the 8-bit text, and the test for empty must come before
    // the first character is read. "A-1" passes, "1A" does not.
    if (name.empty() || name.size() > 40 || !IsIdentifierLetter(static_cast<unsigned char>(name[0])))
        return false;
    for (size_t i = 1; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!IsIdentifierLetter(c) && !IsDigit(static_cast<char>(c)) && c != '-' && c != '_')
            return false;
    }
    return true;
}

int32_t ParseLiteral(const std::u16string& text, TVlxVariant& value)
{
    // Dates, times and numbers are parsed from this 8-bit copy; time stamps and the classification
    // use the wide text.
    const std::string narrow = WideToAnsi(text);
    switch (ClassifyLiteral(text)) {
    case LiteralKind::TimeStamp: {
        TVlxTimeStamp stamp;
        if (VlxDate::StrToTimeStamp(text, stamp) != 0)
            return -158;
        VlxVariant::SetTimeStamp(value, stamp);
        return 0;
    }
    case LiteralKind::Date: {
        int32_t packed = 0;
        // A packed date of 0 is refused as well, even when the conversion reports success.
        if (VlxDate::StrToDate(narrow, packed) != 0 || packed == 0)
            return -158;
        // The variant receives the day number, not the packed form; ParseLiteralFloat relies on
        // that when it returns the integer as the date's value.
        VlxVariant::SetDate(value, VlxDate::DateToDayNumber(packed));
        return 0;
    }
    case LiteralKind::Time: {
        int64_t time = 0;
        if (VlxDate::StrToTime(narrow, time) != 0)
            return -158;
        VlxVariant::SetTime(value, time);
        return 0;
    }
    case LiteralKind::TooManyPoints:
        return -41;
    case LiteralKind::Number:
        break;
    }
    int64_t integer = 0;
    // Integers are tried first, so "5" becomes an integer and "5.0" goes on to the real parser, as
    // does a whole number too large for 64 bits.
    if (ParseDecimalInt64(narrow, integer)) {
        VlxVariant::SetInteger(value, false, integer);
        return 0;
    }
    double real = 0;
    if (TryStrToFloat(narrow, real)) {
        VlxVariant::SetFloat(value, false, vtFloat, real);
        return 0;
    }
    return -46;
}

int32_t ParseLiteralFloat(const std::u16string& text, double& value, int64_t& integer)
{
    TVlxVariant literal;
    const int32_t result = ParseLiteral(text, literal);
    // On an error neither output is written, and on success just the one that the result code
    // names, so the caller must look at the result before using either.
    if (result != 0)
        return result;
    switch (literal.Tag) {
    case vtInteger:
        integer = literal.Int;
        return 1;
    case vtFloat:
        value = literal.Float;
        return 0;
    case vtDate:
        value = static_cast<double>(literal.Int);
        return 0;
    case vtTime:
        // The cast comes before the division, which would otherwise drop the fraction. 6:00 is
        // 21,600,000 of 86,400,000 milliseconds and gives 0.25.
        value = static_cast<double>(VlxDate::TimeToMilliSeconds(literal.Int)) / VlxDate::MSecsPerDay;
        return 0;
    // The time stamp is the one kind of ParseLiteral result left at this point.
    default:
        value = VlxDate::TimeStampToFloat(VlxVariant::AsTimeStamp(literal));
        return 0;
    }
}

std::string FormatLinkSpec(const std::string& table1, const std::string& column1, const std::string& table2,
                           const std::string& column2)
{
    // The blanks around the table names do no harm when the text is read back, since ParseLinkSpec
    // trims both parts.
    return " " + table1 + "[" + column1 + "]= " + table2 + "[" + column2 + "]";
}

int32_t ParseLinkSpec(int32_t side, const std::string& text, std::string& table, std::string& column)
{
    // Both outputs are emptied first, so they hold no old names when an error is returned.
    table.clear();
    column.clear();
    const size_t equal = text.find('=');
    if (equal == std::string::npos)
        return -1;
    // The first "=" splits the text, and every side other than 1 means the right part. From "
    // A[x]= B[y]" side 1 gives A and x, side 2 gives B and y.
    const std::string part = side == 1 ? text.substr(0, equal) : text.substr(equal + 1);
    const size_t open = part.find('[');
    if (open == std::string::npos)
        return -2;
    table = TrimBlanks(part.substr(0, open));
    // Trimming again after the "$" removes blanks between it and the name: "$ Orders" becomes
    // "Orders".
    if (!table.empty() && table[0] == '$')
        table = TrimBlanks(table.substr(1));
    // A missing "]" is no error; the column then runs to the end of the part.
    const size_t close = part.find(']', open + 1);
    column = TrimBlanks(
        part.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
    return 0;
}

} // namespace VlxParse

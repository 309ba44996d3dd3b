// The declaration parser's scanner and the parameter-list grammar.
#include "EasyPars.h"

#include <algorithm>
#include <cmath>

#include "SysNumbers.h"
#include "SysUnicode.h"
#include "VlxLatin1.h"
#include "VlxMessages.h"

namespace {

// Numbers of engine messages; MessageOf turns them into the text of the exception.
constexpr int32_t kSyntaxError = 102;
constexpr int32_t kTokenNotAllowed = 45;
constexpr int32_t kKeywordExpected = 56;
constexpr int32_t kUnknownIdentifier = 50;

struct Keyword {
    const char* Text;
    uint8_t Token;
};

// Two spellings may share a token. KeywordText returns the first match, so the spelling listed
// first is the one that appears in error messages.
const Keyword kKeywords[] = {
    {"USES", etUses},       {"PROCEDURE", etProcedure}, {"PROZEDUR", etProcedure},
    {"ENDPROC", etEndProc}, {"ENDPROZ", etEndProc},     {"VARDEF", etVarDef},
    {"VAR", etVar},         {"DLLPROC", etDllProc},     {"LIBRARY", etLibrary},
    {"CONST", etConst},     {"INCLUDE", etInclude},
};

struct Sign {
    char Char;
    uint8_t Token;
};

// Signs of one character. NextToken tries the pairs such as "<=" first, so '<' is looked up here
// only when it does not begin a pair.
const Sign kSigns[] = {
    {'(', etOpenParen},    {':', etColon},      {';', etSemicolon},   {',', etComma},    {')', etCloseParen},
    {'=', etEqual},        {'<', etLess},       {'>', etGreater},     {'-', etMinus},    {'+', etPlus},
    {'#', etHash},         {'.', etPoint},      {'*', etStar},        {'/', etSlash},    {'[', etOpenBracket},
    {']', etCloseBracket}, {'_', etUnderscore}, {'!', etExclamation}, {'?', etQuestion}, {'\\', etBackslash},
};

// Folds only a to z; bytes beyond ASCII must be identical. Both texts have to end together, so
// "VAR" does not match "VARDEF".
bool SameAsciiText(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return i == a.size() && b[i] == 0;
}

const char* KeywordText(uint8_t token)
{
    for (const Keyword& keyword : kKeywords) {
        if (keyword.Token == token)
            return keyword.Text;
    }
    return nullptr;
}

// If the message cannot be formatted with the text, the unformatted one is used, so that the
// parser's error is still reported instead of a formatting error.
std::string MessageOf(int32_t code, const std::string& text)
{
    try {
        return AnsiToUtf8(FormatEngineMessage(code, {text}));
    } catch (const Exception&) {
        return AnsiToUtf8(EngineMessage(code));
    }
}

} // namespace

EParser::EParser(int32_t code, const std::string& text, int32_t line, int32_t column,
                 const std::string& lineText)
    : Exception(MessageOf(code, text)), code_(code), text_(text), line_(line), column_(column),
      lineText_(lineText)
{
}

TEasyContext::TEasyContext()
    : types_ {{"Real", 2}, {"Number", 2},   {"Integer", 1}, {"Time", 4},
              {"Date", 5}, {"DateTime", 6}, {"String", 3},  {"Object", 7}}
{
}

// The built-in types are searched first, so a class cannot replace one of them by using its name.
// The result 0 means unknown, and ParseParameterList relies on that.
int16_t TEasyContext::FindType(const std::string& name) const
{
    for (const TEasyClass& type : types_) {
        if (SameAsciiText(name, type.Name.c_str()))
            return type.Type;
    }
    for (const TEasyClass& cls : classes_) {
        if (SameAsciiText(name, cls.Name.c_str()))
            return cls.Type;
    }
    return 0;
}

TEasyParser::TEasyParser() = default;

// Only replaces the text and rewinds. Start must follow, as it loads the first character and the
// first token.
void TEasyParser::SetSource(const std::string& text)
{
    source_ = text;
    sourcePosition_ = 0;
}

// At the end current_ becomes 0, but a 0 may also stand in the source, so callers check the
// position as well. Lines are counted at the carriage return; the line feed after it changes
// neither line nor column.
bool TEasyParser::ReadChar()
{
    if (sourcePosition_ >= source_.size()) {
        current_ = 0;
        return false;
    }
    current_ = source_[sourcePosition_++];
    if (current_ == '\r') {
        ++line_;
        lineText_.clear();
        column_ = 0;
        return true;
    }
    if (current_ == '\n')
        return true;
    if (current_ == '\t')
        lineText_ += "  ";
    else
        lineText_ += current_;
    ++column_;
    return true;
}

bool TEasyParser::Start()
{
    line_ = 0;
    column_ = 0;
    lineText_.clear();
    const bool any = ReadChar();
    NextToken();
    return any;
}

// On entry current_ is the first character not yet used and sourcePosition_ points to the one
// after it; on return the same holds behind the new token. The end is reported through token_ as
// etEnd, not through the result, and bad input throws.
bool TEasyParser::NextToken()
{
    tokenWithBlanks_.clear();
    tokenText_.clear();
    while (current_ == ' ' || current_ == '\t') {
        tokenWithBlanks_ += current_;
        ReadChar();
    }
    auto take = [this] {
        tokenText_ += current_;
        ReadChar();
    };
    const char c = current_;
    if (c == 0 && sourcePosition_ >= source_.size()) {
        token_ = etEnd;
    } else if (EasyPars::IsLetter(c) || c == '$') {
        take();
        while (EasyPars::IsIdentChar(current_))
            take();
        token_ = etIdentifier;
        // The whole word is read before the keywords are compared, so "VARIANT" stays an
        // identifier although it begins with "VAR".
        for (const Keyword& keyword : kKeywords) {
            if (SameAsciiText(tokenText_, keyword.Text)) {
                token_ = keyword.Token;
                break;
            }
        }
    } else if (c >= '0' && c <= '9') {
        // Takes any number of points and leaves it to the conversion to refuse a text that is no
        // number.
        while ((current_ >= '0' && current_ <= '9') || current_ == '.')
            take();
        if (!TryStrToFloat(tokenText_, number_))
            SyntaxError();
        token_ = etNumber;
    } else if (c == '\'' || c == '"') {
        take();
        // Only the quote that opened the string closes it, so the other kind may appear inside.
        // The quotes stay in the token text. SyntaxError throws, which ends the loop when the
        // source runs out.
        while (current_ != c) {
            if (current_ == 0 && sourcePosition_ >= source_.size())
                SyntaxError();
            take();
        }
        take();
        token_ = etString;
    } else if (c == '.' && sourcePosition_ < source_.size() && source_[sourcePosition_] == '.') {
        // Stops before the carriage return, so the line end follows as a token of its own.
        while (current_ != '\r' && !(current_ == 0 && sourcePosition_ >= source_.size()))
            take();
        token_ = etComment;
    } else {
        const char next = sourcePosition_ < source_.size() ? source_[sourcePosition_] : 0;
        // 0 marks that nothing has matched yet: first no pair, then no single sign, which raises
        // the error.
        token_ = 0;
        if (c == '<' && next == '=')
            token_ = etLessEqual;
        else if (c == '>' && next == '=')
            token_ = etGreaterEqual;
        else if (c == '<' && next == '>')
            token_ = etNotEqual;
        else if (c == ':' && next == '=')
            token_ = etAssign;
        else if (c == '\r' && next == '\n')
            token_ = etLineEnd;
        if (token_ != 0) {
            take();
            take();
        } else {
            for (const Sign& sign : kSigns) {
                if (sign.Char == c) {
                    token_ = sign.Token;
                    break;
                }
            }
            if (token_ == 0)
                Raise(kTokenNotAllowed, std::string(1, c));
            take();
        }
    }
    tokenWithBlanks_ += tokenText_;
    return true;
}

void TEasyParser::NextTokenNotEnd()
{
    NextToken();
    if (token_ == etEnd)
        SyntaxError();
}

// Expects the first token of the list to be loaded already. "VAR a, b: Integer[2,3]; c: Real" adds
// a and b by reference with type 1 and dimensions 2 and 3, then c by value with type 2. It returns
// at the first token after a group that is not a semicolon and leaves judging that token to the
// caller.
void TEasyParser::ParseParameterList(TDynArray& items)
{
    for (;;) {
        uint8_t byReference = 0;
        if (token_ == etVar) {
            byReference = 1;
            NextTokenNotEnd();
        }
        std::vector<std::string> names;
        if (token_ != etIdentifier)
            SyntaxError();
        names.push_back(tokenText_);
        NextToken();
        while (token_ == etComma) {
            NextToken();
            if (token_ != etIdentifier)
                SyntaxError();
            names.push_back(tokenText_);
            NextToken();
        }
        if (token_ != etColon)
            Expected(etColon);
        NextToken();
        if (token_ != etIdentifier)
            SyntaxError();
        const int16_t type = context_.FindType(tokenText_);
        if (type == 0)
            UnknownType(tokenText_);
        NextToken();
        int32_t dimensionCount = 0;
        int32_t dimensions[kEasyMaxDimensions] = {};
        if (token_ == etOpenBracket) {
            NextToken();
            if (token_ == etCloseBracket) {
                dimensionCount = 1;
                // Empty brackets declare one dimension without a size, marked by -1.
                dimensions[0] = -1;
            } else {
                while (token_ == etNumber) {
                    // Checked before storing, since a further number would be written past the end
                    // of the array.
                    if (dimensionCount == kEasyMaxDimensions)
                        SyntaxError();
                    dimensions[dimensionCount++] = static_cast<int32_t>(std::lround(number_));
                    NextToken();
                    if (token_ == etComma)
                        NextToken();
                }
                if (token_ != etCloseBracket || dimensionCount == 0)
                    SyntaxError();
            }
            NextToken();
        }
        for (const std::string& name : names) {
            TEasyParameter parameter {};
            // Names are cut to 40 bytes, and the length is kept apart because copy adds no
            // terminating zero.
            parameter.NameLength = static_cast<uint8_t>(std::min<size_t>(name.size(), 40));
            name.copy(parameter.Name, parameter.NameLength);
            parameter.ByReference = byReference;
            parameter.Type = type;
            parameter.DimensionCount = dimensionCount;
            std::copy(std::begin(dimensions), std::end(dimensions), parameter.Dimensions);
            items.Add(&parameter);
        }
        if (token_ != etSemicolon)
            return;
        // A semicolon promises another group, so a list ending in one is a syntax error.
        NextTokenNotEnd();
    }
}

// The position is how far the scanner has read, which includes the character after the current
// token.
void TEasyParser::Raise(int32_t code, const std::string& text)
{
    throw EParser(code, text, line_, column_, lineText_);
}

void TEasyParser::SyntaxError()
{
    Raise(kSyntaxError, tokenText_);
}

void TEasyParser::Expected(uint8_t token)
{
    // Signs have no entry among the keywords. A missing colon is therefore reported as a syntax
    // error that quotes the token found instead.
    if (const char* keyword = KeywordText(token))
        Raise(kKeywordExpected, keyword);
    SyntaxError();
}

void TEasyParser::UnknownType(const std::string& name)
{
    Raise(kUnknownIdentifier, name);
}

namespace EasyPars {

bool IsLetter(char c)
{
    // Works on single Latin-1 bytes: beside A to Z it accepts the three umlauts and the sharp s
    // (223). Raising the case first lets 228 count as 196.
    const unsigned char u = static_cast<unsigned char>(UpCaseLatin1(c));
    return (u >= 'A' && u <= 'Z') || u == 196 || u == 214 || u == 220 || u == 223;
}

bool IsIdentChar(char c)
{
    // The hyphen belongs to names, so "a-b" is scanned as one identifier and not as a subtraction.
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool IsValidName(const std::string& name)
{
    // The 40 bytes match what a parameter record can hold. A leading '$', which the scanner
    // accepts, is not a valid name here.
    if (name.empty() || name.size() > 40 || !IsLetter(name[0]))
        return false;
    for (char c : name) {
        if (!IsIdentChar(c))
            return false;
    }
    return true;
}

} // namespace EasyPars

// The declaration parser: turns a parameter list written as text
// ("X, Y: Real; VAR N: Integer; M: Integer[3, 4]") into parameter records.
// The object model describes the members of language classes and the
// built-in functions with such texts.  It has its own small scanner over
// the words and signs of module declarations; syntax errors raise EParser
// with an engine message code and the position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DynArray.h"
#include "SysExceptions.h"

class EParser : public Exception {
public:
    EParser(int32_t code, const std::string& text, int32_t line, int32_t column, const std::string& lineText);

    int32_t Code() const { return code_; }
    // The offending token or name (Windows-1252); may be empty.
    const std::string& Text() const { return text_; }
    int32_t Line() const { return line_; } // counted from 0
    int32_t Column() const { return column_; }
    const std::string& LineText() const { return lineText_; }

private:
    int32_t code_;
    std::string text_;
    int32_t line_;
    int32_t column_;
    std::string lineText_;
};

// Token codes of the scanner.
enum : uint8_t {
    etUses = 1,
    etProcedure = 2,
    etEndProc = 3,
    etOpenParen = 4,
    etColon = 5,
    etSemicolon = 6,
    etComment = 7,
    etIdentifier = 8,
    etVarDef = 9,
    etComma = 10,
    etCloseParen = 11,
    etLineEnd = 12,
    etEnd = 13,
    etEqual = 14,
    etLessEqual = 15,
    etLess = 16,
    etGreater = 17,
    etGreaterEqual = 18,
    etMinus = 19,
    etPlus = 20,
    etNumber = 21,
    etAssign = 24,
    etHash = 25,
    etNotEqual = 26,
    etVar = 27,
    etPoint = 28,
    etString = 29,
    etStar = 30,
    etSlash = 31,
    etDllProc = 32,
    etOpenBracket = 33,
    etCloseBracket = 34,
    etLibrary = 35,
    etConst = 37,
    etUnderscore = 38,
    etExclamation = 39,
    etQuestion = 40,
    etInclude = 41,
    etBackslash = 42,
};

constexpr int32_t kEasyMaxDimensions = 10;

// One parameter: the items of the TDynArray that ParseParameterList fills.
struct TEasyParameter {
    uint8_t NameLength;
    char Name[40];
    uint8_t ByReference;
    int16_t Type;
    int32_t DimensionCount;
    int32_t Dimensions[kEasyMaxDimensions]; // -1 alone for an open array
};
static_assert(sizeof(TEasyParameter) == 88);

inline std::string EasyParameterName(const TEasyParameter& parameter)
{
    return std::string(parameter.Name, parameter.NameLength);
}

struct TEasyClass {
    std::string Name;
    int16_t Type = 0;
    int16_t Reserved = 0;
};

// The type names a parameter may have.
class TEasyContext {
public:
    TEasyContext();
    // Case-insensitive for A-Z; 0 when unknown.
    int16_t FindType(const std::string& name) const;
    std::vector<TEasyClass>& Classes() { return classes_; }

private:
    std::vector<TEasyClass> types_;
    std::vector<TEasyClass> classes_;
};

class TEasyParser {
public:
    TEasyParser();

    // The 8-bit text to parse; Start reads its first token.
    void SetSource(const std::string& text);
    bool Start();
    bool NextToken();
    // Reads the list from the current token on and appends one
    // TEasyParameter per name; the token that ended the list stays current.
    void ParseParameterList(TDynArray& items);

    uint8_t Token() const { return token_; }
    const std::string& TokenText() const { return tokenText_; }
    const std::string& TokenWithBlanks() const { return tokenWithBlanks_; }
    double NumberValue() const { return number_; }
    int32_t Line() const { return line_; }
    int32_t Column() const { return column_; }
    const std::string& LineText() const { return lineText_; }
    TEasyContext& Context() { return context_; }

    [[noreturn]] void SyntaxError();
    [[noreturn]] void Expected(uint8_t token);
    [[noreturn]] void UnknownType(const std::string& name);

private:
    bool ReadChar();
    [[noreturn]] void Raise(int32_t code, const std::string& text);
    // Reads the next token and raises 102 at the end of the text.
    void NextTokenNotEnd();

    uint8_t token_ = etComment;
    std::string tokenWithBlanks_;
    std::string tokenText_;
    double number_ = 0;
    char current_ = ' ';
    int32_t line_ = 0;
    int32_t column_ = 0;
    std::string lineText_;
    TEasyContext context_;
    std::string source_;
    size_t sourcePosition_ = 0;
};

namespace EasyPars {

// Upper-cased (Latin-1), A-Z or one of the umlauts and the sharp s.
bool IsLetter(char c);
// A letter, a digit, "-" or "_".
bool IsIdentChar(char c);
// 1 to 40 characters, a letter first, then identifier characters.
bool IsValidName(const std::string& name);

} // namespace EasyPars

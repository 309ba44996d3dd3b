// Words that take a compiled argument: aggregates, "Choice", "NLoop", the
// record loops, "ExecMacro", and the output statements that keep their
// argument as text.  The argument is the text between the call's
// parentheses, compiled on its own (the parentheses are not written).
#include "VlxCoreCoder.h"

#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxLanguageTypes.h"
#include "VlxLatin1.h"
#include "VlxParse.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxVariables.h"

using namespace VlxCode;

namespace {

// Top-level "," of a text: not inside brackets or quotes ("^" hides the
// character after it).  The 0-based offsets of the commas.
std::vector<size_t> TopLevelCommas(const std::u16string& text)
{
    // For "a,f(b,c),d" the result is 1 and 8; the comma at offset 5 lies at depth 1 and is passed
    // over.
    std::vector<size_t> commas;
    int32_t depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\'' || c == u'"') {
            // Jumps to the closing quote, so commas and brackets inside a string count for
            // nothing. An unclosed quote ends the search; the commas found before it are still
            // returned.
            const size_t close = text.find(c, i + 1);
            if (close == std::u16string::npos)
                break;
            i = close;
        } else if (c == u'^') {
            ++i;
        } else if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            --depth;
        } else if (c == u',' && depth == 0) {
            commas.push_back(i);
        }
    }
    return commas;
}

// Whether code holds a comparison or a logical operator outside brackets:
// no expression reads one, so the code is a condition.
bool HoldsCondition(const std::string& code)
{
    int32_t depth = 0;
    // Positions are 1-based and move on by whole items. Going byte by byte would take an operand
    // byte inside an item for an operator or a bracket.
    for (int32_t at = 1; at <= static_cast<int32_t>(code.size());) {
        const uint8_t byte = static_cast<uint8_t>(code[at - 1]);
        const int32_t length = WholeItemLength(code, at);
        // An item without a length ends the walk as "no condition"; adding 0 to the position would
        // keep the loop on the same byte for good.
        if (length == 0)
            return false;
        // 40 and 41 are the round brackets, 91 and 93 the square ones. An operator between them
        // belongs to an inner expression and does not make the whole code a condition.
        if (byte == 40 || byte == 91)
            ++depth;
        else if (byte == 41 || byte == 93)
            --depth;
        else if (depth == 0
                 && (byte == opAnd || byte == opOr || byte == opNot || byte == opIn || IsComparison(byte)))
            return true;
        at += length;
    }
    return false;
}

// Empty text counts as blank, so callers need no test of their own for a piece of length 0.
bool IsBlankText(const std::u16string& text)
{
    for (char16_t c : text) {
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    }
    return true;
}

// Kept per thread and not per coder, so the nested runs of different coders on one thread add up.
thread_local int32_t g_innerDepth = 0;

// Holds one level of nesting for as long as it lives, so each return from CompileInner gives the
// level back. A copy would give it back twice, hence the deleted copy operations.
class TInnerNesting {
public:
    TInnerNesting() { ++g_innerDepth; }
    ~TInnerNesting() { --g_innerDepth; }
    TInnerNesting(const TInnerNesting&) = delete;
    TInnerNesting& operator=(const TInnerNesting&) = delete;
    // The constructor has already counted the present run, so kMaxNestedRuns runs may be open at
    // once and the next one is refused.
    bool TooDeep() const { return g_innerDepth > TVlxCoreCoder::kMaxNestedRuns; }
};

} // namespace

// Everything the transcoder changes while it compiles a piece of text on its
// own, kept and put back around a nested run.
class TCoderState {
public:
    // Source and Code are moved out, so the coder's own strings must be set anew before use, as
    // CompileInner does. The other fields keep their values in the coder: the current table and
    // type are not reset there, so a nested run starts with the outer ones. error_ and ErrorText
    // are not kept here, so an error met inside survives the restoring.
    explicit TCoderState(TVlxCoreCoder& coder)
        : coder_(coder), source_(std::move(coder.Source)), position_(coder.Position), code_(std::move(coder.Code)),
          tableSet_(coder.TableSet), currentTable_(coder.CurrentTable), currentType_(coder.currentType_),
          listContext_(coder.listContext_), depth_(coder.depth_), lastWasIn_(coder.lastWasIn_),
          scopes_(coder.tableScopes_)
    {
    }
    // Whatever the nested run produced must be taken out of the coder before this runs, because it
    // overwrites Code and TableSet.
    ~TCoderState()
    {
        coder_.Source = std::move(source_);
        coder_.Position = position_;
        coder_.Code = std::move(code_);
        coder_.TableSet = tableSet_;
        coder_.CurrentTable = currentTable_;
        coder_.currentType_ = currentType_;
        coder_.listContext_ = listContext_;
        coder_.depth_ = depth_;
        coder_.lastWasIn_ = lastWasIn_;
        coder_.tableScopes_ = std::move(scopes_);
    }
    TCoderState(const TCoderState&) = delete;
    TCoderState& operator=(const TCoderState&) = delete;

private:
    TVlxCoreCoder& coder_;
    std::u16string source_;
    int32_t position_;
    std::string code_;
    TVlxTableSet tableSet_;
    int16_t currentTable_;
    uint16_t currentType_;
    uint8_t listContext_;
    int32_t depth_;
    bool lastWasIn_;
    std::vector<std::pair<int32_t, int16_t>> scopes_;
};

// Cuts out the text between the brackets that follow Position. With "Sum(a)" and Position 4, inner
// is "a", innerStart is 5 and after is 7, the place behind the ")". On success Position stays
// where it was, and the callers move it to after themselves.
int16_t TVlxCoreCoder::ReadArgumentText(std::u16string& inner, int32_t& innerStart, int32_t& after)
{
    int32_t at = Position;
    VlxParse::SkipBlanksWide(Source, at);
    if (at > static_cast<int32_t>(Source.size()) || Source[at - 1] != u'(')
        return Fail(177, u"");
    int32_t end = at;
    // The search moves end and leaves at on the "(", which is still needed to cut the text. On a
    // mismatch Position goes to where the search stopped.
    if (MatchBrackets(Source, end) != 0) {
        Position = end;
        return Fail(41, ErrorText);
    }
    innerStart = at + 1;
    // end - at covers both brackets, hence the 2: in "Sum(a)" that is 7 - 4 - 2 = 1 character.
    inner = Source.substr(static_cast<size_t>(at), static_cast<size_t>(end - at - 2));
    after = end;
    if (IsBlankText(inner)) {
        Position = end;
        return Fail(177, u"");
    }
    return 0;
}

// Runs the transcoder over a piece of the source as if it were a whole text. The outer Code and
// TableSet are back in place afterwards, so the caller has to add code and tables itself. The type
// found inside is lost to the caller, because currentType_ is put back too.
int16_t TVlxCoreCoder::CompileInner(std::u16string inner, int32_t innerStart, std::string& code,
                                    TVlxTableSet& tables, bool listContext)
{
    const TInnerNesting nesting;
    // Tested before the state is taken away, so a refusal leaves the coder's text and code
    // untouched.
    if (nesting.TooDeep())
        return Fail(60, u"");
    int32_t errorPosition = 0;
    int16_t result = 0;
    {
        // The block ends the life of saved before Position is set below; in the other order the
        // restoring would overwrite the error position.
        TCoderState saved(*this);
        Source = std::move(inner);
        Position = 1;
        Code.clear();
        TableSet.fill(0);
        // true switches the list context on; false does not switch it off but passes on the outer
        // one.
        listContext_ = listContext ? 1 : listContext_;
        depth_ = 0;
        lastWasIn_ = false;
        tableScopes_.clear();
        result = Transcode();
        code = std::move(Code);
        tables = TableSet;
        // Turns a place in the inner text into one in the outer text: with innerStart 5, inner
        // position 3 becomes 7. Each nested level does this, so the place ends up in the outermost
        // text.
        errorPosition = innerStart + Position - 1;
    }
    if (result < 0)
        Position = errorPosition;
    return result;
}

// An optional "[level]" may stand before the argument. The aggregate itself does not go into Code:
// it becomes a statistic among the variables, and Code gets a reference to that variable.
int16_t TVlxCoreCoder::CompileAggregate(uint8_t number, bool)
{
    const int32_t size = static_cast<int32_t>(Source.size());
    int32_t at = Position;
    VlxParse::SkipBlanksWide(Source, at);
    uint8_t level = 0;
    if (at <= size && Source[at - 1] == u'[') {
        ++at;
        VlxParse::SkipBlanksWide(Source, at);
        int32_t value = 0;
        while (at <= size && Source[at - 1] >= u'0' && Source[at - 1] <= u'9') {
            // Capped at each digit, so a long number neither overflows nor exceeds a byte: 300
            // goes 3, 30, 255. Empty brackets give level 0.
            value = std::min(value * 10 + (Source[at - 1] - u'0'), 255);
            ++at;
        }
        VlxParse::SkipBlanksWide(Source, at);
        if (at > size || Source[at - 1] != u']') {
            Position = at;
            return Fail(56, u"]");
        }
        level = static_cast<uint8_t>(value);
        Position = at + 1;
    }
    std::u16string inner;
    int32_t innerStart = 0;
    int32_t after = 0;
    int16_t result = ReadArgumentText(inner, innerStart, after);
    if (result < 0)
        return result;
    std::string argument;
    TVlxTableSet tables {};
    result = CompileInner(std::move(inner), innerStart, argument, tables, false);
    if (result < 0)
        return result;
    Position = after;

    // The argument's type: a column alone by its column type, anything else
    // by evaluating it once.
    int32_t type = 0;
    // The size test matters, as a longer expression may begin with a column too. Byte 2 picks the
    // relation, bytes 3 and 4 give the column number. Without a relation the type stays 0.
    if (argument.size() == 4 && static_cast<uint8_t>(argument[0]) == bcColumn) {
        TVlxRelation* relation = Relation(static_cast<uint8_t>(argument[1]));
        if (relation != nullptr)
            type = Vlx02::ColumnTypeToEasyType(
                relation->GetColumnType(static_cast<int16_t>(Word(argument, 3))));
    } else if (TVlxSolver* solver = services_.Solver()) {
        TVlxVariant value;
        uint16_t levelOut = 0;
        int32_t position = 1;
        solver->Evaluate(0, argument, levelOut, value, emTrial, position);
        type = value.Tag;
    }
    // Stands unless a case below changes it, so a sum of integers is an integer.
    int32_t resultType = type;
    auto oneOf = [type](std::initializer_list<int32_t> types) {
        for (int32_t t : types)
            if (t == type)
                return true;
        return false;
    };
    switch (number) {
    case 4:  // Sum
    case 11: // ZSum
        if (!oneOf({ltInteger, ltReal}))
            return Fail(139, u"");
        break;
    case 9:  // Count
    case 12: // ZCount
        // Counting does not depend on what the values are, so the argument's type is not tested.
        resultType = ltInteger;
        break;
    case 10: // Avg
        if (!oneOf({ltInteger, ltReal, ltTime, ltDate, ltDateTime}))
            return Fail(139, u"");
        resultType = ltReal;
        break;
    default:
        if (!oneOf({ltInteger, ltReal, ltTime, ltDate, ltDateTime}))
            return Fail(139, u"");
        break;
    }
    // The level is part of the key, so the same argument at levels 1 and 2 gives two statistics.
    // The key is also the variable's name and so carries the argument's code.
    std::string key;
    key += static_cast<char>(bcAggregate);
    key += static_cast<char>(number);
    key += static_cast<char>(level);
    key += argument;
    TVlxVariables& variables = services_.Variables();
    // The same aggregate written twice is one statistic.
    int32_t index = 0;
    for (int32_t i = 1; i <= variables.HighestIndex() && index == 0; ++i) {
        if (variables.IsStatistic(i) && variables.GetVariable(i)->Name == key)
            index = i;
    }
    if (index == 0) {
        // A negative result is an error number with its sign turned.
        index = variables.CreateStatistic(key, static_cast<uint16_t>(resultType), tables);
        if (index < 0)
            return Fail(-index, u"");
    }
    EmitWord(Code, bcVariable, static_cast<uint16_t>(index));
    // Needed for a statistic that already existed as well: the enclosing expression reads these
    // tables either way.
    VlxServices::RelSetAdd(TableSet, tables);
    currentType_ = static_cast<uint16_t>(resultType);
    return 1;
}

// Writes the tag, the number of entries, the entries as words and then the argument's code. The
// entries let a reader go straight to one alternative without walking over the others.
int16_t TVlxCoreCoder::CompileChoice(bool descent)
{
    std::u16string inner;
    int32_t innerStart = 0;
    int32_t after = 0;
    int16_t result = ReadArgumentText(inner, innerStart, after);
    if (result < 0)
        return result;
    // The selector and the alternatives, each compiled on its own; entry k
    // is where alternative k begins in the argument's code.
    const std::vector<size_t> commas = TopLevelCommas(inner);
    if (commas.empty()) {
        Position = after;
        return Fail(177, u"");
    }
    std::string argument;
    std::vector<uint16_t> entries;
    TVlxTableSet all {};
    size_t from = 0;
    for (size_t piece = 0; piece <= commas.size(); ++piece) {
        // There is one piece more than there are commas; the last one ends with the text.
        const size_t to = piece < commas.size() ? commas[piece] : inner.size();
        std::u16string text = inner.substr(from, to - from);
        // A missing piece, as in "1,,2", is refused, with Position on the comma or bracket that
        // ends it.
        if (IsBlankText(text)) {
            Position = innerStart + static_cast<int32_t>(to);
            return Fail(177, u"");
        }
        std::string code;
        TVlxTableSet tables {};
        result = CompileInner(std::move(text), innerStart + static_cast<int32_t>(from), code, tables, false);
        if (result < 0)
            return result;
        if (piece == 0 && HoldsCondition(code)) {
            // A selector that compares selects by the condition's truth, as
            // "Sel" of it: the first alternative when it holds, else the
            // last (read as an integer, the comparison would be dropped).
            std::string selection;
            if (!EmitRecordLoop(selection, bcSel, code, tables)) {
                Position = innerStart + static_cast<int32_t>(from);
                return Fail(60, u"");
            }
            code = std::move(selection);
        }
        if (piece > 0) {
            // Pieces are divided by opAnd, the byte that also stands for the comma in argument
            // lists. Entries are 1-based: a selector of 3 bytes and alternatives of 2 and 4 bytes
            // give the entries 5 and 8.
            argument += static_cast<char>(opAnd);
            entries.push_back(static_cast<uint16_t>(argument.size() + 1));
        }
        argument += code;
        VlxServices::RelSetAdd(all, tables);
        from = to + 1;
        // Entries are 16 bits wide, so the limit is tested after each piece and nothing has
        // reached Code when it is exceeded.
        if (argument.size() > static_cast<size_t>(kMaxWordLength) - 1)
            return Fail(60, u"");
    }
    // The closing entry marks the end of the last alternative. In the example above the argument
    // has 11 bytes: the transcoder stores 12, the place of the zero byte added below, and the
    // descent, which adds no such byte, stores 11.
    entries.push_back(static_cast<uint16_t>(descent ? argument.size() : argument.size() + 1));
    Position = after;
    EmitWord(Code, bcChoice, static_cast<uint16_t>(entries.size()));
    for (uint16_t entry : entries)
        EmitRawWord(Code, entry);
    Code += argument;
    if (!descent)
        EmitByte(Code, 0);
    VlxServices::RelSetAdd(TableSet, all);
    // The alternatives may differ in type, so no fixed type is given.
    currentType_ = ltLateBound;
    return 1;
}

int16_t TVlxCoreCoder::CompileNLoop()
{
    std::u16string inner;
    int32_t innerStart = 0;
    int32_t after = 0;
    int16_t result = ReadArgumentText(inner, innerStart, after);
    if (result < 0)
        return result;
    std::string argument;
    TVlxTableSet tables {};
    result = CompileInner(std::move(inner), innerStart, argument, tables, false);
    if (result < 0)
        return result;
    Position = after;
    // Its length is one byte.
    if (argument.size() > static_cast<size_t>(kMaxByteLength))
        return Fail(60, u"");
    EmitByte(Code, bcNLoop);
    EmitByte(Code, bcNLoopMark);
    EmitByte(Code, static_cast<uint8_t>(argument.size()));
    Code += argument;
    // The closing zero is not counted in the length byte.
    EmitByte(Code, 0);
    VlxServices::RelSetAdd(TableSet, tables);
    currentType_ = ltInteger;
    return 1;
}

// Tests before it writes, so after false the code is unchanged. CompileRecordLoop appends to Code
// this way, CompileChoice to a string of its own.
bool TVlxCoreCoder::EmitRecordLoop(std::string& code, uint8_t tag, const std::string& argument,
                                   const TVlxTableSet& tables)
{
    // The last byte of the stored set carries the argument's length, so the
    // argument may neither be longer than 255 bytes nor read a table whose
    // bit lies in that byte.
    if (argument.size() > static_cast<size_t>(kMaxByteLength) || tables[kLoopLengthByte] != 0)
        return false;
    // A copy, because callers still add the plain set to their own; the length would count there
    // as table bits.
    TVlxTableSet stored = tables;
    stored[kLoopLengthByte] = static_cast<uint8_t>(argument.size());
    EmitByte(code, tag);
    EmitTableSet(code, stored);
    code += argument;
    return true;
}

int16_t TVlxCoreCoder::CompileRecordLoop(uint8_t tag, bool)
{
    std::u16string inner;
    int32_t innerStart = 0;
    int32_t after = 0;
    int16_t result = ReadArgumentText(inner, innerStart, after);
    if (result < 0)
        return result;
    std::string argument;
    TVlxTableSet tables {};
    result = CompileInner(std::move(inner), innerStart, argument, tables, false);
    if (result < 0)
        return result;
    Position = after;
    if (!EmitRecordLoop(Code, tag, argument, tables))
        return Fail(60, u"");
    VlxServices::RelSetAdd(TableSet, tables);
    // A lone "S" right after the closing parenthesis.
    const int32_t size = static_cast<int32_t>(Source.size());
    // No blanks are skipped, and the letter must stand alone: the S of ")S" is taken, that of
    // ")Sum" is not. Position is 1-based, so Source[Position] is the character after the letter,
    // and the test against size comes first to stay inside the text.
    if (tag != bcExists && Position <= size && (Source[Position - 1] == u'S' || Source[Position - 1] == u's')
        && (Position == size || !IsIdentCharWide(Source[Position]))) {
        EmitByte(Code, bcLoopSuffix);
        ++Position;
    }
    currentType_ = tag == bcSumRecs ? ltReal : ltInteger;
    return 1;
}

// The argument begins with a module name, which is checked and written as a string. What follows
// the name is compiled as ordinary code and placed behind it, inside the same brackets.
int16_t TVlxCoreCoder::CompileExecMacro()
{
    std::u16string inner;
    int32_t innerStart = 0;
    int32_t after = 0;
    int16_t result = ReadArgumentText(inner, innerStart, after);
    if (result < 0)
        return result;
    int32_t at = 1;
    const std::u16string module = VlxParse::ReadIdentAfterBlanks(inner, u'.', at);
    const std::string narrow = WideToAnsi(module);
    // Without a ModuleCheck callback no module is accepted.
    if (module.empty() || !ModuleCheck || !ModuleCheck(narrow)) {
        Position = innerStart + at - 1;
        return Fail(20, module);
    }
    std::string rest;
    if (at <= static_cast<int32_t>(inner.size())) {
        TVlxTableSet tables {};
        // at is 1-based within inner, so at - 1 is both the offset of the rest and its distance
        // from innerStart: with innerStart 11 and at 6 the rest begins at 16.
        result = CompileInner(inner.substr(static_cast<size_t>(at - 1)), innerStart + at - 1, rest, tables,
                              false);
        if (result < 0)
            return result;
        VlxServices::RelSetAdd(TableSet, tables);
    }
    Position = after;
    EmitByte(Code, bcExecMacro);
    EmitByte(Code, 40);
    EmitByte(Code, bcString);
    EmitText(Code, module);
    Code += rest;
    EmitByte(Code, 41);
    // Called last, so a module is not announced when the rest of its argument fails to compile.
    if (ModuleCompiled)
        ModuleCompiled(narrow);
    currentType_ = ltLateBound;
    return 1;
}

int16_t TVlxCoreCoder::CompileTextArgument(uint8_t tag)
{
    std::u16string inner;
    int32_t innerStart = 0;
    int32_t after = 0;
    const int16_t result = ReadArgumentText(inner, innerStart, after);
    if (result < 0)
        return result;
    Position = after;
    // Converted before it is measured, because the length byte counts narrow bytes and not wide
    // characters.
    const std::string text = WideToAnsi(inner);
    if (text.size() > static_cast<size_t>(kMaxByteLength))
        return Fail(60, u"");
    EmitByte(Code, tag);
    EmitByte(Code, static_cast<uint8_t>(text.size()));
    Code += text;
    currentType_ = tag == bcPrint ? ltInteger : ltString;
    return 1;
}

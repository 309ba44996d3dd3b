// Name resolution of the compiler, shared by both front ends: constants,
// type conversions, members, variables, procedures, outside functions,
// reserved words, Enum items, tables, columns and link paths.
#include "VlxCoreCoder.h"

#include "EasyObjects.h"
#include "SysText.h"
#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxColumnDefs.h"
#include "VlxExternalCalls.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxLatin1.h"
#include "VlxParse.h"
#include "VlxRelation.h"
#include "VlxRelationSetWalk.h"
#include "VlxResWords.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxTableColumns.h"
#include "VlxVariables.h"

#include <cstring>

using namespace VlxCode;

namespace {

unsigned char AsciiUpper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

// Whether the word is the keyword (ASCII letters) without regard to case:
// no character outside ASCII folds onto an ASCII letter.
bool SameWord(const std::u16string& word, const char* text)
{
    size_t i = 0;
    for (; i < word.size() && text[i] != '\0'; ++i) {
        const char16_t c = word[i];
        const auto k = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || AsciiUpper(static_cast<unsigned char>(c)) != AsciiUpper(k))
            return false;
    }
    return i == word.size() && text[i] == '\0';
}

bool IsLinkColumn(int32_t type)
{
    return type == ftLink || type == ftRelation;
}

} // namespace

IVlxSessionHost* TVlxCoreCoder::Host() const
{
    return services_.Host();
}

TVlxRelation* TVlxCoreCoder::Relation(int32_t table) const
{
    return VlxLanguageHost::OpenRelation(Host(), table);
}

// Without a solver typing counts as loose, which decides the search order in ResolveWord and
// ResolveName.
bool TVlxCoreCoder::StrictTyping() const
{
    const TVlxSolver* solver = services_.Solver();
    return solver != nullptr && solver->StrictTypes != 0;
}

int16_t TVlxCoreCoder::Fail(int32_t code, const std::u16string& text)
{
    // The first error wins: after 174 a later Fail(25) still returns -174, so nested resolvers can
    // pass failures upward without hiding the cause.
    if (error_ == 0) {
        error_ = code;
        ErrorText = text;
    }
    return static_cast<int16_t>(-error_);
}

int16_t TVlxCoreCoder::Fail(int32_t code, const std::string& text)
{
    return Fail(code, AnsiToWide(text));
}

void TVlxCoreCoder::IncludeTable(int32_t table)
{
    VlxServices::RelSetInclude(TableSet, table);
}

const std::string& TVlxCoreCoder::AnsiWord(const std::u16string& word)
{
    // A cache of one word, since the same word goes through many resolvers in turn. The returned
    // reference is overwritten by the next call with another word, so a caller that needs the text
    // for longer must copy it.
    if (word.size() != wideWord_.size()
        || std::memcmp(word.data(), wideWord_.data(), word.size() * sizeof(char16_t)) != 0) {
        wideWord_ = word;
        ansiWord_ = WideToAnsi(word);
    }
    return ansiWord_;
}

// Tries the meanings of a word in a fixed order and stops at the first that answers. A resolver
// returns 0 when the word is not its own, 1 when it has added its code to Code, or a negative
// error code, so a non-zero result ends the search either way. With descent false, members read
// their call arguments from the source themselves; with descent true they leave them to the
// descent parser.
int16_t TVlxCoreCoder::ResolveWord(const std::u16string& word, bool descent)
{
    // 1. Constants.
    if (SameWord(word, "NULL")) {
        EmitByte(Code, bcNull);
        return 1;
    }
    if (SameWord(word, "Ja") || SameWord(word, "True")) {
        EmitInteger(Code, 1);
        currentType_ = ltInteger;
        return 1;
    }
    if (SameWord(word, "Nein") || SameWord(word, "False")) {
        EmitInteger(Code, 0);
        currentType_ = ltInteger;
        return 1;
    }
    // 2. A conversion to a type.
    if (SameWord(word, "as")) {
        // Works on a copy, so an unknown or missing type name fails with 164 before Position
        // moves.
        int32_t at = Position;
        const std::u16string typeName = VlxParse::ReadIdentAfterBlanks(Source, 0, at);
        const int32_t type = typeName.empty() ? 0 : Vlx02::TypeNameToType(WideToAnsi(typeName));
        if (type == 0)
            return Fail(164, typeName);
        Position = at;
        EmitWord(Code, bcConvert, static_cast<uint16_t>(type));
        currentType_ = static_cast<uint16_t>(type);
        return 1;
    }
    // 3. A member of the current operand's class.
    const int32_t classId = Vlx02::EasyTypeToClassId(currentType_);
    // After an operand of a class type the word is first taken for one of its members, ahead of
    // variables and columns of that name; no match falls through to the steps below.
    if (classId != 0) {
        const int16_t member = ResolveMember(word, classId, descent);
        if (member != 0)
            return member;
    }
    // 4. A member of an automation object or of a late-bound result.
    if (currentType_ == ltOleObject || currentType_ == ltLateBound) {
        // The members of such an object are not checked here, so any word is accepted and its name
        // goes into the code. The result is late-bound in turn, which lets a chain of members
        // continue on this path.
        EmitByte(Code, bcOleMember);
        if (!EmitText(Code, word))
            return Fail(60, word);
        currentType_ = ltLateBound;
        return descent ? 1 : CompileCallArguments() < 0 ? static_cast<int16_t>(-error_) : 1;
    }
    // 5. The orders of strict and loose typing.
    using Step = int16_t (TVlxCoreCoder::*)(const std::u16string&, bool);
    auto run = [&](std::initializer_list<Step> steps) -> int16_t {
        for (Step step : steps) {
            const int16_t result = (this->*step)(word, descent);
            if (result != 0)
                return result;
        }
        return 0;
    };
    auto referencedEnum = [this](const std::u16string& w, bool) { return ResolveEnumItem(w, false); };
    auto anyEnum = [this](const std::u16string& w, bool) { return ResolveEnumItem(w, true); };
    auto column = [this](const std::u16string& w, bool) { return ResolveColumn(w); };
    auto table = [this](const std::u16string& w, bool d) { return ResolveTable(w, d); };
    int16_t result = 0;
    // Strict typing puts variables and procedures before outside functions and reserved words,
    // loose typing after them. A variable that shares its name with an outside function hides it
    // in the first case and is hidden by it in the second. Tables go before columns under strict
    // typing and after them otherwise.
    if (StrictTyping()) {
        // The items of the enum column met last go before variables in both orders, so a
        // comparison with such a column finds its item even if a variable has the same name.
        if ((result = referencedEnum(word, descent)) != 0)
            return result;
        if ((result = run({&TVlxCoreCoder::ResolveVariable, &TVlxCoreCoder::ResolveProcedure,
                           &TVlxCoreCoder::ResolveUserAggregate}))
            != 0)
            return result;
        if ((result = anyEnum(word, descent)) != 0)
            return result;
        if ((result = run({&TVlxCoreCoder::ResolveExternal, &TVlxCoreCoder::ResolveGlobalMember,
                           &TVlxCoreCoder::ResolveReservedWord}))
            != 0)
            return result;
        if ((result = table(word, descent)) != 0)
            return result;
        return column(word, descent);
    }
    if ((result = run({&TVlxCoreCoder::ResolveExternal, &TVlxCoreCoder::ResolveGlobalMember,
                       &TVlxCoreCoder::ResolveReservedWord}))
        != 0)
        return result;
    if ((result = referencedEnum(word, descent)) != 0)
        return result;
    if ((result = run({&TVlxCoreCoder::ResolveVariable, &TVlxCoreCoder::ResolveProcedure,
                       &TVlxCoreCoder::ResolveUserAggregate}))
        != 0)
        return result;
    if ((result = column(word, descent)) != 0)
        return result;
    if ((result = table(word, descent)) != 0)
        return result;
    return anyEnum(word, descent);
}

int16_t TVlxCoreCoder::ResolveName(const std::u16string& name, bool descent)
{
    int16_t result = 0;
    // Keeps the same order of tables and columns as ResolveWord, but leaves out constants,
    // members, functions and reserved words, so such a name is not taken for a keyword.
    if (StrictTyping()) {
        if ((result = ResolveTable(name)) != 0)
            return result;
        if ((result = ResolveColumn(name)) != 0)
            return result;
    } else {
        if ((result = ResolveColumn(name)) != 0)
            return result;
        if ((result = ResolveTable(name)) != 0)
            return result;
    }
    return ResolveVariable(name, descent);
}

int16_t TVlxCoreCoder::ResolveMember(const std::u16string& word, int32_t classId, bool descent)
{
    const int32_t member = FindMember(classId, AnsiWord(word));
    if (member == 0 || member > kMembersPerClass)
        return 0;
    TMemberAttributes attributes;
    if (!EasyObjectClasses().GetMemberAttributes(classId, member, attributes))
        return 0;
    EmitWord(Code, attributes.KindFlag != 0 ? bcMember : bcProperty,
             static_cast<uint16_t>(MemberCode(classId, member)));
    // The type becomes that of the member's result, so a following member name is looked up in the
    // result's class.
    currentType_ = static_cast<uint16_t>(attributes.ResultType());
    if (descent)
        return 1;
    return CompileCallArguments() < 0 ? static_cast<int16_t>(-error_) : 1;
}

int16_t TVlxCoreCoder::ResolveVariable(const std::u16string& word, bool)
{
    TVlxVariables& variables = services_.Variables();
    const int32_t index = variables.FindVariable(AnsiWord(word));
    if (index == 0)
        return 0;
    const int32_t kind = variables.VariableKind(index);
    // An array element carries its dimension count as an extra byte behind the index; other
    // variables are three bytes, the size ParseKeyDescription tests for.
    if (kind == vkArray) {
        EmitWord(Code, bcArrayElement, static_cast<uint16_t>(index));
        EmitByte(Code, static_cast<uint8_t>(variables.DimensionCount(index)));
    } else {
        EmitWord(Code, bcVariable, static_cast<uint16_t>(index));
    }
    // The tables behind a definition or statistic join the TableSet of the code unless the caller
    // has cleared CollectDefinitionTables, as the key parser does.
    if ((kind == vkDefinition || kind == vkStatistic) && CollectDefinitionTables)
        VlxServices::RelSetAdd(TableSet, variables.GetRelationSet(index));
    const uint16_t type = variables.GetType(index);
    currentType_ = type;
    return 1;
}

int16_t TVlxCoreCoder::ResolveProcedure(const std::u16string& word, bool)
{
    const int32_t procedure = services_.Variables().FindProcedureByName(AnsiWord(word));
    if (procedure == 0)
        return 0;
    EmitWord(Code, bcProcedure, static_cast<uint16_t>(procedure));
    currentType_ = ltLateBound;
    return 1;
}

int16_t TVlxCoreCoder::ResolveUserAggregate(const std::u16string&, bool)
{
    // A user aggregate is a class with "Reset" and "Calculate" members
    // served by procedures of a module; this system registers no such
    // class, so no word is one.
    return 0;
}

// Emits the ordinal of an enum item as an integer; an ordinal of 0 means that no item has the
// name. With anyTable false it looks at the column ResolveColumn met last, otherwise at the enum
// columns of the tables in reach.
int16_t TVlxCoreCoder::ResolveEnumItem(const std::u16string& word, bool anyTable)
{
    // Converted when a column of enum items is met; a copy, as opening a
    // table may compile its checks with this coder.
    std::string item;
    auto ordinalIn = [&](int32_t table, int32_t column) {
        TVlxRelation* relation = Relation(table);
        if (relation == nullptr)
            return 0;
        if (item.empty())
            item = AnsiWord(word);
        return relation->GetEnumOrdinal(column, item);
    };
    if (!anyTable) {
        if (enumContext_ == 0)
            return 0;
        const int32_t ordinal = ordinalIn(enumTable_, enumColumn_);
        if (ordinal == 0)
            return 0;
        EmitInteger(Code, ordinal);
        currentType_ = ltInteger;
        return 1;
    }
    // The tables of the code, its link tables and the current one, in
    // their numbers' order: every word that names no variable, procedure
    // or aggregate is looked for here first, a column's too.
    TVlxRelationSet searched;
    VlxServices::RelSetUnion(TableSet, LinkTableSet, searched);
    VlxServices::RelSetInclude(searched, CurrentTable);
    int32_t ordinal = 0;
    VlxServices::RelSetFindIf(searched, [&](int32_t table) {
        // CurrentTable may be 0 for no table; the range test passes over it.
        TVlxRelation* relation = table >= 1 && table <= 254 ? Relation(table) : nullptr;
        if (relation == nullptr)
            return false;
        // The first table and column with a matching item decide, and the assignment inside the
        // condition carries the ordinal out of the search.
        for (int32_t column = 1; column <= relation->GetColumnCount(); ++column)
            if (relation->GetColumnType(column) == ftEnum && (ordinal = ordinalIn(table, column)) != 0)
                return true;
        return false;
    });
    if (ordinal == 0)
        return 0;
    EmitInteger(Code, ordinal);
    currentType_ = ltInteger;
    return 1;
}

int16_t TVlxCoreCoder::ResolveExternal(const std::u16string& word, bool)
{
    const int32_t number = FindExternalFunction(AnsiWord(word));
    if (number < 0)
        return 0;
    EmitWord(Code, bcExternal, static_cast<uint16_t>(number));
    currentType_ = ltLateBound;
    return 1;
}

int32_t TVlxCoreCoder::FindExternalFunction(const std::string& name)
{
    int32_t number = 0;
    TMemberAttributes attributes;
    // A miss is -1 and not 0, so a function with number 0 counts as found.
    return services_.Calls().FindFunction(name, number, attributes) ? number : -1;
}

int16_t TVlxCoreCoder::ResolveGlobalMember(const std::u16string& word, bool descent)
{
    const int32_t code = FindGlobalMember(AnsiWord(word));
    if (code < 0)
        return 0;
    EmitWord(Code, bcClassMember, static_cast<uint16_t>(code));
    TMemberAttributes attributes;
    if (EasyObjectClasses().GetMemberAttributes(MemberCodeClass(code), MemberCodeNumber(code), attributes))
        currentType_ = static_cast<uint16_t>(attributes.ResultType());
    if (descent)
        return 1;
    return CompileCallArguments() < 0 ? static_cast<int16_t>(-error_) : 1;
}

int16_t TVlxCoreCoder::ResolveReservedWord(const std::u16string& word, bool descent)
{
    uint8_t group = 0;
    uint8_t number = 0;
    if (!VlxParse::FindResWordByName(AnsiWord(word), group, number))
        return 0;
    if (group == rwgAggregates)
        return CompileAggregate(number, descent);
    if (group == rwgLanguage) {
        switch (number) {
        case bcPrint:
        case bcFields:
            // Words that read their own argument from the source are not handled under descent;
            // they return 0, and the search goes on with the next resolver.
            return descent ? 0 : CompileTextArgument(number);
        case bcChoice:
            return CompileChoice(descent);
        case bcNLoop:
            return descent ? 0 : CompileNLoop();
        case bcExecMacro:
            return descent ? 0 : CompileExecMacro();
        case bcProcedure:
            // "Default": the procedure call with the parameters' defaults.
            EmitWord(Code, bcProcedure, 0);
            return 1;
        default:
            break;
        }
        if (IsRecordLoop(number))
            return CompileRecordLoop(number, descent);
        if (descent)
            return 0; // operators and keywords are tokens of their own there
        // An operator or keyword is its number alone, one byte; words of the groups below take
        // two, group and number.
        EmitByte(Code, number);
        lastWasIn_ = number == opIn;
        return 1;
    }
    EmitByte(Code, group);
    EmitByte(Code, number);
    TMemberAttributes attributes;
    currentType_ = GetBuiltinAttributes(group, number, attributes)
        ? static_cast<uint16_t>(attributes.ResultType())
        : uint16_t(ltLateBound);
    return 1;
}

int16_t TVlxCoreCoder::ResolveTable(const std::u16string& word, bool descent)
{
    IVlxSessionHost* host = Host();
    if (host == nullptr)
        return 0;
    const int32_t table = host->FindRelation(AnsiWord(word));
    if (table < 1 || table > 254)
        return 0;
    // "table.column" is a column, left to the column resolution.
    if (Position <= static_cast<int32_t>(Source.size()) && Source[Position - 1] == u'.'
        && Position < static_cast<int32_t>(Source.size()) && IsIdentCharWide(Source[Position]))
        return 0;
    EmitByte(Code, bcTable);
    EmitByte(Code, static_cast<uint8_t>(table));
    IncludeTable(table);
    currentType_ = ltInteger;
    int32_t at = Position;
    VlxParse::SkipBlanksWide(Source, at);
    if (!descent && at <= static_cast<int32_t>(Source.size()) && Source[at - 1] == u'(') {
        // The table's columns are found without a prefix inside the list.
        tableScopes_.push_back({depth_, CurrentTable});
        // The scope entry holds the depth and the former CurrentTable, so the outer table can be
        // put back after the list.
        CurrentTable = static_cast<int16_t>(table);
    }
    return 1;
}

// Resolves a word, or a dotted path starting with it, to a column: it gathers the names, finds the
// first column, follows a link for each further name and emits the column or the path. Position
// moves to the end of the path on success, or behind the offending name when a step of the path
// fails.
int16_t TVlxCoreCoder::ResolveColumn(const std::u16string& word)
{
    IVlxSessionHost* host = Host();
    if (host == nullptr)
        return 0;
    // The names of the path: the word and every ".name" after it; left
    // empty for a word alone, the most common column.
    std::vector<std::u16string> parts;
    std::vector<int32_t> ends;
    int32_t at = Position;
    // Here at stands on the dot, counted from 1, so Source[at] is the character after it. For
    // "Order.Name" with Position 6, parts becomes "Order" and "Name" and ends becomes 6 and 11; a
    // trailing dot is not taken.
    while (at < static_cast<int32_t>(Source.size()) && Source[at - 1] == u'.'
           && IsIdentCharWide(Source[at])) {
        if (parts.empty()) {
            parts.push_back(word);
            ends.push_back(Position);
        }
        ++at;
        parts.push_back(VlxParse::ReadIdentWide(Source, 0, at));
        ends.push_back(at);
    }
    auto wholeTo = [&](size_t n) {
        std::u16string text = parts[0];
        for (size_t i = 1; i < n; ++i)
            text += u"." + parts[i];
        return text;
    };

    int32_t table = 0;
    int32_t column = 0;
    // The first name in parts still to be followed as a link: 1 behind a plain column, 2 when the
    // word was a table prefix.
    size_t next = 1;
    auto columnOf = [this](int32_t t, const std::u16string& name) {
        TVlxRelation* relation = Relation(t);
        return relation ? relation->FindColumnByName(AnsiWord(name)) : 0;
    };
    // The current table wins outright, so a column of the same name in a linked table causes no
    // ambiguity. A table prefix comes next, and the link tables are searched last.
    if (CurrentTable > 0 && (column = columnOf(CurrentTable, word)) != 0) {
        table = CurrentTable;
    } else {
        const int32_t named = parts.size() >= 2 ? host->FindRelation(AnsiWord(word)) : 0;
        if (named > 0 && named <= 254 && (column = columnOf(named, parts[1])) != 0) {
            table = named;
            next = 2;
        } else {
            for (int32_t t = 1; t <= 254; ++t) {
                if (!VlxServices::RelSetContains(LinkTableSet, t) && t != CurrentTable)
                    continue;
                const int32_t found = columnOf(t, word);
                if (found == 0)
                    continue;
                // The loop goes on after a match to notice a second one: "Name" in the linked
                // tables 3 and 7 is ambiguous and gives 174.
                if (table != 0)
                    return Fail(174, word);
                table = t;
                column = found;
            }
        }
    }
    if (table == 0)
        return 0;

    TVlxLinkPath path {{static_cast<uint8_t>(table), static_cast<int16_t>(column)}};
    IncludeTable(table);
    for (; next < parts.size(); ++next) {
        TVlxRelation* relation = Relation(table);
        const int32_t type = relation->GetColumnType(column);
        // A further name can follow a link or relation column; behind a text column, as in
        // "Name.City", it gives 25.
        if (!IsLinkColumn(type)) {
            Position = ends[next];
            return Fail(25, wholeTo(next + 1));
        }
        if (type == ftRelation && path.size() > 1) {
            Position = ends[next];
            return Fail(60, wholeTo(next + 1));
        }
        const auto* link = dynamic_cast<const TVlxAdlColumnDef*>(relation->GetColumnDef(column));
        // The target is read from a different field for each kind of link; a definition of another
        // class gives 0 and ends in error 88.
        const int32_t target = link == nullptr ? 0
            : type == ftLink                   ? link->FirstRelationNo
                                               : link->SecondRelationNo;
        if (target < 1 || Relation(target) == nullptr) {
            Position = ends[next];
            return Fail(88, relation->GetColumnName(column));
        }
        // The path also counts its starting column, so kMaxLinkSteps links pass and one more gives
        // 60.
        if (static_cast<int32_t>(path.size()) > kMaxLinkSteps) {
            Position = ends[next];
            return Fail(60, wholeTo(next + 1));
        }
        const int32_t targetColumn = columnOf(target, parts[next]);
        if (targetColumn == 0) {
            Position = ends[next];
            return Fail(14, wholeTo(next + 1));
        }
        // The target joins the link tables, so later words can name its columns without a path.
        VlxServices::RelSetInclude(LinkTableSet, target);
        IncludeTable(target);
        table = target;
        column = targetColumn;
        path.push_back({static_cast<uint8_t>(table), static_cast<int16_t>(column)});
    }
    if (!ends.empty())
        Position = ends.back();
    // ParseKeyDescription and TargetTableOfCode rely on this layout: tag, table, then the column
    // number in two bytes.
    if (path.size() == 1) {
        EmitByte(Code, bcColumn);
        EmitByte(Code, static_cast<uint8_t>(table));
        EmitRawWord(Code, static_cast<uint16_t>(column));
    } else {
        EmitByte(Code, bcLinkPath);
        // The count is the number of links, one less than the columns that follow. A path over one
        // link writes count 1 and two steps of three bytes, 8 bytes in all.
        EmitByte(Code, static_cast<uint8_t>(path.size() - 1));
        for (const TVlxPathStep& step : path) {
            EmitByte(Code, step.Relation);
            EmitRawWord(Code, static_cast<uint16_t>(step.Column));
        }
    }
    // The last column of the path sets the type and, for an enum, the context in which
    // ResolveEnumItem looks up the words after it.
    TVlxRelation* relation = Relation(table);
    const int32_t type = relation->GetColumnType(column);
    currentType_ = static_cast<uint16_t>(Vlx02::ColumnTypeToEasyType(type));
    if (type == ftEnum) {
        enumContext_ = 1;
        enumTable_ = static_cast<int16_t>(table);
        enumColumn_ = static_cast<int16_t>(column);
    }
    return 1;
}

// Reads an argument list if one follows the word. A missing parenthesis is not an error: the
// result is 0 and Position stays, as a member may be used without arguments.
int16_t TVlxCoreCoder::CompileCallArguments()
{
    int32_t at = Position;
    VlxParse::SkipBlanksWide(Source, at);
    if (at > static_cast<int32_t>(Source.size()) || Source[at - 1] != u'(')
        return 0;
    Position = at;
    const int32_t scanned = ScanToken();
    if (scanned < 0)
        return Fail(-scanned, ErrorText);
    const int16_t result = DescentArguments();
    if (result < 0)
        return result;
    // The scanner has read one token ahead; the transcoder goes on there.
    Position = TokenStart;
    return 0;
}

// TVlxCoreCoder: the compiler of the engine language.  One belongs to each
// session's services object.  It turns text into the byte code of
// VlxCodeFormat.h and resolves every name at compile time against the
// session: open relations and their columns and link columns (through the
// session host and the relation base), variables and procedures of the
// variable store, reserved words and built-ins, outside functions, classes
// and their members.  It keeps the set of tables the code reads and the
// language type of the last operand, so that a member after "." can be
// resolved.
//
// Two front ends write the same code: the transcoder (Compile), a
// character-level pass that copies punctuation and translates operators and
// names where they stand, and the recursive-descent compiler over the token
// scanner (CompileCondition, CompileSimpleExpression, CompileVariable),
// used for argument lists of member calls and for code that needs a checked
// structure.  Besides compiling it defines variables, parses key
// descriptions, turns code back into text and records compile and run-time
// errors with their positions (VlxCoderServices.cpp, VlxCoderKeys.cpp,
// VlxCodeToText.cpp).
//
// Uses the interpreter only through the virtual operations of TVlxSolver
// (the value of a definition, the type of an aggregate's argument, the
// alternatives of "Choice").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "VlxCoder.h"

class IVlxSessionHost;
class TVlxDbContext;
class TVlxRelation;
class TVlxServices;

class TVlxCoreCoder : public TVlxCoder {
public:
    // Accepts a module named in "ExecMacro", or not; told when such a call
    // was compiled.
    using TModuleCheck = std::function<bool(const std::string& module)>;
    using TModuleNotification = std::function<void(const std::string& module)>;

    // Nested runs (a Choice inside a Choice's argument, an aggregate's, a
    // list's) deeper than this are refused with 60 instead of exhausting the
    // stack, as the recursive descent refuses deeper nesting.
    static constexpr int32_t kMaxNestedRuns = 200;

    explicit TVlxCoreCoder(TVlxServices& services);

    void ReportCompileError(int32_t code, const std::u16string& text, int32_t position,
                            const std::u16string& source) override;
    int32_t FindExternalFunction(const std::string& name) override;
    int16_t CompileCondition() override;
    int16_t CompileSimpleExpression() override;
    int16_t CompileVariable() override;
    bool SameCode(int32_t resultClassId, const std::u16string& a, const std::u16string& b) override;
    int16_t Compile(int32_t resultClassId, int16_t currentTable, int32_t& position,
                    const std::u16string& source, TVlxTableSet& tableSet, std::string& code,
                    TVlxTableSet& linkTableSet) override;
    int32_t DefineVariable(int16_t currentTable, const std::u16string& definition, int16_t& error,
                           TVlxTableSet& tableSet) override;
    void ParseVariableDefinition(int16_t currentTable, const std::u16string& definition,
                                 TSourceVarRec& record) override;
    int16_t CompileInSession(int32_t resultClassId, int16_t currentTable, const std::u16string& source,
                             TVlxTableSet& tableSet, std::string& code) override;
    int16_t ParseKeyDescription(const std::u16string& description, int16_t table, TVlxKeyParts& parts,
                                const TVlxTableSet& linkTableSet) override;
    int16_t CompileKeyFields(const std::u16string& description, int16_t table,
                             TVlxKeyDescription& fields) override;
    int16_t CompileKeyFields10(const std::u16string& description, int16_t table,
                               TVlxKeyDescription& fields) override;
    void CodeToText(int32_t resultClassId, const std::string& code, std::u16string& text,
                    int32_t& textPosition, int32_t codePosition, int32_t startPosition) override;
    void ReportRuntimeError(int32_t code, const std::u16string& text, bool force, int32_t codePosition,
                            int32_t startPosition, const std::string& codeString, int32_t classId) override;
    int32_t GetResultClassId() override;

    // Starts the recursive-descent front end on a text: the scanner is set
    // and the first token read; the result class's members are found
    // without an object.
    int32_t StartDescent(const std::u16string& source, int32_t position, int16_t currentTable,
                         int32_t resultClassId);

    // The relation and the position of a list of column assignments at
    // the head of code: 69 with a parenthesised list gives that table and
    // position 4; 185 the column's table and position 1; 254 the context's
    // current relation and position 1; anything else table 0.
    static int16_t TargetTableOfCode(const TVlxDbContext* context, const std::string& code,
                                     int32_t& position);

    TModuleCheck ModuleCheck;
    TModuleNotification ModuleCompiled;

    TVlxServices& Services() { return services_; }
    uint16_t CurrentType() const { return currentType_; }

private:
    friend class TCoderState;

    // ---- shared by both front ends (VlxCoderNames.cpp)

    IVlxSessionHost* Host() const;
    TVlxRelation* Relation(int32_t table) const;
    bool StrictTyping() const;
    // A positive error with its text; answers the negated code.
    int16_t Fail(int32_t code, const std::u16string& text);
    int16_t Fail(int32_t code, const std::string& text);
    void IncludeTable(int32_t table);
    // The word in the code page of names: converted once for all the
    // lookups that one word goes through.
    const std::string& AnsiWord(const std::u16string& word);
    // Constants, "as", members, and the resolution orders of a word; the
    // position is after the word.  1 when something was written, 0 when
    // the word is unknown, negative on an error.
    int16_t ResolveWord(const std::u16string& word, bool descent);
    // A name written with "$" or in braces: column, table or variable.
    int16_t ResolveName(const std::u16string& name, bool descent);
    // A column or link path of the text ("table.column", "link.column" …,
    // the rest read from the source); 1 written, 0 not a column, negative
    // on an error.
    int16_t ResolveColumn(const std::u16string& word);
    // Table name: 69 and the number; "(" after it makes it the current
    // table until the matching ")".
    int16_t ResolveTable(const std::u16string& word, bool descent = false);
    int16_t ResolveVariable(const std::u16string& word, bool descent);
    int16_t ResolveProcedure(const std::u16string& word, bool descent);
    int16_t ResolveEnumItem(const std::u16string& word, bool anyTable);
    int16_t ResolveExternal(const std::u16string& word, bool descent);
    int16_t ResolveGlobalMember(const std::u16string& word, bool descent);
    int16_t ResolveReservedWord(const std::u16string& word, bool descent);
    int16_t ResolveMember(const std::u16string& word, int32_t classId, bool descent);
    int16_t ResolveUserAggregate(const std::u16string& word, bool descent);
    // The argument list of a call in parentheses, if one follows, compiled
    // by the recursive-descent front end and appended.
    int16_t CompileCallArguments();

    // ---- words with a compiled argument (VlxCoderArguments.cpp)

    // Reads "(" text ")" from the source: the inner text and its start.
    int16_t ReadArgumentText(std::u16string& inner, int32_t& innerStart, int32_t& after);
    // Compiles an inner text with the transcoder into code and its tables.
    int16_t CompileInner(std::u16string inner, int32_t innerStart, std::string& code,
                         TVlxTableSet& tables, bool listContext);
    int16_t CompileAggregate(uint8_t number, bool descent);
    int16_t CompileChoice(bool descent);
    int16_t CompileNLoop();
    int16_t CompileRecordLoop(uint8_t tag, bool descent);
    // A record loop's code: the tag, the stored table set carrying the
    // argument's length, the argument; false (error 60) when the argument
    // is too long or reads a table whose bit shares the length byte.
    static bool EmitRecordLoop(std::string& code, uint8_t tag, const std::string& argument,
                               const TVlxTableSet& tables);
    int16_t CompileExecMacro();
    int16_t CompileTextArgument(uint8_t tag);

    // ---- the transcoder (VlxTranscoder.cpp)

    int16_t Transcode();
    int16_t TranscodeStep();
    int16_t TranscodeWord();
    int16_t TranscodeMember();
    int16_t TranscodeList();
    bool TranscodeFormat();

    // ---- the recursive-descent front end (VlxCoderDescent.cpp)

    int16_t Next();
    int16_t DescentOr();
    int16_t DescentAnd();
    int16_t DescentNot();
    int16_t DescentComparison();
    int16_t DescentSimple();
    int16_t DescentTerm();
    int16_t DescentFactor();
    int16_t DescentWord();
    int16_t DescentArguments();
    int16_t DescentMembers();

    TVlxServices& services_;
    uint16_t sessionNumber_;
    uint8_t enumContext_ = 0;
    int16_t enumTable_ = 0;
    int16_t enumColumn_ = 0;
    uint8_t listContext_ = 1;
    uint16_t currentType_ = 0;
    int32_t resultClass_ = 0;
    int32_t error_ = 0; // positive while compiling fails
    bool lastWasIn_ = false;
    // Bracket depth of the transcoder and the current tables to restore.
    std::vector<std::pair<int32_t, int16_t>> tableScopes_;
    int32_t depth_ = 0;
    // The last word AnsiWord converted, and its conversion.
    std::u16string wideWord_;
    std::string ansiWord_;
};

// The compiler's services around compiled code: errors with positions,
// comparing texts by their code, definitions "name = expression", the
// result class, and the target table of a list of column assignments.
#include "VlxCoreCoder.h"

#include <algorithm>

#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxDbContext.h"
#include "VlxLanguageTypes.h"
#include "VlxParse.h"
#include "VlxServices.h"
#include "VlxSolver.h"
#include "VlxVariables.h"

using namespace VlxCode;

namespace {

// Holds a position within the 16 bits the error report takes: 70000 becomes 65535 and a negative
// one 0.
uint16_t TextPosition(int32_t position)
{
    return static_cast<uint16_t>(std::clamp(position, 0, 65535));
}

} // namespace

TVlxCoreCoder::TVlxCoreCoder(TVlxServices& services)
    : services_(services), sessionNumber_(services.SessionNumber())
{
    // Scope 0 means outside any procedure, where a definition may reuse an existing variable.
    ProcedureScope = 0;
    CollectDefinitionTables = 1;
}

void TVlxCoreCoder::ReportCompileError(int32_t code, const std::u16string& text, int32_t position,
                                       const std::u16string& source)
{
    services_.SetSourceError(code, WideToAnsi(text), false, WideToAnsi(source), TextPosition(position));
}

void TVlxCoreCoder::ReportRuntimeError(int32_t code, const std::u16string& text, bool force,
                                       int32_t codePosition, int32_t startPosition,
                                       const std::string& codeString, int32_t classId)
{
    std::u16string source;
    int32_t textPosition = 0;
    // The error arrives with compiled code, so the text is rebuilt from it; CodeToText also turns
    // the code position into the matching text position.
    CodeToText(classId, codeString, source, textPosition, codePosition, startPosition);
    services_.SetSourceError(code, WideToAnsi(text), force, WideToAnsi(source), TextPosition(textPosition));
}

bool TVlxCoreCoder::SameCode(int32_t resultClassId, const std::u16string& a, const std::u16string& b)
{
    TVlxTableSet tables {};
    std::string codeA;
    std::string codeB;
    const int16_t resultA = CompileInSession(resultClassId, 0, a, tables, codeA);
    const int16_t resultB = CompileInSession(resultClassId, 0, b, tables, codeB);
    // The results are compared too, so a text that compiles cannot equal one that fails.
    return resultA == resultB && codeA == codeB;
}

int32_t TVlxCoreCoder::GetResultClassId()
{
    // Rests on the type left by the code compiled last; ResolveWord takes 0 as a type without a
    // class.
    return Vlx02::EasyTypeToClassId(currentType_);
}

// Splits "name = expression", compiles the expression and runs it for its value and type; creating
// and assigning the variable is left to DefineVariable. Error holds a failure to parse or compile,
// EvaluationError one from running the code.
void TVlxCoreCoder::ParseVariableDefinition(int16_t currentTable, const std::u16string& definition,
                                            TSourceVarRec& record)
{
    record = TSourceVarRec();
    int32_t at = 1;
    const std::u16string name = VlxParse::ReadIdentAfterBlanks(definition, 0, at);
    VlxParse::SkipBlanksWide(definition, at);
    record.Name = WideToAnsi(name);
    record.Position = at;
    TVlxVariables& variables = services_.Variables();
    // Inside a procedure no existing variable is looked for, so the name leads to a new one.
    if (ProcedureScope == 0 && !name.empty())
        record.ExistingVariable = static_cast<int16_t>(variables.FindVariable(record.Name));
    if (record.ExistingVariable == 0 && variables.HighestIndex() >= kMaxVariables) {
        record.Error = 53;
        services_.SetSourceError(53, "", false, WideToAnsi(definition), TextPosition(at));
        return;
    }
    if (name.empty() || at > static_cast<int32_t>(definition.size()) || definition[at - 1] != u'=') {
        record.Error = 54;
        services_.SetSourceError(54, "", false, WideToAnsi(definition), TextPosition(at));
        return;
    }
    ++at;
    const std::u16string expression = definition.substr(static_cast<size_t>(at - 1));
    const int16_t compiled = CompileInSession(0, currentTable, expression, record.TableSet, record.Code);
    if (compiled < 0) {
        record.Error = static_cast<int16_t>(-compiled);
        // The position of the error inside the whole definition.
        record.Position = at + services_.SourcePosition() - 1;
        // The services count the position within the expression. For "x = 1 +" the expression
        // starts at 4, so an error at its position 3 is reported at 4 + 3 - 1 = 6.
        services_.SetSourceError(record.Error, services_.ErrorText(), true, WideToAnsi(definition),
                                 TextPosition(record.Position));
        return;
    }
    record.Position = static_cast<int32_t>(definition.size()) + 1;
    TVlxSolver* solver = services_.Solver();
    if (solver == nullptr)
        return;
    uint16_t level = 0;
    int32_t position = 1;
    const uint16_t evaluated = solver->Evaluate(0, record.Code, level, record.Value, emRun, position);
    const int16_t state = static_cast<int16_t>(evaluated);
    record.EvaluationError = state > 0 ? state : 0;
    if (record.Value.Tag == vtEmpty) {
        // Strict typing needs a value to take the type from, so an empty one gives 161 unless the
        // run has already failed; loose typing falls back to integer.
        if (solver->StrictTypes && record.EvaluationError == 0) {
            record.EvaluationError = 161;
            services_.SetSourceError(161, "", false, WideToAnsi(definition), TextPosition(at));
        }
        record.Type = ltInteger;
    } else {
        record.Type = static_cast<int16_t>(record.Value.Tag);
    }
}

int32_t TVlxCoreCoder::DefineVariable(int16_t currentTable, const std::u16string& definition, int16_t& error,
                                      TVlxTableSet& tableSet)
{
    TSourceVarRec record;
    ParseVariableDefinition(currentTable, definition, record);
    // A parse or compile error goes before one from the run; in either case no variable is created
    // and 0 is returned.
    error = record.Error != 0 ? record.Error : record.EvaluationError;
    if (error != 0)
        return 0;
    TVlxVariables& variables = services_.Variables();
    int32_t index = record.ExistingVariable;
    const uint16_t type
        = record.Type == ltNothing ? uint16_t(ltLateBound) : static_cast<uint16_t>(record.Type);
    if (index == 0) {
        index = variables.CreateSingle(record.Name, false, type);
        if (index < 0) {
            error = static_cast<int16_t>(-index);
            services_.SetError(error, record.Name);
            return 0;
        }
        if (auto* single = dynamic_cast<TVlxSingleVariable*>(variables.GetVariable(index)))
            single->RelationSet = record.TableSet;
        // A variable defined in a procedure is also declared there as a local with the same type
        // and tables.
        if (ProcedureScope != 0) {
            TVlxLocalDefinition local;
            local.Name = record.Name;
            local.Type = static_cast<int16_t>(type);
            local.RelationSet = record.TableSet;
            variables.DeclareLocal(ProcedureScope, local);
        }
    }
    VlxServices::RelSetAdd(tableSet, record.TableSet);
    // The solver does the assignment if there is one, otherwise the variable store does. Both
    // report through error, which can be set although the index is returned, so callers must test
    // it.
    if (TVlxSolver* solver = services_.Solver()) {
        int16_t assigned = 0;
        solver->AssignVariable(index, record.Value, assigned);
        error = assigned > 0 ? assigned : 0;
    } else {
        const int32_t stored = variables.SetValue(index, record.Value);
        error = stored < 0 ? static_cast<int16_t>(-stored) : 0;
    }
    return index;
}

// Gives the table that a list of assignments writes to, or 0 if the code does not start with a
// table and its list, a column or a link path.
int16_t TVlxCoreCoder::TargetTableOfCode(const TVlxDbContext* context, const std::string& code,
                                         int32_t& position)
{
    position = 1;
    if (code.empty())
        return 0;
    switch (static_cast<uint8_t>(code[0])) {
    case bcTable:
        if (code.size() < 4 || code[2] != '(')
            return 0;
        // Counted from 1, the code is tag, table, "(" and then the list, so 4 is the first byte of
        // the list. In the other cases position stays 1.
        position = 4;
        return static_cast<uint8_t>(code[1]);
    case bcColumn:
        return code.size() >= 4 ? static_cast<uint8_t>(code[1]) : 0;
    case bcLinkPath:
        // For a link path the table comes from the current relation of the context, not from the
        // path; without a context there is none.
        return context != nullptr ? context->GetCurrentRelation() : 0;
    default:
        return 0;
    }
}

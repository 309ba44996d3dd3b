// The built-ins of group 207 about array variables ("High", "Redim",
// "InArray", "ClrArray", "StrSort"), the session ("FileNo", "FSum",
// "NetId", "PrivDir", "Halt", "DbfToDat", "Note", "RelIndex"), the host
// hooks that no part of this system installs ("ExecProg", "GotoXY",
// "WhereX", "WhereY", "Memo2Html": they answer 0 or the empty text and act
// on nothing), and objects ("CreateObject", and "CreateOleObject", which
// finds no automation server on this system).
#include "VlxCoreSolver.h"

#include <algorithm>
#include <vector>

#include "EasyObjects.h"
#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxDbContext.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxSolverValues.h"
#include "VlxTableColumns.h"
#include "VlxVariables.h"
#include "SysText.h"
#include "WinPaths.h"
#include "kxUtils.h"

using namespace VlxCode;

namespace {

using namespace VlxSolverValues;

// CallSessionFunction switches on these values, so a changed value sends a call to another case or
// to UnknownBuiltin.
enum : uint8_t {
    sfHigh = 1,
    sfNote = 2,
    sfFileNo = 9,
    sfStrSort = 17,
    sfGotoXY = 29,
    sfHalt = 31,
    sfWhereX = 39,
    sfWhereY = 40,
    sfFSum = 41,
    sfRedim = 43,
    sfInArray = 46,
    sfMarkRel = 47,
    sfRelIndex = 48,
    sfClrArray = 49,
    sfNetId = 50,
    sfExecProg = 51,
    sfPrivDir = 52,
    sfMemo2Html = 59,
    sfDbfToDat = 81,
    sfCreateObject = 82,
    sfCreateOleObject = 83,
};

// Limits both the dimension number that "High" accepts and the bounds that "Redim" reads. An
// eleventh bound stays unread, so ExpectCloseParen then meets a comma.
constexpr int32_t kMaxDimensions = 10;

// Picks the columns that "FSum" adds. A column of another type is passed over and does not use up
// the requested count.
bool IsNumberType(int32_t type)
{
    return type == ftInt16 || type == ftFloat || type == ftByte || type == ftLongInt || type == ftInt64;
}

} // namespace

// Consumes the separator, the bcArrayElement tag, the variable number as a word and one more byte
// that is dropped. A failure returns 0 or a number that must not be used, so callers test Ok()
// before they touch the variable.
int32_t TVlxCoreSolver::ReadArrayOperand(uint8_t separator)
{
    Expect(separator);
    if (!Ok())
        return 0;
    if (!Accept(bcArrayElement)) {
        SetError(51);
        return 0;
    }
    const int32_t variable = ReadWord();
    ReadByte();
    // The cases below dereference GetArray() without a null test because a number that names no
    // array is refused here with error 51.
    if (Ok() && services_.Variables().GetArray(variable) == nullptr) {
        SetError(51);
        return 0;
    }
    return variable;
}

// Accepts the bare name as well as the name with empty parentheses. The answer is Ok(), so an
// earlier error also keeps the caller from setting a result.
bool TVlxCoreSolver::NoArguments()
{
    if (Accept(40))
        ExpectCloseParen();
    return Ok();
}

// The cases read their operands in passes that do not execute as well, because position_ has to
// end behind the call whatever the mode. After that they test Ok(), set a result of the right type
// and, where the action depends on it, test executing. An early return therefore still leaves a
// typed value for the surrounding expression.
void TVlxCoreSolver::CallSessionFunction(uint8_t number, TVlxVariant& value)
{
    const bool executing = IsExecuting();
    TVlxVariables& variables = services_.Variables();
    IVlxSessionHost* host = Host();
    switch (number) {
    case sfHigh: {
        const int64_t dimension = ReadIntegerArgument(40, 1, false);
        const int32_t variable = ReadArrayOperand(44);
        ExpectCloseParen();
        if (!Ok())
            return;
        // The range is tested on the 64-bit number, before the cast, so a huge value cannot wrap
        // into a valid dimension. Asking for dimension 3 of an array with two gives error 49.
        if (dimension < 1 || dimension > kMaxDimensions || dimension > variables.DimensionCount(variable)) {
            SetError(49, u"Dimension");
            return;
        }
        SetInt(value, variables.UpperBound(variable, static_cast<int32_t>(dimension)));
        return;
    }
    case sfRedim: {
        const int32_t variable = ReadArrayOperand(40);
        std::vector<int32_t> bounds;
        // Reads one bound per comma, up to the limit. Clamping before the cast keeps large numbers
        // from wrapping: 5000000000 becomes 2147483647, and -7 becomes -1.
        while (Ok() && static_cast<int32_t>(bounds.size()) < kMaxDimensions && Peek(44)) {
            const int64_t bound = ReadIntegerArgument(44, 0, false);
            bounds.push_back(static_cast<int32_t>(std::clamp<int64_t>(bound, -1, INT32_MAX)));
        }
        // At least one bound is required. Without this test, the call would reach Redim with an
        // empty list.
        if (Ok() && bounds.empty())
            SetError(177);
        ExpectCloseParen();
        if (!Ok())
            return;
        value = TVlxVariant();
        // A negative answer is an error number with its sign turned, so -51 is reported as error
        // 51.
        const int32_t done = variables.Redim(variable, bounds.data(), static_cast<int32_t>(bounds.size()));
        if (done < 0)
            SetError(-done);
        return;
    }
    case sfInArray: {
        TVlxVariant searched;
        ReadAnyArgument(40, searched, ltInteger, false);
        const int32_t variable = ReadArrayOperand(44);
        ExpectCloseParen();
        if (!Ok())
            return;
        // Set before the executing test, so that a pass without execution also sees an integer
        // result.
        SetInt(value, 0);
        if (!executing)
            return;
        TVlxArrayVariable* array = variables.GetArray(variable);
        TVlxVariant converted;
        // The searched value has to take the element type of the array first. CanConvert judges
        // the two types and Convert the actual value; because of the short circuit, Convert runs
        // only on a permitted pair. Either refusal gives error 44 with both type names.
        if (!CanConvert(array->Type, searched.Tag, StrictTypes != 0)
            || Convert(converted, searched, false, array->Type) < 0) {
            SetError(44, Vlx02::EasyTypeToName(searched.Tag) + " -> " + Vlx02::EasyTypeToName(array->Type));
            return;
        }
        // The searches answer an index, and index 0 is a hit, hence the start at -1 and the later
        // test for >= 0. An array of some other element type is not searched and gives 0.
        int64_t found = -1;
        if (array->Type == ltInteger)
            found = variables.FindInIntArray(variable, converted.Int);
        else if (array->Type == ltReal)
            found = variables.FindInFloatArray(variable, converted.Float);
        else if (array->Type == ltString)
            found = variables.FindInStringArray(variable, WideToAnsi(converted.Text));
        SetInt(value, found >= 0 ? 1 : 0);
        return;
    }
    case sfClrArray: {
        const int32_t variable = ReadArrayOperand(40);
        ExpectCloseParen();
        if (!Ok())
            return;
        value = TVlxVariant();
        if (executing)
            variables.ClearArray(variable);
        return;
    }
    case sfStrSort: {
        const int32_t variable = ReadArrayOperand(40);
        const int64_t last = ReadIntegerArgument(44, 0, false);
        ExpectCloseParen();
        if (!Ok())
            return;
        SetInt(value, 0);
        // The type test stands outside the executing test, so sorting an array that does not hold
        // strings is reported in a checking pass too.
        TVlxArrayVariable* array = variables.GetArray(variable);
        if (array->Type != ltString) {
            SetError(44, Vlx02::EasyTypeToName(array->Type) + "->" + Vlx02::EasyTypeToName(ltString));
            return;
        }
        if (executing) {
            // The limit is brought into 0 to INT32_MAX before the cast. A positive answer is an
            // error number; the result of the built-in stays 0 either way.
            const int32_t sorted = variables.SortArray(
                variable, static_cast<int32_t>(std::clamp<int64_t>(last, 0, INT32_MAX)));
            if (sorted > 0)
                SetError(sorted);
        }
        return;
    }
    case sfFileNo:
        if (NoArguments()) {
            TVlxDbContext* context = Context();
            SetInt(value, context != nullptr ? context->GetCurrentRelation() : 0);
        }
        return;
    case sfFSum: {
        // The first column: a column of the current table, or its number.
        int32_t start = 0;
        Expect(40);
        if (Ok()) {
            int32_t columnTable = 0;
            // A negative answer means that the operand is no column path, and it is then evaluated
            // as an integer expression instead. The number is clamped to 0 to 65535 before it is
            // narrowed; a result that is not an integer counts as 0.
            if (PathColumnType(true, columnTable, start) < 0) {
                TVlxVariant number;
                EvaluateTyped(ltInteger, number);
                start = number.Tag == vtInteger
                    ? static_cast<int32_t>(std::clamp<int64_t>(number.Int, 0, 65535))
                    : 0;
            }
        }
        const int64_t count = ReadIntegerArgument(44, 0, false);
        ExpectCloseParen();
        if (!Ok())
            return;
        // The float 0.0 is in place before the tests below, so a pass that reads no record still
        // reports the float type.
        VlxVariant::SetFloat(value, false, vtFloat, 0.0);
        TVlxDbContext* context = Context();
        const int32_t table = context != nullptr ? context->GetCurrentRelation() : 0;
        IVlxAccessor* accessor = GetAccessor(table);
        TVlxRelation* relation = GetRelation(table);
        // Reading fields requires emRun itself, not just an executing solver.
        if (accessor == nullptr || relation == nullptr || mode_ != emRun)
            return;
        double sum = 0;
        int64_t added = 0;
        // A start of 0 begins at column 1. With a text column, then 4, 2.5 and 9, a start of 1 and
        // a count of 2 give 6.5: the text column is skipped uncounted, and the loop ends once two
        // numbers are added.
        for (int32_t column = std::max(start, 1); column <= relation->GetColumnCount() && added < count;
             ++column) {
            if (!IsNumberType(relation->GetColumnType(column)))
                continue;
            TVlxVariant field;
            const int32_t read = accessor->GetFieldValue(emRun, column, field);
            // The answer -1 is tolerated: the column still uses up one of the count, and adds
            // something only if the field holds a number. Other negative answers stop the loop
            // with an error, and the sum so far becomes the result.
            if (read < 0 && read != -1) {
                SetError(-read, services_.ErrorText());
                break;
            }
            if (field.Tag == vtInteger)
                sum += static_cast<double>(field.Int);
            else if (field.Tag == vtFloat)
                sum += field.Float;
            ++added;
        }
        VlxVariant::SetFloat(value, false, vtFloat, sum);
        return;
    }
    case sfNetId:
        // The connection name is given out only while executing; other passes see an empty text.
        // "PrivDir" below makes no such difference.
        if (NoArguments())
            SetText(value, executing ? AnsiToWide(services_.ConnectionName) : u"");
        return;
    case sfPrivDir:
        if (NoArguments())
            SetText(value, Utf8ToWide(services_.PrivateDirectory()));
        return;
    case sfHalt:
        if (NoArguments()) {
            SetInt(value, 1);
            // The host is told in passes without execution as well, but then receives false, so
            // checking an expression does not halt anything.
            if (host != nullptr)
                host->SetHalted(executing);
        }
        return;
    case sfDbfToDat: {
        const std::u16string dbase = ReadStringArgument(40, u"", false);
        const std::u16string target = ReadStringArgument(44, u"", false);
        ExpectCloseParen();
        if (!Ok())
            return;
        SetInt(value, 0);
        if (!executing)
            return;
        // The source name gets the extension ".DBF" whatever the caller wrote. A missing host is
        // treated like a failed import with -187, and any answer other than 0 becomes an error
        // through SetServicesError.
        const int32_t imported = host != nullptr
            ? host->ImportDBase(ChangeFileExt(WideToUtf8(dbase), ".DBF"), WideToUtf8(target))
            : -187;
        if (imported != 0)
            SetServicesError(imported);
        return;
    }
    case sfNote: {
        std::u16string text;
        const bool given = Accept(40);
        if (given) {
            TVlxVariant argument;
            EvaluateTyped(ltString, argument);
            if (argument.Tag == vtString)
                text = argument.Text;
            ExpectCloseParen();
        }
        if (!Ok())
            return;
        // While the host keeps assignment errors, the stored note is neither changed nor shown: a
        // call with a text still answers that text, and a call without one answers an empty text.
        // Otherwise the text is stored in note_ and a later call without an argument returns it.
        const bool guarded = host != nullptr && host->KeepsAssignmentErrors();
        if (given) {
            if (!guarded)
                note_ = text;
            SetText(value, text);
        } else {
            SetText(value, guarded ? u"" : note_);
        }
        return;
    }
    case sfRelIndex: {
        const int32_t table = ReadTableArgument(40);
        const int64_t linkColumn = ReadIntegerArgument(44, 1, false);
        const int64_t option = ReadIntegerArgument(44, 0, true);
        ExpectCloseParen();
        if (!Ok())
            return;
        SetInt(value, 0);
        TVlxRelation* relation = GetRelation(table);
        // A table that is not an engine table, or whose file does not end in ".rel", leaves the 0
        // in place and raises no error.
        if (!executing || relation == nullptr || host == nullptr || !host->IsEngineTable(table)
            || !SameText(ExtractFileExt(relation->GetFileName()), ".rel"))
            return;
        SetInt(value,
               host->RebuildLinkIndex(table, static_cast<int32_t>(linkColumn), static_cast<int32_t>(option)));
        return;
    }
    case sfMarkRel:
        CallMarkRelated(value);
        return;
    case sfExecProg: {
        // The source is read (a memo column, a text array or a file name
        // with an optional line number); no program hook exists here.
        Expect(40);
        if (Ok()) {
            int32_t table = 0;
            int32_t column = 0;
            // The forms are tried in order: column path, array element, any other expression. Just
            // the last may be followed by a comma and a number. The array element is skipped by
            // its tag, word and byte without looking at the variable.
            if (PathColumnType(true, table, column) < 0) {
                if (Accept(bcArrayElement)) {
                    ReadWord();
                    ReadByte();
                } else {
                    TVlxVariant source;
                    EvaluateExpressionOnly(source);
                    if (Ok() && Peek(44))
                        ReadIntegerArgument(44, 1, true);
                }
            }
        }
        ExpectCloseParen();
        if (Ok())
            SetInt(value, 0);
        return;
    }
    case sfGotoXY: {
        ReadIntegerArgument(40, 0, false);
        ReadIntegerArgument(44, 0, false);
        ExpectCloseParen();
        if (Ok())
            SetInt(value, executing ? 0 : 1);
        return;
    }
    case sfWhereX:
    case sfWhereY:
        if (NoArguments())
            SetInt(value, 0);
        return;
    case sfMemo2Html: {
        Expect(40);
        int32_t table = 0;
        int32_t column = 0;
        if (Ok() && PathColumnType(true, table, column) < 0) {
            TVlxVariant ignored;
            EvaluateExpressionOnly(ignored);
        }
        // Up to five optional texts are read and dropped so that position_ reaches the closing
        // parenthesis; a sixth would fail there.
        for (int32_t i = 0; i < 5 && Ok() && Peek(44); ++i)
            ReadStringArgument(44, u"", true);
        ExpectCloseParen();
        if (Ok())
            SetInt(value, 0);
        return;
    }
    case sfCreateObject: {
        const std::u16string name = ReadStringArgument(40, u"", false);
        ExpectCloseParen();
        if (!Ok())
            return;
        // Class number 0 means an unknown name and handle 0 a failed creation. Both end in error
        // 132 with the name. The variant carries the handle together with a type derived from the
        // class number.
        const int32_t classId = EasyObjectClasses().FindByName(WideToAnsi(name));
        if (classId == 0) {
            SetError(132, name);
            return;
        }
        const int32_t handle = CreateObject(classId);
        if (handle == 0) {
            SetError(132, name);
            return;
        }
        VlxVariant::SetObject(value, static_cast<uint16_t>(Vlx02::ClassIdToEasyType(classId)),
                              static_cast<uintptr_t>(handle), false);
        return;
    }
    case sfCreateOleObject: {
        const std::u16string name = ReadStringArgument(40, u"", false);
        ExpectCloseParen();
        if (!Ok())
            return;
        // A checking pass gets a null automation object, so the expression around the call can be
        // checked for its types. The error below belongs to execution.
        if (!executing) {
            VlxVariant::SetOleObject(value, nullptr, false);
            return;
        }
        // No automation server can be created on this system: the class
        // of the name is unknown.
        SetError(132, name);
        return;
    }
    default:
        UnknownBuiltin(207, number);
        return;
    }
}

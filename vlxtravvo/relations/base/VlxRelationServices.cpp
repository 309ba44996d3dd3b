/*
 * Lets a relation use its session's services without caring whether it has any: the namespace's
 * functions take the services pointer first and choose a fallback when it is null. Settings then
 * become 0, false or case-sensitive comparison, comparisons go to the engine's collation, and
 * sorting uses a sorter kept per thread. Key fields, expressions and values are passed on to the
 * session's Coder or Solver, which can be null even when the services object is not, so both are
 * tested before use. Failures are handed back as negative codes, with positive results turned or
 * dropped on the way.
 */
#include "VlxRelationServices.h"

#include "VlxCollate.h"
#include "VlxServices.h"
#include "VlxSorter.h"
#include "SysUnicode.h"
#include "VlxCoder.h"
#include "VlxLanguageTypes.h"
#include "VlxRelation.h"
#include "VlxSolver.h"
#include "VlxNumText.h"
#include "VlxStack.h"
#include "VlxVariables.h"
#include "VlxVariant.h"
#include "kxOSFileSystem.h"
#include "kxUtils.h"

#include <cmath>

namespace {

// The sorter of relations that work without a session.
TVlxSorter& OwnSorter()
{
    // The sorter is given the address of this stack, so the stack has to be declared first:
    // thread-local objects are destroyed in reverse order of construction, which lets the stack
    // outlive the sorter.
    thread_local TVlxStack stack;
    thread_local TVlxSorter sorter(&stack);
    return sorter;
}

} // namespace

namespace VlxRelationServices {

uint16_t SessionNo(const TVlxServices* services)
{
    return services ? services->SessionNumber() : 0;
}

void SetError(TVlxServices* services, int32_t code, const std::string& text)
{
    // The code is recorded as a positive number while the functions here return it negated, as
    // with 98 and -98 in CompileKeyFields.
    if (services)
        services->SetError(code, text);
}

bool ExactColumnNames(const TVlxServices* services)
{
    return services && services->ExactColumnNames != 0;
}

bool ColumnResolution(const TVlxServices* services)
{
    return services && services->ColumnResolution != 0;
}

bool CaretSwap(const TVlxServices* services)
{
    return services && services->CaretSwap != 0;
}

int32_t ComparisonFlags(const TVlxServices* services)
{
    return services ? int32_t(services->CompareFlags) : int32_t(collateCaseSensitive);
}

bool HasLanguageDriver(const TVlxServices* services)
{
    return services && services->HasLanguageDriver();
}

int32_t CompareShortStr(TVlxServices* services, const std::string& a, const std::string& b, int32_t flags)
{
    if (services)
        return services->CompareShortStr(a, b, flags);
    return CollateCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                          flags);
}

// A null pointer is replaced by an empty text, but its length is passed on unchanged, so a null
// text must come with length 0. The same holds for CompareWide.
int32_t CompareAnsi(TVlxServices* services, const char* a, int32_t lengthA, const char* b, int32_t lengthB,
                    int32_t flags)
{
    if (services)
        return services->CompareAnsi(a ? a : "", lengthA, b ? b : "", lengthB, flags);
    return CollateCompare(a ? a : "", lengthA, b ? b : "", lengthB, flags);
}

int32_t CompareWide(TVlxServices* services, const char16_t* a, int32_t lengthA, const char16_t* b,
                    int32_t lengthB, int32_t flags)
{
    if (services)
        return services->CompareWide(a ? a : u"", lengthA, b ? b : u"", lengthB, flags);
    return CollateCompareWide(a ? a : u"", lengthA, b ? b : u"", lengthB, flags);
}

TkxFileSystem* OSFileSystem(TVlxServices* services)
{
    return services ? services->OSFileSystem() : nullptr;
}

// The result is never null. Relations without services that run on one thread share the same
// sorter, so one of them must not count on its state surviving another's use.
TVlxSorter* Sorter(TVlxServices* services)
{
    return services ? &services->Sorter() : &OwnSorter();
}

int32_t ConvertValue(TVlxServices* services, TVlxVariant& destination, const TVlxVariant& source,
                     int32_t type, std::u16string& errorText)
{
    errorText.clear();
    if (TVlxSolver* solver = services ? services->Solver() : nullptr) {
        // Cleared first, so that text left by an earlier conversion is not returned with this one.
        solver->ErrorText.clear();
        const int16_t result = solver->Convert(destination, source, true, type);
        errorText = solver->ErrorText;
        return result;
    }
    if (VlxVariant::IsNull(source) || source.Tag == type) {
        VlxVariant::Assign(destination, source);
        return 0;
    }
    // The copy keeps the tag and contents readable while the destination is overwritten, even if a
    // caller passes one object as both; the error text at the end still needs the old tag.
    const TVlxVariant value = source;
    if (type == ltReal && value.Tag == vtInteger) {
        VlxVariant::SetFloat(destination, false, vtFloat, static_cast<double>(value.Int));
        return 0;
    }
    // The limit lies just below the int64_t maximum of about 9.223e18, so the cast cannot
    // overflow, and isfinite keeps out NaN and infinities. In the default rounding mode nearbyint
    // takes ties to the even number: 2.5 gives 2 and 3.5 gives 4.
    if (type == ltInteger && value.Tag == vtFloat && std::isfinite(value.Float)
        && std::fabs(value.Float) < 9.2e18) {
        VlxVariant::SetInteger(destination, false, static_cast<int64_t>(std::nearbyint(value.Float)));
        return 0;
    }
    if ((type == ltInteger || type == ltReal) && value.Tag == vtString) {
        int64_t n = 0;
        double x = 0;
        if (type == ltInteger && ValInt64Wide(value.Text, n) == 0) {
            VlxVariant::SetInteger(destination, false, n);
            return 0;
        }
        if (type == ltReal && ValFloatWide(value.Text, x) == 0) {
            VlxVariant::SetFloat(destination, false, vtFloat, x);
            return 0;
        }
    }
    if (type == ltString && (value.Tag == vtInteger || value.Tag == vtFloat)) {
        const std::string text
            = value.Tag == vtInteger ? std::to_string(value.Int) : kxUtils::FloatToStr15(value.Float);
        VlxVariant::SetString(destination, AnsiToWide(text), false);
        return 0;
    }
    // Reached by unsupported pairs and by texts that do not parse as a number. The destination
    // becomes null rather than keeping its former value.
    VlxVariant::SetNull(destination);
    errorText = AnsiToWide(Vlx02::EasyTypeToName(value.Tag) + "->" + Vlx02::EasyTypeToName(type));
    return -44;
}

// When known comes back false the returned false is no verdict, and the caller has to decide by
// rules of its own, as TVlxRelation::CanAssignType does.
bool AreCompatible(TVlxServices* services, int32_t languageType, uint16_t variantType, bool& known)
{
    TVlxSolver* solver = services ? services->Solver() : nullptr;
    known = solver != nullptr;
    return solver != nullptr && solver->AreCompatible(languageType, variantType);
}

bool SameExpression(TVlxServices* services, TVlxRelation&, const std::string& a, const std::string& b)
{
    if (TVlxCoder* coder = services ? services->Coder() : nullptr)
        return coder->SameCode(0, AnsiToWide(a), AnsiToWide(b));
    // Without a compiler the match is exact, so "A+B" and "A + B" count as different.
    return a == b;
}

int32_t CompileKeyFields(TVlxServices* services, TVlxRelation& relation, const std::string& text,
                         TVlxKeyDescription& description)
{
    // Zeroed before the compiler is looked up, so a caller that gets -98 holds no leftovers of an
    // earlier key.
    description.fill(0);
    TVlxCoder* coder = services ? services->Coder() : nullptr;
    if (coder == nullptr) {
        SetError(services, 98, text);
        return -98;
    }
    const int16_t result = coder->CompileKeyFields(
        AnsiToWide(text), static_cast<int16_t>(relation.GetRelationNo()), description);
    return result < 0 ? result : 0;
}

int32_t CompileExpression(TVlxServices* services, TVlxRelation& relation, const std::string& text,
                          std::string& code)
{
    code.clear();
    TVlxCoder* coder = services ? services->Coder() : nullptr;
    if (coder == nullptr)
        return -98;
    TVlxTableSet tables {};
    const int16_t result = coder->CompileInSession(0, static_cast<int16_t>(relation.GetRelationNo()),
                                                   AnsiToWide(text), tables, code);
    return result < 0 ? result : 0;
}

int32_t EvaluateOnRecord(TVlxServices* services, TVlxRelation& relation, const uint8_t* record,
                         const std::string& code, TVlxVariant& value)
{
    TVlxSolver* solver = services ? services->Solver() : nullptr;
    if (solver == nullptr)
        return -98;
    const int32_t relationNo = relation.GetRelationNo();
    const int16_t state = solver->EvaluateOnRecord(relationNo, record, value, code, relationNo);
    // The solver's state may have either sign; 5 and -5 both become -5, so callers need only test
    // for a negative result.
    return state > 0 ? -state : state;
}

int32_t VariableValue(TVlxServices* services, int32_t number, TVlxVariant& value)
{
    if (services == nullptr || !services->Variables().IsValidIndex(number))
        return -25;
    return -std::abs(services->Variables().GetValue(number, value));
}

} // namespace VlxRelationServices

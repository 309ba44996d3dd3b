// The interpreter's entry points: evaluations with their saved and restored
// state, the evaluation context, the error state and the language's error
// variables.
#include "VlxCoreSolver.h"

#include <algorithm>
#include <new>

#include "SysExceptions.h"
#include "SysUnicode.h"
#include "VlxCoder.h"
#include "VlxDbContext.h"
#include "VlxExceptionClass.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxVariables.h"

// Evaluates code text over one set of state fields (code, position, mode, error, level, current
// object, error text), which EvaluateLent saves, resets and puts back, so that one evaluation may
// start another. The entry points around it set a context, a current relation or a record buffer
// first, and restore it afterwards. Relations and accessors are looked up through the context of
// the evaluation, or the host's default one. Inside, a positive error is a failure and -1 means
// that the code cannot be evaluated now.
TVlxCoreSolver::TVlxCoreSolver(TVlxServices& services)
    : TVlxSolver(static_cast<int16_t>(services.SessionNumber())), services_(services)
{
    CreateGlobalObjects();
}

TVlxCoreSolver::~TVlxCoreSolver() = default;

IVlxSessionHost* TVlxCoreSolver::Host() const
{
    return services_.Host();
}

// Null only when no context is set and the session has no host, so callers test the answer before
// using it.
TVlxDbContext* TVlxCoreSolver::Context() const
{
    if (context_ != nullptr)
        return context_;
    IVlxSessionHost* host = Host();
    return host != nullptr ? &host->GetDefaultContext() : nullptr;
}

IVlxAccessor* TVlxCoreSolver::GetAccessor(int32_t relationNo) const
{
    // A relation the context does not bind is still read through the session's own accessor.
    // IsValidRelation has no such fallback and refuses that relation.
    if (const TVlxDbContext* context = Context()) {
        if (IVlxAccessor* accessor = context->GetAccessor(relationNo))
            return accessor;
    }
    IVlxSessionHost* host = Host();
    return host != nullptr ? host->GetAccessor(relationNo) : nullptr;
}

bool TVlxCoreSolver::IsValidRelation(int32_t relationNo) const
{
    const TVlxDbContext* context = Context();
    return relationNo >= 1 && relationNo <= 254 && context != nullptr
        && context->GetAccessor(relationNo) != nullptr && GetRelation(relationNo) != nullptr;
}

TVlxRelation* TVlxCoreSolver::GetRelation(int32_t relationNo) const
{
    return VlxLanguageHost::OpenRelation(Host(), relationNo);
}

uint16_t TVlxCoreSolver::GetRelationLevel(int32_t relationNo)
{
    const TVlxDbContext* context = Context();
    if (context == nullptr)
        return 1;
    // IndexOfRelation answers the order's count for an unbound relation, so with three relations
    // bound the levels are 1 to 3 and an unbound one gets 4.
    return static_cast<uint16_t>(context->IndexOfRelation(relationNo) + 1);
}

void TVlxCoreSolver::RaiseLevel(int32_t relationNo)
{
    // The level only grows during an evaluation; it ends as the highest level raised, or 0 when no
    // relation raised it.
    level_ = std::max(level_, GetRelationLevel(relationNo));
}

void TVlxCoreSolver::SetNotNow()
{
    // Outside emRun this marks the evaluation as impossible for now, without hiding an error that
    // is already set.
    if (mode_ != emRun && error_ == 0)
        error_ = -1;
}

void TVlxCoreSolver::SetError(int32_t code, const std::u16string& text)
{
    // The first real error is kept with its text; the -1 of SetNotNow is not positive and gives
    // way to a later error.
    if (error_ > 0)
        return;
    error_ = static_cast<int16_t>(code);
    ErrorText = text;
}

void TVlxCoreSolver::SetError(int32_t code, const std::string& text)
{
    SetError(code, AnsiToWide(text));
}

uint16_t TVlxCoreSolver::Evaluate(int16_t currentObject, const std::string& code, uint16_t& level,
                                  TVlxVariant& result, uint8_t mode, int32_t& position)
{
    // EvaluateLent swaps the string out of its caller's hands, which a const text does not allow,
    // hence the copy.
    std::string own = code;
    return EvaluateLent(currentObject, own, level, result, mode, position);
}

// The code is swapped in and back out, so that a caller that evaluates many
// pieces of one code (the items of a list) does not copy it each time.
uint16_t TVlxCoreSolver::EvaluateLent(int16_t currentObject, std::string& code, uint16_t& level,
                                      TVlxVariant& result, uint8_t mode, int32_t& position)
{
    const uint8_t savedMode = mode_;
    const int32_t savedPosition = position_;
    const int32_t savedStart = startPosition_;
    std::string savedCode = std::move(code_);
    const int16_t savedError = error_;
    const uint16_t savedLevel = level_;
    const int16_t savedObject = currentObject_;
    std::u16string savedText = std::move(ErrorText);

    // Until the swap back, the caller's string holds only what the move above left in code_, so it
    // must not be read during the evaluation.
    code_.swap(code);
    // Positions count from 1; 0 or a negative start means the beginning of the code.
    position_ = position < 1 ? 1 : position;
    startPosition_ = position_;
    mode_ = mode;
    error_ = 0;
    level_ = 0;
    currentObject_ = currentObject;
    ErrorText.clear();
    result = TVlxVariant();
    // Failures become error numbers here so that control still reaches the restoring lines below.
    // std::bad_alloc derives from std::exception and must be caught before it, or it would end as
    // 52 and not 99. An error set before the exception keeps its number.
    try {
        Expression(result);
    } catch (const std::bad_alloc&) {
        SetError(99);
    } catch (const EConvertError&) {
        SetError(44, u"String->Integer");
    } catch (const std::exception& failure) {
        SetError(52, std::string(failure.what()));
    }
    // Reporting has to come before the restore, because it reads the error, text, positions and
    // code of this evaluation. A -1 is not reported.
    if (error_ > 0) {
        if (TVlxCoder* coder = services_.Coder()) {
            const int32_t classId = ObjectClassId(currentObject_);
            coder->ReportRuntimeError(error_, ErrorText, false, position_, startPosition_, code_, classId);
        }
    }
    // The caller gets back the place where reading stopped and can go on from there with the next
    // piece of the same code.
    position = position_;
    level = level_;
    const int16_t answer = error_;

    // This must precede the return of savedCode to code_; the other way round the caller would
    // receive the enclosing evaluation's code.
    code.swap(code_);
    mode_ = savedMode;
    position_ = savedPosition;
    startPosition_ = savedStart;
    code_ = std::move(savedCode);
    error_ = savedError;
    level_ = savedLevel;
    currentObject_ = savedObject;
    ErrorText = std::move(savedText);
    // A -1 leaves as 65535, so callers cast the answer back to int16_t before they test its sign.
    return static_cast<uint16_t>(answer);
}

uint16_t TVlxCoreSolver::EvaluateInContext(TVlxDbContext* context, int16_t currentObject,
                                           const std::string& code, uint16_t& level, TVlxVariant& result,
                                           uint8_t mode, int32_t& position)
{
    // The context is only borrowed and must outlive the call; nullptr selects the host's default
    // context.
    TVlxDbContext* saved = context_;
    context_ = context;
    const uint16_t answer = Evaluate(currentObject, code, level, result, mode, position);
    context_ = saved;
    return answer;
}

bool TVlxCoreSolver::ExecuteInContext(TVlxDbContext* context, int32_t relationNo, std::string& code,
                                      uint16_t& level, int16_t& error, uint8_t mode)
{
    TVlxDbContext* saved = context_;
    context_ = context;
    const bool answer = EvaluateCondition(relationNo, code, level, error, mode);
    context_ = saved;
    return answer;
}

int16_t TVlxCoreSolver::EvaluateNested(const std::string& code, uint8_t mode, uint16_t& level,
                                       TVlxVariant& result)
{
    // An enclosing condition's flag must not act on the nested code, so it is cleared for this
    // call and then put back.
    const uint8_t savedFlag = ConditionFlag;
    ConditionFlag = 0;
    int32_t position = 1;
    const int16_t answer = static_cast<int16_t>(Evaluate(0, code, level, result, mode, position));
    ConditionFlag = savedFlag;
    // Error 44 is answered as -44, while 0 and -1 both give 0: a caller cannot see here that the
    // code was not evaluable yet.
    return answer > 0 ? static_cast<int16_t>(-answer) : 0;
}

int16_t TVlxCoreSolver::EvaluateExpression(int32_t relationNo, const std::string& code, TVlxVariant& result)
{
    TVlxDbContext* context = Context();
    // The current relation lives in the context, which other evaluations share, so it is put back
    // after the call. A relationNo of 0 leaves it as it is.
    const int16_t savedCurrent = context ? context->GetCurrentRelation() : 0;
    if (context != nullptr && relationNo > 0)
        context->SetCurrentRelation(static_cast<int16_t>(relationNo));
    uint16_t level = 0;
    int32_t position = 1;
    const int16_t answer = static_cast<int16_t>(Evaluate(0, code, level, result, emRun, position));
    if (context != nullptr)
        context->SetCurrentRelation(savedCurrent);
    // The error number stays positive here, unlike the negated answers of EvaluateNested and
    // ExecuteCode.
    return answer;
}

int16_t TVlxCoreSolver::EvaluateOnRecord(int32_t relationNo, const uint8_t* record, TVlxVariant& result,
                                         const std::string& code, int32_t evaluationRelationNo)
{
    IVlxAccessor* accessor = GetAccessor(relationNo);
    TVlxRelation* relation = GetRelation(relationNo);
    if (accessor == nullptr || relation == nullptr)
        return 58;
    // The record given must have the relation's full record size. The accessor's own buffer is
    // kept aside while the code reads its columns from that record; at least one byte is
    // allocated, so the pointer is valid even for a size of 0.
    std::vector<uint8_t> saved(static_cast<size_t>(std::max(relation->GetRecordSize(), 1)));
    accessor->CopyRecordTo(saved.data());
    accessor->SetRecordBuffer(record);
    const int16_t answer = EvaluateExpression(evaluationRelationNo, code, result);
    accessor->SetRecordBuffer(saved.data());
    return answer;
}

int16_t TVlxCoreSolver::ExecuteCode(int32_t relationNo, const std::string& code)
{
    TVlxDbContext* context = Context();
    const int16_t savedCurrent = context ? context->GetCurrentRelation() : 0;
    if (context != nullptr && relationNo > 0)
        context->SetCurrentRelation(static_cast<int16_t>(relationNo));
    TVlxVariant value;
    uint16_t level = 0;
    int32_t position = 1;
    // The code runs in emTrial, not emRun, so SetNotNow can take effect; the value is dropped and
    // only a positive error is passed on, negated.
    const int16_t answer = static_cast<int16_t>(Evaluate(0, code, level, value, emTrial, position));
    if (context != nullptr)
        context->SetCurrentRelation(savedCurrent);
    return answer > 0 ? static_cast<int16_t>(-answer) : 0;
}

void TVlxCoreSolver::SetErrorVariable(int32_t code, const std::string& text)
{
    // Negative codes have bit 15 set and count as no error: -1 clears the error variables, while
    // 44 passes unchanged.
    if (code & 0x8000)
        code = 0;
    SetErrorVariableText(code, text);
}

void TVlxCoreSolver::SetErrorVariableText(int32_t code, const std::string& text)
{
    TVlxVariables& variables = services_.Variables();
    TErrorEasyObject* object = nullptr;
    // A missing variable or one of another type leaves the object null; then only the integer
    // variable is set.
    if (auto* holder
        = dynamic_cast<TVlxSingleVariable*>(variables.GetVariable(kMaxVariables + svErrorObject)))
        object = dynamic_cast<TErrorEasyObject*>(GetObject(static_cast<int32_t>(holder->Value().Ref)));
    if (code == 0) {
        variables.SetSystemInteger(svError, 0);
        if (object != nullptr)
            object->Clear();
        return;
    }
    int32_t number = code;
    std::u16string description = AnsiToWide(text);
    // Code 9999 stands for the error held by the services: their text replaces the one passed in,
    // and their number changes its sign, so -187 becomes 187.
    if (code == 9999) {
        number = -services_.ErrorNumber();
        description = AnsiToWide(services_.ErrorText());
    }
    variables.SetSystemInteger(svError, number);
    if (object != nullptr)
        object->SetError(number, description);
}

void TVlxCoreSolver::DefaultValue(int32_t type, TVlxVariant& value)
{
    switch (type) {
    case ltInteger:
    case ltBits:
        VlxVariant::SetInteger(value, false, 9999);
        break;
    case ltReal:
        VlxVariant::SetFloat(value, false, vtFloat, 99999999.99999999);
        break;
    case ltString:
        VlxVariant::SetString(value, u"<DEFAULT>", false);
        break;
    case ltTime:
        VlxVariant::SetTime(value, 999999999);
        break;
    case ltDate:
        VlxVariant::SetDate(value, 999999);
        break;
    case ltDateTime:
        VlxVariant::SetTimeStamp(value, {999999, 999999});
        break;
    default:
        // An object type gets reference 0 under its own type number. Any other type leaves the
        // value untouched, so the caller must have initialized it.
        if (Vlx02::IsObjectType(type))
            VlxVariant::SetObject(value, static_cast<uint16_t>(type), 0, true);
        break;
    }
}

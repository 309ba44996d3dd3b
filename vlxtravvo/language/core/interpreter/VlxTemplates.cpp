// The engine language's calculated columns and conditions.
#include "VlxTemplates.h"

#include <vector>

#include "SysUnicode.h"
#include "VlxCommon.h"
#include "VlxCoreCoder.h"
#include "VlxCoreSolver.h"
#include "VlxDbContext.h"
#include "VlxLanguageHost.h"
#include "VlxMessages.h"
#include "VlxRelation.h"
#include "VlxServices.h"

namespace {

// EVlxEngine with the code's message, filled with the text where it takes
// one.
[[noreturn]] void Raise(int32_t code, const std::string& text)
{
    if (EngineMessage(code).find("%s") != std::string::npos)
        RaiseEngineMessage(code, {text});
    RaiseEngineMessage(code);
}

// Null services, a missing solver and a solver of another class all end in error 52, so callers
// get a reference they need not check.
TVlxCoreSolver& SolverOf(TVlxServices* services)
{
    auto* solver = services != nullptr ? dynamic_cast<TVlxCoreSolver*>(services->Solver()) : nullptr;
    if (solver == nullptr)
        RaiseEngineError(52, u"The engine language is not installed");
    return *solver;
}

// The context is asked for anew at each call instead of being kept, because the solver's current
// one may differ between calls.
TVlxDbContext& ContextOf(TVlxCoreSolver& solver)
{
    TVlxDbContext* context = solver.Context();
    if (context == nullptr)
        Raise(58, "");
    return *context;
}

// Puts a caller's record into the accessor of a relation for the duration,
// and the accessor's own record back afterwards.
class TRecordSwap {
public:
    // Nothing is changed before both lookups have succeeded. That matters because a constructor
    // that throws gets no destructor call, so there would be no one to put the record back.
    TRecordSwap(TVlxCoreSolver& solver, int16_t relationNo, const uint8_t* record)
    {
        accessor_ = solver.GetAccessor(relationNo);
        TVlxRelation* relation = solver.GetRelation(relationNo);
        if (accessor_ == nullptr || relation == nullptr)
            Raise(58, "#" + std::to_string(relationNo));
        // At least one byte is reserved, so data() points to real storage even for a record size
        // of 0. The old record must be copied out before the caller's goes in.
        saved_.resize(static_cast<size_t>(std::max(relation->GetRecordSize(), 1)));
        accessor_->CopyRecordTo(saved_.data());
        accessor_->SetRecordBuffer(record);
    }
    // Also runs while an exception passes through, which is what restores the record after a
    // failed calculation. The accessor has to live at least as long as this object.
    ~TRecordSwap() { accessor_->SetRecordBuffer(saved_.data()); }
    // A copy would put the old record back a second time, at some later moment.
    TRecordSwap(const TRecordSwap&) = delete;
    TRecordSwap& operator=(const TRecordSwap&) = delete;

private:
    // Borrowed from the solver, not owned.
    IVlxAccessor* accessor_ = nullptr;
    std::vector<uint8_t> saved_;
};

// The current relation of a context for the duration.
class TCurrentRelation {
public:
    // The old number is taken in the initializer list, before the body replaces it.
    TCurrentRelation(TVlxDbContext& context, int16_t relationNo)
        : context_(context), saved_(context.GetCurrentRelation())
    {
        context.SetCurrentRelation(relationNo);
    }
    ~TCurrentRelation() { context_.SetCurrentRelation(saved_); }
    TCurrentRelation(const TCurrentRelation&) = delete;
    TCurrentRelation& operator=(const TCurrentRelation&) = delete;

private:
    TVlxDbContext& context_;
    int16_t saved_;
};

} // namespace

// ---------------------------------------------------------------- bases

TVlxCoreSolver& TVlxContextCalculation::Solver()
{
    return SolverOf(GetServices());
}

TVlxDbContext& TVlxContextCalculation::GetContext()
{
    return ContextOf(Solver());
}

// A relation number of 0 means not prepared. Going from relation 3 to 5 first drops the code for
// 3, then prepares with 5 as the current relation, and stores 5 last, so an exception from Prepare
// never leaves 5 recorded. Asking for the same relation again compiles again.
void TVlxContextCalculation::PrepareForRelation(int16_t relationNo)
{
    if (preparedRelationNo_ != 0)
        Unprepare();
    TVlxDbContext& context = GetContext();
    {
        TCurrentRelation current(context, relationNo);
        Prepare(context);
    }
    preparedRelationNo_ = relationNo;
}

// The number only picks the accessor that receives the record; the code that runs is whatever the
// last Prepare left. The swap is a named local so that it lasts until Calculate has returned.
void TVlxContextCalculation::CalculateRecord(int16_t relationNo, uint8_t* record, TVlxVariant& value)
{
    TRecordSwap swap(Solver(), relationNo, record);
    Calculate(GetContext(), value);
}

TVlxCoreSolver& TVlxContextCondition::Solver()
{
    return SolverOf(GetServices());
}

TVlxDbContext& TVlxContextCondition::GetContext()
{
    return ContextOf(Solver());
}

// Takes the same steps as the calculation's method: the old code goes first, and the number is
// stored only after Prepare has succeeded.
void TVlxContextCondition::PrepareForRelation(int16_t relationNo)
{
    if (preparedRelationNo_ != 0)
        Unprepare();
    TVlxDbContext& context = GetContext();
    {
        TCurrentRelation current(context, relationNo);
        Prepare(context);
    }
    preparedRelationNo_ = relationNo;
}

// Works on the records the accessors hold at the moment, with no swap.
uint8_t TVlxContextCondition::EvaluateCurrent()
{
    return Evaluate(GetContext());
}

// The answer is computed before the swap object is destroyed, so the condition sees the caller's
// record throughout.
uint8_t TVlxContextCondition::EvaluateRecord(int16_t relationNo, uint8_t* record)
{
    TRecordSwap swap(Solver(), relationNo, record);
    return Evaluate(GetContext());
}

// ---------------------------------------------------------------- calculations

void TVlxTplCalculation::Unprepare()
{
    // PrepareForRelation relies on the number going back to 0 here if the Prepare that follows
    // fails.
    code_.clear();
    preparedRelationNo_ = 0;
}

// Compiles the text, then runs the code once in trial mode to learn whether it is one complete
// expression.
void TVlxTplCalculation::Prepare(TVlxDbContext& context)
{
    TVlxServices& services = *GetServices();
    TVlxCoder* coder = services.Coder();
    if (coder == nullptr)
        RaiseEngineError(52, u"The engine language is not installed");
    TVlxRelationSet bound {};
    context.GetRelationSet(bound);
    // Code and relation set are emptied first, so nothing from an earlier relation mixes with the
    // new result.
    code_.clear();
    RelationSet.fill(0);
    int32_t position = 1;
    const int16_t compiled
        = coder->Compile(0, context.GetCurrentRelation(), position, GetText(), RelationSet, code_, bound);
    // The compiler reports failure as a negative code: -25 is raised as error 25.
    if (compiled < 0)
        Raise(-compiled, services.ErrorText());
    // One expression, and nothing after it.
    TVlxVariant value;
    uint16_t level = 0;
    position = 1;
    const int16_t state = static_cast<int16_t>(Solver().Evaluate(0, code_, level, value, emTrial, position));
    if (state > 0)
        Raise(state, services.ErrorText());
    // Positions count from 1. Code of 8 bytes that is read to its end leaves position 9 and
    // passes; position 6 means bytes 6 to 8 belong to no expression, which is error 25.
    if (position <= static_cast<int32_t>(code_.size()))
        Raise(25, WideToAnsi(GetText()));
}

// Saves the run flag and the typing mode, runs the compiled code in the given context and puts
// both back. The value is emptied first, so no earlier result shows through.
void TVlxTplCalculation::Calculate(TVlxDbContext& context, TVlxVariant& value)
{
    TVlxCoreSolver& solver = Solver();
    value = TVlxVariant();
    const uint8_t run = solver.RunFlag;
    solver.RunFlag = 1;
    const uint8_t strict = solver.SetStrictTypes(1);
    uint16_t level = 0;
    int32_t position = 1;
    const int16_t state
        = static_cast<int16_t>(solver.EvaluateInContext(&context, 0, code_, level, value, emRun, position));
    // Both settings go back before the state is tested, because Raise leaves the method.
    solver.SetStrictTypes(strict);
    solver.RunFlag = run;
    if (state > 0)
        Raise(state, GetServices()->ErrorText());
}

// ---------------------------------------------------------------- conditions

TVlxTplCondition::TVlxTplCondition(const TVlxTplCondition& other)
    : TVlxContextCondition(other), code_(other.code_), prepared_(other.prepared_)
{
}

// The compiled code and its ready mark are copied along, so a clone of a prepared condition can be
// evaluated without compiling again.
std::unique_ptr<TVlxCondition> TVlxTplCondition::Clone() const
{
    return std::make_unique<TVlxTplCondition>(*this);
}

void TVlxTplCondition::Unprepare()
{
    code_.clear();
    prepared_ = false;
    preparedRelationNo_ = 0;
}

// The ready mark is cleared before compiling and set as the last step. After a failure Evaluate
// therefore refuses with error 7 instead of running partial code.
void TVlxTplCondition::Prepare(TVlxDbContext& context)
{
    TVlxServices& services = *GetServices();
    TVlxCoder* coder = services.Coder();
    if (coder == nullptr)
        RaiseEngineError(52, u"The engine language is not installed");
    TVlxTableSet tables {};
    code_.clear();
    prepared_ = false;
    const int16_t compiled
        = coder->CompileInSession(0, context.GetCurrentRelation(), GetText(), tables, code_);
    if (compiled < 0)
        Raise(-compiled, services.ErrorText());
    if (WholeText) {
        // One whole condition, as the language reads it; values decide
        // nothing here, so errors that depend on them pass.
        const int16_t shape = Solver().CheckConditionShape(code_);
        // Has to precede the general shape test: this case is reported as 25 with the full text,
        // as a calculation does for surplus code.
        if (shape == 56 && services.ErrorText() == "or")
            Raise(25, WideToAnsi(GetText()));
        if (TVlxCoreSolver::IsShapeError(shape))
            Raise(shape, services.ErrorText());
    }
    prepared_ = true;
}

// Turns the interpreter's bool round: true becomes 0 and false 1, and the answer 2 is not given.
// Only positive errors are raised; a negative one leaves the answer as it is.
uint8_t TVlxTplCondition::Evaluate(TVlxDbContext& context)
{
    if (!prepared_)
        Raise(7, WideToAnsi(GetText()));
    uint16_t level = 0;
    int16_t error = 0;
    const bool passes = Solver().ExecuteInContext(&context, 0, code_, level, error, emRun);
    if (error > 0)
        Raise(error, GetServices()->ErrorText());
    return passes ? 0 : 1;
}

namespace VlxTemplates {

void RegisterFactories()
{
    // The lambdas capture nothing; each new object gets its services and text from the registry's
    // call. The explicit conversion gives the lambda the base class pointer as its return type.
    TVlxCalculation::RegisterFactory(0, [](TVlxServices* services, const std::u16string& text) {
        return std::unique_ptr<TVlxCalculation>(std::make_unique<TVlxTplCalculation>(services, text));
    });
    TVlxCondition::RegisterFactory(0, [](TVlxServices* services, const std::u16string& text) {
        return std::unique_ptr<TVlxCondition>(std::make_unique<TVlxTplCondition>(services, text));
    });
}

} // namespace VlxTemplates

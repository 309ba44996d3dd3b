/*
 * Two templates carry the work for both classes: one swaps the context's current relation around a
 * callback, the other swaps an accessor's record. The calculation and the condition pass in
 * lambdas that call their own virtual Prepare, Calculate or Evaluate, so the undoing is written
 * once for each kind of swap. The context is looked up anew on every call. Where there is none,
 * preparing falls back on an empty context, while work on a caller's record raises an error.
 */
#include "VlxContextCalculation.h"

#include <vector>

#include "VlxCommon.h"
#include "VlxCoreSolver.h"
#include "VlxDbContext.h"
#include "VlxLanguageHost.h"
#include "VlxRelation.h"
#include "VlxServices.h"

namespace {

constexpr int32_t kRecordNotFound = 19;

TVlxDbContext* InterpreterContext(TVlxServices* services)
{
    // A solver of another class makes the cast yield null, which callers treat like having no
    // services at all.
    auto* solver = services ? dynamic_cast<TVlxCoreSolver*>(services->Solver()) : nullptr;
    return solver ? solver->Context() : nullptr;
}

// Runs prepare with the relation as the context's current relation.
template <typename F> void WithCurrentRelation(TVlxDbContext* context, int16_t relationNo, F&& prepare)
{
    TVlxDbContext empty;
    TVlxDbContext& used = context ? *context : empty;
    const int16_t previous = used.GetCurrentRelation();
    used.SetCurrentRelation(relationNo);
    try {
        prepare(used);
    } catch (...) {
        used.SetCurrentRelation(previous);
        throw;
    }
    used.SetCurrentRelation(previous);
}

// Runs evaluate with the caller's record in the accessor of the relation.
template <typename F>
void OnRecord(TVlxDbContext* context, int16_t relationNo, const uint8_t* record, F&& evaluate)
{
    IVlxAccessor* accessor = context ? context->GetAccessor(relationNo) : nullptr;
    // The context's own binding wins; the host is asked only for a relation the context has not
    // bound.
    if (!accessor && context && context->GetHost())
        accessor = context->GetHost()->GetAccessor(relationNo);
    TVlxRelation* relation = accessor ? accessor->GetRelation() : nullptr;
    // A null context also ends here, since it leaves accessor and relation null; the dereference
    // of context below relies on this raise not returning.
    if (!relation)
        RaiseEngineMessage(kRecordNotFound);
    std::vector<uint8_t> saved(static_cast<size_t>(relation->GetRecordSize()));
    accessor->CopyRecordTo(saved.data());
    accessor->SetRecordBuffer(record);
    try {
        evaluate(*context);
    } catch (...) {
        accessor->SetRecordBuffer(saved.data());
        throw;
    }
    accessor->SetRecordBuffer(saved.data());
}

} // namespace

void TVlxContextCalculation::PrepareForRelation(int16_t relationNo)
{
    Unprepare();
    WithCurrentRelation(GetContext(), relationNo, [&](TVlxDbContext& context) { Prepare(context); });
    // Set only after Prepare succeeds, so a raise in it never records this relation as prepared.
    preparedRelationNo_ = relationNo;
}

void TVlxContextCalculation::CalculateRecord(int16_t relationNo, uint8_t* record, TVlxVariant& value)
{
    OnRecord(GetContext(), relationNo, record, [&](TVlxDbContext& context) { Calculate(context, value); });
}

TVlxDbContext* TVlxContextCalculation::GetContext() const
{
    return InterpreterContext(GetServices());
}

void TVlxContextCondition::PrepareForRelation(int16_t relationNo)
{
    Unprepare();
    WithCurrentRelation(GetContext(), relationNo, [&](TVlxDbContext& context) { Prepare(context); });
    preparedRelationNo_ = relationNo;
}

uint8_t TVlxContextCondition::EvaluateCurrent()
{
    TVlxDbContext empty;
    TVlxDbContext* context = GetContext();
    return Evaluate(context ? *context : empty);
}

uint8_t TVlxContextCondition::EvaluateRecord(int16_t relationNo, uint8_t* record)
{
    // Starts as unknown; a normal return always overwrites it.
    uint8_t result = 2;
    OnRecord(GetContext(), relationNo, record, [&](TVlxDbContext& context) { result = Evaluate(context); });
    return result;
}

TVlxDbContext* TVlxContextCondition::GetContext() const
{
    return InterpreterContext(GetServices());
}

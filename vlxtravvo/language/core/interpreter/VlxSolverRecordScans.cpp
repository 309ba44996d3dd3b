// Record scans whose argument reads more tables than the context's current
// one ("LoopRecs", "Exists", "CountRecs", "SumRecs"): the session host
// walks the combinations of related records, the current relation fixed
// to its current record, and the argument is evaluated on each.  Scans of
// the current table alone are the record loop of
// VlxSolverRecordCommands.cpp.
#include "VlxCoreSolver.h"

#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxDbContext.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxServices.h"

int16_t TVlxCoreSolver::ScanRelatedRecords(uint8_t kind, std::string& code, const TVlxTableSet& tables,
                                           TVlxVariant& value)
{
    IVlxSessionHost* host = Host();
    TVlxDbContext* context = Context();
    if (host == nullptr || context == nullptr)
        return -187;
    // The aggregates are updated for passing combinations only; range
    // narrowing has no single accessor to narrow.
    const uint8_t savedFilter = statisticFilter_;
    const uint8_t savedCondition = ConditionFlag;
    const uint8_t savedRange = RangeOptimization;
    statisticFilter_ = 1;
    ConditionFlag = 0;
    RangeOptimization = 0;
    if (kind == VlxCode::bcLoopRecs)
        ResetAggregates(0, tables, false);
    if (kind == VlxCode::bcSumRecs || kind == VlxCode::bcLoopRecs)
        VlxVariant::SetFloat(value, false, vtFloat, 0.0);
    else
        VlxVariant::SetInteger(value, false, 0);

    int16_t answer = TestCondition(0, code, emPass);
    if (answer >= 0) {
        int32_t error = 0;
        const int32_t scanned = host->ScanCombinations(*context, tables, [&]() {
            if (kind == VlxCode::bcSumRecs) {
                TVlxVariant term;
                const int16_t state = EvaluateExpression(0, code, term);
                if (state > 0) {
                    error = state;
                } else if (term.Tag == vtInteger) {
                    value.Float += static_cast<double>(term.Int);
                } else if (term.Tag == vtFloat) {
                    value.Float += term.Float;
                } else if (term.Tag != vtNull) {
                    error = 44;
                    SetError(44, Vlx02::EasyTypeToName(term.Tag) + "->" + Vlx02::EasyTypeToName(ltReal));
                }
                return error == 0;
            }
            uint16_t level = 0;
            int16_t conditionError = 0;
            const bool holds = EvaluateCondition(0, code, level, conditionError, emRun);
            if (conditionError > 0) {
                error = conditionError;
                return false;
            }
            if (!holds)
                return true;
            if (kind == VlxCode::bcExists) {
                VlxVariant::SetInteger(value, false, 1);
                return false;
            }
            if (kind == VlxCode::bcCountRecs) {
                ++value.Int;
            } else {
                VlxVariant::SetFloat(value, false, vtFloat, 1.0);
                const int16_t updated = UpdateAggregates(tables);
                if (updated < 0)
                    error = -updated;
            }
            return error == 0;
        });
        if (error > 0)
            answer = static_cast<int16_t>(-error);
        else if (scanned < 0)
            answer = static_cast<int16_t>(scanned);
    }
    statisticFilter_ = savedFilter;
    ConditionFlag = savedCondition;
    RangeOptimization = savedRange;
    return answer;
}

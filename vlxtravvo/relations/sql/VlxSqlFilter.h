// The SQL side of a cursor filter written in SQL: the whole text read as
// one search condition (the locale's decimal separator allowed in numbers;
// a string, quoted name or comment that the end cuts off refused),
// simplified, bound to the cursor's evaluation context and written as the
// engine-language condition that the cursor compiles and runs.  The solver
// types strictly while binding and writing, and gets its setting back.  A
// sub-query or CONTAINS, which the engine language cannot run, is refused
// with 82 ("The command ... must not be used here") and its SQL text.
//
// Raises what the parser and binding raise (ESqlParser, EVlxEngine); the
// cursor turns them into its answer.  Uses the parser and the condition
// tree of this folder and the session's solver.
#pragma once

#include <cstdint>
#include <string>

class TVlxDbContext;
class TVlxServices;

namespace VlxSqlFilter {

// Cursor filter flags that change the comparisons.
enum : int32_t {
    kFilterCaseInsensitive = 0x10,
    kFilterPrefixMatch = 0x20,
};

// The bind options of a filter: 1, or 3 without case, plus 4 for prefix
// matches.
uint8_t BindOptions(int32_t flags);

// The engine-language text of an SQL filter condition.
std::u16string TranslateFilter(TVlxServices& session, TVlxDbContext& context, const std::u16string& condition,
                               int32_t flags);

} // namespace VlxSqlFilter

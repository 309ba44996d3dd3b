/*
 * Counts the open levels of tree walks per thread and refuses rendered text that has grown too
 * long.
 */
#include "VlxSqlLimits.h"

#include "VlxSqlErrors.h"

namespace {

thread_local int32_t gTreeNesting = 0;

} // namespace

namespace VlxSqlLimits {

void CheckTextLength(const std::u16string& text)
{
    if (text.size() > kMaxTextLength)
        SqlRaiseEngineError(kTooComplex, std::string());
}

} // namespace VlxSqlLimits

TSqlNesting::TSqlNesting()
{
    // Tested before counting, because a constructor that raises gets no destructor call to take
    // the level back.
    if (gTreeNesting >= VlxSqlLimits::kMaxTreeNesting)
        SqlRaiseEngineError(VlxSqlLimits::kTooComplex, std::string());
    ++gTreeNesting;
}

TSqlNesting::~TSqlNesting()
{
    --gTreeNesting;
}

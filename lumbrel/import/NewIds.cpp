/*
 * Hands out descending negative ids, testing for INT_MIN before each subtraction so that it cannot
 * overflow.
 */
#include "NewIds.h"

#include "JXError.h"

#include <wx/intl.h>

#include <climits>

namespace {

[[noreturn]] void NoIdsLeft()
{
    throw JXError(_("No free id is left for the imported records."));
}

} // namespace

int NewIds::Take()
{
    if (m_next == INT_MIN)
        NoIdsLeft();
    return m_next--;
}

int FirstImportId(int lowestIdInUse)
{
    if (lowestIdInUse == INT_MIN)
        NoIdsLeft();
    // Lowest id 57 gives -1; -8 gives -9.
    return lowestIdInUse - 1 > -1 ? -1 : lowestIdInUse - 1;
}

// The dataset table's word filter: from level 4 on, the records a search of
// the table's full-text index finds; combined with the expression filter
// when there is one.
#include "VlxDataSetTable.h"

#include "DBErrors.h"
#include "VlxEng.h"
#include "VlxSessionErrors.h"

namespace VlxDataSet {

void TVlxTable::ApplyFilters(const std::u16string& filterText, const std::u16string& wordFilter,
                             TFilterOptions options)
{
    TVlxDataSet::ApplyFilters(filterText, wordFilter, options);
    if (wordFilter.empty())
        return;
    if (TableLevel() < 4) {
        // Older tables search a keyword table linked by a relation column;
        // this table knows none.
        DatabaseError("Keyword table must be defined and active for keyword filtering");
    }
    const int32_t mode = filterText.empty() ? 1 : 6;
    const int16_t result
        = VlxEng::SetFulltextFilter(CursorHandle(), FulltextIndexName.c_str(), wordFilter.c_str(), mode);
    if (result < 0)
        RaiseEngineError(Session(), "Setting word filter", result);
    SetFilterApplied(true);
}

} // namespace VlxDataSet

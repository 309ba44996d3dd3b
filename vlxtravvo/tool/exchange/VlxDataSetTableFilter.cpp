// The dataset table's expression filter: a search condition the engine
// evaluates on the cursor, shown while Filtered is set.
#include "VlxDataSetTable.h"

#include "SysUnicode.h"
#include "VlxEng.h"
#include "VlxSessionErrors.h"

namespace VlxDataSet {

// Puts the filter condition on the engine's cursor and keeps it active while Filtered is set.
// FilterApplied records whether the cursor has the current condition: a change made while Filtered
// is off just clears it, and SetFiltered applies the condition later. On an open table the setters
// require browse mode, and a change that affects the shown records goes back to the first one.
void TVlxTable::ApplyFilters(const std::string& filterText, TFilterOptions options)
{
    const int32_t cursor = CursorHandle();
    if (Filtered() && !Filter().empty())
        VlxEng::ActivateFilter(cursor, 0);
    if (!filterText.empty()) {
        int32_t flags = 1;
        if (options.Contains(foCaseInsensitive))
            flags += 16;
        // This option works in reverse: its absence adds the flag. With no options set the flags
        // are 1 + 32 = 33.
        if (!options.Contains(foNoPartialCompare))
            flags += 32;
        const std::u16string condition = AnsiToWide(filterText);
        const int16_t result = VlxEng::SetFilter(cursor, condition.c_str(), flags);
        if (result < 0)
            RaiseEngineError(Session(), "Setting filter", result);
    }
    if (Filtered() && !filterText.empty())
        VlxEng::ActivateFilter(cursor, 1);
    SetFilterApplied(true);
}

void TVlxTable::SetFilterText(const std::string& value)
{
    if (Active()) {
        CheckBrowseMode();
        if (value != Filter()) {
            if (Filtered())
                ApplyFilters(value, FilterOptions());
            else
                SetFilterApplied(false);
        }
    }
    // Stored after ApplyFilters, which needs the old text to switch the old condition off. If the
    // engine refuses the new condition, the old text stays.
    TVlxDataSet::SetFilterText(value);
    if (Active() && Filtered())
        First();
}

void TVlxTable::SetFiltered(bool value)
{
    if (!Active()) {
        TVlxDataSet::SetFiltered(value);
        return;
    }
    CheckBrowseMode();
    if (value == Filtered())
        return;
    if (value) {
        // Set before ApplyFilters, which activates the condition only while Filtered is on.
        TVlxDataSet::SetFiltered(true);
        if (!FilterApplied())
            ApplyFilters(Filter(), FilterOptions());
        else if (!Filter().empty())
            VlxEng::ActivateFilter(CursorHandle(), 1);
    } else {
        if (!Filter().empty())
            VlxEng::ActivateFilter(CursorHandle(), 0);
        TVlxDataSet::SetFiltered(false);
    }
    First();
}

void TVlxTable::SetFilterOptions(TFilterOptions value)
{
    if (Active()) {
        CheckBrowseMode();
        if (!(value == FilterOptions())) {
            if (Filtered())
                ApplyFilters(Filter(), value);
            else
                SetFilterApplied(false);
        }
    }
    TVlxDataSet::SetFilterOptions(value);
    if (Active() && Filtered())
        First();
}

} // namespace VlxDataSet

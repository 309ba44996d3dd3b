// TVlxDataSet: filters, finding and locating. The expression filter is a
// search condition that the engine evaluates for the cursor, the word filter
// a full-text search (the dataset table's); both restrict the cursor only
// while Filtered is set. Without it, FindFirst, FindNext, FindLast and
// FindPrior step through the records the engine marked for them. Locate and
// Lookup let the engine search with a condition built from the key values.
#include "VlxDataSet.h"

#include "DBErrors.h"
#include "SysText.h"
#include "SysUnicode.h"
#include "VlxConditionText.h"
#include "VlxEng.h"

namespace VlxDataSet {

namespace {

// Flags of a filter or search: bits 0 to 3 what a match does (1 mark, 4
// move to the first and stop, 5 the same), 16 compare texts without case,
// 32 a trailing "*" matches the beginning of a text.
constexpr int32_t kMarkMatches = 1;
constexpr int32_t kFindFirst = 4;
constexpr int32_t kMoveToFirst = 5;
constexpr int32_t kCaseInsensitive = 16;
constexpr int32_t kPartialCompare = 32;

constexpr uint8_t kBeforeFirst = 1;
constexpr uint8_t kAfterLast = 2;

} // namespace

void TVlxDataSet::ApplyFilters(const std::u16string& filterText, const std::u16string& wordFilter,
                               TFilterOptions options)
{
    if (Filtered() && (!filterText_.empty() || !wordFilter_.empty()))
        VlxEng::ActivateFilter(cursor_, 0);
    if (!filterText.empty() || !filterText_.empty()) {
        // An emptied filter text takes the engine's filter away too: the
        // word filter alone must not switch the old condition on again.
        int32_t flags = kMarkMatches;
        if (options.Contains(foCaseInsensitive))
            flags += kCaseInsensitive;
        if (!options.Contains(foNoPartialCompare))
            flags += kPartialCompare;
        const int32_t r = VlxEng::SetFilter(cursor_, filterText.c_str(), flags);
        if (r < 0)
            RaiseCursorError(r, "Setting filter");
    }
    if (Filtered() && (!filterText.empty() || !wordFilter.empty()))
        VlxEng::ActivateFilter(cursor_, 1);
    filterApplied_ = true;
}

void TVlxDataSet::SetFilterText(const std::string& value)
{
    SetWideFilter(AnsiToWide(value));
}

void TVlxDataSet::SetWideFilter(const std::u16string& value)
{
    if (Active()) {
        CheckBrowseMode();
        if (value != filterText_) {
            if (Filtered())
                ApplyFilters(value, wordFilter_, FilterOptions());
            else
                filterApplied_ = false;
        }
    }
    TDataSet::SetFilterText(WideToAnsi(value));
    filterText_ = value;
    if (Active() && Filtered())
        First();
}

void TVlxDataSet::SetWordFilter(const std::u16string& value)
{
    if (Active()) {
        CheckBrowseMode();
        if (value != wordFilter_) {
            if (Filtered())
                ApplyFilters(filterText_, value, FilterOptions());
            else
                filterApplied_ = false;
        }
    }
    wordFilter_ = value;
    if (Active() && Filtered())
        First();
}

void TVlxDataSet::SetFilterOptions(TFilterOptions value)
{
    if (Active()) {
        CheckBrowseMode();
        if (value != FilterOptions()) {
            if (Filtered())
                ApplyFilters(filterText_, wordFilter_, value);
            else
                filterApplied_ = false;
        }
    }
    TDataSet::SetFilterOptions(value);
    if (Active() && Filtered())
        First();
}

void TVlxDataSet::SetFiltered(bool value)
{
    if (!Active()) {
        TDataSet::SetFiltered(value);
        return;
    }
    CheckBrowseMode();
    if (value == Filtered())
        return;
    const bool restricts = !filterText_.empty() || !wordFilter_.empty();
    if (value) {
        if (!filterApplied_)
            ApplyFilters(filterText_, wordFilter_, FilterOptions());
        if (restricts)
            VlxEng::ActivateFilter(cursor_, 1);
    } else if (restricts) {
        VlxEng::ActivateFilter(cursor_, 0);
    }
    TDataSet::SetFiltered(value);
    First();
}

void TVlxDataSet::SetOnFilterRecord(TFilterRecordEvent value)
{
    if (!Active()) {
        TDataSet::SetOnFilterRecord(std::move(value));
        return;
    }
    CheckBrowseMode();
    TDataSet::SetOnFilterRecord(std::move(value));
    if (Filtered())
        First();
}

bool TVlxDataSet::AcceptedByFilterEvent(TRecordBuffer buffer)
{
    bool accept = true;
    const TDataSetState saved = SetTempState(dsFilter);
    filterBuffer_ = buffer;
    try {
        OnFilterRecord()(this, accept);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return accept;
}

int32_t TVlxDataSet::StepCursor(int32_t direction, bool restart, bool marks)
{
    for (;;) {
        int32_t r;
        if (marks)
            r = VlxEng::SeekMarkedRecord(cursor_, direction, restart ? 1 : 0);
        else if (restart)
            r = direction < 1 ? VlxEng::Last(cursor_) : VlxEng::First(cursor_);
        else
            r = VlxEng::MoveBy(cursor_, direction);
        restart = false;
        if (!OnFilterRecord() || r < 0)
            return r;
        ReadCurrentRecord(TempBuffer());
        if (AcceptedByFilterEvent(TempBuffer()))
            return r;
    }
}

bool TVlxDataSet::FindRecord(bool restart, bool goForward)
{
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(this);
    SetFound(false);
    CursorPosChanged();
    UpdateCursorPos();
    if (!filterApplied_)
        ApplyFilters(filterText_, wordFilter_, FilterOptions());
    const bool marks = !filterText_.empty() || !wordFilter_.empty();
    bool found;
    if (Filtered()) {
        if (restart) {
            if (goForward)
                InternalFirst();
            else
                InternalLast();
        }
        found = GetRecord(TempBuffer(), goForward ? gmNext : gmPrior, true) == grOK;
    } else {
        const int32_t r = StepCursor(goForward ? 1 : -1, restart, marks);
        found = r >= 0;
        if (!found)
            SetCrack(goForward ? kAfterLast : kBeforeFirst);
    }
    if (found) {
        SetCrack(0);
        Resync({rmExact, rmCenter});
        SetFound(true);
    } else {
        CursorPosChanged();
        UpdateCursorPos();
    }
    if (AfterScroll)
        AfterScroll(this);
    return found;
}

// ---- locating ------------------------------------------------------------------------

bool TVlxDataSet::LocateRecord(const std::string& keyFields, const Variant& keyValues, bool move,
                               TLocateOptions options)
{
    CheckBrowseMode();
    CursorPosChanged();
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    std::u16string condition;
    for (size_t i = 0; i < fields.size(); ++i) {
        TField* field = fields[i];
        const Variant& value = keyValues.IsArray() ? keyValues.Item(static_cast<int32_t>(i)) : keyValues;
        TVlxFieldDef* def = VlxDefOf(field);
        if (def == nullptr)
            DatabaseErrorFmt(DBMessages::FieldNotFound, {field->FieldName()});
        if (!condition.empty())
            condition += u" and ";
        const std::u16string name = AnsiToWide(field->FieldName());
        if (value.IsNull() || value.IsEmpty()) {
            condition += u"not $" + name;
            continue;
        }
        const TVlxDataType type = def->DataTypeVlx();
        const bool partial = options.Contains(loPartialKey) && (type == dtString || type == dtWideString);
        condition += u"$" + name + u"="
            + ConditionLiteral(partial ? Variant(value.AsWideString() + u"*") : value, *def);
    }
    int32_t mode;
    if (Filtered() && OnFilterRecord())
        mode = kMarkMatches;
    else
        mode = move ? kMoveToFirst : kFindFirst;
    if (options.Contains(loPartialKey))
        mode += kPartialCompare;
    if (options.Contains(loCaseInsensitive))
        mode += kCaseInsensitive;
    const int32_t count = VlxEng::SearchRecords(cursor_, condition.c_str(), mode, nullptr);
    if (count < 1) {
        if (count < 0)
            RaiseCursorError(count, Format("Locating in dataset %s", {Name()}));
        return false;
    }
    const bool found = (mode & 15) == kMarkMatches ? StepCursor(1, true, true) >= 0 : true;
    if (move && found)
        SetCrack(0);
    return found;
}

bool TVlxDataSet::Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options)
{
    if (BeforeScroll)
        BeforeScroll(this);
    const bool found = LocateRecord(keyFields, keyValues, true, options);
    if (found) {
        Resync({rmExact, rmCenter});
        if (AfterScroll)
            AfterScroll(this);
    }
    return found;
}

Variant TVlxDataSet::Lookup(const std::string& keyFields, const Variant& keyValues,
                            const std::string& resultFields)
{
    Variant result = Variant::Null();
    if (!LocateRecord(keyFields, keyValues, true, {}))
        return result;
    const TDataSetState saved = SetTempState(dsCalcFields);
    try {
        GetRecord(TempBuffer(), gmCurrent, true);
        CalculateFields(TempBuffer());
        result = FieldValues(resultFields);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return result;
}

} // namespace VlxDataSet

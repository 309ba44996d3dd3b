// The dataset table as the detail of a master dataset: the link to the
// master's data source, the detail's records restricted to those whose
// detail fields equal the master's fields, following each master scroll.
//
// The master and detail fields are named in MasterFields and DetailFields
// (DetailFields defaults to MasterFields). Every master, a dataset table
// too, is followed through a search the engine runs on the detail's cursor:
// it marks the matching records and the cursor shows the marks, sorted by
// the current index.
#include "VlxDataSetTable.h"

#include "DBErrors.h"
#include "DataLinks.h"
#include "SysUnicode.h"
#include "VlxConditionText.h"
#include "VlxEng.h"
#include "VlxSessionErrors.h"
#include "kxUtils.h"

namespace VlxDataSet {

// Links a detail table to its master by turning the master's current values into a search
// condition. The setters store names and the source, and SetupMasterLink hands them to
// masterLink_. MasterChanged rebuilds the marked set through ApplyMasterLink, while MasterDisabled
// replaces the cursor to be rid of it. LinkFieldPairs supplies the field pairs both for that
// condition and for InternalInsert, which copies the same values into a new record.
TDataSource* TVlxTable::MasterSource() const
{
    return masterSource_;
}

void TVlxTable::SetMasterSource(TDataSource* value)
{
    // The circle check goes two steps: the source itself, then the source that the master's own
    // dataset hangs on.
    if (value
        && (IsLinkedTo(value)
            || (value->DataSet() && value->DataSet()->DataSource()
                && IsLinkedTo(value->DataSet()->DataSource()))))
        DatabaseError(DBMessages::CircularDataLink, this);
    if (masterSource_)
        masterSource_->RemoveFreeNotification(this);
    masterSource_ = value;
    if (masterSource_)
        masterSource_->FreeNotification(this);
    // With no relation open, a new source is only stored; clearing the source takes effect in
    // either case.
    if (!value || relation_ > 0)
        SetupMasterLink();
}

std::string TVlxTable::MasterFields() const
{
    if (!Active())
        return masterFields_;
    return masterLink_->Linked ? std::string() : masterLink_->FieldNames();
}

void TVlxTable::SetMasterFields(const std::string& value)
{
    masterFields_ = value;
    masterLink_->SetFieldNames(value);
}

void TVlxTable::SetDetailFields(const std::string& value)
{
    if (value == detailFields_)
        return;
    detailFields_ = value;
    if (CursorHandle() > 0)
        SetupMasterLink();
}

TDataSource* TVlxTable::GetDataSource()
{
    return masterLink_->DataSource();
}

void TVlxTable::Notification(TComponent* component, TOperation operation)
{
    TVlxDataSet::Notification(component, operation);
    if (operation == opRemove && component == masterSource_) {
        // Cleared before the link is detached, so whatever the detach sets off already finds no
        // master here.
        masterSource_ = nullptr;
        masterLink_->SetDataSource(nullptr);
    }
}

void TVlxTable::SetupMasterLink()
{
    masterLink_->Linked = false;
    masterLink_->SetDataSource(masterSource_);
    if (masterSource_)
        masterLink_->SetFieldNames(masterFields_);
}

std::vector<std::pair<std::string, std::string>> TVlxTable::LinkFieldPairs()
{
    if (masterFields_.empty())
        DatabaseError("You need to define a value for MasterFields");
    // The default is written into the member itself, so later calls find detailFields_ filled.
    if (detailFields_.empty())
        detailFields_ = masterFields_;
    std::vector<std::pair<std::string, std::string>> pairs;
    int32_t masterPosition = 1;
    int32_t detailPosition = 1;
    std::string master;
    std::string detail;
    // Pairs are made by position and stop at the shorter list: "A;B" against "X" gives only (A,
    // X).
    while (kxUtils::NextTokenShortStr(masterFields_, ';', '"', masterPosition, master)
           && kxUtils::NextTokenShortStr(detailFields_, ';', '"', detailPosition, detail))
        pairs.emplace_back(master, detail);
    return pairs;
}

void TVlxTable::ApplyMasterLink()
{
    TDataSet* master = masterSource_ ? masterSource_->DataSet() : nullptr;
    if (!master || !master->Active())
        return;
    // The master's cursor must stand on its active record before the field values are read.
    master->UpdateCursorPos();
    std::u16string condition;
    for (const auto& [masterName, detailName] : LinkFieldPairs()) {
        const Variant value = master->FieldByName(masterName)->AsVariant();
        std::u16string part;
        if (value.IsNull() || value.IsEmpty()) {
            // An empty master value selects detail records whose field is undefined, instead of
            // being compared with a literal.
            part = u"IsUndef(" + AnsiToWide(detailName) + u")";
        } else {
            TField* field = FieldByName(detailName);
            TVlxFieldDef* def = VlxDefOf(field);
            try {
                // A field without a Vellox definition throws into the handler below, so it ends in
                // the same message as a value ConditionLiteral refuses.
                if (!def)
                    throw EDatabaseError(detailName);
                part = AnsiToWide(detailName) + u" = " + ConditionLiteral(value, *def);
            } catch (const Exception&) {
                DatabaseError("Cannot use this field type for master-detail relationship");
            }
        }
        // Parts are joined with "and": a TownId literal of 7 and an empty City give "TownId = 7
        // and IsUndef(City)".
        condition += (condition.empty() ? u"" : u" and ") + part;
    }
    const int32_t cursor = CursorHandle();
    const std::string context = Format("Opening Vellox detail table %s", {tableName_});
    if (cursor < 1)
        RaiseEngineError(Session(), context, cursor);
    std::string indexText;
    if (!indexName_.empty()) {
        char text[256] = {};
        if (VlxEng::GetIndexDefinition(relation_, indexName_.c_str(), text, 255, 0, 1) >= 0)
            indexText = text;
    }
    // After an earlier call the cursor still runs over the marks, so it is taken off them before
    // the new search.
    VlxEng::SetAccessPath(cursor, "Nummer", 0);
    const int32_t found = VlxEng::SearchRecords(cursor, condition.c_str(), 1, {});
    // Only a negative result is an error; zero matches go on and show an empty detail.
    if (found < 0)
        RaiseEngineError(Session(), context, found);
    VlxEng::SortMarkedRecords(cursor, indexText.c_str());
    VlxEng::SetAccessPath(cursor, "Markierung", 1);
}

void TVlxTable::MasterChanged()
{
    CheckBrowseMode();
    // Taken before the search replaces the marked set; if the record can still be reached
    // afterwards the detail stays on it, otherwise it goes to the first.
    const int32_t current = CurrentRecordNo();
    ApplyMasterLink();
    if (current > 0 && VlxEng::GotoRecordNo(CursorHandle(), current) > 0) {
        SetCrack(0);
        Resync({});
    } else {
        First();
    }
}

void TVlxTable::MasterDisabled()
{
    // A fresh cursor carries neither marks nor filter, so the applied flag is reset before the
    // filters and the index are set again.
    CloseEngineCursor();
    OpenEngineCursor();
    SetFilterApplied(false);
    ApplyFilters(AnsiToWide(Filter()), WordFilter(), FilterOptions());
    ApplyIndexName();
    First();
}

void TVlxTable::InternalInsert()
{
    TVlxDataSet::InternalInsert();
    TDataSet* master = masterSource_ ? masterSource_->DataSet() : nullptr;
    // Empty master fields are caught here because LinkFieldPairs would raise an error and stop the
    // insert.
    if (!master || !master->Active() || masterFields_.empty())
        return;
    // The new record belongs to the master's record.
    for (const auto& [masterName, detailName] : LinkFieldPairs()) {
        try {
            TField* field = FieldByName(detailName);
            const TDataSetState state = SetTempState(dsEdit);
            try {
                field->SetAsVariant(master->FieldByName(masterName)->AsVariant());
            } catch (...) {
                // The temporary edit state is undone on failure too, since the outer handler
                // swallows the error and the insert goes on.
                RestoreState(state);
                throw;
            }
            RestoreState(state);
        } catch (const Exception&) {
            // A value the detail field cannot take leaves it empty.
        }
    }
}

} // namespace VlxDataSet

// The dataset table's current index and key search.
#include "VlxDataSetTable.h"

#include "DBErrors.h"
#include "SysText.h"
#include "VlxEng.h"
#include "VlxSessionErrors.h"

#include <algorithm>

namespace VlxDataSet {

// Selects the table's current index and searches records by key through it. On a closed table the
// index name is just stored, and InternalOpen applies it; on an open one it is applied at once and
// the records are read again. For a search, SetKey starts key entry in buffer 0, and GotoKey then
// looks for that key in the named index.
void TVlxTable::SetIndexName(const std::string& value)
{
    if (value == indexName_)
        return;
    indexName_ = value;
    if (CursorHandle() > 0) {
        ApplyIndexName();
        UpdateCursorPos();
        Resync({});
    }
}

void TVlxTable::ApplyIndexName()
{
    // The stored name itself is changed to the form of the table's level, so IndexName may read
    // differently from what was set.
    indexName_ = NormalizeIndexName(indexName_, tableLevelSetting_);
    const int16_t result = VlxEng::SetIndex(CursorHandle(), indexName_.c_str());
    if (result == VlxEngResult::NoIndex)
        DatabaseErrorFmt("The index %s does not exist", {indexName_});
    if (result != 0)
        RaiseEngineError(Session(), Format("The index %s does not exist", {indexName_}), result);
}

void TVlxTable::BatchCheckIndexes(const std::vector<std::string>& columnNames)
{
    auto isColumn = [&](const std::string& name) {
        return std::any_of(columnNames.begin(), columnNames.end(),
                           [&](const std::string& column) { return AnsiSameText(column, name); });
    };
    // An empty index name needs no matching definition. Otherwise both names are compared in
    // normalized form, so "ByName" matches "ByName.ind".
    bool current = IndexName().empty();
    const std::string wanted = NormalizeIndexName(IndexName(), tableLevelSetting_);
    for (int32_t i = 0; i < IndexDefs().Count(); ++i) {
        const TIndexDef& def = *IndexDefs().Items(i);
        current = current || AnsiSameText(NormalizeIndexName(def.Name(), tableLevelSetting_), wanted);
        if (def.Options().Contains(ixExpression))
            continue;
        const std::string& fields = def.Fields();
        // Walks the ";" list: "A;B" gives A at 0 and B at 2, then start 4 passes the size 3 and
        // ends the loop. Empty parts are ignored.
        for (size_t start = 0; start <= fields.size();) {
            size_t end = fields.find(';', start);
            if (end == std::string::npos)
                end = fields.size();
            std::string name = Trim(fields.substr(start, end - start));
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            if (!name.empty() && !isColumn(name))
                DatabaseErrorFmt("Field '%s' not found", {name});
            start = end + 1;
        }
    }
    if (!current)
        DatabaseErrorFmt("The index %s does not exist", {wanted});
}

void TVlxTable::SetKey()
{
    SetKeyMode(0, true);
}

bool TVlxTable::GotoKey()
{
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(this);
    CursorPosChanged();
    if (indexName_.empty())
        DatabaseError("GotoKey needs an active index");
    uint8_t partial = 1;
    const int32_t result
        = VlxEng::FindKey(CursorHandle(), indexName_.c_str(), KeyBuffers[0], GetRecordSize(), &partial);
    if (result < 0)
        RaiseEngineError(Session(), "Searching record by key", result);
    // When no record matches, BeforeScroll has run but AfterScroll does not.
    if (result == 0)
        return false;
    SetCrack(0);
    Resync({rmExact, rmCenter});
    if (AfterScroll)
        AfterScroll(this);
    return true;
}

} // namespace VlxDataSet

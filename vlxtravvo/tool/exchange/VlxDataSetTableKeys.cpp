// The dataset table's current index and key search.
#include "VlxDataSetTable.h"

#include "DBErrors.h"
#include "VlxEng.h"
#include "VlxSessionErrors.h"

namespace VlxDataSet {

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
    indexName_ = NormalizeIndexName(indexName_, tableLevelSetting_);
    const int16_t result = VlxEng::SetIndex(CursorHandle(), indexName_.c_str());
    if (result == VlxEngResult::NoIndex)
        DatabaseErrorFmt("The index %s does not exist", {indexName_});
    if (result != 0)
        RaiseEngineError(Session(), Format("The index %s does not exist", {indexName_}), result);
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
    if (result == 0)
        return false;
    SetCrack(0);
    Resync({rmExact, rmCenter});
    if (AfterScroll)
        AfterScroll(this);
    return true;
}

} // namespace VlxDataSet

// The dBase exchange of the engine language's "DatToDbf" and "DbfToDat":
// an open relation written to a dBase file with its memo file (the record
// loop of VlxDBaseConvert over a temporary accessor), and a dBase file read
// into an engine table, columns matched by name.  Names relative
// to nothing resolve in the database folder (the session's operating-system
// file system).  Failures are recorded in the session's error state and
// answered negated; deleted dBase rows are never read.
#include "VlxLocalSession.h"

#include "SysUnicode.h"
#include "VlxAccessor.h"
#include "VlxDBaseConvert.h"
#include "VlxDBaseTable.h"
#include "kxOSFileSystem.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxTableColumns.h"

#include <map>
#include <vector>

namespace {

// The engine error of a failed external table: its number, else 3 (an
// error while writing) or 2 (while reading), recorded with its message.
int32_t TableFailure(TVlxServices& services, const ETable& failure, bool writing)
{
    const int32_t number = failure.ErrorNumber() > 0 ? failure.ErrorNumber() : (writing ? 3 : 2);
    services.SetError(number, failure.Message());
    return -number;
}

// The view of an accessor as the records a dBase export writes.
class TAccessorRecords : public TVlxDbfRecordSource {
public:
    explicit TAccessorRecords(TVlxRelation* relation) : accessor_(relation, "Dat2Dbf_Temp") {}
    int64_t RecordCount() override { return accessor_.GetRecordCount(); }
    bool First() override { return accessor_.First() == 0; }
    bool Next() override { return accessor_.Next() == 0; }
    int32_t GetText(int32_t column, std::string& text) override
    {
        const int32_t read = accessor_.GetText(column, text);
        return read < 0 ? read : 0;
    }

private:
    TVlxAccessor accessor_;
};

} // namespace

int32_t TVlxLocalSession::ExportDBase(int32_t relationNo, const std::string& fileName, int32_t, bool)
{
    TVlxRelation* relation = GetRelation(relationNo);
    if (relation == nullptr)
        return Fail(88, std::to_string(relationNo));
    TAccessorRecords records(relation);
    const int32_t result
        = VlxDBase::RelationToDbf(*relation, records, services_->OSFileSystem(), fileName, 0, nullptr);
    return -result;
}

int32_t TVlxLocalSession::ImportDBase(const std::string& dbaseFile, const std::string& tableFile)
{
    int32_t relationNo = FindRelation(tableFile);
    const bool opened = relationNo <= 0;
    if (opened) {
        relationNo = OpenTable(Utf8ToWide(tableFile), std::u16string(), false, false, false, 15);
        if (relationNo <= 0)
            return relationNo < 0 ? relationNo : Fail(37, tableFile);
    }
    TVlxRelation* relation = GetRelation(relationNo);
    TDBaseTable dbase(services_->OSFileSystem());
    int32_t result = 0;
    try {
        dbase.SetFileName(dbaseFile);
        dbase.Open();
        // The table's column of each dBase field of the same name.
        std::vector<int32_t> targets;
        for (int32_t field = 0; field < dbase.GetColumnCount(); ++field)
            targets.push_back(relation->FindColumnByName(dbase.GetColumnName(field)));
        TVlxAccessor accessor(relation, "DBase_Import");
        for (dbase.First(); !dbase.Eof() && result >= 0; dbase.Next()) {
            result = accessor.NewRecord();
            for (size_t field = 0; field < targets.size() && result >= 0; ++field) {
                const int32_t column = targets[field];
                if (column <= 0 || relation->GetColumnType(column) == ftRecordId
                    || relation->GetColumnType(column) == ftBlob)
                    continue;
                const std::u16string text = dbase.GetFieldText(static_cast<int32_t>(field));
                result = accessor.SetWideText(column, text, text.empty());
            }
            result = result >= 0 ? accessor.Post() : (accessor.Cancel(), result);
        }
        dbase.Close();
    } catch (const ETable& failure) {
        dbase.Close();
        result = TableFailure(*services_, failure, false);
    }
    if (opened)
        CloseRelation(relationNo, false, true);
    return result < 0 ? result : 0;
}

// TVlxBatchMove: the dataset-to-dataset move, record by record through the
// class layer's datasets, in the five modes.
#include "VlxBatchMove.h"

#include "DBErrors.h"
#include "SysNumbers.h"
#include "VlxBatchDataSet.h"
#include "VlxBatchMoveRules.h"
#include "VlxEng.h"
#include "VlxDatabase.h"
#include "VlxFieldDefs.h"
#include "VlxSessionErrors.h"

namespace {

// The index of the field a name gives: by field name, else "$n" for field
// n (1-based) of the dataset; -1 when none.
int32_t FindColumn(const std::string& name, TDataSet& dataSet)
{
    if (TField* field = dataSet.FindField(name))
        return field->Index();
    if (name.size() >= 2 && name[0] == '$') {
        int32_t number = 0;
        if (TryStrToInt(name.substr(1), number) && number >= 1 && number <= dataSet.FieldCount())
            return number - 1;
    }
    return -1;
}

// The parts of a mapping line; a line without "=" names the same column on
// both sides.
std::string LineTarget(const std::string& line)
{
    const size_t p = line.find('=');
    return p == std::string::npos ? line : line.substr(0, p);
}

std::string LineSource(const std::string& line)
{
    const size_t p = line.find('=');
    return p == std::string::npos ? line : line.substr(p + 1);
}

Variant ReadValue(TDataSet& dataSet, TField& field)
{
    if (auto* engine = dynamic_cast<IVlxBatchDataSet*>(&dataSet))
        return engine->BatchReadValue(field);
    return field.AsVariant();
}

void WriteValue(TDataSet& dataSet, TField& field, const Variant& value)
{
    if (auto* engine = dynamic_cast<IVlxBatchDataSet*>(&dataSet))
        engine->BatchWriteValue(field, value);
    else
        field.SetAsVariant(value);
}

// The filter of the move's source, given back at the end.
class TSavedFilter {
public:
    explicit TSavedFilter(TDataSet& dataSet)
        : dataSet_(dataSet), text_(dataSet.Filter()), filtered_(dataSet.Filtered())
    {
    }
    void Restore()
    {
        dataSet_.SetFilterText(text_);
        dataSet_.SetFiltered(filtered_);
    }

private:
    TDataSet& dataSet_;
    std::string text_;
    bool filtered_;
};

} // namespace

void TVlxBatchMove::RebuildTarget(TDataSet& source, TDataSet& target)
{
    auto& table = dynamic_cast<IVlxBatchTable&>(target);
    auto* engineSource = dynamic_cast<IVlxBatchDataSet*>(&source);
    auto* tableSource = dynamic_cast<IVlxBatchTable*>(&source);
    const int32_t level = tableSource ? tableSource->BatchTableLevel() : VlxEng::GetCurrentTableLevel();

    // Everything that can fail is checked before the target is emptied:
    // the columns the lines name, and the target's indexes on the new
    // columns.
    std::vector<std::string> names;
    if (mappings_.Count() > 0) {
        for (int32_t i = 0; i < mappings_.Count(); ++i) {
            const std::string line = mappings_.Get(i);
            if (source.FieldDefs().IndexOf(LineSource(line)) < 0)
                DatabaseErrorFmt("Unknown source column name \"%s\".", {LineSource(line)});
            names.push_back(LineTarget(line));
        }
    } else {
        for (int32_t i = 0; i < source.FieldDefs().Count(); ++i)
            names.push_back(source.FieldDefs().Items(i)->Name());
    }
    if (level <= 3)
        for (std::string& name : names)
            if (VlxBatchMove::CheckIdentifier(name) != 0)
                name = VlxBatchMove::MakeValidIdentifier(name);
    table.BatchCheckIndexes(names);

    target.Close();
    if (table.BatchExists())
        table.BatchDeleteTable();
    table.BatchSetTableLevel(level);

    TVlxFieldDefs& defs = table.BatchFieldDefsVlx();
    if (mappings_.Count() > 0) {
        defs.Clear();
        for (int32_t i = 0; i < mappings_.Count(); ++i) {
            const std::string line = mappings_.Get(i);
            const std::string sourceName = LineSource(line);
            const int32_t index = source.FieldDefs().IndexOf(sourceName);
            if (index < 0)
                DatabaseErrorFmt("Unknown source column name \"%s\".", {sourceName});
            TVlxFieldDef* def = defs.Add(sourceName, dtUnknown);
            if (engineSource)
                def->Assign(engineSource->BatchFieldDefsVlx().Items(index));
            else
                def->Assign(source.FieldDefs().Items(index));
            // The column is created under the line's target name, which is
            // the name the mapping looks up in the target afterwards.
            def->SetName(LineTarget(line));
        }
    } else if (engineSource) {
        defs.Assign(&engineSource->BatchFieldDefsVlx());
    } else {
        defs.Assign(&source.FieldDefs());
    }
    if (level <= 3) {
        for (int32_t i = 0; i < defs.Count(); ++i) {
            TVlxFieldDef* def = defs.Items(i);
            if (VlxBatchMove::CheckIdentifier(def->Name()) != 0)
                def->SetName(VlxBatchMove::MakeValidIdentifier(def->Name()));
        }
    }
    table.BatchCreateTable();
}

std::vector<int32_t> TVlxBatchMove::MapColumns(TDataSet& source, TDataSet& target)
{
    std::vector<int32_t> map(static_cast<size_t>(target.FieldCount()), 0);
    if (mappings_.Count() > 0) {
        for (int32_t i = 0; i < mappings_.Count(); ++i) {
            const std::string line = mappings_.Get(i);
            const std::string targetName = LineTarget(line);
            const std::string sourceName = LineSource(line);
            int32_t t = FindColumn(targetName, target);
            // A copy into an old level made the name a valid one.
            if (t < 0 && Mode == tbmCopy)
                t = FindColumn(VlxBatchMove::MakeValidIdentifier(targetName), target);
            if (t < 0)
                DatabaseErrorFmt("Unknown target column name \"%s\".", {targetName});
            const int32_t s = FindColumn(sourceName, source);
            if (s < 0)
                DatabaseErrorFmt("Unknown source column name \"%s\".", {sourceName});
            TField* field = target.Fields().Fields(t);
            if (RecalcAutoInc && field->DataType() == Db::ftAutoInc)
                DatabaseErrorFmt("VlxBatchMove cannot assign to AutoInc field \"%s\", if property "
                                 "RecalcAutoInc is set",
                                 {field->FieldName()});
            map[static_cast<size_t>(t)] = s + 1;
        }
        return map;
    }
    // By position, the source's fields past the target's would be left
    // behind without a word.
    if (source.FieldCount() > target.FieldCount()) {
        std::string names;
        for (int32_t i = target.FieldCount(); i < source.FieldCount(); ++i)
            names += (names.empty() ? "" : ", ") + source.Fields().Fields(i)->FieldName();
        DatabaseErrorFmt("The source has %d columns, more than the target's %d: %s; map them with -a",
                         {source.FieldCount(), target.FieldCount(), names});
    }
    // By position, a source field named like a target field at another
    // place would fill another field with its values.
    std::string misplaced;
    for (int32_t i = 0; i < source.FieldCount(); ++i) {
        const std::string& name = source.Fields().Fields(i)->FieldName();
        const TField* field = target.FindField(name);
        if (field == nullptr || field->Index() == i)
            continue;
        misplaced += Format("%s%s (column %d of the source, %d of the target)",
                            {misplaced.empty() ? "" : ", ", name, i + 1, field->Index() + 1});
    }
    if (!misplaced.empty())
        DatabaseErrorFmt("The source names columns of the target at other places: %s; map them with -a",
                         {misplaced});
    for (int32_t i = 1; i <= target.FieldCount(); ++i) {
        const bool autoInc = target.Fields().Fields(i - 1)->DataType() == Db::ftAutoInc;
        map[static_cast<size_t>(i - 1)] = (source.FieldCount() < i || (autoInc && RecalcAutoInc)) ? 0 : i;
    }
    return map;
}

void TVlxBatchMove::CheckMove(TDataSet& source, TDataSet& targetModel)
{
    if (!source.Active())
        DatabaseError("Source data set must be open for the batch move");
    MapColumns(source, targetModel);
    TSavedFilter savedFilter(source);
    try {
        source.SetFilterText(Filter);
        source.SetFiltered(true);
    } catch (...) {
        try {
            savedFilter.Restore();
        } catch (const Exception&) {
            // The filter's own refusal is the one to report.
        }
        throw;
    }
    savedFilter.Restore();
}

void TVlxBatchMove::MoveRecords(TDataSet& source, TDataSet& target)
{
    auto* table = dynamic_cast<IVlxBatchTable*>(&target);
    if (Mode != tbmAppend && !table)
        DatabaseError("Export to non-Vellox table only works in append mode");
    if (!source.Active())
        DatabaseError("Source data set must be open for the batch move");
    if (Mode == tbmCopy)
        RebuildTarget(source, target);

    target.Open();
    TSavedFilter savedFilter(source);
    auto finish = [&] {
        savedFilter.Restore();
        if (!RecalcAutoInc && table && table->BatchCursor() > 0) {
            // A counter left below the moved ids would give the next new
            // record an id that is taken.
            const int16_t result
                = VlxEng::UpdateAutoIncCounter(VlxEng::GetCursorRelation(table->BatchCursor()));
            if (result < 0 && table->BatchDatabase())
                RaiseEngineError(table->BatchDatabase()->SessionHandle(), "Updating the AutoInc counter",
                                 result);
        }
    };
    try {
        const std::vector<int32_t> map = MapColumns(source, target);
        for (size_t i = 0; i < map.size(); ++i) {
            if (map[i] > 0)
                target.Fields().Fields(static_cast<int32_t>(i))->SetReadOnly(false);
        }
        auto copyValues = [&](bool keysOnly) {
            for (size_t i = 0; i < map.size(); ++i) {
                if (map[i] == 0)
                    continue;
                TField& field = *target.Fields().Fields(static_cast<int32_t>(i));
                if (keysOnly && field.IsBlob())
                    continue;
                WriteValue(target, field, ReadValue(source, *source.Fields().Fields(map[i] - 1)));
            }
        };

        source.SetFilterText(Filter);
        source.SetFiltered(true);
        const int32_t total = source.RecordCount();
        MovedCount = 0;
        bool stop = ReportProgress(0);
        stop = false; // the answer to the opening report is not consulted
        source.First();
        int32_t visited = 0;
        while (!stop && !source.Eof() && visited < total) {
            if (Mode == tbmUpdate || Mode == tbmAppendUpdate || Mode == tbmDelete) {
                table->BatchSetKey();
                copyValues(true);
                if (table->BatchGotoKey()) {
                    if (Mode == tbmDelete) {
                        // A deleted record is a moved one too.
                        target.Delete();
                        ++MovedCount;
                    } else
                        target.Edit();
                } else if (Mode == tbmAppendUpdate) {
                    target.Append();
                }
            } else {
                target.Append();
            }
            if (target.State() == dsInsert || target.State() == dsEdit) {
                copyValues(false);
                target.Post();
                ++MovedCount;
            }
            ++visited;
            stop = ReportProgress(static_cast<uint8_t>(int64_t {visited} * 100 / total));
            source.Next();
        }
    } catch (...) {
        try {
            finish();
        } catch (const Exception&) {
            // The move's own failure is the one to report.
        }
        throw;
    }
    finish();
}

// The exchange tool's transfer over the dataset components.
#include "TravvoExchanger.h"

#include "SysFormat.h"
#include "VlxBatchMove.h"
#include "SysUnicode.h"
#include "WinFiles.h"
#include "kxCompoundFileIntf.h"
#include "VlxDBaseColumns.h"
#include "VlxDataSetTable.h"
#include "VlxDatabase.h"
#include "VlxDatabaseList.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace TravvoMain {
namespace {

// A dataset table that only tested, deleted or created its table never
// registered with the database component it made for itself, so that
// component would stay connected to the end of the process. The run ends
// here: such components go now, while the engine still runs.
void FreeUnusedImplicitDatabases()
{
    std::vector<TVlxDatabase*> unused;
    {
        TVlxDatabaseListLock lock;
        for (int32_t i = 0; i < VlxDatabaseList::Count(); ++i) {
            TVlxDatabase* database = VlxDatabaseList::Item(i);
            if (database->Implicit() && database->DataSetCount() == 0)
                unused.push_back(database);
        }
    }
    for (TVlxDatabase* database : unused)
        delete database;
}

// Makes the table anew with the model's columns, indexes and level.
void MakeLike(VlxDataSet::TVlxTable& table, VlxDataSet::TVlxTable& model)
{
    table.FieldDefsVlx().Assign(&model.FieldDefsVlx());
    table.IndexDefs().Assign(&model.IndexDefs());
    table.SetTableLevel(model.TableLevel());
    table.CreateTable();
}

// The name of a table beside the target that no table has yet: the
// target's name with "~copy" (and a number) before its extension.
std::string SideTableName(VlxDataSet::TVlxTable& probe, const std::string& target)
{
    const size_t dot = target.rfind('.');
    const std::string stem = target.substr(0, dot);
    const std::string extension = target.substr(dot);
    for (int32_t n = 0;; ++n) {
        const std::string name = stem + "~copy" + (n == 0 ? std::string() : std::to_string(n)) + extension;
        probe.SetTableName(name);
        if (!probe.Exists())
            return name;
    }
}

// Whether two names lead to one file.
bool SameFile(const std::string& one, const std::string& other)
{
    std::error_code error;
    return std::filesystem::equivalent(one, other, error);
}

// Deletes a table the run made; false when it stays.
bool DeleteQuietly(VlxDataSet::TVlxTable& table)
{
    try {
        table.Close();
        table.DeleteTable();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

TDataExchanger::TDataExchanger(TTravvoConsole& console)
    : console_(console), database_(std::make_unique<TVlxDatabase>(nullptr)),
      table_(std::make_unique<VlxDataSet::TVlxTable>(nullptr)),
      batchMove_(std::make_unique<TVlxBatchMove>(nullptr))
{
    database_->SetDatabaseName("TravvoDatabase");
}

TDataExchanger::~TDataExchanger()
{
    batchMove_.reset();
    table_.reset();
    database_.reset();
    FreeUnusedImplicitDatabases();
}

void TDataExchanger::SetColumnNames(bool flag)
{
    batchMove_->ColumnNames = flag;
}

void TDataExchanger::ReportFieldNames(const TTransferRequest& request)
{
    if (request.format != tffDBase || !request.exportDirection)
        return;
    std::vector<std::string> columns;
    for (int32_t i = 0; i < table_->FieldDefsVlx().Count(); ++i)
        columns.push_back(table_->FieldDefsVlx().Items(i)->Name());
    const std::vector<std::string> fields = VlxDBase::FieldNamesForColumns(columns);
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string natural = VlxDBase::FieldNameForColumn(columns[i]);
        if (fields[i] != natural)
            console_.WriteLine(Format("Column %s is the dBase field %s (%s is another column's).",
                                      {AnsiToUtf8(columns[i]), AnsiToUtf8(fields[i]), AnsiToUtf8(natural)}));
    }
}

bool TDataExchanger::Transfer(const TTransferRequest& request)
{
    if (request.exportDirection)
        console_.WriteLine(Format("Exporting %s to %s:", {request.engineTable, request.otherTable}));
    else
        console_.WriteLine(Format("Importing to %s from %s:", {request.engineTable, request.otherTable}));

    if (request.databaseFile.empty()) {
        database_->SetDatabaseType(dbtDirectory);
        database_->SetLocation(UserFilePath(request.engineTable));
    } else {
        // The engine would open the folder of any other file; a file that
        // is not a single-file database holds no table of the run.
        if (DirectoryExists(request.databaseFile)
            || (FileExists(request.databaseFile) && !TkxCompoundFileIntf::IsCompoundFile(request.databaseFile)))
            throw EDatabaseError(Format("\"%s\" is not a single-file database.", {request.databaseFile}));
        database_->SetDatabaseType(dbtSingleFile);
        database_->SetLocation(request.databaseFile);
    }
    table_->SetDatabaseName(database_->DatabaseName());
    table_->SetTableName(UserFileName(request.engineTable));
    table_->Open();

    TVlxBatchMove& move = *batchMove_;
    move.SetVlxDataSet(table_.get());
    move.Mappings().SetCommaText(request.assignments);
    move.Filter = request.filter;
    move.RecalcAutoInc = request.renewIds;

    // Another engine table finds or makes its database component by the
    // empty name: its name is taken as typed, from the working folder.
    std::unique_ptr<VlxDataSet::TVlxTable> other;
    // A copy that makes its target anew (-mc) fills a new table: the
    // target itself when there was none, else a table beside it that takes
    // the target's place only once the copy is complete. A copy that fails
    // leaves no new table, and an existing target as it was.
    std::unique_ptr<VlxDataSet::TVlxTable> side;
    VlxDataSet::TVlxTable* filled = nullptr;
    if (request.format == tffVlx) {
        other = std::make_unique<VlxDataSet::TVlxTable>(nullptr);
        other->SetTableName(request.otherTable);
        if (request.recreate) {
            // The new table has the engine table's columns: what the filter
            // or the column lines refuse is refused before any table is made.
            move.CheckMove(*table_, *table_);
            if (request.databaseFile.empty() && SameFile(request.engineTable, request.otherTable))
                throw EDatabaseError(Format("%s cannot be made anew from itself.", {request.otherTable}));
            if (other->Exists()) {
                side = std::make_unique<VlxDataSet::TVlxTable>(nullptr);
                SideTableName(*side, request.otherTable);
                filled = side.get();
            } else {
                filled = other.get();
            }
            MakeLike(*filled, *table_);
        }
        // The source of a move must be open; for an import that is the
        // other table.
        if (!request.exportDirection)
            other->Open();
        move.SetDataSet(filled != nullptr ? filled : other.get());
    } else {
        move.FileType = request.format;
        move.Separator = request.separator;
        move.Quote = request.quote;
        move.FileName = request.otherTable;
    }

    move.Direction = request.exportDirection ? bmdExport : bmdImport;
    move.OnProgress = [this](TObject*, uint8_t, bool& stop) {
        console_.WriteDot();
        stop = false;
    };
    try {
        move.Execute();
    } catch (Exception& error) {
        if (filled != nullptr) {
            move.SetDataSet(nullptr);
            if (!DeleteQuietly(*filled))
                error.SetMessage(error.Message()
                                 + Format(" (%s holds the %d records copied before the failure)",
                                          {filled->TableName(), move.MovedCount}));
            else if (side)
                error.SetMessage(error.Message() + Format(" (%s is as it was)", {request.otherTable}));
            else
                error.SetMessage(error.Message() + Format(" (%s is not made)", {request.otherTable}));
        }
        throw;
    }
    move.SetDataSet(nullptr);
    if (side)
        ReplaceWithCopy(*other, *side, move.MovedCount);

    table_->Close();
    other.reset();
    console_.WriteLine();
    console_.WriteLine(Format("Batch move has moved %d records.", {move.MovedCount}));
    ReportFieldNames(request);
    if (move.Losses.empty())
        return true;
    console_.WriteLine(std::string(request.exportDirection ? "Values the file does not hold"
                                                           : "Values the table does not hold")
                       + " as they were given: " + move.Losses);
    return false;
}

void TDataExchanger::ReplaceWithCopy(VlxDataSet::TVlxTable& target, VlxDataSet::TVlxTable& copy, int32_t count)
{
    // The copy's records move over as they are: their values and ids were
    // taken by a table of the same definitions already.
    copy.Open();
    TVlxBatchMove replace(nullptr);
    replace.SetVlxDataSet(&copy);
    replace.SetDataSet(&target);
    replace.Direction = bmdExport;
    replace.RecalcAutoInc = false;
    bool deleted = false;
    try {
        target.Close();
        target.DeleteTable();
        deleted = true;
        MakeLike(target, copy);
        replace.Execute();
    } catch (Exception& error) {
        replace.SetDataSet(nullptr);
        copy.Close();
        const std::string left = deleted ? Format("%s holds %d of them", {target.TableName(), replace.MovedCount})
                                         : Format("%s is as it was", {target.TableName()});
        error.SetMessage(error.Message()
                         + Format(" (the %d records copied are in %s; %s)", {count, copy.TableName(), left}));
        throw;
    }
    replace.SetDataSet(nullptr);
    target.Close();
    copy.Close();
    copy.DeleteTable();
}

std::unique_ptr<IDataExchanger> MakeDataExchanger(TTravvoConsole& console)
{
    return std::make_unique<TDataExchanger>(console);
}

} // namespace TravvoMain

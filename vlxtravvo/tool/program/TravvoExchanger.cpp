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
    if (request.format == tffVlx) {
        other = std::make_unique<VlxDataSet::TVlxTable>(nullptr);
        other->SetTableName(request.otherTable);
        if (request.recreate) {
            if (other->Exists()) {
                // The table made anew has the engine table's columns: a
                // move the filter or the column lines refuse leaves the
                // user's table as it was.
                move.CheckMove(*table_, *table_);
                other->DeleteTable();
            }
            other->FieldDefsVlx().Assign(&table_->FieldDefsVlx());
            other->IndexDefs().Assign(&table_->IndexDefs());
            other->SetTableLevel(table_->TableLevel());
            other->CreateTable();
        }
        // The source of a move must be open; for an import that is the
        // other table.
        if (!request.exportDirection)
            other->Open();
        move.SetDataSet(other.get());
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
    move.Execute();

    table_->Close();
    move.SetDataSet(nullptr);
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

std::unique_ptr<IDataExchanger> MakeDataExchanger(TTravvoConsole& console)
{
    return std::make_unique<TDataExchanger>(console);
}

} // namespace TravvoMain

// TDataExchanger: one transfer of the exchange tool over the engine's
// dataset components: a database component "TravvoDatabase", a dataset
// table for the engine table of the run and a batch move, made together
// and freed together (batch move, dataset table, database component). A
// second dataset table stands for another engine table (format vlx).
//
// Calls the dataset table, the database component and the batch move;
// writes the transfer's lines and dots to the console.
#pragma once

#include "TravvoRun.h"

#include <cstdint>
#include <memory>

class TVlxBatchMove;
class TVlxDatabase;
namespace VlxDataSet {
class TVlxTable;
}

namespace TravvoMain {

class TDataExchanger : public IDataExchanger {
public:
    explicit TDataExchanger(TTravvoConsole& console);
    ~TDataExchanger() override;

    void SetColumnNames(bool flag) override;
    bool Transfer(const TTransferRequest& request) override;

private:
    // After a dBase export: the columns whose field names were made unique.
    void ReportFieldNames(const TTransferRequest& request);
    // A copy made anew beside its target takes the target's place: the
    // target is made again like the copy and gets its records, the copy
    // goes. Raises what failed, saying where the records are.
    void ReplaceWithCopy(VlxDataSet::TVlxTable& target, VlxDataSet::TVlxTable& copy, int32_t count);

    TTravvoConsole& console_;
    std::unique_ptr<TVlxDatabase> database_;
    std::unique_ptr<VlxDataSet::TVlxTable> table_;
    std::unique_ptr<TVlxBatchMove> batchMove_;
};

// The factory the program hands to Run.
std::unique_ptr<IDataExchanger> MakeDataExchanger(TTravvoConsole& console);

} // namespace TravvoMain

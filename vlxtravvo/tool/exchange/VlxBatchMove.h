// TVlxBatchMove: moves records between an open engine dataset and either a
// file (dBase, delimited text, the XML data packet, another engine table
// file) or a second dataset.
//
// A file transfer hands the whole work to the flat interface's export and
// import loops over the engine dataset's cursor (VlxBatchMoveFiles.cpp); a
// dataset-to-dataset move copies record by record through the class
// layer's datasets (VlxBatchMoveRecords.cpp), in one of five modes.
//
// The engine's progress callback is a plain function: it reaches the
// running batch move through a process-wide variable, so one Execute runs
// at a time in a process. Calls the class layer, the engine dataset through
// VlxBatchDataSet.h, and the flat interface.
#pragma once

#include "DataSet.h"
#include "TComponent.h"
#include "TStringList.h"
#include "VlxBatchColumns.h"
#include "VlxTransferTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IVlxBatchDataSet;
class TVlxDatabase;

enum TBatchMoveDirection { bmdImport, bmdExport };

class TVlxBatchMove : public TComponent {
public:
    using TVlxProgressEvent = std::function<void(TObject* sender, uint8_t percentDone, bool& stop)>;

    explicit TVlxBatchMove(TComponent* owner = nullptr);
    ~TVlxBatchMove() override;

    // ---- published properties
    // The engine dataset: the source of an export, the target of an import.
    // It must implement IVlxBatchDataSet (else EDatabaseError).
    TDataSet* VlxDataSet() const { return vlxDataSet_; }
    void SetVlxDataSet(TDataSet* dataSet);
    std::string FileName;
    TVlxTableFormat FileType = tffDBase;
    TVlxCharSet CharSet = tcsAnsi;
    char Quote = 0;
    char Separator = 0;
    TBatchMoveDirection Direction = bmdImport;
    // true: record id columns of the target get new values and are never
    // filled from the source; false: taken from the source, and the
    // target's counter is raised afterwards.
    bool RecalcAutoInc = true;
    bool ColumnNames = false;
    std::string Filter;
    // Lines "target=source".
    TStrings& Mappings() { return mappings_; }
    void SetMappings(const TStrings& lines) { mappings_.Assign(lines); }
    TVlxBatchMode Mode = tbmAppend;
    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    TVlxProgressEvent OnProgress;

    // ---- public
    int32_t MovedCount = 0;
    int32_t ErrorCount = 0;
    // After a file export: the values the file could not hold as they were
    // given, by field and count ("field AGE: 2 values too large for the
    // field, written as *"); after a file import those the table could not
    // take as the file gave them; empty when every value was carried as
    // given.
    std::string Losses;

    void Execute();
    // Raises what would refuse a move from the source, which must be open,
    // into a target with the columns of the model (an open dataset): the
    // column lines and the filter. Writes nothing and leaves the source as
    // it was; a caller that empties or replaces its target first checks it.
    void CheckMove(TDataSet& source, TDataSet& targetModel);
    // The database component of the engine dataset (none without one).
    TVlxDatabase* GetDatabase();

    // The engine's progress callback: reports to the running batch move;
    // 1 when its OnProgress asked to stop, else 0.
    static int16_t ProgressBridge(int32_t done, int32_t total);

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void ExecuteFileTransfer();
    void ExecuteDataSetTransfer();
    void MoveRecords(TDataSet& source, TDataSet& target);

private:
    IVlxBatchDataSet* Engine() const;
    // The engine dataset as messages name it.
    std::string DataSetName() const;
    void ImportFile();
    void ExportFile();
    void RebuildTarget(TDataSet& source, TDataSet& target);
    std::vector<int32_t> MapColumns(TDataSet& source, TDataSet& target);
    bool ReportProgress(uint8_t percent);

    TDataSet* vlxDataSet_ = nullptr;
    TDataSet* dataSet_ = nullptr;
    TStringList mappings_;
};

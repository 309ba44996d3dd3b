// TVlxBatchMove: the component, Execute and the progress bridge.
#include "VlxBatchMove.h"

#include "DBErrors.h"
#include "VlxBatchDataSet.h"
#include "VlxBatchMoveRules.h"

namespace {

// The batch move whose Execute is running; the engine's progress callback
// finds it here.
TVlxBatchMove* runningBatchMove = nullptr;

class TRunningBatchMove {
public:
    // Registers for the scope of Execute; the destructor clears the pointer on a return and on an
    // exception alike, so a callback outside a running move finds null.
    explicit TRunningBatchMove(TVlxBatchMove* batchMove) { runningBatchMove = batchMove; }
    ~TRunningBatchMove() { runningBatchMove = nullptr; }
};

// DisableControls until the end of the scope.
class TControlsDisabled {
public:
    explicit TControlsDisabled(TDataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
    ~TControlsDisabled() { dataSet_.EnableControls(); }

private:
    TDataSet& dataSet_;
};

} // namespace

TVlxBatchMove::TVlxBatchMove(TComponent* owner) : TComponent(owner) {}

TVlxBatchMove::~TVlxBatchMove()
{
    // Destroyed while its own Execute is registered, the object would otherwise leave
    // ProgressBridge a dangling pointer. Another batch move's registration stays untouched.
    if (runningBatchMove == this)
        runningBatchMove = nullptr;
}

void TVlxBatchMove::SetVlxDataSet(TDataSet* dataSet)
{
    // Checked before anything changes, so a refused dataset leaves the previous one set. Null
    // passes and clears the property.
    if (dataSet && !dynamic_cast<IVlxBatchDataSet*>(dataSet))
        DatabaseErrorFmt("%s is not a Vellox data set", {dataSet->Name()});
    if (vlxDataSet_)
        vlxDataSet_->RemoveFreeNotification(this);
    vlxDataSet_ = dataSet;
    if (vlxDataSet_)
        vlxDataSet_->FreeNotification(this);
}

void TVlxBatchMove::SetDataSet(TDataSet* dataSet)
{
    if (dataSet_)
        dataSet_->RemoveFreeNotification(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->FreeNotification(this);
}

void TVlxBatchMove::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation != opRemove)
        return;
    // Two separate tests, since one dataset may be set in both places and both pointers must then
    // be dropped.
    if (component == vlxDataSet_)
        vlxDataSet_ = nullptr;
    if (component == dataSet_)
        dataSet_ = nullptr;
}

IVlxBatchDataSet* TVlxBatchMove::Engine() const
{
    // The cast of a null pointer gives null, so without an engine dataset DataSetName returns an
    // empty string and GetDatabase null.
    return dynamic_cast<IVlxBatchDataSet*>(vlxDataSet_);
}

std::string TVlxBatchMove::DataSetName() const
{
    const IVlxBatchDataSet* engine = Engine();
    return engine ? engine->BatchShownName() : std::string();
}

TVlxDatabase* TVlxBatchMove::GetDatabase()
{
    IVlxBatchDataSet* engine = Engine();
    return engine ? engine->BatchDatabase() : nullptr;
}

void TVlxBatchMove::Execute()
{
    if (!vlxDataSet_)
        throw EDatabaseError(Format("No Vellox data set defined for batch move %s.", {Name()}));
    if (!GetDatabase())
        throw EDatabaseError(
            Format("Vellox data set %s must be open or have database set.", {vlxDataSet_->Name()}));
    // With both set, DataSet wins below and FileName is ignored.
    if (FileName.empty() && !dataSet_)
        throw EDatabaseError(Format("%s: Either FileName or DataSet must be set for batch move.", {Name()}));

    TRunningBatchMove running(this);
    TDataSet& engineDataSet = *vlxDataSet_;
    // Lives until Execute returns or throws, so the controls come back only after the refresh
    // below.
    TControlsDisabled disabled(engineDataSet);
    try {
        if (dataSet_)
            ExecuteDataSetTransfer();
        else
            ExecuteFileTransfer();
    } catch (...) {
        // Records may already have been written before the failure, so an import refreshes here
        // too. A failing refresh is swallowed so that the rethrow carries the original exception.
        if (Direction == bmdImport && engineDataSet.Active()) {
            try {
                engineDataSet.Refresh();
            } catch (const Exception&) {
                // The transfer's own failure is the one to report.
            }
        }
        throw;
    }
    if (Direction == bmdImport && engineDataSet.Active())
        engineDataSet.Refresh();
}

void TVlxBatchMove::ExecuteDataSetTransfer()
{
    TDataSet& engineDataSet = *vlxDataSet_;
    TDataSet& other = *dataSet_;
    TControlsDisabled engineDisabled(engineDataSet);
    TControlsDisabled otherDisabled(other);
    // Direction is seen from the engine dataset: an export reads from it, an import writes into
    // it.
    if (Direction == bmdExport)
        MoveRecords(engineDataSet, other);
    else
        MoveRecords(other, engineDataSet);
}

bool TVlxBatchMove::ReportProgress(uint8_t percent)
{
    // Starts as false, so a move goes on when there is no handler or the handler leaves stop
    // alone.
    bool stop = false;
    if (OnProgress)
        OnProgress(this, percent, stop);
    return stop;
}

int16_t TVlxBatchMove::ProgressBridge(int32_t done, int32_t total)
{
    TVlxBatchMove* running = runningBatchMove;
    // Returning 0 lets the transfer continue.
    if (!running || !running->OnProgress)
        return 0;
    return running->ReportProgress(VlxBatchMove::ProgressPercent(done, total)) ? 1 : 0;
}

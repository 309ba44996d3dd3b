// Creating the files of a new table from the definition that the session
// put into the data file: the data file, the memo and blob files its
// columns need, one index file per system index, and the index name list.
#include "VlxTable.h"

#include "SysUnicode.h"
#include "VlxBlockFile.h"
#include "VlxDataFile.h"
#include "VlxLockFile.h"
#include "VlxServices.h"
#include "WinPaths.h"

void TVlxTable::PrepareCreate(int16_t level)
{
    CreateFileObjects(GetServices()->FileSystemForPath(ExtractFilePath(tableFileName_)));
    dataFile_->Level = level;
}

int16_t
TVlxTable::CreateTableFiles(TVlxNamedDefs* candidateKeys, TVlxNamedDefs* foreignKeys,
                            const std::function<void(const std::vector<std::string>&)>& beforeIndexFiles)
{
    SetOpenMode(kModeRights | kModeExclusive);
    TVlxServices* services = GetServices();
    int32_t result = dataFile_->CreateFile(candidateKeys, foreignKeys);
    if (result < 0)
        ReportError(-result, tableFileName_);

    if (result == 0 && dataFile_->HasMemo) {
        memoFile_->Level = dataFile_->Level;
        memoFile_->SetEncryption(dataFile_->Encryption.get());
        result = memoFile_->CreateFile();
        if (result < 0)
            ReportError(-result, GetTableName());
    }
    if (result == 0 && dataFile_->HasBlob) {
        blobFile_->Level = dataFile_->Level;
        blobFile_->SetBlockSize(services->BlobBlockSize);
        blobFile_->SetEncryption(dataFile_->Encryption.get());
        result = blobFile_->CreateFile();
        if (result < 0)
            ReportError(-result, GetTableName());
    }

    if (result == 0) {
        try {
            // The foreign keys of a new table are those the caller passes.
            foreignKeys_.Clear();
            for (int32_t i = 0; foreignKeys && i < foreignKeys->GetCount(); ++i)
                foreignKeys_.Add(foreignKeys->GetItem(i)->Clone());
            SetupIndexSlots(candidateKeys);
            if (beforeIndexFiles) {
                std::vector<std::string> files;
                for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot(); ++slot)
                    if (TVlxIndexFile* index = GetIndex(slot))
                        files.push_back(index->FileName);
                beforeIndexFiles(files);
            }
            for (int32_t slot = GetFirstIndexSlot(); slot <= GetLastIndexSlot() && result == 0; ++slot) {
                TVlxIndexFile* index = GetIndex(slot);
                result = index->CreateIndex(index->Tree().ChooseNodeSize(index->KeyBufferSize()));
                if (result != 0) {
                    result = result < 0 ? result : -4;
                    ReportError(-result, index->IndexName);
                }
            }
            if (result == 0)
                WriteIndexNames();
        } catch (const EVlxEngine& e) {
            result = VlxTable::RecordEngineError(services, e);
        } catch (const Exception& e) {
            result = -3;
            ReportError(3, tableFileName_);
        }
    }

    try {
        if (result < 0)
            DiscardChanges();
        else if (Flush() < 0)
            result = -3;
    } catch (const Exception&) {
        if (result == 0) {
            result = -3;
            ReportError(3, tableFileName_);
        }
    }

    memoFile_->Close();
    blobFile_->Close();
    CloseIndexes();
    dataFile_->Close();
    foreignKeys_.Clear();
    // Made and closed: the journal of the flushes goes with the files.
    SettleJournal(true);
    return static_cast<int16_t>(result);
}

// The data file of a table: its definitions, keys and constraints in the
// header and its fixed-length records, kept through a client storage of the
// page manager. TVlxDataFile declares the operations the table uses;
// TVlxDataFile1 is the one implementation.
//
// Record numbers run from 1. Operations that return codes answer 0 (or a
// count or number) on success and a negated engine message number on
// failure; Open and the header routines raise EVlxEngine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TStringList.h"
#include "VlxCrypt.h"
#include "VlxKeyDefs.h"
#include "VlxPageMan.h"
#include "VlxTableHeaderData.h"

// Records an engine error (code and the text it is about) in the session's
// error state; services is the session object handed in with the routine.
using TVlxMessageProc = void (*)(void* services, int32_t code, const std::u16string& text);

class TVlxDataFile : public TObject {
public:
    TVlxDataFile(TVlxMessageProc messageProc, void* services);
    ~TVlxDataFile() override;

    virtual bool Reserved0();
    virtual TkxFileSystem* GetFileSystem() = 0;
    virtual bool IsOpen() = 0;
    virtual int64_t GetFileSize() = 0;
    virtual int32_t GetColumnCount() = 0;
    virtual int32_t GetRecordCount() = 0;
    virtual int32_t GetAutoIncField(const void* record, int32_t& value) = 0;
    virtual int32_t SetAutoIncField(void* record, int32_t value) = 0;
    virtual void Open(bool readOnly, bool exclusive, TVlxNamedDefs* candidateKeys, TVlxNamedDefs* foreignKeys)
        = 0;
    virtual int32_t CreateFile(TVlxNamedDefs* candidateKeys, TVlxNamedDefs* foreignKeys) = 0;
    virtual int32_t Close() = 0;
    virtual int32_t EmptyTable() = 0;
    virtual int32_t Reserved12();
    virtual int32_t Flush() = 0;
    virtual void DiscardChanges() = 0;
    virtual void Refresh() = 0;
    virtual bool CanAppend() = 0;
    virtual bool IsValidIdentifier(const std::string& name) = 0;
    virtual int32_t AddColumn(const std::string& name, uint8_t type, int32_t size, uint32_t flags,
                              const std::string& linkTable, const std::u16string& defaultText)
        = 0;
    // Zeroes 1280 bytes and copies the 50-byte key description into them.
    virtual void GetHeaderKeyDescription(void* buffer) = 0;
    virtual void SetHeaderKeyDescription(const void* description) = 0;
    virtual int32_t AddConstraint(const std::string& name, const std::u16string& expression) = 0;
    virtual int32_t FirstRecordNo() = 0;
    virtual int32_t NextRecordNo(int32_t recordNo) = 0;
    virtual int32_t PriorRecordNo(int32_t recordNo) = 0;
    virtual int32_t LastRecordNo() = 0;
    virtual int32_t ReadRecord(int32_t recordNo, void* buffer) = 0;
    virtual int32_t WriteRecord(int32_t recordNo, void* buffer) = 0;
    virtual int32_t AppendRecord(void* buffer) = 0;
    virtual int32_t DeleteLastRecord() = 0;
    virtual void Reopen() = 0;
    virtual int32_t GetNextAutoInc() = 0;
    virtual void SetNextAutoInc(int32_t value) = 0;
    virtual int32_t SetAutoIncStart(int32_t value) = 0;
    virtual void ReadIndexNames() = 0;
    virtual void WriteIndexNames() = 0;
    virtual void DeleteIndexName(int32_t n) = 0;

    // The next value follows a record's auto-increment value at or above it.
    int32_t UpdateAutoIncCounter(const void* record);
    // Gives the record the next value when its own is lower; the stored next
    // value becomes the record's value + 1. False, and nothing changed, when
    // the counter has reached the highest value.
    bool AssignAutoIncValue(void* record);
    // Takes a value back when it was the last one handed out.
    void ReleaseAutoIncValue(int32_t value);

    // Fields, in the order the table sees them.
    TVlxMessageProc MessageProc;
    void* Services;
    std::unique_ptr<TVlxEncryption> Encryption;
    std::u16string Password;
    std::string PasswordText;
    std::vector<TConstraint> Constraints;
    uint8_t EncryptionMode = temNone;
    int16_t Level = 4;
    int32_t Capacity = 10000000;
    uint16_t RecordSize = 0;
    TStringList IndexNames;
    std::string LanguageDriver;
    bool HasRecordId = false;
    bool HasMemo = false;
    bool HasBlob = false;

protected:
    void Report(int32_t code, const std::u16string& text);
};

class TVlxDataFile1 : public TVlxDataFile {
public:
    static constexpr int32_t PageSize = 4096;

    // Owns the client storage (its FileName names the file).
    TVlxDataFile1(std::unique_ptr<TVlxClientStorage> storage, TVlxMessageProc messageProc, void* services);
    ~TVlxDataFile1() override;

    TkxFileSystem* GetFileSystem() override;
    bool IsOpen() override;
    int64_t GetFileSize() override;
    int32_t GetColumnCount() override;
    int32_t GetRecordCount() override;
    int32_t GetAutoIncField(const void* record, int32_t& value) override;
    int32_t SetAutoIncField(void* record, int32_t value) override;
    void Open(bool readOnly, bool exclusive, TVlxNamedDefs* candidateKeys,
              TVlxNamedDefs* foreignKeys) override;
    int32_t CreateFile(TVlxNamedDefs* candidateKeys, TVlxNamedDefs* foreignKeys) override;
    int32_t Close() override;
    int32_t EmptyTable() override;
    int32_t Flush() override;
    void DiscardChanges() override;
    void Refresh() override;
    bool CanAppend() override;
    bool IsValidIdentifier(const std::string& name) override;
    int32_t AddColumn(const std::string& name, uint8_t type, int32_t size, uint32_t flags,
                      const std::string& linkTable, const std::u16string& defaultText) override;
    void GetHeaderKeyDescription(void* buffer) override;
    void SetHeaderKeyDescription(const void* description) override;
    int32_t AddConstraint(const std::string& name, const std::u16string& expression) override;
    int32_t FirstRecordNo() override;
    int32_t NextRecordNo(int32_t recordNo) override;
    int32_t PriorRecordNo(int32_t recordNo) override;
    int32_t LastRecordNo() override;
    int32_t ReadRecord(int32_t recordNo, void* buffer) override;
    int32_t WriteRecord(int32_t recordNo, void* buffer) override;
    int32_t AppendRecord(void* buffer) override;
    int32_t DeleteLastRecord() override;
    void Reopen() override;
    int32_t GetNextAutoInc() override;
    void SetNextAutoInc(int32_t value) override;
    int32_t SetAutoIncStart(int32_t value) override;
    void ReadIndexNames() override;
    void WriteIndexNames() override;
    void DeleteIndexName(int32_t n) override;

    // Reads count records from first on (1-based), one after the other in
    // buffer: 0, or -2 when one of them cannot be read.
    int32_t ReadRecords(int32_t first, int32_t count, void* buffer);

    // Copies the n-th (1-based) column definition; false outside the columns.
    bool GetColumnDefinition(int32_t n, TColumnDefinition& definition) const;
    const TTableDefinition& Columns() const { return columns_; }
    const std::vector<TVlxRangeConstraint>& Ranges() const { return ranges_; }
    // The key description's column names joined by ",", and the reverse.
    std::string GetKeyColumnNames() const;
    void SetKeyColumnNames(const std::string& names);

    // The column of a name (engine collation) through the name hash; 0 none.
    int32_t FindColumn(const std::string& name) const;
    // The column at a position of the column map, and a column's byte offset
    // in the record buffer (1-based; -1 outside).
    int32_t MappedColumn(int32_t position) const;
    int32_t ColumnOffset(int32_t columnNo) const;
    int32_t AutoIncColumn() const { return autoIncColumn_; }
    int64_t HeaderSize() const { return headerSize_; }
    // Level 5: the file's column records hold width - 1 (another program's
    // convention); this engine writes the field width.
    bool WidthsLessOne() const { return widthsLessOne_; }
    const std::string& FileName() const { return storage_->FileName; }
    TVlxClientStorage& Storage() { return *storage_; }

    // Changes whenever what a record reads may have changed in this process:
    // every write, a refresh from the file, discarded changes, opening and
    // closing. Records copied at one stamp are current while it stays.
    uint64_t ChangeStamp() const { return changeStamp_.load(std::memory_order_acquire); }

    // Reads and writes the record count at its header offset.
    int32_t ReadRecordCount();
    void WriteRecordCount();
    // Writes the count and sizes the storage to the records; 0 or -3.
    int32_t SetFileLength();

private:
    void ReadBytes(int64_t position, void* buffer, int64_t count);
    void WriteBytes(int64_t position, const void* buffer, int64_t count);
    // Bytes the storage holds (whole pages).
    int64_t StorageBytes();
    // Bytes the file itself holds (at most StorageBytes).
    int64_t FileBytes();
    std::string ReadPrefix(int64_t count);
    void ReadWholeHeader(int32_t level, TVlxTableHeaderData& data);
    TVlxTableHeaderData HeaderData(TVlxNamedDefs* candidateKeys, TVlxNamedDefs* foreignKeys);
    void TakeHeaderData(TVlxTableHeaderData& data);
    void BuildColumnMaps();
    void ClearDefinitions();
    int64_t RecordCountOffset() const;
    std::string SideFileName() const;
    void ReadSideIndexNames(int32_t count);
    void WriteSideIndexNames();
    [[noreturn]] void RaiseFileError(int32_t code, const std::u16string& text = std::u16string());

    void Changed() { changeStamp_.fetch_add(1, std::memory_order_acq_rel); }

    std::unique_ptr<TVlxClientStorage> storage_;
    TVlxStoragePageSite* site_ = nullptr;
    std::atomic<uint64_t> changeStamp_ {0};
    int32_t recordCount_ = 0;
    // Records were appended or deleted since the header's count was last
    // written.
    bool countPending_ = false;
    int16_t columnCount_ = 0;
    TTableDefinition columns_;
    int64_t headerSize_ = 0;
    bool widthsLessOne_ = false;
    uint16_t autoIncColumn_ = 0;
    std::vector<TVlxRangeConstraint> ranges_;
    TVlxHeaderKeyDescription keyDescription_ {};
    int32_t nextAutoInc_ = 0;
    int64_t autoIncOffset_ = 0;
    std::vector<std::u16string> indexNames5_;
    std::vector<std::vector<uint16_t>> nameHash_;
    std::vector<uint16_t> columnMap_;
    std::vector<uint16_t> columnOffsets_;
};

namespace VlxDataFile {

// Bytes of a field's value buffer by type (Float is 6 below level 2).
int32_t ColumnValueSize(uint8_t type, int32_t level);
// The characters a String or WideString column holds.
int32_t ColumnMaxLength(const TColumnDefinition& definition);
// The name hash: the sum of the character codes mod 128; below level 4 a
// space counts as "_".
int32_t NameHash(const std::string& name, int32_t level);

} // namespace VlxDataFile

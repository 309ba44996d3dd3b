// One table's storage files on an open database: the data file, and the
// memo file (".mmo") and the blob file (".blb") when the table's columns
// need them. Memo columns hold 8-bit text; blob columns bytes; wide-memo
// columns UTF-16 text kept in the blob file two bytes a character. The
// record holds the first block of each value (0 when there is none).
//
// Every file is opened through a client storage of the page manager whose
// client number is the session number of the caller. Failures raise
// EVlxEngine with the table name: 31 and 111 when the memo or blob file
// cannot be opened, 115 for a change to a table opened read-only, the data
// file's own errors otherwise.
#pragma once

#include "SysObject.h"
#include "VlxTableColumns.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TVlxBlobFile;
class TVlxBlockedBinaryFile;
class TVlxClientStorage;
class TVlxDatabaseStorage;
class TVlxDataFile1;
class TVlxMemoFile;
struct TVlxTableFilesReports;

// Where a column's field lies in a record buffer.
struct TVlxFieldPlace {
    int32_t Offset = 0;
    int32_t Width = 0;   // value bytes and the value-present byte
    bool Option = false; // the field carries a value-present byte
};

class TVlxTableFiles : public TObject {
public:
    // fileName: the data file's name in the database (for example "Item.dat").
    TVlxTableFiles(TVlxDatabaseStorage& database, int32_t sessionNumber, const std::string& fileName);
    ~TVlxTableFiles() override;
    TVlxTableFiles(const TVlxTableFiles&) = delete;
    TVlxTableFiles& operator=(const TVlxTableFiles&) = delete;

    // A new table: set these, add the columns, then Create.
    int16_t Level = 4;
    uint8_t EncryptionMode = 1;
    std::u16string Password;
    int32_t BlobBlockSize = 512;
    // Raises the data file's error for a column it refuses.
    void AddColumn(const std::string& name, uint8_t type, int32_t size, uint32_t flags = 0,
                   const std::string& linkTable = {}, const std::u16string& defaultText = {});
    // Creates the data file and the memo and blob files the columns need,
    // and opens them for reading and writing. When a memo or blob file cannot
    // be made, none of the table's files stays.
    void Create();

    // An existing table.
    void Open(bool readOnly, bool exclusive, const std::u16string& password = {});
    // Closes every file; unwritten changes must have been flushed.
    void Close();
    bool IsOpen() const;
    // Writes the changes of every file.
    void Flush();
    // Drops what the cache holds of the files and reads their headers
    // again, to see what another process wrote.
    void Refresh();

    const std::string& FileName() const { return fileName_; }
    const std::string& TableName() const { return tableName_; }
    TVlxDataFile1& DataFile() const { return *dataFile_; }
    TVlxMemoFile* MemoFile() const { return memoFile_.get(); }
    TVlxBlobFile* BlobFile() const { return blobFile_.get(); }

    int32_t RecordCount() const;
    int32_t RecordSize() const;
    int32_t ColumnCount() const;
    int32_t TableLevel() const;
    // Columns count from 1.
    const TColumnDefinition& Column(int32_t column) const;
    const TVlxFieldPlace& Field(int32_t column) const;
    // The column of that name (without regard to case), 0 when none.
    int32_t FindColumn(const std::string& name) const;

    // A record buffer of the table's record size, all zero.
    std::vector<uint8_t> NewRecord() const;
    void ReadRecord(int32_t recordNo, std::vector<uint8_t>& record);
    void WriteRecord(int32_t recordNo, const std::vector<uint8_t>& record);
    // The new record's number.
    int32_t AppendRecord(const std::vector<uint8_t>& record);

    // The first block a record names for a memo, blob or wide-memo column.
    int32_t ValueBlock(const std::vector<uint8_t>& record, int32_t column) const;
    // The values of a record's memo, blob and wide-memo columns (empty for
    // block 0). Memo text comes with CR LF line ends.
    std::string ReadMemo(const std::vector<uint8_t>& record, int32_t column);
    std::string ReadBlob(const std::vector<uint8_t>& record, int32_t column);
    std::u16string ReadWideMemo(const std::vector<uint8_t>& record, int32_t column);
    // Write the value as a new chain (the record's old chain is freed) and
    // store its first block in the record, which the caller writes.
    void SetMemo(std::vector<uint8_t>& record, int32_t column, const std::string& text);
    void SetBlob(std::vector<uint8_t>& record, int32_t column, const std::string& bytes);
    void SetWideMemo(std::vector<uint8_t>& record, int32_t column, const std::u16string& text);

private:
    void OpenBlockFiles(bool create, bool readOnly, bool exclusive);
    // A client storage for the table's file of that extension.
    std::unique_ptr<TVlxClientStorage> NewStorage(const std::string& extension) const;
    void MapFields();
    void CheckColumn(int32_t column) const;
    // Error 115 on a table opened read-only.
    void CheckWritable() const;
    // The blob file of a blob or wide-memo column; error 14 for others.
    TVlxBlobFile& BlobFileOf(int32_t column) const;
    void StoreBlock(std::vector<uint8_t>& record, int32_t column, int32_t block);
    // Raises the engine error of a negative result, about what the data file
    // reported with it, else about the file name (the data file's when none
    // is given).
    int32_t Checked(int32_t result, const std::string& fileName = {}) const;

    TVlxDatabaseStorage* database_;
    int32_t sessionNumber_;
    std::string fileName_;
    std::string tableName_;
    std::unique_ptr<TVlxTableFilesReports> reports_;
    std::unique_ptr<TVlxDataFile1> dataFile_;
    std::unique_ptr<TVlxMemoFile> memoFile_;
    std::unique_ptr<TVlxBlobFile> blobFile_;
    std::vector<TVlxFieldPlace> fields_;
    bool readOnly_ = false;
    std::vector<std::string> createdFiles_; // while Create runs
};

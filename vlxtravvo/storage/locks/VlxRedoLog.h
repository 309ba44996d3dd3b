// The transaction log (".tra", ".rtr") of a table: the old state of every
// record that a transaction changed, appended in order and walked back in
// reverse to roll the transaction back. Each entry ends with its length, so
// the file can be read from its end.
//
// The header's second word (0 in a new log) holds the length of the log
// whose changes the table has written to its files: where its files cannot
// be brought back by their journal, the table marks it in the same write
// group as every flush of its files. Changes logged after the mark lived
// only in the cache of the session that made them, so a session that
// recovers a dead session's log cuts the log back to the mark before it
// rolls back.
//
// Entries are gathered in memory and reach the file in large writes: when
// enough of them have come, and before anything reads, cuts or marks the
// log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SysObject.h"
#include "VlxCommon.h"

class TkxFileSystem;
class TkxFileSystemStream;

class TVlxRedoLog : public TObject {
public:
    static constexpr uint32_t kMagic = 0xE0D0C0B0;
    enum : uint8_t { rkInsert = 0, rkModify = 1, rkDelete = 2, rkValue = 3, rkWideValue = 4 };

    TVlxRedoLog(TkxFileSystem* fileSystem, int32_t recordSize, bool alternative,
                const std::string& tableFileName);
    ~TVlxRedoLog() override;
    TVlxRedoLog(const TVlxRedoLog&) = delete;
    TVlxRedoLog& operator=(const TVlxRedoLog&) = delete;

    // Creates (or empties) the log, opened without sharing; raises message 3
    // when it cannot.
    void CreateFile();
    // The entries logged so far are in the file; raises message 3.
    void Write();
    // Back to its header with the mark 0: nothing left to undo. Raises
    // message 3.
    void Clear();
    // Opens an existing log without sharing: 0, -1 for another magic, or the
    // negated stream error when it cannot be opened (another session has it).
    int32_t Open();
    void LogInsert(int32_t recordNo);
    void LogModify(int32_t recordNo, const void* oldImage, const TVlxBlobDataList& oldValues);
    void LogDelete(int32_t recordNo, const void* oldImage, const TVlxBlobDataList& oldValues);
    void WriteBlobEntries(const TVlxBlobDataList& values);
    // Steps back over one record entry and the value entries behind it.
    bool ReadPrevious();
    // Cuts the log back to the start of the record entry read last: that
    // entry has been undone, and a later recovery goes on from there.
    void CutBack();
    // Closes the log and deletes it.
    void Discard();
    // An empty log again, its file kept open for the same writer's next
    // transaction: the next entries are written over the old ones, which
    // nothing reads any more (this log walks back only from its position).
    // Only where the table's journal answers for its files: no other
    // process ever walks such a log, it only deletes it.
    void Restart();
    // Notes in the header that the changes of every entry now in the log are
    // in the table's files (nothing is written when the mark says so
    // already); raises message 3 when it cannot be written.
    void MarkFlushed();
    // The flushed length that the header held when the log was opened, or
    // was marked last (0: no change of the log is in the table's files).
    int64_t FlushedLength() const { return flushed_; }
    // Cuts the log to the length (at least its header) and walks back from
    // there; a flushed mark beyond it is not changed. Raises message 3.
    void CutAt(int64_t length);

    uint8_t Kind() const { return kind_; }
    int32_t RecordNo() const { return recordNo_; }
    const uint8_t* RecordBuffer() const { return record_.data(); }
    // Index column - 1 holds the value of that column.
    const TVlxBlobDataList& Values() const { return values_; }
    int64_t Position() const { return position_; }
    const std::string& FileName() const { return fileName_; }

private:
    // Entries wait in memory up to this many bytes.
    static constexpr size_t kWriteBytes = 1 << 20;
    // The room for entries a transaction takes first.
    static constexpr size_t kFirstRoom = 64 << 10;

    // The start of an entry of the kind and number with room for size bytes
    // of data after its head; Finish adds the length word.
    uint8_t* BeginEntry(uint8_t kind, int32_t number, size_t size);
    void FinishEntry(int32_t length);
    void Append(const std::vector<uint8_t>& bytes);
    void LogRecord(uint8_t kind, int32_t recordNo, const void* image);
    void ReadBytes(void* buffer, int32_t count, int64_t position);

    TkxFileSystem* fileSystem_;
    std::unique_ptr<TkxFileSystemStream> stream_;
    std::string fileName_;
    int32_t recordSize_;
    int64_t position_ = 0; // the log's length, the entries in memory included
    int64_t flushed_ = 0;
    std::vector<uint8_t> pending_; // entries not yet in the file, which end at position_
    uint8_t kind_ = 0;
    int32_t recordNo_ = 0;
    std::vector<uint8_t> record_;
    TVlxBlobDataList values_;
};

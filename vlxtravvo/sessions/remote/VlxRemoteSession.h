// TVlxRemoteSession: a session whose database lives with a server. It logs
// in on the server's pipe "VelloxServer" and then forwards each operation of
// the flat interface that names one of its handles: one request message with
// the operation's function code and arguments, one reply message whose first
// field is the operation's result (0 or more for success, a negative
// interface code for failure), passed back to the caller.
//
// Handles. The flat interface numbers a remote session's handles like a
// local session's; the server numbers its own. Relation handles go out as
// (ServerSessionNo - 1) * 256 + (handle mod 256) ("R"), or as their low byte
// alone for three operations ("L"); cursor and statement handles as their
// low byte ("C", "T"). Server relation and cursor numbers coming back become
// (SessionNo - 1) * 256 + n and SessionNo * 256 + n.
//
// Operations take what their request carries, plus the caller's output
// variables and buffers; arguments of the flat interface that do not travel
// (progress callbacks, cache sizes, the password and keys of CreateTable, the
// further number of CreateIndex) are not taken. Texts are zero-terminated:
// 8-bit as std::string, wide as std::u16string. A text buffer of maximum m
// holds m + 1 characters; maxima travel as int16, so they are clamped to
// 0..32767. Records travel as blocks of their fixed size
// (VlxRemoteRecordSize); the caller's record holds at least that size.
//
// Passwords (OpenDatabase, OpenRelation, DeleteTable) travel as the server
// expects them, in clear over the local socket; the message buffer is
// cleared after each such exchange, and no password is ever part of a
// message text or result.
//
// Results: the server's result unchanged; -106 when the server cannot be
// reached (no connection, a failed send or receive, no reply within the
// time-out, an empty reply); -108 when the reply's header is not kind 2 with
// the request's code, or the reply is larger than any request allows; -107
// from NotSupported. A reply that lacks a field the operation reads raises
// Exception "Cannot read" to the caller. The session stays connected after a
// transport failure: the next operation tries again, after dropping any late
// reply still waiting.
//
// One request at a time, on the caller's thread; the session takes no lock.
//
// Uses the session base and the session list of the relations, the message
// formatter and the socket pipe of this folder.
#pragma once

#include "VlxClientNamedPipe.h"
#include "VlxFieldSpec.h"
#include "VlxFormatter.h"
#include "VlxRemoteCodes.h"
#include "VlxSession.h"
#include "kxUtils.h"

#include <cstdint>
#include <memory>
#include <string>

class TVlxRemoteSession : public TVlxSession {
public:
    static constexpr const char* kPipeName = "VelloxServer";
    // Message buffer reserved at creation; it grows for larger messages and
    // never shrinks.
    static constexpr int32_t kInitialBufferSize = 8192;
    // No reply that a request allows is larger (the largest carry two texts
    // of 32767 characters or a wide one): a longer one is refused.
    static constexpr int32_t kMaxReplySize = 128 * 1024;
    // The highest server session number whose relation handles fit an int16.
    static constexpr int16_t kMaxServerSessionNo = 128;
    // Blob values move in blocks of at most these sizes.
    static constexpr int32_t kBlobReadBlock = 4096;
    static constexpr int32_t kBlobWriteBlock = 32768;

    // Keeps the location (database name, "@", server name); connects nothing.
    explicit TVlxRemoteSession(std::string location);
    ~TVlxRemoteSession() override;
    TVlxRemoteSession(const TVlxRemoteSession&) = delete;
    TVlxRemoteSession& operator=(const TVlxRemoteSession&) = delete;

    // ---- the session base ----
    // ServerSessionNo > 0.
    bool IsConnected() override;
    // Opens the pipe on the server part of the location and logs in with its
    // database part. Answers the server session number (1..128), the server's
    // answer of 0 or less (the pipe is closed again), -106 when the pipe
    // cannot be opened or the login exchange fails, -108 for a reply that is
    // no login answer or a session number beyond 128 (the pipe is closed).
    int16_t Connect(uint16_t sessionNo) override;
    // Why the last Connect of this thread answered -106 (the server name,
    // the socket folder, no server, a busy one ...); empty when it did not.
    static const std::string& LastConnectFailure();
    // Closes the pipe; sends nothing (DeleteSession comes first).
    void Disconnect() override;

    const std::string& Location() const { return location_; }
    int16_t SessionNo() const { return sessionNo_; }
    int16_t ServerSessionNo() const { return serverSessionNo_; }
    int16_t LastCode() const { return lastCode_; }
    // Milliseconds to wait for each reply; starts at the process-wide
    // setting (VlxRemoteSettings::GetReplyTimeout).
    int32_t Timeout() const { return timeout_; }
    void SetTimeout(int32_t milliseconds);

    // ---- handle forms ----
    int16_t MakeRelationHandle(int32_t serverValue) const;
    int16_t MakeCursorHandle(int32_t serverValue) const;
    int16_t ToServerRelationHandle(int32_t handle) const;
    static int16_t ToServerHandle(int32_t handle);

    // ---- the exchange ----
    // Empties the message and writes the header of a request.
    void BeginRequest(int16_t code);
    // Sends the message, takes the reply into it: 0 with the stream at the
    // first result field, -106 or -108.
    int16_t Transact();
    // Leaves the reply; the next request starts a new message.
    void EndReply();
    // For operations that have no remote form: -107, and nothing is sent.
    static int16_t NotSupported() { return VlxRemoteResult::NotSupported; }
    TVlxFormatter& Formatter() { return formatter_; }

    // ---- session operations ----
    int16_t Login(const std::string& databaseName);
    // Sends the database part of the location; flags bits 0 to 3.
    int16_t OpenDatabase(const std::string& location, const std::u16string& text,
                         const std::u16string& password, int32_t flags);
    int16_t CloseDatabase();
    int16_t DeleteSession();
    int16_t IsSingleFileDatabase();
    int16_t GetLastError(int16_t& errorNo, char* buffer, int32_t maximum);
    // Answers a relation handle.
    int16_t OpenRelation(const std::u16string& tableName, const std::u16string& password, int32_t mode,
                         int32_t flag, int32_t datasetFlag);
    int16_t SetBlockSizes(int32_t indexPageSize, int32_t blobBlockSize);
    int16_t CloseUnusedTables();
    int16_t DeleteTable(const std::u16string& tableName, const std::u16string& password);
    int16_t TableExists(const std::string& tableName);
    int16_t GetDatabaseInfo(int16_t& catalogue, int16_t& encryption);
    // descriptor: 268 bytes; columns, checks (556 bytes each) and rules (604
    // bytes each) as arrays of their records. A count outside 0..32767
    // answers -14 and nothing is sent.
    int16_t CreateTable(const void* descriptor, int32_t columnCount, const TVlxFieldSpec* columns,
                        int32_t checkCount, const void* checks, int32_t ruleCount, const void* rules);
    int16_t SetConnectionInfo(const void* connectionRecord);
    // Answers a relation handle, or 0 when the table is not open.
    int16_t FindRelation(const std::u16string& tableName);
    int16_t SetSessionOptions(int32_t first, int32_t second, int32_t third);
    int16_t GetDefaultConnectionInfo(void* connectionRecord);

    // ---- relation operations (relation handles) ----
    // The result is passed on as the server gave it.
    int16_t GetMasterLink(int32_t relation, char* masterSide, char* detailSide, int32_t masterMaximum,
                          int32_t detailMaximum);
    int16_t GetCheckCount(int32_t relation);
    int16_t GetCheck(int32_t relation, int32_t index, void* checkRecord);
    int16_t GetFulltextIndexCount(int32_t relation);
    int16_t GetFulltextIndex(int32_t relation, int32_t number, void* fulltextIndexRecord);
    int16_t GetIndexNames(int32_t relation, char* buffer, int32_t maximum);
    int16_t GetIndexDefinition(int32_t relation, const std::string& indexName, char* buffer, int32_t maximum,
                               int32_t option, int32_t flag);
    int16_t CreateIndex(int32_t relation, const std::string& indexName, const std::string& definition,
                        int32_t flag);
    int16_t GetTableInfo(int32_t relation, void* tableDescriptor);
    int16_t GetForeignKeyCount(int32_t relation);
    int16_t GetForeignKey(int32_t relation, int32_t number, void* foreignKeyRecord);
    int16_t GetLinkFieldsTo(int32_t relation, int32_t masterRelation, char* masterSide, char* detailSide,
                            int32_t masterMaximum, int32_t detailMaximum);
    int16_t CreateFulltextIndex(int32_t relation, const std::string& indexName, const std::string& fieldList,
                                const std::string& dictionary);
    int32_t GetHighestRecordNo(int32_t relation);
    // The other relation travels as the caller gave it.
    int16_t GetLinkColumns(int32_t relation, int32_t otherRelation, char* buffer, int32_t maximum);
    int16_t CloseRelation(int32_t relation);
    int16_t GetTableFileName(int32_t relation, const std::string& tableName, char* buffer, int32_t maximum);

    // ---- cursor operations (cursor handles) ----
    // Answers a cursor handle.
    int16_t OpenCursor(int32_t relation, const std::string& cursorName);
    int16_t CloseCursor(int32_t cursor);
    // Operations whose request is the cursor handle alone.
    int16_t CallReturningSmallInt(int16_t code, int32_t cursor);
    int32_t CallReturningInteger(int16_t code, int32_t cursor);
    int16_t NewRecord(int32_t cursor) { return CallReturningSmallInt(VlxRemoteCode::NewRecord, cursor); }
    int16_t PostNewRecord(int32_t cursor)
    {
        return CallReturningSmallInt(VlxRemoteCode::PostNewRecord, cursor);
    }
    int16_t CancelNewRecord(int32_t cursor)
    {
        return CallReturningSmallInt(VlxRemoteCode::CancelNewRecord, cursor);
    }
    int16_t DeleteRecord(int32_t cursor)
    {
        return CallReturningSmallInt(VlxRemoteCode::DeleteRecord, cursor);
    }
    int16_t EditRecord(int32_t cursor) { return CallReturningSmallInt(VlxRemoteCode::EditRecord, cursor); }
    int16_t PostRecord(int32_t cursor) { return CallReturningSmallInt(VlxRemoteCode::PostRecord, cursor); }
    int16_t CancelRecord(int32_t cursor)
    {
        return CallReturningSmallInt(VlxRemoteCode::CancelRecord, cursor);
    }
    int16_t GetRecordSize(int32_t cursor)
    {
        return CallReturningSmallInt(VlxRemoteCode::GetRecordSize, cursor);
    }
    int16_t CanModify(int32_t cursor) { return CallReturningSmallInt(VlxRemoteCode::CanModify, cursor); }
    int16_t IsSequenced(int32_t cursor) { return CallReturningSmallInt(VlxRemoteCode::IsSequenced, cursor); }
    int32_t GetRecordCount(int32_t cursor)
    {
        return CallReturningInteger(VlxRemoteCode::GetRecordCount, cursor);
    }
    int32_t First(int32_t cursor) { return CallReturningInteger(VlxRemoteCode::First, cursor); }
    int32_t Last(int32_t cursor) { return CallReturningInteger(VlxRemoteCode::Last, cursor); }
    int32_t GetRecordNo(int32_t cursor) { return CallReturningInteger(VlxRemoteCode::GetRecordNo, cursor); }
    int32_t GetRecordPosition(int32_t cursor)
    {
        return CallReturningInteger(VlxRemoteCode::GetRecordPosition, cursor);
    }

    int32_t ResolveLink(int32_t cursor, int32_t column, const std::u16string& text, int16_t& recordNo);
    int16_t GetColumnCount(int32_t cursor);
    int32_t MoveBy(int32_t cursor, int32_t distance);
    int32_t SearchRecords(int32_t cursor, const std::u16string& condition, int32_t flags);
    int32_t GotoRecordNo(int32_t cursor, int32_t recordNo);
    int16_t GetColumnSpec(int32_t cursor, int32_t column, TVlxFieldSpec& spec);
    int16_t NewLinkedRecord(int32_t cursor, int32_t masterCursor);
    int16_t CompareRecords(int32_t cursor, const std::string& indexName, int32_t recordNo1,
                           int32_t recordNo2);
    int16_t SetFulltextFilter(int32_t cursor, const std::string& indexName, const std::u16string& searchText,
                              int32_t flag);
    int32_t SeekMarkedRecord(int32_t cursor, int32_t number, bool flag);
    // columnCount int16 column numbers; a negative count sends none.
    int32_t ExportToVlx(int32_t cursor, const std::string& targetName, int32_t columnCount,
                        const int16_t* columns, const std::string& filter);
    int16_t SetAccessPath(int32_t cursor, const std::string& accessPath, bool keepMarks);
    // Passed on as the server gave it.
    int16_t GetCursorRelation(int32_t cursor);
    // Sends the record size (asked of the server first) and that many bytes of
    // the caller's record; a size above bufferSize answers -5 and nothing
    // more is sent.
    int32_t FindKey(int32_t cursor, const std::string& indexName, const void* record, int32_t bufferSize,
                    uint8_t& partial);
    int16_t GetColumnNo(int32_t cursor, const std::string& columnName);
    // Without a record (nullptr), the cursor's current record is fetched
    // from the server and sent. Answers a cursor handle.
    int16_t OpenRelationCursor(int32_t cursor, const void* record, int32_t bufferSize,
                               const std::string& columnName);
    int16_t UpdateRelationEntry(int32_t cursor, int32_t sourceId, int32_t oldTargetId, int32_t newTargetId);
    int32_t FulltextSearch(int32_t cursor, const void* searchRecord, bool flag);
    // Answers a cursor handle.
    int16_t SetMasterLink(int32_t cursor, int32_t masterCursor, int32_t number,
                          const std::string& detailFields, const std::string& masterFields);
    int16_t DuplicateRecord(int32_t cursor);
    int16_t GetRecordBuffer(int32_t cursor, void* buffer, int32_t size);
    int16_t PutRecordBuffer(int32_t cursor, const void* buffer, int32_t size);
    int16_t GetEnumOrdinal(int32_t cursor, int32_t column, const std::string& valueText);
    int16_t GetColumnType(int32_t cursor, int32_t column);
    // The id travels as an int16: an id outside -32768..32767 answers -23 and
    // nothing is sent.
    int16_t SetRecordId(int32_t cursor, int32_t recordId);
    int16_t ActivateFilter(int32_t cursor, int32_t flag);
    int16_t SetIndex(int32_t cursor, const std::string& indexName);
    int16_t SetFilter(int32_t cursor, const std::u16string& condition, int32_t flags);
    int32_t GotoPosition(int32_t cursor, int32_t position);
    int16_t SortMarkedRecords(int32_t cursor, const std::string& indexName);
    int16_t GetTableLevel(int32_t cursor);
    int16_t GetLinkedRecordText(int32_t cursor, int32_t column, int32_t recordId, char16_t* buffer,
                                int32_t maximum);
    int16_t RefreshCursor(int32_t cursor, int32_t flag);
    int32_t GetBlobSize(int32_t cursor, int32_t column, int32_t number, int16_t& blobType);
    // Reads length bytes of the loaded value in blocks of 4096, then ends the
    // transfer.
    int16_t GetBlobData(int32_t cursor, void* buffer, int32_t length);
    // Begins a write, sends length bytes in blocks of 32768, ends it.
    int16_t PutBlob(int32_t cursor, int32_t column, const void* data, int32_t length);
    int16_t BeginBlobWrite(int32_t cursor, int32_t column, int32_t totalLength);
    int16_t WriteBlobBlock(int32_t cursor, int32_t offset, const void* data, int32_t count);
    int16_t EndBlobWrite(int32_t cursor);
    int32_t GetRecordId(int32_t cursor);

    // ---- statement operations ----
    int16_t CloseStatement(int32_t statement);

private:
    // Clears the whole message buffer when it goes out of scope, also on an
    // exception: a request that carries a password leaves no copy of it.
    class TMessageWipe {
    public:
        explicit TMessageWipe(TVlxRemoteSession& session) : session_(session) {}
        ~TMessageWipe() { session_.WipeMessage(); }
        TMessageWipe(const TMessageWipe&) = delete;
        TMessageWipe& operator=(const TMessageWipe&) = delete;

    private:
        TVlxRemoteSession& session_;
    };
    void WipeMessage();

    // Request of the form: the code and one handle already converted.
    void BeginHandleRequest(int16_t code, int16_t serverHandle);
    // Transacts, reads the int16 (int32) result, ends the reply.
    int16_t SmallIntResult();
    int32_t IntegerResult();
    // Reads a record the reply carries into the caller's record of that size.
    int16_t ResultAndBlock(void* record, int32_t recordSize);
    // Result, then a text of at most maximum into the buffer.
    int16_t ResultAndString(char* buffer, int32_t maximum);

    std::string location_;
    int16_t sessionNo_ = 0;
    int16_t serverSessionNo_ = 0;
    std::unique_ptr<TVlxClientNamedPipe> pipe_;
    TkxMemoryStream stream_;
    TVlxFormatter formatter_;
    int16_t lastCode_ = 0;
    int32_t timeout_;
};

namespace VlxRemSess {

// The remote session registered under that number, nullptr when the number
// names no session or a session that is not remote.
TVlxRemoteSession* GetRemoteSession(int32_t sessionNo);
bool IsRemoteSession(int32_t sessionNo);

} // namespace VlxRemSess

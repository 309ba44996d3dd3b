// The cursor, blob and statement operations of the remote session. Every
// request starts with the cursor (or statement) handle in its server form,
// the low byte; OpenCursor starts with the relation handle instead.
#include "VlxRemoteSession.h"

#include "VlxRemoteWire.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using namespace VlxRemoteWire;
namespace Code = VlxRemoteCode;
namespace Size = VlxRemoteRecordSize;

// Relation handles are converted by ToServerRelationHandle, not by the ToServerHandle of the
// cursor operations. The number in the reply is the server's; MakeCursorHandle turns it into the
// handle that callers hold and that ToServerHandle converts on later calls. An operation that
// answers a new cursor has to do the same, as OpenRelationCursor and SetMasterLink do.
int16_t TVlxRemoteSession::OpenCursor(int32_t relation, const std::string& cursorName)
{
    BeginHandleRequest(Code::OpenCursor, ToServerRelationHandle(relation));
    formatter_.WriteString(cursorName);
    return MakeCursorHandle(SmallIntResult());
}

int16_t TVlxRemoteSession::CloseCursor(int32_t cursor)
{
    return CallReturningSmallInt(Code::CloseCursor, cursor);
}

// Serves the operations whose request is the handle alone. Fields belong between
// BeginHandleRequest and SmallIntResult, so an operation with arguments cannot use this helper and
// makes the two calls itself.
int16_t TVlxRemoteSession::CallReturningSmallInt(int16_t code, int32_t cursor)
{
    BeginHandleRequest(code, ToServerHandle(cursor));
    return SmallIntResult();
}

// Same request as CallReturningSmallInt, but with a 32-bit answer. The choice between the two must
// match the width the server sends for the code, since fields on the wire carry no type.
int32_t TVlxRemoteSession::CallReturningInteger(int16_t code, int32_t cursor)
{
    BeginHandleRequest(code, ToServerHandle(cursor));
    return IntegerResult();
}

int32_t TVlxRemoteSession::ResolveLink(int32_t cursor, int32_t column, const std::u16string& text,
                                       int16_t& recordNo)
{
    BeginHandleRequest(Code::ResolveLink, ToServerHandle(cursor));
    formatter_.WriteSmallInt(static_cast<int16_t>(column));
    formatter_.WriteWideString(text);
    const int16_t r = Transact();
    // A nonzero result ends the operation before any field is read, so recordNo keeps the caller's
    // value. After 0 the reply holds 4 bytes of result and then 2 of record number, and must be
    // read in that order.
    if (r != 0)
        return r;
    const int32_t result = formatter_.ReadInteger();
    recordNo = formatter_.ReadSmallInt();
    EndReply();
    return result;
}

int16_t TVlxRemoteSession::GetColumnCount(int32_t cursor)
{
    return CallReturningSmallInt(Code::GetColumnCount, cursor);
}

int32_t TVlxRemoteSession::MoveBy(int32_t cursor, int32_t distance)
{
    BeginHandleRequest(Code::MoveBy, ToServerHandle(cursor));
    formatter_.WriteInteger(distance);
    return IntegerResult();
}

int32_t TVlxRemoteSession::SearchRecords(int32_t cursor, const std::u16string& condition, int32_t flags)
{
    BeginHandleRequest(Code::SearchRecords, ToServerHandle(cursor));
    formatter_.WriteWideString(condition);
    // Only the low 16 bits of flags travel: 65537 would arrive as 1.
    formatter_.WriteSmallInt(static_cast<int16_t>(flags));
    return IntegerResult();
}

int32_t TVlxRemoteSession::GotoRecordNo(int32_t cursor, int32_t recordNo)
{
    BeginHandleRequest(Code::GotoRecordNo, ToServerHandle(cursor));
    formatter_.WriteInteger(recordNo);
    return IntegerResult();
}

int16_t TVlxRemoteSession::GetColumnSpec(int32_t cursor, int32_t column, TVlxFieldSpec& spec)
{
    // The reply's block goes into spec as raw bytes, so the struct must have exactly the 568 bytes
    // of the wire record. A new member or changed padding that alters the size stops the build
    // here.
    static_assert(sizeof(TVlxFieldSpec) == Size::FieldSpec);
    BeginHandleRequest(Code::GetColumnSpec, ToServerHandle(cursor));
    formatter_.WriteSmallInt(static_cast<int16_t>(column));
    return ResultAndBlock(&spec, Size::FieldSpec);
}

int16_t TVlxRemoteSession::NewLinkedRecord(int32_t cursor, int32_t masterCursor)
{
    BeginHandleRequest(Code::NewLinkedRecord, ToServerHandle(cursor));
    // The master is a handle of this client too, so it needs the same conversion as the first
    // cursor before it can mean anything to the server.
    formatter_.WriteSmallInt(ToServerHandle(masterCursor));
    return SmallIntResult();
}

int16_t TVlxRemoteSession::CompareRecords(int32_t cursor, const std::string& indexName, int32_t recordNo1,
                                          int32_t recordNo2)
{
    BeginHandleRequest(Code::CompareRecords, ToServerHandle(cursor));
    formatter_.WriteString(indexName);
    formatter_.WriteInteger(recordNo1);
    formatter_.WriteInteger(recordNo2);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::SetFulltextFilter(int32_t cursor, const std::string& indexName,
                                             const std::u16string& searchText, int32_t flag)
{
    BeginHandleRequest(Code::SetFulltextFilter, ToServerHandle(cursor));
    formatter_.WriteString(indexName);
    formatter_.WriteWideString(searchText);
    formatter_.WriteSmallInt(static_cast<int16_t>(flag));
    return SmallIntResult();
}

int32_t TVlxRemoteSession::SeekMarkedRecord(int32_t cursor, int32_t number, bool flag)
{
    BeginHandleRequest(Code::SeekMarkedRecord, ToServerHandle(cursor));
    formatter_.WriteInteger(number);
    formatter_.WriteSmallInt(Flag(flag));
    return IntegerResult();
}

int32_t TVlxRemoteSession::ExportToVlx(int32_t cursor, const std::string& targetName, int32_t columnCount,
                                       const int16_t* columns, const std::string& filter)
{
    // Column numbers travel as a block of int16 values, little-endian.
    const int32_t n = std::clamp(columnCount, 0, std::numeric_limits<int32_t>::max() / 2);
    // The clamp to half the int32 maximum keeps 2 * n within the block's int32 count. A negative
    // columnCount becomes an empty list, and columns is then not read.
    std::vector<uint8_t> list(2 * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // Splitting each number by hand gives the same bytes on every host: column 258 becomes 2,
        // then 1.
        list[2 * i] = static_cast<uint8_t>(columns[i]);
        list[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(columns[i]) >> 8);
    }
    BeginHandleRequest(Code::ExportToVlx, ToServerHandle(cursor));
    formatter_.WriteString(targetName);
    // The length goes out twice, in columns here and in bytes as the block's own count: three
    // columns give 3, then 6 and six bytes.
    formatter_.WriteInteger(n);
    formatter_.WriteBlock(list.data(), 2 * n);
    formatter_.WriteString(filter);
    return IntegerResult();
}

int16_t TVlxRemoteSession::SetAccessPath(int32_t cursor, const std::string& accessPath, bool keepMarks)
{
    BeginHandleRequest(Code::SetAccessPath, ToServerHandle(cursor));
    formatter_.WriteString(accessPath);
    formatter_.WriteSmallInt(Flag(keepMarks));
    return SmallIntResult();
}

int16_t TVlxRemoteSession::GetCursorRelation(int32_t cursor)
{
    return CallReturningSmallInt(Code::GetCursorRelation, cursor);
}

int32_t TVlxRemoteSession::FindKey(int32_t cursor, const std::string& indexName, const void* record,
                                   int32_t bufferSize, uint8_t& partial)
{
    // Asked before BeginHandleRequest, because this is an exchange of its own and the session
    // builds its requests in one shared stream; asked later, it would disturb the half-written
    // request. A negative answer is an error and is passed on.
    const int16_t size = GetRecordSize(cursor);
    if (size < 0)
        return size;
    // The size comes from the server: never send more than the caller has.
    if (size > bufferSize || (size > 0 && record == nullptr))
        return VlxRemoteResult::RecordInvalid;
    BeginHandleRequest(Code::FindKey, ToServerHandle(cursor));
    formatter_.WriteString(indexName);
    // The size is a field of its own and appears again as the block's count: a record of 120 bytes
    // goes out as 120, 120 and the bytes.
    formatter_.WriteInteger(size);
    formatter_.WriteBlock(record, size);
    formatter_.WriteSmallInt(Flag(partial != 0));
    const int16_t r = Transact();
    if (r != 0)
        return r;
    const int32_t result = formatter_.ReadInteger();
    // partial is input and output: it was sent as a flag, and now becomes 1 only if the server
    // answers exactly 1, otherwise 0. If Transact fails it keeps the caller's value.
    partial = formatter_.ReadSmallInt() == 1 ? 1 : 0;
    EndReply();
    return result;
}

int16_t TVlxRemoteSession::GetColumnNo(int32_t cursor, const std::string& columnName)
{
    BeginHandleRequest(Code::GetColumnNo, ToServerHandle(cursor));
    formatter_.WriteString(columnName);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::OpenRelationCursor(int32_t cursor, const void* record, int32_t bufferSize,
                                              const std::string& columnName)
{
    const int16_t size = GetRecordSize(cursor);
    if (size < 0)
        return size;
    // Declared outside the branch because record may point into it until WriteBlock has copied the
    // bytes.
    std::vector<uint8_t> current;
    if (record == nullptr) {
        // No record given: the cursor's current record, as the server has it.
        current.assign(static_cast<size_t>(size), 0);
        // GetRecordBuffer writes and reads through formatter_ as well, so it must be finished
        // before the request below is begun.
        const int16_t r = GetRecordBuffer(cursor, current.data(), size);
        if (r < 0)
            return r;
        record = current.data();
        // Lets the size check below pass for this copy; the check is there for a buffer the caller
        // supplied.
        bufferSize = size;
    }
    if (size > bufferSize)
        return VlxRemoteResult::RecordInvalid;
    BeginHandleRequest(Code::OpenRelationCursor, ToServerHandle(cursor));
    formatter_.WriteInteger(size);
    formatter_.WriteBlock(record, size);
    formatter_.WriteString(columnName);
    return MakeCursorHandle(SmallIntResult());
}

// The ids travel as full int32 values, unlike the one in SetRecordId. The order is source, old
// target, new target; with the targets swapped the message would still be well formed, so nothing
// here would notice.
int16_t TVlxRemoteSession::UpdateRelationEntry(int32_t cursor, int32_t sourceId, int32_t oldTargetId,
                                               int32_t newTargetId)
{
    BeginHandleRequest(Code::UpdateRelationEntry, ToServerHandle(cursor));
    formatter_.WriteInteger(sourceId);
    formatter_.WriteInteger(oldTargetId);
    formatter_.WriteInteger(newTargetId);
    return SmallIntResult();
}

int32_t TVlxRemoteSession::FulltextSearch(int32_t cursor, const void* searchRecord, bool flag)
{
    BeginHandleRequest(Code::FulltextSearch, ToServerHandle(cursor));
    // No size comes with searchRecord: the caller must supply all 1636 bytes, which take 1640 on
    // the wire with their count.
    formatter_.WriteBlock(searchRecord, Size::FulltextSearchRecord);
    formatter_.WriteSmallInt(Flag(flag));
    return IntegerResult();
}

int16_t TVlxRemoteSession::SetMasterLink(int32_t cursor, int32_t masterCursor, int32_t number,
                                         const std::string& detailFields, const std::string& masterFields)
{
    BeginHandleRequest(Code::SetMasterLink, ToServerHandle(cursor));
    formatter_.WriteSmallInt(ToServerHandle(masterCursor));
    formatter_.WriteInteger(number);
    // Both field lists go out without a count, so only the zero byte behind each one parts them:
    // "A" and "B" make four bytes. WriteString in their place would change the request's layout.
    formatter_.WritePChar(detailFields);
    formatter_.WritePChar(masterFields);
    return MakeCursorHandle(SmallIntResult());
}

int16_t TVlxRemoteSession::DuplicateRecord(int32_t cursor)
{
    return CallReturningSmallInt(Code::DuplicateRecord, cursor);
}

int16_t TVlxRemoteSession::GetRecordBuffer(int32_t cursor, void* buffer, int32_t size)
{
    // A negative size becomes 0 before it is used twice, once in the request and once with the
    // buffer for the reply, so both see the same number. The buffer must hold that many bytes.
    size = std::max(size, 0);
    BeginHandleRequest(Code::GetRecordBuffer, ToServerHandle(cursor));
    formatter_.WriteInteger(size);
    return ResultAndBlock(buffer, size);
}

// Unlike FindKey, this does not ask the server for the record size first: the caller's size
// decides how much is read from buffer and sent, so that many bytes must be readable.
int16_t TVlxRemoteSession::PutRecordBuffer(int32_t cursor, const void* buffer, int32_t size)
{
    size = std::max(size, 0);
    BeginHandleRequest(Code::PutRecordBuffer, ToServerHandle(cursor));
    formatter_.WriteInteger(size);
    formatter_.WriteBlock(buffer, size);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::GetEnumOrdinal(int32_t cursor, int32_t column, const std::string& valueText)
{
    // Measured up to the first zero character, where WriteString stops too, so both lengths
    // describe the same text. This field counts the closing zero and the string's own count does
    // not: "Red" sends 4, then 3 and three bytes.
    const size_t length = std::strlen(valueText.c_str());
    BeginHandleRequest(Code::GetEnumOrdinal, ToServerHandle(cursor));
    formatter_.WriteSmallInt(static_cast<int16_t>(column));
    formatter_.WriteSmallInt(static_cast<int16_t>(length + 1));
    formatter_.WriteString(valueText);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::GetColumnType(int32_t cursor, int32_t column)
{
    BeginHandleRequest(Code::GetColumnType, ToServerHandle(cursor));
    formatter_.WriteSmallInt(static_cast<int16_t>(column));
    return SmallIntResult();
}

// An id outside the int16 range is answered with WrongDataType before any request is built; 65537,
// for example, would otherwise arrive as 1.
int16_t TVlxRemoteSession::SetRecordId(int32_t cursor, int32_t recordId)
{
    // Cut to 16 bits it would name another record on the server.
    if (recordId < std::numeric_limits<int16_t>::min() || recordId > std::numeric_limits<int16_t>::max())
        return VlxRemoteResult::WrongDataType;
    BeginHandleRequest(Code::SetRecordId, ToServerHandle(cursor));
    formatter_.WriteSmallInt(static_cast<int16_t>(recordId));
    return SmallIntResult();
}

int16_t TVlxRemoteSession::ActivateFilter(int32_t cursor, int32_t flag)
{
    BeginHandleRequest(Code::ActivateFilter, ToServerHandle(cursor));
    formatter_.WriteSmallInt(LowByte(flag));
    return SmallIntResult();
}

int16_t TVlxRemoteSession::SetIndex(int32_t cursor, const std::string& indexName)
{
    BeginHandleRequest(Code::SetIndex, ToServerHandle(cursor));
    formatter_.WriteString(indexName);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::SetFilter(int32_t cursor, const std::u16string& condition, int32_t flags)
{
    BeginHandleRequest(Code::SetFilter, ToServerHandle(cursor));
    formatter_.WriteWideString(condition);
    formatter_.WriteSmallInt(static_cast<int16_t>(flags));
    return SmallIntResult();
}

int32_t TVlxRemoteSession::GotoPosition(int32_t cursor, int32_t position)
{
    BeginHandleRequest(Code::GotoPosition, ToServerHandle(cursor));
    formatter_.WriteInteger(position);
    return IntegerResult();
}

int16_t TVlxRemoteSession::SortMarkedRecords(int32_t cursor, const std::string& indexName)
{
    BeginHandleRequest(Code::SortMarkedRecords, ToServerHandle(cursor));
    formatter_.WriteString(indexName);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::GetTableLevel(int32_t cursor)
{
    return CallReturningSmallInt(Code::GetTableLevel, cursor);
}

int16_t TVlxRemoteSession::GetLinkedRecordText(int32_t cursor, int32_t column, int32_t recordId,
                                               char16_t* buffer, int32_t maximum)
{
    // Taken once, so that the limit sent to the server and the limit used for storing are the same
    // number. buffer needs room for m + 1 characters, since a zero is stored behind the text.
    const int16_t m = Maximum(maximum);
    BeginHandleRequest(Code::GetLinkedRecordText, ToServerHandle(cursor));
    formatter_.WriteSmallInt(static_cast<int16_t>(column));
    formatter_.WriteInteger(recordId);
    formatter_.WriteSmallInt(m);
    const int16_t r = Transact();
    if (r != 0)
        return r;
    const int16_t result = formatter_.ReadSmallInt();
    // Read whatever the sign of result: the text is part of the reply even then, and reading it
    // leaves buffer terminated.
    formatter_.ReadWideString(buffer, m);
    EndReply();
    return result;
}

int16_t TVlxRemoteSession::RefreshCursor(int32_t cursor, int32_t flag)
{
    BeginHandleRequest(Code::RefreshCursor, ToServerHandle(cursor));
    formatter_.WriteSmallInt(LowByte(flag));
    return SmallIntResult();
}

int32_t TVlxRemoteSession::GetBlobSize(int32_t cursor, int32_t column, int32_t number, int16_t& blobType)
{
    BeginHandleRequest(Code::GetBlobSize, ToServerHandle(cursor));
    formatter_.WriteSmallInt(static_cast<int16_t>(column));
    formatter_.WriteInteger(number);
    const int16_t r = Transact();
    // A failure and a size come back through the same return value; blobType is set only when the
    // reply is actually read.
    if (r != 0)
        return r;
    const int32_t size = formatter_.ReadInteger();
    blobType = formatter_.ReadSmallInt();
    EndReply();
    return size;
}

// Fetches the blob in pieces of at most kBlobReadBlock bytes, each an exchange of its own, then
// ends the read. A length of two blocks and 10 bytes takes three requests, the last with k 10.
// buffer must hold length bytes.
int16_t TVlxRemoteSession::GetBlobData(int32_t cursor, void* buffer, int32_t length)
{
    auto* target = static_cast<uint8_t*>(buffer);
    int16_t failure = 0;
    int32_t offset = 0;
    // At least one block request goes out, also for a length of 0 or less.
    do {
        // With a length of 0, k is 0: the request still brings back a status, ReadBuffer takes
        // nothing, and the loop ends after this one pass.
        const int32_t k = std::min(kBlobReadBlock, length - offset);
        BeginHandleRequest(Code::GetBlobBlock, ToServerHandle(cursor));
        formatter_.WriteInteger(offset);
        formatter_.WriteInteger(k);
        const int16_t r = Transact();
        if (r != 0) {
            failure = r;
            break;
        }
        const int16_t status = formatter_.ReadSmallInt();
        // A negative status ends the copying without reading any data. EndReply still closes this
        // reply before the EndBlobRead request is begun.
        if (status < 0) {
            EndReply();
            failure = status;
            break;
        }
        // These are raw bytes without a count, so all k of them must be in the reply; fewer make
        // ReadBuffer raise instead of leaving a gap in the target.
        formatter_.ReadBuffer(target + offset, k);
        EndReply();
        offset += k;
    } while (offset < length);

    // Sent after a failed block as well, because both breaks lead here, so the server is told that
    // the read is over. The earlier failure is kept in its own variable and takes precedence over
    // the result of this request.
    BeginHandleRequest(Code::EndBlobRead, ToServerHandle(cursor));
    const int16_t end = SmallIntResult();
    if (failure < 0)
        return failure;
    return end < 0 ? end : 0;
}

// First step of a write: it names the column and the total length, which the later requests no
// longer carry. WriteBlobBlock calls with their offsets follow, then EndBlobWrite; PutBlob runs
// the whole sequence.
int16_t TVlxRemoteSession::BeginBlobWrite(int32_t cursor, int32_t column, int32_t totalLength)
{
    BeginHandleRequest(Code::BeginBlobWrite, ToServerHandle(cursor));
    formatter_.WriteSmallInt(static_cast<int16_t>(column));
    formatter_.WriteInteger(totalLength);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::WriteBlobBlock(int32_t cursor, int32_t offset, const void* data, int32_t count)
{
    BeginHandleRequest(Code::WriteBlobBlock, ToServerHandle(cursor));
    formatter_.WriteInteger(offset);
    // WriteBlock turns a negative count into 0, so such a call sends an empty block and does not
    // read data.
    formatter_.WriteBlock(data, count);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::EndBlobWrite(int32_t cursor)
{
    return CallReturningSmallInt(Code::EndBlobWrite, cursor);
}

int16_t TVlxRemoteSession::PutBlob(int32_t cursor, int32_t column, const void* data, int32_t length)
{
    int16_t r = BeginBlobWrite(cursor, column, length);
    // After a refused begin, or for a length of 0 or less, neither a block nor EndBlobWrite is
    // sent, and the result of the begin is the answer.
    if (r < 0 || length <= 0)
        return r;
    const auto* source = static_cast<const uint8_t*>(data);
    for (int32_t offset = 0; offset < length;) {
        const int32_t k = std::min(kBlobWriteBlock, length - offset);
        r = WriteBlobBlock(cursor, offset, source + offset, k);
        // Leaves the loop instead of returning, so that EndBlobWrite goes out after a failed block
        // too.
        if (r < 0)
            break;
        offset += k;
    }
    const int16_t end = EndBlobWrite(cursor);
    // The failure of a block comes before one of the end. When neither is negative, the result of
    // the last block is returned, not that of EndBlobWrite.
    if (r < 0)
        return r;
    return end < 0 ? end : r;
}

// The answer has 32 bits, so an id read here can lie outside the range that SetRecordId accepts.
int32_t TVlxRemoteSession::GetRecordId(int32_t cursor)
{
    return CallReturningInteger(Code::GetRecordId, cursor);
}

// Statement handles take the same path as cursors, through ToServerHandle, so they must be handles
// that this conversion fits.
int16_t TVlxRemoteSession::CloseStatement(int32_t statement)
{
    return CallReturningSmallInt(Code::CloseStatement, statement);
}

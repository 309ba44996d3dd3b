// The session and relation operations of the remote session: each writes its
// request after the header, transacts, and reads its reply. Session requests
// start with the server's session number; relation requests with the
// relation handle in its server form.
#include "VlxRemoteSession.h"

#include "VlxCommon.h"
#include "VlxRemoteWire.h"

#include <cstring>

using namespace VlxRemoteWire;
namespace Code = VlxRemoteCode;
namespace Size = VlxRemoteRecordSize;

// ---- session operations ----

int16_t TVlxRemoteSession::Login(const std::string& databaseName)
{
    // Login is the one request in these operations that goes through BeginRequest, so no session
    // number is written ahead of its fields. The database name directly follows the header.
    BeginRequest(Code::Login);
    formatter_.WriteString(databaseName);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::OpenDatabase(const std::string& location, const std::u16string& text,
                                        const std::u16string& password, int32_t flags)
{
    // Declared before the request is begun, so it lives until the method returns or throws, past
    // the exchange that carries the password. Moving it below the writes would leave an exception
    // thrown by one of them uncovered.
    const TMessageWipe wipe(*this);
    BeginHandleRequest(Code::OpenDatabase, serverSessionNo_);
    // Only the part of the location that ExtractDatabaseName gives back goes on the wire, not the
    // location as the caller wrote it.
    formatter_.WriteString(ExtractDatabaseName(location));
    formatter_.WriteWideString(text);
    formatter_.WriteWideString(password);
    // Only the low 16 bits of the flags travel: 0x12345 goes out as 0x2345. A flag above bit 15
    // would be lost without an error.
    formatter_.WriteSmallInt(static_cast<int16_t>(flags));
    return SmallIntResult();
}

int16_t TVlxRemoteSession::CloseDatabase()
{
    BeginHandleRequest(Code::CloseDatabase, serverSessionNo_);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::DeleteSession()
{
    BeginHandleRequest(Code::DeleteSession, serverSessionNo_);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::IsSingleFileDatabase()
{
    BeginHandleRequest(Code::IsSingleFileDatabase, serverSessionNo_);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::GetLastError(int16_t& errorNo, char* buffer, int32_t maximum)
{
    // The clamped value is computed once and used twice, as the limit sent to the server and as
    // the limit for storing the reply. ReadString adds its terminating zero after at most m
    // characters, so the buffer needs maximum + 1 bytes, and one byte even when maximum is 0 or
    // negative.
    const int16_t m = Maximum(maximum);
    BeginHandleRequest(Code::GetLastError, serverSessionNo_);
    formatter_.WriteSmallInt(m);
    const int16_t r = Transact();
    // A non-zero return from Transact goes straight back to the caller before a field is read, so
    // errorNo and the buffer keep what they held.
    if (r != 0)
        return r;
    // The fields are read in the order the reply holds them, and whatever the result says. A reply
    // that reports a failure must therefore still carry the error number and the text, because
    // reading past its end raises an exception.
    const int16_t result = formatter_.ReadSmallInt();
    errorNo = formatter_.ReadSmallInt();
    formatter_.ReadString(buffer, m);
    EndReply();
    return result;
}

int16_t TVlxRemoteSession::OpenRelation(const std::u16string& tableName, const std::u16string& password,
                                        int32_t mode, int32_t flag, int32_t datasetFlag)
{
    const TMessageWipe wipe(*this);
    BeginHandleRequest(Code::OpenRelation, serverSessionNo_);
    formatter_.WriteWideString(tableName);
    formatter_.WriteWideString(password);
    formatter_.WriteSmallInt(static_cast<int16_t>(mode));
    // The mode keeps its low 16 bits, but the two flags keep only their low byte: -1 as mode
    // travels as -1, and as a flag it travels as 255.
    formatter_.WriteSmallInt(LowByte(flag));
    formatter_.WriteSmallInt(LowByte(datasetFlag));
    // SmallIntResult performs the exchange first, and its result then passes through
    // MakeRelationHandle. The caller gets the client form of the handle, which the relation
    // operations turn back into the server form before they send it.
    return MakeRelationHandle(SmallIntResult());
}

int16_t TVlxRemoteSession::SetBlockSizes(int32_t indexPageSize, int32_t blobBlockSize)
{
    BeginHandleRequest(Code::SetBlockSizes, serverSessionNo_);
    // Both sizes travel as full 32-bit integers, so values above 32767 arrive unchanged.
    formatter_.WriteInteger(indexPageSize);
    formatter_.WriteInteger(blobBlockSize);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::CloseUnusedTables()
{
    BeginHandleRequest(Code::CloseUnusedTables, serverSessionNo_);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::DeleteTable(const std::u16string& tableName, const std::u16string& password)
{
    const TMessageWipe wipe(*this);
    BeginHandleRequest(Code::DeleteTable, serverSessionNo_);
    formatter_.WriteWideString(tableName);
    formatter_.WriteWideString(password);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::TableExists(const std::string& tableName)
{
    BeginHandleRequest(Code::TableExists, serverSessionNo_);
    // The name is sent as an 8-bit string here, while OpenRelation, DeleteTable and FindRelation
    // send a wide one. Its bytes go out as they are, up to the first zero byte.
    formatter_.WriteString(tableName);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::GetDatabaseInfo(int16_t& catalogue, int16_t& encryption)
{
    BeginHandleRequest(Code::GetDatabaseInfo, serverSessionNo_);
    const int16_t r = Transact();
    if (r != 0)
        return r;
    const int16_t result = formatter_.ReadSmallInt();
    // The two values as one record; what the reply leaves out stays.
    uint8_t record[Size::DatabaseInfo];
    // The record starts out with the caller's present values because ReadBlock stores only the
    // bytes the reply has. With a block of two bytes, catalogue changes and encryption comes back
    // as it was. Copying with memcpy also avoids reading the byte array through an int16 pointer.
    std::memcpy(record, &catalogue, 2);
    std::memcpy(record + 2, &encryption, 2);
    formatter_.ReadBlock(record, Size::DatabaseInfo);
    std::memcpy(&catalogue, record, 2);
    std::memcpy(&encryption, record + 2, 2);
    EndReply();
    return result;
}

int16_t TVlxRemoteSession::CreateTable(const void* descriptor, int32_t columnCount,
                                       const TVlxFieldSpec* columns, int32_t checkCount, const void* checks,
                                       int32_t ruleCount, const void* rules)
{
    // A count travels as an int16 and says how many blocks follow.
    for (int32_t count : {columnCount, checkCount, ruleCount})
        if (count < 0 || count > 32767)
            return VlxRemoteResult::CouldNotCreateTable;
    // Columns are sent as raw images of the struct, so a change to TVlxFieldSpec that alters its
    // size must stop the build instead of shifting the fields on the wire.
    static_assert(sizeof(TVlxFieldSpec) == Size::FieldSpec);
    // The request begins only after all three counts have passed, so a refused call sends nothing.
    // Unchecked, a count of 32768 would be narrowed to -32768 while 32768 blocks followed it.
    BeginHandleRequest(Code::CreateTable, serverSessionNo_);
    formatter_.WriteBlock(descriptor, Size::TableDescriptor);
    formatter_.WriteSmallInt(static_cast<int16_t>(columnCount));
    for (int32_t i = 0; i < columnCount; ++i)
        formatter_.WriteBlock(&columns[i], Size::FieldSpec);
    // The three groups share one form, a count and then that many blocks, each with its own length
    // in front. A count of 0 writes just the count, and the group's pointer is never used, so it
    // may be null.
    formatter_.WriteSmallInt(static_cast<int16_t>(checkCount));
    // The checks come as untyped memory with the records packed end to end, so the address is
    // stepped by the record size: record 2 starts at 2 * CheckRecord. The rules below are walked
    // the same way with their own size.
    for (int32_t i = 0; i < checkCount; ++i)
        formatter_.WriteBlock(static_cast<const uint8_t*>(checks) + i * Size::CheckRecord, Size::CheckRecord);
    formatter_.WriteSmallInt(static_cast<int16_t>(ruleCount));
    for (int32_t i = 0; i < ruleCount; ++i)
        formatter_.WriteBlock(static_cast<const uint8_t*>(rules) + i * Size::ForeignKeyRecord,
                              Size::ForeignKeyRecord);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::SetConnectionInfo(const void* connectionRecord)
{
    BeginHandleRequest(Code::SetConnectionInfo, serverSessionNo_);
    // The length is fixed and not taken from the caller, so the pointer must address a full
    // ConnectionRecord.
    formatter_.WriteBlock(connectionRecord, Size::ConnectionRecord);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::FindRelation(const std::u16string& tableName)
{
    BeginHandleRequest(Code::FindRelation, serverSessionNo_);
    formatter_.WriteWideString(tableName);
    // The result passes through the same handle conversion as in OpenRelation, so a relation found
    // this way can be given to the same operations as one that was opened.
    return MakeRelationHandle(SmallIntResult());
}

int16_t TVlxRemoteSession::SetSessionOptions(int32_t first, int32_t second, int32_t third)
{
    BeginHandleRequest(Code::SetSessionOptions, serverSessionNo_);
    // The three options travel in different widths: the low 16 bits, the low byte and all 32 bits.
    // A value of 300 arrives as 300 in the first and third place, but as 44 in the second.
    formatter_.WriteSmallInt(static_cast<int16_t>(first));
    formatter_.WriteSmallInt(LowByte(second));
    formatter_.WriteInteger(third);
    return SmallIntResult();
}

int16_t TVlxRemoteSession::GetDefaultConnectionInfo(void* connectionRecord)
{
    BeginHandleRequest(Code::GetDefaultConnectionInfo, serverSessionNo_);
    return ResultAndBlock(connectionRecord, Size::ConnectionRecord);
}

// ---- relation operations ----

int16_t TVlxRemoteSession::GetMasterLink(int32_t relation, char* masterSide, char* detailSide,
                                         int32_t masterMaximum, int32_t detailMaximum)
{
    const int16_t m1 = Maximum(masterMaximum);
    const int16_t m2 = Maximum(detailMaximum);
    // The handle goes through ToServerHandle here, as in GetTableInfo and GetTableFileName. The
    // other relation requests use ToServerRelationHandle.
    BeginHandleRequest(Code::GetMasterLink, ToServerHandle(relation));
    formatter_.WriteSmallInt(m1);
    formatter_.WriteSmallInt(m2);
    const int16_t r = Transact();
    if (r != 0)
        return r;
    const int16_t result = formatter_.ReadSmallInt();
    // The two strings are read in the order in which their maxima were sent, each with its own
    // limit. Swapping them would put the detail side in the master's buffer and could store more
    // than that buffer takes. Each buffer needs room for its maximum and a terminating zero.
    formatter_.ReadString(masterSide, m1);
    formatter_.ReadString(detailSide, m2);
    EndReply();
    return result;
}

int16_t TVlxRemoteSession::GetCheckCount(int32_t relation)
{
    BeginHandleRequest(Code::GetCheckCount, ToServerRelationHandle(relation));
    return SmallIntResult();
}

int16_t TVlxRemoteSession::GetCheck(int32_t relation, int32_t index, void* checkRecord)
{
    BeginHandleRequest(Code::GetCheck, ToServerRelationHandle(relation));
    // The index is narrowed to 16 bits without a range check, so callers must keep it within an
    // int16. The numbers in GetFulltextIndex and GetForeignKey travel the same way.
    formatter_.WriteSmallInt(static_cast<int16_t>(index));
    return ResultAndBlock(checkRecord, Size::CheckRecord);
}

int16_t TVlxRemoteSession::GetFulltextIndexCount(int32_t relation)
{
    BeginHandleRequest(Code::GetFulltextIndexCount, ToServerRelationHandle(relation));
    return SmallIntResult();
}

int16_t TVlxRemoteSession::GetFulltextIndex(int32_t relation, int32_t number, void* fulltextIndexRecord)
{
    BeginHandleRequest(Code::GetFulltextIndex, ToServerRelationHandle(relation));
    formatter_.WriteSmallInt(static_cast<int16_t>(number));
    return ResultAndBlock(fulltextIndexRecord, Size::FulltextIndexRecord);
}

int16_t TVlxRemoteSession::GetIndexNames(int32_t relation, char* buffer, int32_t maximum)
{
    const int16_t m = Maximum(maximum);
    BeginHandleRequest(Code::GetIndexNames, ToServerRelationHandle(relation));
    formatter_.WriteSmallInt(m);
    // The m passed here must be the one sent in the request, so that the server's limit and the
    // limit for storing agree.
    return ResultAndString(buffer, m);
}

int16_t TVlxRemoteSession::GetIndexDefinition(int32_t relation, const std::string& indexName, char* buffer,
                                              int32_t maximum, int32_t option, int32_t flag)
{
    const int16_t m = Maximum(maximum);
    BeginHandleRequest(Code::GetIndexDefinition, ToServerRelationHandle(relation));
    formatter_.WriteString(indexName);
    formatter_.WriteSmallInt(m);
    formatter_.WriteSmallInt(LowByte(option));
    formatter_.WriteSmallInt(LowByte(flag));
    return ResultAndString(buffer, m);
}

int16_t TVlxRemoteSession::CreateIndex(int32_t relation, const std::string& indexName,
                                       const std::string& definition, int32_t flag)
{
    BeginHandleRequest(Code::CreateIndex, ToServerRelationHandle(relation));
    formatter_.WriteString(indexName);
    formatter_.WriteString(definition);
    formatter_.WriteSmallInt(LowByte(flag));
    return SmallIntResult();
}

int16_t TVlxRemoteSession::GetTableInfo(int32_t relation, void* tableDescriptor)
{
    BeginHandleRequest(Code::GetTableInfo, ToServerHandle(relation));
    return ResultAndBlock(tableDescriptor, Size::TableDescriptor);
}

int16_t TVlxRemoteSession::GetForeignKeyCount(int32_t relation)
{
    BeginHandleRequest(Code::GetForeignKeyCount, ToServerRelationHandle(relation));
    return SmallIntResult();
}

int16_t TVlxRemoteSession::GetForeignKey(int32_t relation, int32_t number, void* foreignKeyRecord)
{
    BeginHandleRequest(Code::GetForeignKey, ToServerRelationHandle(relation));
    formatter_.WriteSmallInt(static_cast<int16_t>(number));
    return ResultAndBlock(foreignKeyRecord, Size::ForeignKeyRecord);
}

int16_t TVlxRemoteSession::GetLinkFieldsTo(int32_t relation, int32_t masterRelation, char* masterSide,
                                           char* detailSide, int32_t masterMaximum, int32_t detailMaximum)
{
    const int16_t m1 = Maximum(masterMaximum);
    const int16_t m2 = Maximum(detailMaximum);
    BeginHandleRequest(Code::GetLinkFieldsTo, ToServerRelationHandle(relation));
    // The second relation is also a client handle and is converted like the first, since the
    // server knows relations only by its own form.
    formatter_.WriteSmallInt(ToServerRelationHandle(masterRelation));
    formatter_.WriteSmallInt(m1);
    formatter_.WriteSmallInt(m2);
    const int16_t r = Transact();
    if (r != 0)
        return r;
    const int16_t result = formatter_.ReadSmallInt();
    formatter_.ReadString(masterSide, m1);
    formatter_.ReadString(detailSide, m2);
    EndReply();
    return result;
}

int16_t TVlxRemoteSession::CreateFulltextIndex(int32_t relation, const std::string& indexName,
                                               const std::string& fieldList, const std::string& dictionary)
{
    BeginHandleRequest(Code::CreateFulltextIndex, ToServerRelationHandle(relation));
    formatter_.WriteString(indexName);
    formatter_.WriteString(fieldList);
    formatter_.WriteString(dictionary);
    return SmallIntResult();
}

int32_t TVlxRemoteSession::GetHighestRecordNo(int32_t relation)
{
    BeginHandleRequest(Code::GetHighestRecordNo, ToServerRelationHandle(relation));
    // The result is read as 32 bits, unlike the int16 results of the other operations, so record
    // numbers above 32767 come through whole.
    return IntegerResult();
}

int16_t TVlxRemoteSession::GetLinkColumns(int32_t relation, int32_t otherRelation, char* buffer,
                                          int32_t maximum)
{
    const int16_t m = Maximum(maximum);
    BeginHandleRequest(Code::GetLinkColumns, ToServerRelationHandle(relation));
    formatter_.WriteSmallInt(static_cast<int16_t>(otherRelation));
    formatter_.WriteSmallInt(m);
    return ResultAndString(buffer, m);
}

int16_t TVlxRemoteSession::CloseRelation(int32_t relation)
{
    BeginHandleRequest(Code::CloseRelation, ToServerRelationHandle(relation));
    return SmallIntResult();
}

int16_t TVlxRemoteSession::GetTableFileName(int32_t relation, const std::string& tableName, char* buffer,
                                            int32_t maximum)
{
    const int16_t m = Maximum(maximum);
    BeginHandleRequest(Code::GetTableFileName, ToServerHandle(relation));
    formatter_.WriteString(tableName);
    formatter_.WriteSmallInt(m);
    return ResultAndString(buffer, m);
}

// The function codes of the remote protocol, the kinds of its message frame,
// the sizes of the flat interface's records that travel as blocks, and the
// interface results the remote session itself gives. The one list of them;
// each operation writes its request's layout and reads its reply's.
#pragma once

#include <cstdint>

namespace VlxRemoteCode {

// Frame: int16 kind, int16 function code, then the operation's fields.
constexpr int16_t kRequest = 1;
constexpr int16_t kReply = 2;
constexpr int32_t kHeaderSize = 4;

// Session operations.
constexpr int16_t Login = 1;
constexpr int16_t OpenDatabase = 1001;
constexpr int16_t CloseDatabase = 1002;
constexpr int16_t DeleteSession = 1003;
constexpr int16_t IsSingleFileDatabase = 1004;
constexpr int16_t GetLastError = 1009;
constexpr int16_t OpenRelation = 1011;
constexpr int16_t SetBlockSizes = 1013;
constexpr int16_t CloseUnusedTables = 1020;
constexpr int16_t DeleteTable = 1021;
constexpr int16_t TableExists = 1022;
constexpr int16_t GetDatabaseInfo = 1026;
constexpr int16_t CreateTable = 1031;
constexpr int16_t SetConnectionInfo = 1039;
constexpr int16_t FindRelation = 1040;
constexpr int16_t SetSessionOptions = 1041;
constexpr int16_t GetDefaultConnectionInfo = 1055;

// Relation operations.
constexpr int16_t GetMasterLink = 2001;
constexpr int16_t GetCheckCount = 2005;
constexpr int16_t GetCheck = 2006;
constexpr int16_t GetFulltextIndexCount = 2007;
constexpr int16_t GetFulltextIndex = 2008;
constexpr int16_t GetIndexNames = 2009;
constexpr int16_t GetIndexDefinition = 2011;
constexpr int16_t CreateIndex = 2012;
constexpr int16_t GetTableInfo = 2015;
constexpr int16_t GetForeignKeyCount = 2017;
constexpr int16_t GetForeignKey = 2018;
constexpr int16_t GetLinkFieldsTo = 2019;
constexpr int16_t CreateFulltextIndex = 2023;
constexpr int16_t GetHighestRecordNo = 2025;
constexpr int16_t GetLinkColumns = 2026;
constexpr int16_t CloseRelation = 2028;
constexpr int16_t GetTableFileName = 2030;

// Cursor and statement operations.
constexpr int16_t OpenCursor = 3000;
constexpr int16_t CloseCursor = 3001;
constexpr int16_t NewRecord = 3002;
constexpr int16_t PostNewRecord = 3003;
constexpr int16_t CancelNewRecord = 3004;
constexpr int16_t DeleteRecord = 3005;
constexpr int16_t EditRecord = 3006;
constexpr int16_t PostRecord = 3007;
constexpr int16_t CancelRecord = 3008;
constexpr int16_t ResolveLink = 3009;
constexpr int16_t GetColumnCount = 3014;
constexpr int16_t GetRecordCount = 3015;
constexpr int16_t First = 3019;
constexpr int16_t Last = 3020;
constexpr int16_t MoveBy = 3021;
constexpr int16_t GetRecordNo = 3022;
constexpr int16_t SearchRecords = 3023;
constexpr int16_t GotoRecordNo = 3024;
constexpr int16_t GetColumnSpec = 3025;
constexpr int16_t NewLinkedRecord = 3028;
constexpr int16_t CompareRecords = 3033;
constexpr int16_t SetFulltextFilter = 3037;
constexpr int16_t SeekMarkedRecord = 3042;
constexpr int16_t ExportToVlx = 3043;
constexpr int16_t SetAccessPath = 3050;
constexpr int16_t GetCursorRelation = 3052;
constexpr int16_t FindKey = 3059;
constexpr int16_t GetColumnNo = 3066;
constexpr int16_t OpenRelationCursor = 3067;
constexpr int16_t UpdateRelationEntry = 3070;
constexpr int16_t FulltextSearch = 3072;
constexpr int16_t SetMasterLink = 3073;
constexpr int16_t DuplicateRecord = 3075;
constexpr int16_t GetRecordSize = 3085;
constexpr int16_t GetRecordBuffer = 3086;
constexpr int16_t PutRecordBuffer = 3088;
constexpr int16_t GetEnumOrdinal = 3090;
constexpr int16_t CanModify = 3093;
constexpr int16_t GetColumnType = 3094;
constexpr int16_t SetRecordId = 3096;
constexpr int16_t IsSequenced = 3098;
constexpr int16_t ActivateFilter = 3100;
constexpr int16_t SetIndex = 3108;
constexpr int16_t SetFilter = 3109;
constexpr int16_t GetRecordPosition = 3110;
constexpr int16_t GotoPosition = 3111;
constexpr int16_t SortMarkedRecords = 3112;
constexpr int16_t GetTableLevel = 3115;
constexpr int16_t GetLinkedRecordText = 3116;
constexpr int16_t RefreshCursor = 3117;
constexpr int16_t GetBlobSize = 3500;
constexpr int16_t GetBlobBlock = 3501;
constexpr int16_t EndBlobRead = 3502;
constexpr int16_t BeginBlobWrite = 3503;
constexpr int16_t WriteBlobBlock = 3504;
constexpr int16_t EndBlobWrite = 3505;
constexpr int16_t CloseStatement = 4010;
constexpr int16_t GetRecordId = 30054;

} // namespace VlxRemoteCode

// Records of the flat interface that cross the wire as blocks, byte for
// byte in their in-memory layout.
namespace VlxRemoteRecordSize {

constexpr int32_t TableDescriptor = 268;
constexpr int32_t KeySpec = 298;
constexpr int32_t CheckRecord = 556;
constexpr int32_t FieldSpec = 568;
constexpr int32_t ForeignKeyRecord = 604;
constexpr int32_t ConnectionRecord = 692;
constexpr int32_t FulltextIndexRecord = 1106;
constexpr int32_t FulltextSearchRecord = 1636;
constexpr int32_t DatabaseInfo = 4;

} // namespace VlxRemoteRecordSize

// Results of the flat interface that the remote session gives of its own.
namespace VlxRemoteResult {

constexpr int16_t RecordInvalid = -5;        // "Record is invalid"
constexpr int16_t CouldNotCreateTable = -14; // "Could not create table"
constexpr int16_t WrongDataType = -23;       // "Column has not the correct data type"
constexpr int16_t ServerUnreachable = -106;  // "The database server cannot be reached"
constexpr int16_t NotSupported = -107;       // "This function is not supported by the remote server"
constexpr int16_t CommunicationError
    = -108; // "A communication error with the remote server has been detected"

} // namespace VlxRemoteResult

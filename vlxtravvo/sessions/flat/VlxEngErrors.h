// The results of the flat interface: the negative codes it answers and the
// table of their texts, filled once when the interface starts, plus the
// helpers that copy texts into caller buffers.
//
// Uses the platform's text conversion only.
#pragma once

#include <cstdint>
#include <string>

namespace VlxEngResult {

constexpr int16_t Ok = 0;
constexpr int16_t CannotOpenTable = -1;         // "Cannot open table"
constexpr int16_t OutOfMemory = -2;             // "Out of memory"
constexpr int16_t RecordInvalid = -5;           // "Record is invalid"
constexpr int16_t UnknownColumn = -10;          // "Unknown table column"
constexpr int16_t NoRecord = -11;               // "The record does not exist"
constexpr int16_t WrongPassword = -12;          // "Wrong password"
constexpr int16_t CouldNotCreateTable = -14;    // "Could not create table"
constexpr int16_t InvalidAccess = -15;          // "Invalid access"
constexpr int16_t NoIndex = -16;                // "The index does not exist"
constexpr int16_t InvalidRelation = -17;        // "Invalid relation handle"
constexpr int16_t InvalidIndexDefinition = -18; // "Invalid index definition"
constexpr int16_t ReadOnlyTable = -30;          // "The database table is read-only"
constexpr int16_t IndexNotAvailable = -32;      // "Index is not available"
constexpr int16_t InvalidCondition = -44;       // "Search-condition is invalid"
constexpr int16_t CannotDeleteTable = -51;      // "Could not delete table"
constexpr int16_t CannotCreateSession = -53;    // "Could not create session"
constexpr int16_t DatabaseNotFound = -58;       // "Database not found"
constexpr int16_t EngineError = -100;           // "Error in Vellox Engine"
constexpr int16_t InvalidCursor = -101;         // "The table handle is invalid"
constexpr int16_t EngineException = -102;       // "An error occured in the database engine. ..."
constexpr int16_t TextTooLong = -103;           // no text of its own
constexpr int16_t InvalidStatement = -104;      // "The statement handle is invalid"
constexpr int16_t InvalidSession = -105;        // "The session handle is invalid"
constexpr int16_t ServerUnreachable = -106;     // "The database server cannot be reached"
constexpr int16_t NotSupported = -107;          // "This function is not supported by the remote server"
constexpr int16_t CommunicationError = -108;    // "A communication error with the remote server ..."
constexpr int16_t ExportFailed = -204;          // "Export failed"
constexpr int16_t ImportFailed = -205;          // "Import failed"

} // namespace VlxEngResult

namespace VlxEng {

// One entry of the error text table.
struct TErrorEntry {
    int16_t Code;
    std::string Text;
};

// Fills the table in its order, each text cut to 255 characters (done once
// by InitializeUnit; again only replaces it with the same entries).
void FillErrorTexts();
// The number of entries and one of them in table order (for tests).
int32_t GetErrorTextCount();
const TErrorEntry& GetErrorEntry(int32_t index);

// Copies the first entry's text ("Unknown error") into the buffer, then the
// text of the first entry whose code equals the given one, if any, each cut
// to maximum characters and terminated; always 0. A buffer of nullptr or a
// maximum below 0 receives nothing.
int16_t GetErrorText(int16_t code, char* buffer, int32_t maximum);

// At most maximum 8-bit characters of the text and a terminating zero (so
// the buffer holds maximum + 1 bytes); nothing for nullptr or a maximum
// below 0.
void CopyToBuffer(char* buffer, const std::string& text, int32_t maximum);
// The wide text as 8-bit table text (Windows-1252), copied the same way.
void WideToBuffer(char* buffer, const std::u16string& text, int32_t maximum);
// The zero-terminated form of an 8-bit string (valid as long as the string).
inline const char* AnsiToPChar(const std::string& text)
{
    return text.c_str();
}

} // namespace VlxEng

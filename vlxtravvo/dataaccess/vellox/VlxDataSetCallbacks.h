// The engine callbacks of the dataset components, plain routines that the
// flat interface calls on the thread that called it:
//   PasswordCallback     installed in each session by its database
//                        component: asks the component's OnPassword (or the
//                        unit's password event) for a table's key;
//   RecordNumberCallback installed on their cursors by the datasets: passes
//                        a moved record to the dataset on that cursor;
//   ProgressCallback     handed to long table operations: reports to the
//                        progress table of the calling thread.
//
// Calls the process-wide list of database components; knows the dataset
// table only through IVlxProgressTable.
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <functional>

// (sender, percentage 0..100, stop).
using TVlxProgressEvent = std::function<void(TObject* sender, uint8_t percent, bool& stop)>;

// A table that reports the progress of its long operations.
class IVlxProgressTable {
public:
    virtual ~IVlxProgressTable() = default;
    // The sender of the progress event.
    virtual TObject* ProgressSender() = 0;
    // The table's OnProgress (may be empty).
    virtual const TVlxProgressEvent& ProgressHandler() const = 0;
};

// The most characters of a key that the password callback hands over.
constexpr int32_t kMaxPasswordKey = 80;

// 0 when a key was given (written into the key buffer as zero-terminated
// UTF-16LE text of at most kMaxPasswordKey characters), else 1.
int32_t PasswordCallback(int32_t session, const char* tableName, void* keyBuffer);
void RecordNumberCallback(int32_t session, int32_t cursor, int32_t newNo, int32_t oldNo);
// 1 to stop the operation, 0 to go on.
int32_t ProgressCallback(int32_t done, int32_t total);
// The table that the calling thread's progress goes to (nullptr: none).
void SetProgressTable(IVlxProgressTable* table);
IVlxProgressTable* ProgressTable();

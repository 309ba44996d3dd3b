/*
 * Routes calls made by the engine to the C++ objects concerned. Password requests and record
 * number changes are matched by session handle against the database list, with the list lock held
 * while the handlers run; progress goes through a per-thread pointer and takes no lock. A session
 * that is not in the list gets no record number notice, while a password request then falls back
 * to the default event.
 */
#include "VlxDataSetCallbacks.h"

#include "VlxDatabaseList.h"

#include <algorithm>
#include <string>

namespace {

thread_local IVlxProgressTable* progressTable = nullptr;

// Asks one handler: true when it asked for a retry.
bool Ask(const TVlxPasswordEvent& handler, const char* tableName, std::u16string& key)
{
    bool retry = false;
    handler(nullptr, tableName != nullptr ? std::string(tableName) : std::string(), key, retry);
    return retry;
}

// Writes the low byte first whatever the host's byte order. The buffer needs 2 * 80 + 2 = 162
// bytes: a 100-character key is cut to 80, with the terminator in bytes 160 and 161.
void CopyKey(const std::u16string& key, void* keyBuffer)
{
    if (keyBuffer == nullptr)
        return;
    const size_t length = std::min(key.size(), static_cast<size_t>(kMaxPasswordKey));
    auto* bytes = static_cast<uint8_t*>(keyBuffer);
    for (size_t i = 0; i < length; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(key[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(key[i] >> 8);
    }
    bytes[2 * length] = 0;
    bytes[2 * length + 1] = 0;
}

} // namespace

int32_t PasswordCallback(int32_t session, const char* tableName, void* keyBuffer)
{
    TVlxDatabaseListLock lock;
    std::u16string key;
    bool asked = false;
    bool retry = false;
    for (int32_t i = 0; i < VlxDatabaseList::Count(); ++i) {
        TVlxDatabase* database = VlxDatabaseList::Item(i);
        if (database->SessionHandle() != session)
            continue;
        if (database->OnPassword) {
            asked = true;
            retry = Ask(database->OnPassword, tableName, key);
        }
        // The first database on the session decides: if it has no handler, the search still ends
        // here and the default event is asked.
        break;
    }
    if (!asked && DefaultPasswordEvent()) {
        asked = true;
        retry = Ask(DefaultPasswordEvent(), tableName, key);
    }
    if (!asked || !retry)
        return 1;
    CopyKey(key, keyBuffer);
    return 0;
}

void RecordNumberCallback(int32_t session, int32_t cursor, int32_t newNo, int32_t oldNo)
{
    TVlxDatabaseListLock lock;
    for (int32_t i = 0; i < VlxDatabaseList::Count(); ++i) {
        TVlxDatabase* database = VlxDatabaseList::Item(i);
        if (database->SessionHandle() == session)
            database->NotifyRecordNumberChanged(cursor, newNo, oldNo);
    }
}

int32_t ProgressCallback(int32_t done, int32_t total)
{
    IVlxProgressTable* table = progressTable;
    if (table == nullptr || !table->ProgressHandler())
        return 0;
    // Counted in 64 bits (done * 100 overflows 32 bits past 21 million
    // records) and kept to 0..100, the range of the byte handed on.
    const int64_t percent
        = total <= 0 ? 100 : std::clamp<int64_t>(static_cast<int64_t>(done) * 100 / total, 0, 100);
    bool stop = false;
    table->ProgressHandler()(table->ProgressSender(), static_cast<uint8_t>(percent), stop);
    return stop ? 1 : 0;
}

// Must be called on the thread that runs the operation, since each thread has its own pointer.
void SetProgressTable(IVlxProgressTable* table)
{
    progressTable = table;
}

IVlxProgressTable* ProgressTable()
{
    return progressTable;
}

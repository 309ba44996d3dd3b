// TVlxDatabase: the tables of its session. Opening a table the way the
// dataset table does (with the tables its links name), the open-mode word of
// a table, and closing the tables no cursor uses.
#include "VlxDatabase.h"

#include "SysUnicode.h"
#include "VlxDatabaseList.h"
#include "VlxEng.h"
#include "VlxSessionErrors.h"
#include "WinPaths.h"

namespace {

const char* const kDisconnected = "Cannot perform this action on a disconnected database";
const char* const kClosingTables = "Closing tables";
const char* const kLinkCursorName = "CheckRelationOpen_Temp";

// The engine's column types whose type details name another table.
constexpr int16_t kLinkColumn = 10;
constexpr int16_t kRelationColumn = 12;

// A cursor of the flat interface, closed when the scope ends.
class TTemporaryCursor {
public:
    TTemporaryCursor(int32_t relation, const char* name) : handle_(VlxEng::OpenCursor(relation, name)) {}
    ~TTemporaryCursor()
    {
        if (handle_ > 0)
            VlxEng::CloseCursor(handle_);
    }
    TTemporaryCursor(const TTemporaryCursor&) = delete;
    TTemporaryCursor& operator=(const TTemporaryCursor&) = delete;
    int32_t Handle() const { return handle_; }

private:
    int32_t handle_;
};

// The linked table's name, relative to the folder of the table that links
// to it (a name from the root is taken as it stands).
std::u16string LinkedTableName(const std::u16string& tableName, const std::string& typeDetails)
{
    const bool rooted = !typeDetails.empty() && (typeDetails[0] == '/' || typeDetails[0] == '\\');
    if (rooted)
        return Utf8ToWide(typeDetails);
    return Utf8ToWide(ExtractFilePath(WideToUtf8(tableName)) + typeDetails);
}

} // namespace

int32_t TVlxDatabase::OpenTable(const std::u16string& tableName, const std::u16string& password,
                                bool dataSetFlag, int32_t openMode)
{
    const int16_t open = VlxEng::FindRelation(sessionHandle_, tableName.c_str());
    if (open > 0)
        return open;

    std::u16string key = password;
    bool closedUnused = false;
    int16_t result = 0;
    while (true) {
        result = VlxEng::OpenRelation(sessionHandle_, tableName.c_str(), key.c_str(),
                                      static_cast<int16_t>(openMode), 1, dataSetFlag ? 1 : 0);
        if (result == VlxEngResult::OutOfMemory && !closedUnused) {
            // Too many open tables: once more without the unused ones.
            closedUnused = true;
            CloseUnusedTables();
            continue;
        }
        if (result != VlxEngResult::WrongPassword)
            break;
        key.clear();
        bool retry = false;
        const TVlxPasswordEvent& handler = OnPassword ? OnPassword : DefaultPasswordEvent();
        if (handler)
            handler(this, WideToAnsi(tableName), key, retry);
        if (!retry)
            break;
    }
    if (result > 0)
        OpenLinkedTables(result, tableName, password, dataSetFlag, openMode);
    return result;
}

void TVlxDatabase::OpenLinkedTables(int32_t relation, const std::u16string& tableName,
                                    const std::u16string& password, bool dataSetFlag, int32_t openMode)
{
    const TTemporaryCursor cursor(relation, kLinkCursorName);
    if (cursor.Handle() <= 0)
        return;
    const int16_t count = VlxEng::GetColumnCount(cursor.Handle());
    for (int32_t column = 1; column <= count; ++column) {
        TVlxFieldSpec spec;
        if (VlxEng::GetColumnSpec(cursor.Handle(), column, &spec) < 0)
            continue;
        if (spec.Type != kLinkColumn && spec.Type != kRelationColumn)
            continue;
        const std::string linked = VlxEngRecords::Text(spec.TypeDetails);
        if (linked.empty())
            continue;
        const std::u16string name = LinkedTableName(tableName, linked);
        // A chain of links that comes back to an open table stops there;
        // a linked table that cannot be opened leaves this one open.
        if (VlxEng::FindRelation(sessionHandle_, name.c_str()) <= 0)
            OpenTable(name, password, dataSetFlag, openMode);
    }
}

int32_t TVlxDatabase::OpenModeFlags(bool exclusive, int32_t accessMask, TVlxFlushMode flushMode) const
{
    int32_t mode = 0xF8F0 | (accessMask & 0x0F);
    if (exclusive || exclusive_)
        mode |= 256;
    if (flushMode == tfmSecure || (flushMode == tfmDefault && flushMode_ == tfmSecure))
        mode |= 512;
    return mode;
}

void TVlxDatabase::CloseUnusedTables()
{
    if (!Connected())
        throw EDatabaseError(kDisconnected);
    CheckEngineResult(VlxEng::CloseUnusedTables(sessionHandle_), sessionHandle_, kClosingTables);
}

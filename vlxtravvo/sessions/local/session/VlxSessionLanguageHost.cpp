// What the engine language's table built-ins ask of the local session
// beyond reading and writing records: which relations are engine tables
// and where their files lie, the index operations of an engine table, and
// its auto-increment value.  Transactions and tables made like another are
// the session's own operations (VlxLocalSessionLocks.cpp,
// VlxLocalSessionTables.cpp).
#include "VlxLocalSession.h"

#include "VlxDataFile.h"
#include "VlxTable.h"
#include "WinPaths.h"

bool TVlxLocalSession::IsEngineTable(int32_t relationNo)
{
    TVlxTable* table = GetTable(relationNo);
    return table != nullptr && table->IsOpen();
}

std::string TVlxLocalSession::GetTableFolder(int32_t relationNo)
{
    TVlxTable* table = GetTable(relationNo);
    // The language hands its file names to the system as they are.
    return table != nullptr ? ToOsPath(table->GetAuxiliaryDirectory()) : std::string();
}

int32_t TVlxLocalSession::RebuildIndexes(int32_t relationNo)
{
    TVlxTable* table = GetTable(relationNo);
    if (table == nullptr)
        return Fail(88, std::to_string(relationNo));
    return table->RebuildIndexes(nullptr);
}

int32_t TVlxLocalSession::RebuildLinkIndex(int32_t relationNo, int32_t linkColumn, int32_t option)
{
    TVlxTable* table = GetTable(relationNo);
    if (table == nullptr)
        return Fail(88, std::to_string(relationNo));
    const int32_t rebuilt = table->RebuildLinkIndex(table->GetIndexSlot(linkColumn), option != 0);
    // Any answer but 0 is a failure; the index slot's refusal is positive.
    return rebuilt > 0 ? -rebuilt : rebuilt;
}

int32_t TVlxLocalSession::DropIndex(int32_t relationNo, int32_t slot)
{
    TVlxTable* table = GetTable(relationNo);
    if (table == nullptr)
        return Fail(88, std::to_string(relationNo));
    const std::string name
        = table->GetIndex(slot) != nullptr ? table->GetIndex(slot)->IndexName : std::string();
    const int32_t dropped = table->DropIndex(slot);
    if (dropped < 0)
        table->ReportError(-dropped, name);
    return dropped;
}

int32_t TVlxLocalSession::AutoIncrement(int32_t relationNo, int32_t start)
{
    TVlxTable* table = GetTable(relationNo);
    if (table == nullptr || table->GetDataFile() == nullptr)
        return Fail(88, std::to_string(relationNo));
    const int16_t granted = table->BeginWrite();
    if (granted < 0)
        return granted;
    int32_t answer = 0;
    if (start == 0)
        answer = table->GetDataFile()->GetNextAutoInc();
    else
        table->GetDataFile()->SetNextAutoInc(start);
    const int32_t ended = table->EndWrite();
    return ended < 0 ? ended : answer;
}

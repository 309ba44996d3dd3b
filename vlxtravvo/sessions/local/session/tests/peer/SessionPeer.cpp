// A second process for the tests of one database shared by two processes:
// it reads commands from its standard input, one a line, runs them on a
// local session of its own and answers each with one line.
//
//   open <folder>        open the database: the result code
//   table <name>         open the table: its relation number or the failure
//   use <name>           go on with a table opened before: its relation
//                        number, or 0 when it is not open
//   append <text>        append a record whose first column holds the text
//                        (and a memo column, when there is one, the text
//                        followed by "-memo"): its number or the failure
//   modify <n> <text>    give record n that text (and memo) in the same way
//   delete <n>           delete record n: the result code
//   names                the first column of every record, joined by ","
//   read, tryread        BeginRead, TryBeginRead: the result code
//   write, trywrite      BeginWrite, TryBeginWrite: the result code
//   endread, endwrite    end one read or write lock
//   idle                 the idle release as 10 ms after the last end
//   level                the lock level the table holds in its lock file
//   lock <n>, unlock <n> LockRecord and UnlockRecord: the result code
//   start                StartTransaction: the result code
//   commit, rollback     EndTransaction: the result code
//   flush                Flush: the result code
//   budget <bytes>       the flush budget, checked at every release of a
//                        lock from now on
//   recover              RecoverRedoLog: the result code
//   changes              CheckForChanges, then the record moves it reported
//                        ("1 3>10 ..." or "0")
//   settings <pause> <tries>   the lock file's pause base and tries
//   killat <n>           end the process (SIGKILL) just before its n-th
//                        write from now on (the file layer's seam)
//   hold                 the session's unlock thread ended: no idle release,
//                        the locks go only when a command gives them back
//   close                close the database
// End of input closes everything and ends the process. The random early
// release is off, so that the table is written only when a command asks.
#include "FileWriteSeam.h"
#include "SysUnicode.h"
#include "VlxFields.h"
#include "VlxLocalSession.h"
#include "VlxLockFile.h"
#include "VlxRelationListener.h"
#include "VlxServices.h"
#include "VlxSession.h"
#include "VlxTable.h"
#include "VlxUnlockThread.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Notes the record moves that the table reports.
class MoveListener : public IRelationListener {
public:
    std::string GetName() override { return "peer"; }
    void RecordDeleted(int32_t recordNo, int32_t movedRecordNo) override
    {
        moves += " " + std::to_string(recordNo) + ">" + std::to_string(movedRecordNo);
    }
    void RecordModified(int32_t) override {}
    void RecordsAdded() override {}
    void TableEmptied() override {}
    void CanDropIndex(int32_t, bool&) override {}
    void IndexDropped(int32_t) override {}
    bool IsRecordInUse(int32_t) override { return false; }

    std::string moves;
};

TVlxTable* table = nullptr;
MoveListener listener;

int32_t MemoColumn()
{
    for (int32_t column = 1; column <= table->GetColumnCount(); ++column)
        if (table->GetColumnType(column) == ftMemo)
            return column;
    return 0;
}

void SetName(uint8_t* record, const std::string& text)
{
    const TVlxColumnDef* column = table->GetColumnDef(1);
    SetFieldString(record, column->GetOffset(), column->GetSize(), false, text, table->GetLevel(),
                   column->HasNullIndicator());
}

TVlxBlobDataList MemoValue(const std::string& text)
{
    TVlxBlobDataList values;
    if (const int32_t memo = MemoColumn(); memo > 0)
        values.push_back({memo, text + "-memo", u""});
    return values;
}

std::string Names()
{
    std::string joined;
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()) + 1, 0);
    const TVlxColumnDef* column = table->GetColumnDef(1);
    for (int32_t n = 1; n <= table->GetRecordCount(); ++n) {
        if (table->ReadRecord(n, record.data()) < 0)
            return "read failed";
        std::string text;
        GetFieldString(record.data(), column->GetOffset(), column->GetSize(), text, table->GetLevel(),
                       column->HasNullIndicator());
        joined += (n > 1 ? "," : "") + text;
    }
    return joined;
}

// The entry count of each index of the table, read under its read lock.
std::string Counts()
{
    if (const int16_t granted = table->BeginRead(); granted < 0)
        return std::to_string(granted);
    std::string joined;
    for (int32_t slot = table->GetFirstIndexSlot(); slot <= table->GetLastIndexSlot(); ++slot)
        if (table->EnsureIndexOpen(slot))
            joined += (joined.empty() ? "" : ",") + std::to_string(table->GetIndex(slot)->EntryCount());
    table->EndRead();
    return joined;
}

int32_t Append(const std::string& text)
{
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()) + 1, 0);
    const int32_t initialized = table->InitRecord(record.data());
    if (initialized < 0 && initialized != -64)
        return initialized;
    SetName(record.data(), text);
    TVlxBlobDataList values = MemoValue(text);
    return table->InsertRecord(record.data(), values);
}

int32_t Modify(int32_t recordNo, const std::string& text)
{
    std::vector<uint8_t> old(static_cast<size_t>(table->GetRecordSize()) + 1, 0);
    if (const int16_t read = table->ReadRecord(recordNo, old.data()); read < 0)
        return read;
    std::vector<uint8_t> record = old;
    SetName(record.data(), text);
    TVlxBlobDataList values = MemoValue(text);
    return table->ModifyRecord(record.data(), old.data(), recordNo, values);
}

int32_t Delete(int32_t recordNo)
{
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()) + 1, 0);
    if (const int16_t read = table->ReadRecord(recordNo, record.data()); read < 0)
        return read;
    return table->DeleteRecord(record.data(), recordNo);
}

std::string Run(TVlxLocalSession* session, const std::string& command, std::istringstream& in)
{
    int32_t number = 0;
    std::string text;
    if (command == "open") {
        std::getline(in >> std::ws, text);
        session->SetLocation(text);
        return std::to_string(session->OpenDatabase());
    }
    if (command == "budget") {
        in >> TVlxTable::FlushBudget;
        TVlxTable::EarlyReleaseChance = 1;
        return "0";
    }
    if (command == "settings") {
        in >> TVlxLockFile::PauseBase >> TVlxLockFile::TableLockTries;
        return "0";
    }
    if (command == "table") {
        in >> text;
        const int32_t n = session->OpenTable(Utf8ToWide(text), u"", false, false, true, 15);
        table = n > 0 ? dynamic_cast<TVlxTable*>(session->GetRelation(n)) : nullptr;
        if (table)
            table->AddListener(&listener);
        return std::to_string(n);
    }
    if (command == "use") {
        in >> text;
        const int32_t n = session->FindRelation(text);
        if (auto* found = n > 0 ? dynamic_cast<TVlxTable*>(session->GetRelation(n)) : nullptr)
            table = found;
        return std::to_string(n);
    }
    if (command == "close") {
        table = nullptr;
        return std::to_string(session->CloseDatabase());
    }
    if (command == "killat") {
        int64_t writes = 0;
        in >> writes;
        FileWriteSeam::KillAtWriteFromNow(writes);
        return "0";
    }
    if (command == "hold") {
        session->GetUnlockThread()->Terminate();
        return "0";
    }
    if (command == "start")
        return std::to_string(session->StartTransaction());
    if (command == "commit" || command == "rollback")
        return std::to_string(session->EndTransaction(command == "commit"));
    if (table == nullptr)
        return "no table";
    if (command == "append") {
        std::getline(in >> std::ws, text);
        return std::to_string(Append(text));
    }
    if (command == "modify") {
        in >> number;
        std::getline(in >> std::ws, text);
        return std::to_string(Modify(number, text));
    }
    in >> number;
    if (command == "delete")
        return std::to_string(Delete(number));
    if (command == "names")
        return Names();
    if (command == "counts")
        return Counts();
    if (command == "read")
        return std::to_string(table->BeginRead());
    if (command == "tryread")
        return std::to_string(table->TryBeginRead());
    if (command == "write")
        return std::to_string(table->BeginWrite());
    if (command == "trywrite")
        return std::to_string(table->TryBeginWrite());
    if (command == "endread") {
        table->EndRead();
        return "0";
    }
    if (command == "endwrite")
        return std::to_string(table->EndWrite());
    if (command == "idle") {
        table->ReleaseIdleLock(table->GetLastReleaseTick() + TVlxTable::kIdleReleaseDelay);
        return "0";
    }
    if (command == "level")
        return std::to_string(table->GetLockLevel());
    if (command == "lock")
        return std::to_string(table->LockRecord(number, nullptr));
    if (command == "unlock")
        return std::to_string(table->UnlockRecord(number));
    if (command == "flush")
        return std::to_string(table->Flush());
    if (command == "recover")
        return std::to_string(table->RecoverRedoLog());
    if (command == "changes") {
        listener.moves.clear();
        const int32_t changed = table->CheckForChanges();
        return std::to_string(changed) + listener.moves;
    }
    return "unknown";
}

} // namespace

int main()
{
    TVlxTable::EarlyReleaseChance = 0;
    auto owned = std::make_unique<TVlxLocalSession>();
    TVlxLocalSession* session = owned.get();
    std::unique_ptr<TVlxSession> base(std::move(owned));
    const int32_t number = VlxSession::GetSessionList().Add(base);
    session->Connect(static_cast<uint16_t>(number));

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::cout << Run(session, command, in) << std::endl;
    }
    if (table)
        table->RemoveListener(&listener);
    VlxSession::GetSessionList().Remove(number);
    return 0;
}

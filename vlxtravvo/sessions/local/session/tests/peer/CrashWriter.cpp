// The writer and the checker of the crash tests (CrashWorkload.h), one
// process per run: the tests start it, end the writer with SIGKILL at a
// chosen write (the file layer's seam, FileWriteSeam.h) or moment, and start
// it again as a checker on what is left.
//
//   crash_writer create <db> <seed> <count> <maxops>
//       creates the table "Stock" with its indexes in the database (a folder
//       or a single-file database), makes transactions 1 .. count and
//       prints "created"
//   crash_writer run <db> <seed> <from> <to> <maxops> [flush-after [early [idle [hold [retry]]]]]
//       makes transactions from .. to; with flush-after > 0 the table is
//       flushed after that many operations of each transaction; `early`
//       sets the chance of the random early release (0: never, the
//       default); `idle` the milliseconds after which a single-file
//       database's container commits when idle (default 600000: only when a
//       transaction ends, so that the writes of a run are the same each
//       time); `hold` keeps the write lock from one transaction to the next
//       (the idle release is off; any other word there: not kept); `retry`
//       makes each transaction once first, with its flush, and rolls it
//       back before it makes it again and commits it. Prints "open <writes>
//       <syncs>", then per transaction "commit <k>" before its commit,
//       "done <k> <writes> <syncs>" after it (those the file layer counted
//       so far) and "kept <k>" when the table's journal file stays for the
//       next one, and "closed" at the end
//   crash_writer leave <db> <seed> <maxops>
//       inserts one record of transaction 1's kind outside a transaction,
//       prints "writes <n>" and ends without closing anything: the
//       database is closed while the program ends (its files are flushed
//       then, not before: the idle release is off)
//   crash_writer append <db> <seed> <count> <budget> [hold [keys [cache]]]
//       appends records 1 .. count (Appended) outside a transaction under
//       one write lock, holding the keys of the indexes that allow equal
//       keys back, flushing whenever `budget` bytes wait (a folder
//       database's write group writing what it holds once it holds `hold`
//       bytes, when not 0; the held-back keys kept within `keys` bytes of
//       memory, when given and not 0; the page cache's limit lowered to
//       `cache` KiB, when given, so that a flush writes the index pages its
//       keys change into its group as it goes); the last keys go in with
//       the last flush; prints
//       "open <writes>", "done <writes>" once the last flush returned, and
//       "closed"
//   crash_writer table <db>
//       creates the table "Stock" with its unique index (no other):
//       prints "open <writes>", "done <writes>" once it is made, and
//       "closed <writes>" once the database is closed
//   crash_writer index <db>
//       builds the index "ByQty" over Stock's records: "open <writes>",
//       "done <writes>", "closed <writes>"
//   crash_writer dropindex <db>
//       drops the index "ByName" of Stock: "open <writes>", "done
//       <writes>", "closed <writes>"
//   crash_writer rebuild <db>
//       rebuilds every index of Stock from its records: the same lines
//   crash_writer empty <db>
//       empties Stock (records, memos and indexes): the lines of index
//   crash_writer txindex <db>
//       builds "ByQty" inside a transaction and commits it: the same lines
//   crash_writer parts <db>
//       makes the table "Parts" (Stock's columns, a copy of its records, the
//       foreign key PartStock from its Id to Stock's Id) and deletes the
//       file of the key's index "sys_FKPartStock", so that the next open of
//       Parts builds it again: "made parts"
//   crash_writer fkopen <db>
//       opens Parts, which builds its foreign key's index: the lines of
//       index
//   crash_writer droptable <db>
//       deletes the table Stock: the same lines
//   crash_writer reltable <db>
//       creates the table "Orders" (Id, Name and the Relation column Lines,
//       whose relation table is Lines.rel): the same lines
//   crash_writer dropreltable <db>
//       deletes Orders with its relation table: the same lines. The lines "open", "done"
//       and "closed" of these runs carry after the writes the deletions
//       (renames included) and the syncs counted so far
//   crash_writer lines <db> <rows>
//       creates Orders and fills its relation table Lines.rel with `rows`
//       links: "made lines"
//   crash_writer relink <db>
//       opens Orders with Lines.rel and rebuilds Lines.rel's first link
//       index with the other link column as its second key field (its key
//       grows): the lines of index
//   crash_writer rerelink <db> <scratch folder>
//       what a user does after a stopped relink: opens Orders with
//       Lines.rel, prints the "left" and "listed" lines, "key <index>
//       <fields>" of the first link index and the check of Lines.rel (as
//       "check" prints it), rebuilds the link index again, and prints all
//       of it once more; "end"
//   crash_writer spoil <db>
//       writes a table level no engine knows into Stock's header, so that
//       Stock can no longer be opened, only deleted: "spoiled"
//   crash_writer spoilindex <db> <table> <index>
//       writes zeros over the start of the index's file, so that it can no
//       longer be read: "spoiled"
//   crash_writer words <db>
//       gives Stock the full-text index "words" over its names, with the
//       dictionary table Words: "made words"
//   crash_writer ftrebuild <db>
//       rebuilds Stock's full-text indexes: the lines of index
//   crash_writer reft <db> <scratch folder>
//       what a user does after a stopped ftrebuild: the lines of redrop,
//       with "fault words <name>" for each name of Stock whose search does
//       not find exactly its records and "words <names>" after the first
//       check, and the full-text indexes rebuilt and searched again as the
//       repair
//   crash_writer look <db>
//       looks for Stock (which settles what a stopped maker or deleter
//       left): "absent" or "exists", then "files <n>", the files of Stock
//       found by their names, and "end"
//   crash_writer refk <db> <scratch folder>
//       what a user does after a power loss in fkopen: opens Parts ("left"
//       and "listed" lines first), checks it, rebuilds its indexes and
//       checks again; "end"
//   crash_writer redrop <db> <scratch folder>
//       what a user does after an index drop or rebuild was killed: opens
//       Stock, prints "left <file>" per index file that no index names
//       (the open removes those) and "listed <index>" per index it lists,
//       checks it, drops ByName when the table
//       lists it and builds it again, drops it and builds it once more,
//       checks again; "end"
//   crash_writer retable <db> <scratch folder>
//       what a user does after a table creation was killed: opens the
//       database, checks Stock when it opens (as "check" prints it, or
//       "unopened <message>"; "absent" when there is none), deletes it,
//       creates it again ("made again"), adds a record and checks it; "end"
//   crash_writer rereltable <db>
//       the same after a killed creation or deletion of Orders: prints
//       "opened" when Orders opens with its relation table ("unopened
//       <message>" when it does not open or opens without it), "absent"
//       when there is no Orders, "left <file>" for a relation table
//       without its table; deletes Orders, creates it again ("made again")
//       and opens it; "end"
//   crash_writer settle <db>
//       looks for Stock (which settles what a stopped maker left): prints
//       "settling" once it holds the mark it judged and waits for a line on
//       its input before it deletes it; then "absent" or "exists", and
//       "settled"
//   crash_writer reindex <db> <scratch folder>
//       the same after a killed index build ("left" and "listed" lines
//       before each check): checks Stock, drops ByQty
//       when the table lists it, builds it again and checks again; "end"
//   crash_writer watch <db>
//       opens the table read-only and keeps it open; for each line "read"
//       on its input reads the table (as check does, without the table
//       check) and prints "rows <n> <digest>", its "fault" lines (or "fail
//       <text>" when the read is refused) and "end"; ends at "quit"
//   crash_writer check <db> <scratch folder>
//       opens the database (which recovers what a killed writer left) and
//       prints "rows <n> <digest>", a line "fault <text>" per index or
//       record that is not right, "duplicates <n>", a line "finding <text>"
//       per finding of the table check, and "end"
// A failure prints "fail <text>" and ends with exit code 2.
#include "CrashWorkload.h"

#include "FileWriteSeam.h"
#include "VlxFulltextResult.h"
#include "PeerSession.h"
#include "SysUnicode.h"
#include "VlxKeyDefs.h"
#include "VlxLocalSession.h"
#include "VlxLockFile.h"
#include "VlxPageMan.h"
#include "VlxServices.h"
#include "VlxSession.h"
#include "VlxTable.h"
#include "VlxTableCreationMark.h"
#include "VlxUnlockThread.h"
#include "kxCompoundFile.h"
#include "kxFileSystem.h"
#include "kxOSFileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace crashwork;

namespace {

using peer::Fail;

TVlxLocalSession* NewSession(const std::string& location)
{
    int32_t code = 0;
    TVlxLocalSession* session = peer::NewSession(location, code);
    if (code != 0)
        Fail("open " + location, session);
    return session;
}

TVlxTable* OpenStock(TVlxLocalSession* session, int16_t mode = 15)
{
    const int32_t n = session->OpenTable(u"Stock", u"", false, false, true, mode);
    if (n <= 0)
        Fail("open table", session);
    return dynamic_cast<TVlxTable*>(session->GetRelation(n));
}

// Applies transactions to the table, keeping the record numbers of the ids
// (a deletion moves the last record into the gap).
class Writer {
public:
    Writer(TVlxLocalSession* session, TVlxTable* table) : session_(session), table_(table)
    {
        std::vector<uint8_t> record(Size(), 0);
        for (int32_t n = 1; n <= table_->GetRecordCount(); ++n) {
            if (table_->ReadRecord(n, record.data()) < 0)
                Fail("read", session_);
            ids_.push_back(IdOf(*table_, record.data()));
        }
    }

    void Apply(const Op& op)
    {
        std::vector<uint8_t> record(Size(), 0);
        TVlxBlobDataList note {{kNote, op.Value.Note, u""}};
        if (op.What == Op::Insert) {
            if (const int32_t init = table_->InitRecord(record.data()); init < 0 && init != -64)
                Fail("init", session_);
            SetRecord(*table_, record.data(), op.Id, op.Value);
            const int32_t n = table_->InsertRecord(record.data(), note);
            if (n != static_cast<int32_t>(ids_.size()) + 1)
                Fail("insert " + std::to_string(op.Id), session_);
            ids_.push_back(op.Id);
            return;
        }
        const int32_t n = NumberOf(op.Id);
        if (table_->ReadRecord(n, record.data()) < 0 || IdOf(*table_, record.data()) != op.Id)
            Fail("read " + std::to_string(op.Id), session_);
        if (op.What == Op::Update) {
            std::vector<uint8_t> changed = record;
            SetRecord(*table_, changed.data(), op.Id, op.Value);
            if (table_->ModifyRecord(changed.data(), record.data(), n, note) < 0)
                Fail("update " + std::to_string(op.Id), session_);
            return;
        }
        if (table_->DeleteRecord(record.data(), n) < 0)
            Fail("delete " + std::to_string(op.Id), session_);
        ids_[static_cast<size_t>(n - 1)] = ids_.back();
        ids_.pop_back();
    }

private:
    size_t Size() const { return static_cast<size_t>(table_->GetRecordSize()) + 1; }
    int32_t NumberOf(int32_t id) const
    {
        for (size_t i = 0; i < ids_.size(); ++i)
            if (ids_[i] == id)
                return static_cast<int32_t>(i + 1);
        Fail("no record of id " + std::to_string(id));
    }

    TVlxLocalSession* session_;
    TVlxTable* table_;
    std::vector<int32_t> ids_;
};

void Run(TVlxLocalSession* session, TVlxTable* table, uint64_t seed, int32_t from, int32_t to, int32_t maxOps,
         int32_t flushAfter, bool report, bool retry = false)
{
    int32_t nextId = 1;
    Model model = ModelAfter(seed, from - 1, maxOps, nextId);
    Writer writer(session, table);
    for (int32_t k = from; k <= to; ++k) {
        const std::vector<Op> ops = Transaction(seed, k, maxOps, model, nextId);
        if (retry) {
            // A first try, flushed as the real one is, rolled back.
            Writer trial = writer;
            if (session->StartTransaction() != 0)
                Fail("start", session);
            for (size_t i = 0; i < ops.size(); ++i) {
                trial.Apply(ops[i]);
                if (flushAfter > 0 && static_cast<int32_t>(i + 1) == flushAfter && table->Flush() != 0)
                    Fail("flush", session);
            }
            if (session->EndTransaction(false) != 0)
                Fail("roll back " + std::to_string(k), session);
        }
        if (session->StartTransaction() != 0)
            Fail("start", session);
        for (size_t i = 0; i < ops.size(); ++i) {
            writer.Apply(ops[i]);
            if (flushAfter > 0 && static_cast<int32_t>(i + 1) == flushAfter && table->Flush() != 0)
                Fail("flush", session);
        }
        if (report)
            std::cout << "commit " << k << std::endl;
        if (session->EndTransaction(true) != 0)
            Fail("commit " + std::to_string(k), session);
        if (report) {
            std::cout << "done " << k << " " << FileWriteSeam::Count() << " " << FileWriteSeam::SyncCount()
                      << std::endl;
            if (table->GetFileSystem()->FileExists(table->GetJournalName()))
                std::cout << "kept " << k << std::endl;
        }
    }
}

void Append(TVlxLocalSession* session, TVlxTable* table, uint64_t seed, int32_t count)
{
    Writer writer(session, table);
    if (table->BeginWrite() != 0 || !table->BeginDeferredKeys())
        Fail("hold keys back", session);
    for (int32_t j = 1; j <= count; ++j)
        writer.Apply(Appended(seed, j));
    if (table->Flush() != 0 || table->EndDeferredKeys() != 0)
        Fail("flush", session);
    std::cout << "done " << FileWriteSeam::Count() << std::endl;
    table->EndWrite();
}

void CreateStock(TVlxLocalSession* session)
{
    TVlxNamedDefs keys;
    keys.Add(new TVlxCandidateKeyDef("ById", "Id", false));
    if (session->CreateTable(u"Stock", u"", true, &keys, nullptr, nullptr, Columns(), 100000, 5, u"", 0) != 0)
        Fail("create", session);
}

void CreateOrders(TVlxLocalSession* session)
{
    const std::vector<TVlxFieldSpec> columns {Column("Id", ftRecordId, 1), Column("Name", ftString, 20),
                                              Column("Lines", ftRelation)};
    if (session->CreateTable(u"Orders", u"", true, nullptr, nullptr, nullptr, columns, 1000, 5, u"", 0) != 0)
        Fail("create orders", session);
}

TVlxTable* OpenParts(TVlxLocalSession* session)
{
    const int32_t n = session->OpenTable(u"Parts", u"", false, false, true, 15);
    if (n <= 0)
        Fail("open parts", session);
    return dynamic_cast<TVlxTable*>(session->GetRelation(n));
}

int32_t IndexSlot(TVlxTable* table, const std::string& name);

void MakeParts(const std::string& db)
{
    TVlxLocalSession* session = NewSession(db);
    TVlxTable* stock = OpenStock(session);
    TVlxNamedDefs rules;
    rules.Add(new TVlxForeignKeyDef("PartStock", "Id", "Stock", "Id", tiaReject, tiaReject));
    if (session->CreateTable(u"Parts", u"", true, nullptr, nullptr, &rules, Columns(), 100000, 5, u"", 0) != 0)
        Fail("create parts", session);
    TVlxTable* parts = OpenParts(session);
    Writer writer(session, parts);
    for (const auto& [id, row] : ReadTable(*stock).Rows) {
        Op op;
        op.Id = id;
        op.Value = row;
        writer.Apply(op);
    }
    if (parts->Flush() != 0)
        Fail("flush parts", session);
    const int32_t slot = IndexSlot(parts, "sys_FKPartStock");
    if (slot < 0)
        Fail("the foreign key has no index");
    const std::string file = parts->GetIndex(slot)->FileName;
    TkxFileSystem* fileSystem = parts->GetFileSystem();
    if (session->CloseRelation(session->FindRelation("Parts"), true, true) < 0)
        Fail("close parts", session);
    if (!fileSystem->DeleteFile(file))
        Fail("delete " + file);
    if (session->CloseDatabase() != 0)
        Fail("close", session);
    std::cout << "made parts" << std::endl;
}

// Orders opens, and its relation table with it.
bool OpenOrders(TVlxLocalSession* session)
{
    const int32_t n = session->OpenTable(u"Orders", u"", false, false, true, 15);
    if (n <= 0) {
        std::cout << "unopened " << session->GetServices()->GetErrorMessage() << "\n";
        return false;
    }
    const bool whole = session->FindRelation("Lines.rel") > 0;
    if (!whole)
        std::cout << "unopened without its relation table\n";
    if (session->CloseRelation(n, true, true) < 0)
        Fail("close", session);
    return whole;
}

void Rereltable(const std::string& db)
{
    TVlxLocalSession* session = NewSession(db);
    if (session->TableExists(u"Orders")) {
        if (OpenOrders(session))
            std::cout << "opened\n";
        if (session->DeleteTable(u"Orders", u"", {}, 1) != 0)
            Fail("delete", session);
    } else {
        std::cout << "absent\n";
    }
    for (const char16_t* name : {u"Orders", u"Lines.rel"})
        if (session->TableExists(name))
            std::cout << "left " << WideToUtf8(name) << "\n";
    CreateOrders(session);
    std::cout << "made again" << std::endl;
    if (!OpenOrders(session))
        Fail("the table made again does not open whole");
    std::cout << "end" << std::endl;
}

void SettleStopped(const std::string& db)
{
    TVlxLocalSession* session = NewSession(db);
    TVlxCreationMark::BeforeSettled = [] {
        std::cout << "settling" << std::endl;
        std::string line;
        std::getline(std::cin, line);
    };
    const bool exists = session->TableExists(u"Stock");
    TVlxCreationMark::BeforeSettled = nullptr;
    std::cout << (exists ? "exists" : "absent") << "\nsettled" << std::endl;
}

void Spoil(const std::string& db)
{
    TVlxLocalSession* session = NewSession(db);
    TkxFileSystem* fileSystem = session->GetServices()->DatabaseFileSystem();
    const int32_t handle = fileSystem->OpenFile(session->ExpandTableFileName(u"Stock"), fmOpenReadWrite);
    if (handle < 0)
        Fail("open Stock's data file");
    // The level word follows the header's magic number.
    const uint8_t level[2] = {6, 0};
    if (fileSystem->WriteAt(handle, level, 4, 2) != 2)
        Fail("spoil Stock's header");
    fileSystem->CloseFile(handle);
    if (session->CloseDatabase() != 0)
        Fail("close", session);
    std::cout << "spoiled" << std::endl;
}

void Look(const std::string& db)
{
    TVlxLocalSession* session = NewSession(db);
    std::cout << (session->TableExists(u"Stock") ? "exists" : "absent") << "\n";
    TkxFileSystem* fileSystem = session->GetServices()->DatabaseFileSystem();
    std::cout << "files " << TVlxCreationMark::FilesOf(*fileSystem, session->ExpandTableFileName(u"Stock")).size()
              << "\nend" << std::endl;
}

void Create(const std::string& db, uint64_t seed, int32_t count, int32_t maxOps)
{
    TVlxLocalSession* session = NewSession(db);
    CreateStock(session);
    TVlxTable* table = OpenStock(session);
    if (table->CreateIndex("ByName", "Name", nullptr, 0, false) < 0)
        Fail("create index", session);
    Run(session, table, seed, 1, count, maxOps, 0, false);
    if (session->CloseDatabase() != 0)
        Fail("close", session);
    std::cout << "created" << std::endl;
}

// Prints what the check of a table finds: its rows, faults of records and
// indexes, and the findings the table check adds to `findings`.
void Report(TVlxLocalSession* session, TVlxTable* table, TVlxTable* findings, const Found& found)
{
    std::printf("rows %zu %016llx\n", found.Rows.size(), static_cast<unsigned long long>(Digest(found.Rows)));
    for (const std::string& fault : found.Faults)
        std::cout << "fault " << fault << "\n";
    std::cout << "duplicates " << found.Duplicates << "\n";
    const int32_t before = findings->GetRecordCount();
    if (table->CheckTableInto(findings) != 0)
        Fail("check", session);
    std::vector<uint8_t> record(static_cast<size_t>(findings->GetRecordSize()) + 1, 0);
    for (int32_t r = before + 1; r <= findings->GetRecordCount(); ++r) {
        findings->ReadRecord(r, record.data());
        std::string object, message;
        findings->GetFieldAsText(record.data(), 3, object);
        findings->GetFieldAsText(record.data(), 5, message);
        std::cout << "finding " << object << ": " << message << "\n";
    }
}

TVlxTable* FindingsTable(const std::string& scratch)
{
    TVlxLocalSession* other = NewSession(scratch);
    const std::vector<TVlxFieldSpec> columns {Column("TableName", ftString, 40), Column("Kind", ftByte),
                                              Column("Object", ftString, 40), Column("Severity", ftByte),
                                              Column("Message", ftString, 120)};
    if (other->CreateTable(u"Findings", u"", true, nullptr, nullptr, nullptr, columns, 1000, 5, u"", 0) != 0)
        Fail("create findings", other);
    const int32_t n = other->OpenTable(u"Findings", u"", false, false, true, 15);
    auto* findings = n > 0 ? dynamic_cast<TVlxTable*>(other->GetRelation(n)) : nullptr;
    if (!findings)
        Fail("open findings", other);
    return findings;
}

void Report(TVlxLocalSession* session, TVlxTable* table, TVlxTable* findings)
{
    Report(session, table, findings, ReadTable(*table));
}

// Orders' relation table Lines.rel, opened with Orders.
TVlxTable* OpenLines(TVlxLocalSession* session)
{
    if (session->OpenTable(u"Orders", u"", false, false, true, 15) <= 0)
        Fail("open orders", session);
    auto* lines = dynamic_cast<TVlxTable*>(session->GetRelation(session->FindRelation("Lines.rel")));
    if (lines == nullptr)
        Fail("Orders opened without its relation table");
    return lines;
}

// Orders with `rows` links in its relation table.
void MakeLines(const std::string& db, int32_t rows)
{
    TVlxLocalSession* session = NewSession(db);
    CreateOrders(session);
    TVlxTable* lines = OpenLines(session);
    std::vector<uint8_t> record(static_cast<size_t>(lines->GetRecordSize()) + 1, 0);
    for (int32_t i = 1; i <= rows; ++i) {
        if (const int32_t init = lines->InitRecord(record.data()); init < 0 && init != -64)
            Fail("init", session);
        lines->SetFieldText(record.data(), 1, false, std::to_string(i % 97 + 1));
        lines->SetFieldText(record.data(), 2, false, std::to_string(rows + 1 - i));
        TVlxBlobDataList none;
        if (lines->InsertRecord(record.data(), none) != i)
            Fail("insert link " + std::to_string(i), session);
    }
    if (lines->Flush() != 0 || session->CloseDatabase() != 0)
        Fail("close", session);
    std::cout << "made lines" << std::endl;
}

// The links of Lines.rel by record number, and every index checked against
// them.
Found ReadLines(TVlxTable& lines)
{
    Found found;
    std::vector<std::vector<uint8_t>> records;
    for (int32_t n = 1; n <= lines.GetRecordCount(); ++n) {
        std::vector<uint8_t> record(static_cast<size_t>(lines.GetRecordSize()) + 1, 0);
        if (lines.ReadRecord(n, record.data()) < 0) {
            found.Faults.push_back("record " + std::to_string(n) + " unreadable");
            continue;
        }
        std::string owner, related;
        lines.GetFieldAsText(record.data(), 1, owner);
        lines.GetFieldAsText(record.data(), 2, related);
        found.Rows[n].Name = owner + ">" + related;
        records.push_back(std::move(record));
    }
    IndexFaults(lines, records, found.Faults);
    return found;
}

// Rebuilds Lines.rel's first link index with the other link column as its
// second key field, as the full-text scanner does.
void RebuildLink(TVlxLocalSession* session)
{
    if (session->RebuildLinkIndex(session->FindRelation("Lines.rel"), 1, 0) != 0)
        Fail("rebuild link index", session);
}

// The key fields of Lines.rel's first link index ("key <name> <fields>").
void ReportLinkKey(TVlxTable* lines)
{
    const int32_t slot = lines->GetIndexSlot(1);
    if (!lines->EnsureIndexOpen(slot)) {
        std::cout << "fault the first link index cannot be opened\n";
        return;
    }
    TVlxIndexFile* index = lines->GetIndex(slot);
    std::cout << "key " << index->IndexName << " " << VlxIndexFile::KeyFieldCount(index->KeyDescription().data())
              << "\n";
}

// Writes zeros over the first bytes of the index's file (its tree's magic
// number), so that the index can no longer be read: "spoiled".
void SpoilIndex(const std::string& db, const std::string& table, const std::string& name)
{
    TVlxLocalSession* session = NewSession(db);
    // Lines.rel opens with Orders.
    const bool lines = table == "Lines.rel";
    TVlxTable* opened = lines ? OpenLines(session) : nullptr;
    if (!lines) {
        const int32_t n = session->OpenTable(Utf8ToWide(table), u"", false, false, true, 15);
        opened = n > 0 ? dynamic_cast<TVlxTable*>(session->GetRelation(n)) : nullptr;
    }
    if (opened == nullptr)
        Fail("open " + table, session);
    const int32_t slot = IndexSlot(opened, name);
    if (slot < 0)
        Fail("no index " + name);
    const std::string file = opened->GetIndex(slot)->FileName;
    TkxFileSystem* fileSystem = opened->GetFileSystem();
    for (const std::string& relation : {std::string(lines ? "Orders" : table), std::string("Lines.rel")})
        if (const int32_t n = session->FindRelation(relation); n > 0 && session->CloseRelation(n, true, true) < 0)
            Fail("close", session);
    const int32_t handle = fileSystem->OpenFile(file, fmOpenReadWrite);
    const uint8_t zeros[8] {};
    if (handle < 0 || fileSystem->WriteAt(handle, zeros, 0, sizeof(zeros)) != sizeof(zeros))
        Fail("spoil " + file);
    fileSystem->CloseFile(handle);
    if (session->CloseDatabase() != 0)
        Fail("close", session);
    std::cout << "spoiled" << std::endl;
}

void Check(const std::string& db, const std::string& scratch)
{
    TVlxLocalSession* session = NewSession(db);
    TVlxTable* table = OpenStock(session);
    Report(session, table, FindingsTable(scratch));
    std::cout << "end" << std::endl;
}

int32_t IndexSlot(TVlxTable* table, const std::string& name)
{
    for (int32_t slot = table->GetFirstIndexSlot(); slot <= table->GetLastIndexSlot(); ++slot)
        if (TVlxIndexFile* index = table->GetIndex(slot); index && index->IndexName == name)
            return slot;
    return -1;
}

void Retable(const std::string& db, const std::string& scratch)
{
    TVlxLocalSession* session = NewSession(db);
    TVlxTable* findings = FindingsTable(scratch);
    if (session->TableExists(u"Stock")) {
        const int32_t n = session->OpenTable(u"Stock", u"", false, false, true, 15);
        if (n > 0) {
            Report(session, dynamic_cast<TVlxTable*>(session->GetRelation(n)), findings);
            if (session->CloseRelation(n, true, true) < 0)
                Fail("close", session);
        } else {
            std::cout << "unopened " << session->GetServices()->GetErrorMessage() << "\n";
        }
        if (session->DeleteTable(u"Stock", u"", {}, 0) != 0)
            Fail("delete", session);
    } else {
        std::cout << "absent\n";
    }
    if (session->TableExists(u"Stock"))
        Fail("the deleted table is still there");
    CreateStock(session);
    std::cout << "made again" << std::endl;
    TVlxTable* table = OpenStock(session);
    Model model;
    int32_t nextId = 1;
    Op op = Transaction(1, 1, 1, model, nextId)[0];
    op.What = Op::Insert;
    op.Id = 1;
    Writer(session, table).Apply(op);
    if (table->Flush() != 0)
        Fail("flush", session);
    Report(session, table, findings);
    std::cout << "end" << std::endl;
}

// The index files that the open left although no index names them, and
// the user indexes the table lists ("listed <name>").
void ReportLeftFiles(TVlxTable* table)
{
    for (const std::string& file : table->LeftIndexFiles())
        std::cout << "left " << file << "\n";
    for (int32_t slot = table->GetFirstIndexSlot(); slot <= table->GetLastIndexSlot(); ++slot)
        if (TVlxIndexFile* index = table->GetIndex(slot))
            std::cout << "listed " << index->IndexName << "\n";
}

// What a user does after a stopped structure change: opens Stock (or
// Parts), prints the index files left and the indexes listed, checks the
// table, makes the repair, prints the files left and the indexes again and
// checks once more; "end".
void Repair(const std::string& db, const std::string& scratch, bool parts,
            const std::function<void(TVlxLocalSession*, TVlxTable*)>& repair)
{
    TVlxLocalSession* session = NewSession(db);
    TVlxTable* findings = FindingsTable(scratch);
    TVlxTable* table = parts ? OpenParts(session) : OpenStock(session);
    ReportLeftFiles(table);
    Report(session, table, findings);
    repair(session, table);
    ReportLeftFiles(table);
    Report(session, table, findings);
    std::cout << "end" << std::endl;
}

// Drops the index when the table lists it and builds it again.
void Remake(TVlxLocalSession* session, TVlxTable* table, const std::string& name, const std::string& key)
{
    if (const int32_t slot = IndexSlot(table, name); slot >= 0 && table->DropIndex(slot) != 0)
        Fail("drop index", session);
    if (table->CreateIndex(name, key, nullptr, 0, false) < 0)
        Fail("create index", session);
    if (IndexSlot(table, name) < 0)
        Fail("the index is not listed");
}

void Reindex(const std::string& db, const std::string& scratch)
{
    Repair(db, scratch, false, [](TVlxLocalSession* session, TVlxTable* table) {
        Remake(session, table, "ByQty", "Qty");
    });
}

void Refk(const std::string& db, const std::string& scratch)
{
    Repair(db, scratch, true, [](TVlxLocalSession* session, TVlxTable* table) {
        if (table->RebuildIndexes(nullptr) != 0)
            Fail("rebuild", session);
    });
}

// Stock with the full-text index "words" over its names (one word each)
// and the dictionary table Words: "made words".
void MakeWords(const std::string& db)
{
    TVlxLocalSession* session = NewSession(db);
    TVlxNamedDefs wordKey;
    wordKey.Add(new TVlxCandidateKeyDef("", "Word", false));
    const std::vector<TVlxFieldSpec> columns {Column("Word", ftString, 40), Column("Id", ftRecordId, 1)};
    if (session->CreateTable(u"Words", u"", true, &wordKey, nullptr, nullptr, columns, 100000, 5, u"", 0) != 0)
        Fail("create words", session);
    if (OpenStock(session)->CreateFulltextIndex("words", "Name", nullptr, "Words") != 0)
        Fail("create full-text index", session);
    if (session->CloseDatabase() != 0)
        Fail("close", session);
    std::cout << "made words" << std::endl;
}

// Searches the full-text index for every name of Stock: a line "fault
// words <name>" for each whose hits are not exactly the records of that
// name, then "words <names searched>".
void ReportWords(TVlxLocalSession* session, TVlxTable* table)
{
    std::map<std::string, std::vector<int32_t>> expected;
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()) + 1, 0);
    for (int32_t n = 1; n <= table->GetRecordCount(); ++n) {
        std::string name;
        if (table->ReadRecord(n, record.data()) >= 0 && table->GetFieldAsText(record.data(), kName, name))
            expected[name].push_back(n);
    }
    for (const auto& [name, records] : expected) {
        TVlxFulltextResult result("Stock", table->GetRecordCount(), Utf8ToWide(name));
        if (table->SearchFulltextIndex(u"", Utf8ToWide(name), 0, 1, &result) != 0) {
            std::cout << "fault words " << name << ": " << session->GetServices()->GetErrorMessage() << "\n";
            continue;
        }
        std::vector<int32_t> hits;
        for (int32_t n = 1; n <= result.GetCount(); ++n)
            if (result.Contains(n))
                hits.push_back(n);
        if (hits != records)
            std::cout << "fault words " << name << " " << hits.size() << " hits for " << records.size() << "\n";
    }
    std::cout << "words " << expected.size() << "\n";
}

// What a user does after a stopped rebuild of the full-text index: opens
// Stock, checks it and searches every name, rebuilds the full-text
// indexes, and searches again.
void Reft(const std::string& db, const std::string& scratch)
{
    Repair(db, scratch, false, [](TVlxLocalSession* session, TVlxTable* table) {
        ReportWords(session, table);
        if (table->RebuildFulltextIndexes() != 0)
            Fail("rebuild full-text indexes", session);
        ReportWords(session, table);
    });
}

void Redrop(const std::string& db, const std::string& scratch)
{
    Repair(db, scratch, false, [](TVlxLocalSession* session, TVlxTable* table) {
        for (int round = 0; round < 2; ++round)
            Remake(session, table, "ByName", "Name");
    });
}

// What a user does after a stopped rebuild of a link index: opens Orders
// with Lines.rel, checks Lines.rel, rebuilds the link index again and
// checks once more.
void Relink(const std::string& db, const std::string& scratch)
{
    TVlxLocalSession* session = NewSession(db);
    TVlxTable* findings = FindingsTable(scratch);
    TVlxTable* lines = OpenLines(session);
    for (int round = 0; round < 2; ++round) {
        ReportLeftFiles(lines);
        ReportLinkKey(lines);
        Report(session, lines, findings, ReadLines(*lines));
        if (round == 0)
            RebuildLink(session);
    }
    std::cout << "end" << std::endl;
}

void Watch(const std::string& db)
{
    TVlxLocalSession* session = NewSession(db);
    TVlxTable* table = OpenStock(session, 0);
    std::cout << "watching" << std::endl;
    for (std::string line; std::getline(std::cin, line) && line != "quit";) {
        if (line != "read")
            continue;
        // A read that is refused says why and leaves the table open.
        if (table->AcquireRead(true) < 0) {
            std::cout << "fail " << session->GetServices()->GetErrorMessage() << "\nend" << std::endl;
            continue;
        }
        const Found found = ReadTable(*table);
        table->EndRead();
        std::printf("rows %zu %016llx\n", found.Rows.size(),
                    static_cast<unsigned long long>(Digest(found.Rows)));
        for (const std::string& fault : found.Faults)
            std::cout << "fault " << fault << "\n";
        std::cout << "end" << std::endl;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto number = [&](size_t i, int64_t fallback = 0) {
        return i < args.size() ? std::strtoll(args[i].c_str(), nullptr, 10) : fallback;
    };
    TVlxLockFile::PauseBase = 1;
    TVlxLockFile::TableLockTries = 5000;
    TVlxTable::EarlyReleaseChance = 0;
    if (args.size() >= 5 && args[0] == "create") {
        Create(args[1], static_cast<uint64_t>(number(2)), static_cast<int32_t>(number(3)),
               static_cast<int32_t>(number(4)));
        return 0;
    }
    if (args.size() >= 6 && args[0] == "run") {
        TVlxTable::EarlyReleaseChance = static_cast<int32_t>(number(7));
        // An early release inside a transaction flushes whatever it has, so
        // that kills fall into the middle of transactions whose changes are
        // partly in the files.
        TVlxTable::FlushBudget = 0;
        TkxCompoundFileSettings::IdleIntervalMs = static_cast<int32_t>(number(8, 600000));
        TVlxLocalSession* session = NewSession(args[1]);
        if (args.size() > 9 && args[9] == "hold")
            session->GetUnlockThread()->Terminate();
        TVlxTable* table = OpenStock(session);
        std::cout << "open " << FileWriteSeam::Count() << " " << FileWriteSeam::SyncCount() << std::endl;
        Run(session, table, static_cast<uint64_t>(number(2)), static_cast<int32_t>(number(3)),
            static_cast<int32_t>(number(4)), static_cast<int32_t>(number(5)), static_cast<int32_t>(number(6)),
            true, args.size() > 10 && args[10] == "retry");
        if (session->CloseDatabase() != 0)
            Fail("close", session);
        std::cout << "closed" << std::endl;
        return 0;
    }
    if (args.size() >= 5 && args[0] == "append") {
        // Every write release flushes once the budget is reached.
        TVlxTable::EarlyReleaseChance = 1;
        TVlxTable::FlushBudget = number(4);
        if (args.size() > 5 && number(5) > 0)
            TkxOSFileSystem::GroupHoldLimit = number(5);
        if (args.size() > 6 && number(6) > 0)
            TVlxTable::DeferredKeyBudget = number(6);
        TVlxLocalSession* session = NewSession(args[1]);
        TVlxTable* table = OpenStock(session);
        if (args.size() > 7) {
            TVlxPageManager& pages = VlxPageMan::GetPageManager();
            pages.DecreaseCacheLimit(static_cast<int32_t>(pages.CacheLimit() / 1024 - number(7)));
        }
        std::cout << "open " << FileWriteSeam::Count() << std::endl;
        Append(session, table, static_cast<uint64_t>(number(2)), static_cast<int32_t>(number(3)));
        if (session->CloseDatabase() != 0)
            Fail("close", session);
        std::cout << "closed" << std::endl;
        return 0;
    }
    if (args.size() >= 4 && args[0] == "leave") {
        TVlxLocalSession* session = NewSession(args[1]);
        session->GetUnlockThread()->Terminate();
        TVlxTable* table = OpenStock(session);
        Model model;
        int32_t nextId = 1;
        Op op = Transaction(static_cast<uint64_t>(number(2)), 1, static_cast<int32_t>(number(3)), model,
                            nextId)[0];
        op.What = Op::Insert;
        op.Id = 1000000;
        Writer(session, table).Apply(op);
        std::cout << "writes " << FileWriteSeam::Count() << std::endl;
        return 0;
    }
    if (args.size() >= 2
        && (args[0] == "table" || args[0] == "index" || args[0] == "dropindex" || args[0] == "rebuild"
            || args[0] == "txindex" || args[0] == "fkopen" || args[0] == "empty" || args[0] == "droptable" || args[0] == "reltable"
            || args[0] == "dropreltable" || args[0] == "relink" || args[0] == "ftrebuild")) {
        // The container commits only when asked, so that the writes of a
        // run are the same each time.
        TkxCompoundFileSettings::IdleIntervalMs = 600000;
        TVlxLocalSession* session = NewSession(args[1]);
        const bool opened
            = args[0] == "index" || args[0] == "dropindex" || args[0] == "rebuild" || args[0] == "txindex"
            || args[0] == "empty" || args[0] == "ftrebuild";
        TVlxTable* table = opened ? OpenStock(session) : nullptr;
        if (args[0] == "relink")
            OpenLines(session);
        auto counts = [] {
            return std::to_string(FileWriteSeam::Count()) + " " + std::to_string(FileWriteSeam::DeleteCount())
                + " " + std::to_string(FileWriteSeam::SyncCount());
        };
        std::cout << "open " << counts() << std::endl;
        if (args[0] == "table")
            CreateStock(session);
        else if (args[0] == "droptable" && session->DeleteTable(u"Stock", u"", {}, 0) != 0)
            Fail("delete table", session);
        else if (args[0] == "reltable")
            CreateOrders(session);
        else if (args[0] == "dropreltable" && session->DeleteTable(u"Orders", u"", {}, 1) != 0)
            Fail("delete orders", session);
        else if (args[0] == "index" && table->CreateIndex("ByQty", "Qty", nullptr, 0, false) < 0)
            Fail("create index", session);
        else if (args[0] == "dropindex" && table->DropIndex(IndexSlot(table, "ByName")) != 0)
            Fail("drop index", session);
        else if (args[0] == "rebuild" && table->RebuildIndexes(nullptr) != 0)
            Fail("rebuild", session);
        else if (args[0] == "txindex") {
            if (session->StartTransaction() != 0)
                Fail("start", session);
            if (table->CreateIndex("ByQty", "Qty", nullptr, 0, false) < 0)
                Fail("create index", session);
            if (session->EndTransaction(true) != 0)
                Fail("commit", session);
        } else if (args[0] == "fkopen")
            OpenParts(session);
        else if (args[0] == "empty" && table->EmptyTable() != 0)
            Fail("empty", session);
        else if (args[0] == "relink")
            RebuildLink(session);
        else if (args[0] == "ftrebuild" && table->RebuildFulltextIndexes() != 0)
            Fail("rebuild full-text indexes", session);
        std::cout << "done " << counts() << std::endl;
        if (session->CloseDatabase() != 0)
            Fail("close", session);
        std::cout << "closed " << counts() << std::endl;
        return 0;
    }
    if (args.size() >= 3 && args[0] == "retable") {
        Retable(args[1], args[2]);
        return 0;
    }
    if (args.size() >= 2 && args[0] == "settle") {
        SettleStopped(args[1]);
        return 0;
    }
    if (args.size() >= 2 && args[0] == "spoil") {
        Spoil(args[1]);
        return 0;
    }
    if (args.size() >= 2 && args[0] == "look") {
        Look(args[1]);
        return 0;
    }
    if (args.size() >= 2 && args[0] == "rereltable") {
        Rereltable(args[1]);
        return 0;
    }
    if (args.size() >= 2 && args[0] == "parts") {
        MakeParts(args[1]);
        return 0;
    }
    if (args.size() >= 3 && args[0] == "refk") {
        Refk(args[1], args[2]);
        return 0;
    }
    if (args.size() >= 2 && args[0] == "words") {
        MakeWords(args[1]);
        return 0;
    }
    if (args.size() >= 3 && args[0] == "reft") {
        Reft(args[1], args[2]);
        return 0;
    }
    if (args.size() >= 4 && args[0] == "spoilindex") {
        SpoilIndex(args[1], args[2], args[3]);
        return 0;
    }
    if (args.size() >= 3 && args[0] == "rerelink") {
        Relink(args[1], args[2]);
        return 0;
    }
    if (args.size() >= 3 && args[0] == "lines") {
        MakeLines(args[1], static_cast<int32_t>(number(2)));
        return 0;
    }
    if (args.size() >= 3 && args[0] == "redrop") {
        Redrop(args[1], args[2]);
        return 0;
    }
    if (args.size() >= 3 && args[0] == "reindex") {
        Reindex(args[1], args[2]);
        return 0;
    }
    if (args.size() >= 2 && args[0] == "watch") {
        Watch(args[1]);
        return 0;
    }
    if (args.size() >= 3 && args[0] == "check") {
        Check(args[1], args[2]);
        return 0;
    }
    std::cerr
        << "usage: crash_writer create|run|append|leave|table|index|dropindex|rebuild|txindex|empty|parts|"
           "fkopen|droptable|reltable|dropreltable|relink|lines|spoil|look|retable|rereltable|settle|reindex|refk|"
           "redrop|rerelink|spoilindex|words|ftrebuild|reft|"
           "watch|check ...\n";
    return 1;
}

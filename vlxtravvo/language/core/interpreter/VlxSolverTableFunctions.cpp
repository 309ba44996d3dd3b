// The table built-ins of group 203 other than the record commands and the
// marks: navigation and positioning, columns, whole-table operations,
// indexes, locks, transactions and the full-text answers of a record.
// Each addresses a table by its relation number and works through the
// accessor bound to it (the context's, else the session's default one);
// what acts on a table does so only while the solver is executing.
// Operations beyond records (transactions, tables made like another,
// index rebuilds) go through the session host.
#include "VlxCoreSolver.h"

#include <algorithm>
#include <vector>

#include "SysUnicode.h"
#include "VlxColumnDefs.h"
#include "VlxCommon.h"
#include "VlxDbContext.h"
#include "VlxFulltextResult.h"
#include "VlxIndexFile.h"
#include "VlxLanguageHost.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxSolverValues.h"
#include "VlxTableColumns.h"
#include "SysText.h"
#include "WinPaths.h"
#include "kxUtils.h"

namespace {

using namespace VlxSolverValues;

// CallTableFunction switches on these values. Mark and word search functions have no entry here,
// because it passes their numbers on before its switches.
enum : uint8_t {
    tfFirstRec = 2,
    tfLastRec = 3,
    tfNextRec = 4,
    tfPrevRec = 5,
    tfFindRec = 6,
    tfFileSize = 10,
    tfDbName = 16,
    tfLabel = 17,
    tfTransOn = 18,
    tfTransOff = 19,
    tfRollBack = 20,
    tfPrimFile = 21,
    tfAccess = 22,
    tfRegenAll = 23,
    tfRecNo = 25,
    tfIndName = 27,
    tfIndDef = 28,
    tfGenIndex = 29,
    tfDelIndex = 30,
    tfIndNo = 31,
    tfEditOn = 33,
    tfEditOff = 34,
    tfGetType = 36,
    tfLabelNo = 37,
    tfMaxLabel = 38,
    tfLock = 39,
    tfUnlock = 40,
    tfRegenInd = 41,
    tfGetField = 42,
    tfSetField = 43,
    tfNetUsers = 44,
    tfSetAuto = 45,
    tfClearDat = 47,
    tfDbDir = 48,
    tfNewTable = 55,
    tfSetRecord = 56,
    tfConvBlob = 61,
    tfSetFilter = 62,
    tfDatToDbf = 63,
    tfPassword = 70,
    tfNothing = 71,
    tfCurrentRecordId = 72,
    tfMoveBegin = 73,
    tfReadNext = 74,
    tfReadPrev = 75,
    tfMoveEnd = 76,
    tfEnumStr = 90,
    tfEnumVal = 91,
    tfContains = 187,
    tfFullTextRank = 188,
};

// Letters of the column types 0 to 21 ("?" for the codes without a type).
constexpr char kTypeLetters[] = "CSIFBJDMANLPRZ??GTWYHU";

bool SameName(const std::u16string& a, const char* b)
{
    return SameText(WideToAnsi(a), b);
}

// Pads on the left and does not cut: 40 in width 3 becomes " 40", while 1234 keeps its four
// digits.
std::u16string RightAligned(int64_t n, size_t width)
{
    std::u16string text = AnsiToWide(std::to_string(n));
    if (text.size() < width)
        text.insert(0, width - text.size(), u' ');
    return text;
}

} // namespace

// Prefers the error number that the session has recorded with a negative sign, then the negative
// result, then 9999. A session number of -12 reports 12; with 0 there and a result of -187 it
// reports 187; with 0 in both it reports 9999.
void TVlxCoreSolver::SetServicesError(int32_t result)
{
    const int32_t number = -services_.ErrorNumber();
    SetError(number > 0 ? number : (result < 0 ? -result : 9999), services_.ErrorText());
}

// Columns count from 1. The number arrives in 64 bits and is tested before callers narrow it, so a
// huge number is refused with error 14 instead of wrapping into a valid column.
bool TVlxCoreSolver::CheckColumnNo(TVlxRelation& relation, int64_t column)
{
    if (column <= 0 || column > relation.GetColumnCount()) {
        SetError(14, "#" + std::to_string(column));
        return false;
    }
    return true;
}

// Works in fixed stages: read the operands, set a default answer, decide whether this pass may
// act, look up the table, act. Reading comes first because position_ must end behind the call in
// passes that do nothing too. A new function needs an entry in the operand switch if it takes more
// than the table, and one in the default switch if it does not answer an integer.
void TVlxCoreSolver::CallTableFunction(uint8_t number, TVlxVariant& value)
{
    // These numbers must leave before ReadTableArgument, since the functions called here read
    // their operands from the start.
    if (number == 49 || number == 50 || (number >= 51 && number <= 54) || (number >= 11 && number <= 15)
        || number == 35) {
        CallMarkFunction(number, value);
        return;
    }
    if (number == 59 || number == 60 || number == 64 || number == 65) {
        CallWordSearchFunction(number, value);
        return;
    }
    const int32_t table = ReadTableArgument(40);
    // The arguments after the table, read before anything acts.
    int64_t n1 = 0;
    int64_t n2 = 0;
    int64_t n3 = 0;
    std::u16string t1;
    std::u16string t2;
    // The operands must be read in the order in which they are written. Where the last argument is
    // true, the operand may be missing and the given default is used.
    switch (number) {
    case tfFindRec:
        t1 = ReadStringArgument(44, u"", false);
        t2 = ReadStringArgument(44, u"", true);
        n1 = ReadIntegerArgument(44, 0, true);
        break;
    case tfAccess:
    case tfLabelNo:
    case tfDatToDbf:
        t1 = ReadStringArgument(44, u"", false);
        if (number == tfDatToDbf) {
            n1 = ReadIntegerArgument(44, 0, true);
            n2 = ReadIntegerArgument(44, 0, true);
        }
        break;
    case tfSetFilter:
        t1 = ReadStringArgument(44, u"", false);
        // Without a second text, the upper limit is the first text extended by HighWideString(1),
        // so a filter with one text still has two limits.
        t2 = ReadStringArgument(44, t1 + TVlxServices::HighWideString(1), true);
        break;
    case tfGetField:
    case tfSetAuto:
    case tfUnlock:
    case tfConvBlob:
    case tfIndName:
    case tfDelIndex:
    case tfRegenInd:
        n1 = ReadIntegerArgument(44, 0, false);
        break;
    case tfSetField:
        n1 = ReadIntegerArgument(44, 0, false);
        t1 = ReadStringArgument(44, u"", false);
        break;
    case tfGetType:
    case tfLabel:
        n1 = ReadIntegerArgument(44, 0, false);
        n2 = ReadIntegerArgument(44, 0, true);
        break;
    case tfIndDef:
    case tfLock:
        n1 = ReadIntegerArgument(44, 0, false);
        n2 = ReadIntegerArgument(44, 0, false);
        break;
    case tfEnumStr:
        n1 = ReadIntegerArgument(44, 0, false);
        n2 = ReadIntegerArgument(44, 0, false);
        break;
    case tfEnumVal:
        n1 = ReadIntegerArgument(44, 0, false);
        t1 = ReadStringArgument(44, u"", false);
        break;
    case tfSetRecord:
        n1 = ReadIntegerArgument(44, 0, false);
        break;
    case tfNewTable:
        t1 = ReadStringArgument(44, u"", false);
        n1 = ReadIntegerArgument(44, 1, true);
        n2 = ReadIntegerArgument(44, 0, true);
        break;
    case tfGenIndex:
        t1 = ReadStringArgument(44, u"", false);
        t2 = ReadStringArgument(44, u"", false);
        n1 = ReadIntegerArgument(44, 0, true);
        n2 = ReadIntegerArgument(44, 0, true);
        break;
    case tfContains:
    case tfFullTextRank:
        t1 = ReadStringArgument(44, u"", false);
        break;
    default:
        break;
    }
    // Closes the operand list for every function handled here, including those that take the table
    // alone.
    ExpectCloseParen();
    if (!Ok())
        return;
    (void)n3;

    const bool executing = IsExecuting();
    // Answers when nothing acts.
    switch (number) {
    // The default settles the type of the result as well as its value. Several cases below return
    // without setting anything and rely on it, for instance when an index slot does not exist.
    case tfRecNo:
    case tfLock:
    case tfUnlock:
        SetInt(value, 1);
        break;
    case tfIndName:
    case tfIndDef:
    case tfGetField:
    case tfGetType:
    case tfLabel:
    case tfEnumStr:
    case tfDbName:
    case tfDbDir:
    case tfPassword:
        SetText(value, u"");
        break;
    case tfSetField:
    case tfSetRecord:
        value = TVlxVariant();
        break;
    default:
        SetInt(value, 0);
        break;
    }
    // These two consume their operands and answer 0; they do not even need the table to exist.
    if (number == tfConvBlob || number == tfNothing)
        return;
    const bool reads = executing || mode_ == emRun;
    // Without execution, emRun still lets through the six functions listed here, which only read.
    // Everything else stops with its default answer.
    if (!executing
        && !(reads
             && (number == tfRecNo || number == tfCurrentRecordId || number == tfDbName || number == tfDbDir
                 || number == tfContains || number == tfFullTextRank)))
        return;
    IVlxAccessor* accessor = GetAccessor(table);
    TVlxRelation* relation = GetRelation(table);
    IVlxSessionHost* host = Host();
    if (accessor == nullptr || relation == nullptr) {
        SetError(58, "#" + std::to_string(table));
        return;
    }
    // A negative answer of the accessor or the relation stops with its code.
    auto failed = [this](int32_t result) {
        if (result < 0) {
            SetError(-result, services_.ErrorText());
            return true;
        }
        return false;
    };
    // True implies a host, which is why the cases guarded by it use host without another null
    // test.
    const bool engineTable = host != nullptr && host->IsEngineTable(table);

    switch (number) {
    // ---- navigation and positioning
    case tfFirstRec:
    case tfLastRec:
    case tfNextRec:
    case tfPrevRec: {
        // The accessor is moved, asked for its record number and put back, so the built-in tells
        // the neighbouring record without leaving the current one. The number must be read before
        // PopState. A failed move answers 0.
        accessor->PushState();
        const int32_t moved = number == tfFirstRec ? accessor->First()
            : number == tfLastRec                  ? accessor->Last()
            : number == tfNextRec                  ? accessor->Next()
                                                   : accessor->Prior();
        SetInt(value, moved == 0 ? accessor->GetRecordNo() : 0);
        accessor->PopState();
        return;
    }
    case tfMoveBegin:
    case tfMoveEnd:
        accessor->SetUnpositioned();
        return;
    case tfReadNext:
    case tfReadPrev:
        // Unlike "NextRec" and "PrevRec", these really move the accessor, as its state is not
        // saved. The answer is 1 if a record was reached, else 0.
        SetInt(value, (number == tfReadNext ? accessor->Next() : accessor->Prior()) == 0 ? 1 : 0);
        return;
    case tfRecNo:
        SetInt(value, accessor->GetRecordNo());
        return;
    case tfCurrentRecordId: {
        const int32_t next = relation->GetNextAutoInc();
        // The last number given out is one below the next: 8 answers 7, while 1 or less answers 0.
        SetInt(value, next > 1 ? next - 1 : 0);
        return;
    }
    case tfFindRec: {
        // Starts with the index in use; a named index replaces it for this search alone, since the
        // access path is not touched.
        int32_t slot = accessor->GetIndexSlot();
        if (!t2.empty()) {
            slot = relation->FindIndex(WideToAnsi(t2));
            if (slot < 0) {
                SetError(6, t2);
                return;
            }
        }
        // A negative slot gives no index, so a search without a name while no index is in use ends
        // in error 6. The index has to be open before a key is built for it.
        TVlxIndexFile* index = slot >= 0 ? relation->GetIndex(slot) : nullptr;
        if (index == nullptr || !relation->EnsureIndexOpen(slot)) {
            SetError(6, t2);
            return;
        }
        // The buffer starts zeroed and has at least 8 bytes, even if the index reports a smaller
        // key.
        std::vector<uint8_t> key(static_cast<size_t>(std::max(index->KeyBufferSize(), 8)), 0);
        const int32_t made
            = relation->KeyFromText(slot, t1, key.data(), static_cast<char16_t>(services_.SeparatorChar), 1);
        if (made < 0) {
            SetServicesError(made);
            // Sets -1 besides the error, which tells a text that yields no key from a search that
            // finds nothing and answers 0.
            SetInt(value, -1);
            return;
        }
        bool exact = n1 != 0;
        const int32_t found = accessor->FindKey(slot, key.data(), exact);
        SetInt(value, found > 0 ? found : 0);
        return;
    }
    // Makes the table the current relation, which "FileNo" and "FSum" refer to. The answer is the
    // table number even if there is no context to change.
    case tfPrimFile:
        if (TVlxDbContext* context = Context())
            context->SetCurrentRelation(static_cast<int16_t>(table));
        SetInt(value, table);
        return;
    case tfAccess:
        // Two reserved names choose the physical order and the marked records; another text is
        // looked up as an index. A negative slot is the error number with its sign turned, and the
        // path then stays as it was.
        if (SameName(t1, "Nummer")) {
            accessor->SetAccessPath(apPhysical, 255);
        } else if (SameName(t1, "Markierung")) {
            accessor->SetAccessPath(apMarked, 254);
        } else {
            const int32_t slot = relation->FindIndex(WideToAnsi(t1));
            if (slot < 0)
                SetError(-slot, t1);
            else
                accessor->SetAccessPath(apIndex, slot);
        }
        // Answers the slot now in force, also after a failed lookup.
        SetInt(value, accessor->GetIndexSlot());
        return;
    case tfSetFilter:
        // A range needs an index to work on. On another access path, or with an empty lower text,
        // the call changes nothing and answers 0.
        if (accessor->GetAccessPath() == apIndex && accessor->GetIndexSlot() >= 0 && !t1.empty())
            failed(accessor->SetRangeText(accessor->GetIndexSlot(), t1,
                                          static_cast<char16_t>(services_.SeparatorChar), t2));
        return;

    // ---- columns
    case tfGetField: {
        if (!CheckColumnNo(*relation, n1))
            return;
        std::u16string text;
        const int32_t read = accessor->GetWideText(static_cast<int32_t>(n1), text);
        // For -187 the text is taken from the record buffer through the relation instead. Other
        // negative answers are errors.
        if (read == -187)
            relation->GetFieldAsWideText(accessor->GetRecordBuffer(), static_cast<int32_t>(n1), text);
        else if (failed(read))
            return;
        SetText(value, text);
        return;
    }
    case tfSetField:
        if (CheckColumnNo(*relation, n1))
            failed(accessor->SetWideText(static_cast<int32_t>(n1), t1, false));
        return;
    case tfGetType: {
        if (!CheckColumnNo(*relation, n1))
            return;
        const int32_t column = static_cast<int32_t>(n1);
        const int32_t type = relation->GetColumnType(column);
        // A type outside 0 to 21 shows as "?", which also keeps the index inside the letter table.
        std::u16string text(1, type >= 0 && type <= 21 ? static_cast<char16_t>(kTypeLetters[type]) : u'?');
        const TVlxColumnDef* def = relation->GetColumnDef(column);
        // From 2 on, the option adds the length, decimals or precision in three places, and from 5
        // on also the null mark. A text column of length 40 with a null indicator and option 5
        // gives its letter followed by " 40,N".
        if (n2 >= 2) {
            if (const auto* s = dynamic_cast<const TVlxStringColumnDef*>(def);
                s != nullptr && (type == ftString || type == ftWideString))
                text += RightAligned(s->GetMaxLength(), 3);
            else if (const auto* f = dynamic_cast<const TVlxNumberColumnDef*>(def);
                     f != nullptr && type == ftFloat)
                text += RightAligned(f->GetDecimals(), 3);
            else if (const auto* t = dynamic_cast<const TVlxTimeColumnDef*>(def);
                     t != nullptr && type == ftTime)
                text += RightAligned(t->GetPrecision(), 3);
        }
        if (n2 > 4 && relation->ColumnHasNullIndicator(column))
            text += u",N";
        SetText(value, text);
        return;
    }
    case tfLabel: {
        if (!CheckColumnNo(*relation, n1))
            return;
        const TVlxColumnDef* def = relation->GetColumnDef(static_cast<int32_t>(n1));
        std::u16string text = AnsiToWide(def->GetName());
        // Option 1 adds the target of a link column, in the form "Name: (Table)". Other columns
        // answer their plain name.
        if (n2 == 1 && (def->GetType() == ftLink || def->GetType() == ftRelation))
            if (const auto* link = dynamic_cast<const TVlxAdlColumnDef*>(def))
                text += u": (" + AnsiToWide(link->GetReferencedTable()) + u")";
        SetText(value, text);
        return;
    }
    case tfLabelNo:
        SetInt(value, relation->FindColumn(WideToAnsi(t1)));
        return;
    case tfMaxLabel:
        SetInt(value, relation->GetColumnCount());
        return;
    case tfEnumStr:
        if (CheckColumnNo(*relation, n1))
            SetText(value,
                    AnsiToWide(relation->GetEnumText(static_cast<int32_t>(n1), static_cast<int32_t>(n2))));
        return;
    case tfEnumVal:
        if (CheckColumnNo(*relation, n1))
            SetInt(value, relation->GetEnumOrdinal(static_cast<int32_t>(n1), WideToAnsi(t1)));
        return;
    // Copies the current record of the first table into the record of the second, matching columns
    // by name.
    case tfSetRecord: {
        IVlxAccessor* target = GetAccessor(static_cast<int32_t>(n1));
        TVlxRelation* targetRelation = GetRelation(static_cast<int32_t>(n1));
        // The same table on both sides is refused, because clearing the target would wipe the
        // source before it is read.
        if (target == nullptr || targetRelation == nullptr || n1 == table) {
            SetError(58, "#" + std::to_string(n1));
            return;
        }
        target->ClearRecord(false);
        for (int32_t column = 1; column <= targetRelation->GetColumnCount(); ++column) {
            const int32_t source
                = relation->FindColumnByName(targetRelation->GetColumnDef(column)->GetName());
            // A target column without a namesake keeps its cleared value. After a failure further
            // on, the columns already copied stay as they are.
            if (source <= 0)
                continue;
            TVlxVariant copied;
            if (failed(accessor->GetFieldValue(emRun, source, copied)))
                return;
            if (failed(target->SetVariant(column, copied)))
                return;
        }
        return;
    }

    // ---- the whole table
    case tfNewTable: {
        if (host == nullptr) {
            // Here failures are part of the answer and raise no error: a missing host gives 187,
            // and a negative result of the host is turned positive.
            SetInt(value, 187);
            return;
        }
        const int32_t created = host->CreateTableLike(
            table, t1, static_cast<int16_t>(std::min<int64_t>(n2, 5)), static_cast<int32_t>(n1));
        SetInt(value, -created);
        return;
    }
    case tfDatToDbf: {
        const int32_t exported = host != nullptr
            ? host->ExportDBase(table, ChangeFileExt(WideToUtf8(t1), ".dbf"), static_cast<int32_t>(n1),
                                n2 != 0)
            : -187;
        // A failed export is a warning: conditions over it become unknown.
        if (exported < 0)
            SetError(exported, services_.ErrorText());
        SetInt(value, exported < 0 ? exported : 0);
        return;
    }
    case tfClearDat:
        SetInt(value, relation->EmptyTable());
        return;
    case tfSetAuto:
        if (engineTable) {
            // A negative answer is reported as 0 and no error is set. For a table that is not an
            // engine table, the default 0 stays.
            const int32_t answer = host->AutoIncrement(table, static_cast<int32_t>(n1));
            SetInt(value, answer > 0 ? answer : 0);
        }
        return;
    case tfFileSize:
        SetInt(value, relation->GetRecordCount());
        return;
    case tfDbName:
        SetText(value, AnsiToWide(relation->GetFileName()));
        return;
    case tfDbDir:
        if (engineTable)
            SetText(value, Utf8ToWide(host->GetTableFolder(table)));
        return;
    case tfNetUsers:
        SetInt(value, relation->GetUserCount());
        return;
    case tfPassword:
        // Answers a fixed row of asterisks, not anything read from the table.
        if (engineTable)
            SetText(value, u"********");
        return;

    // ---- indexes
    case tfIndName:
        // The slots -1 and -2 give the two reserved names that "Access" accepts, so an answer can
        // be passed back to it. A slot that does not exist leaves the text empty.
        if (n1 == -1)
            SetText(value, u"Nummer");
        else if (n1 == -2)
            SetText(value, u"Markierung");
        else if (n1 >= relation->GetFirstIndexSlot() && n1 <= relation->GetLastIndexSlot()
                 && relation->GetIndex(static_cast<int32_t>(n1)) != nullptr)
            SetText(value, AnsiToWide(relation->GetIndex(static_cast<int32_t>(n1))->IndexName));
        return;
    case tfIndDef:
        // Bit 2 of the option is passed on as a flag, while bit 1 chooses between 0 and 2. Option
        // 3 thus passes true and 0, option 0 passes false and 2.
        if (n1 >= relation->GetFirstIndexSlot() && n1 <= relation->GetLastIndexSlot()
            && relation->GetIndex(static_cast<int32_t>(n1)) != nullptr)
            SetText(value,
                    AnsiToWide(relation->GetIndexDefText(static_cast<int32_t>(n1), (n2 & 2) != 0,
                                                         (n2 & 1) != 0 ? 0 : 2, false)));
        return;
    case tfGenIndex: {
        if (!engineTable)
            return;
        // The second text goes in first and the optional numbers also change places, so the
        // operands must not be matched by position. An answer of 0 or less is reported as error
        // 9999 with the text of the session.
        const int32_t created = relation->CreateIndexFromText(WideToAnsi(t2), WideToAnsi(t1), nullptr,
                                                              static_cast<int32_t>(n2), n1 != 0);
        if (created <= 0) {
            SetError(9999, services_.ErrorText());
            SetInt(value, 0);
        } else {
            SetInt(value, created);
        }
        return;
    }
    case tfDelIndex:
        if (engineTable)
            SetInt(value, -host->DropIndex(table, static_cast<int32_t>(n1)));
        return;
    case tfRegenInd:
        // A slot that does not exist is passed over silently. The answer is 0 even after a
        // successful rebuild; a failure is visible just through the error.
        if (n1 >= relation->GetFirstIndexSlot() && n1 <= relation->GetLastIndexSlot()
            && relation->GetIndex(static_cast<int32_t>(n1)) != nullptr) {
            const int32_t rebuilt = relation->BuildIndex(static_cast<int32_t>(n1), 0, nullptr, true);
            if (rebuilt < 0)
                SetServicesError(rebuilt);
        }
        return;
    case tfRegenAll:
        if (engineTable) {
            const int32_t rebuilt = host->RebuildIndexes(table);
            if (rebuilt < 0)
                SetServicesError(rebuilt);
        }
        return;
    case tfIndNo:
        SetInt(value, accessor->GetIndexSlot());
        return;

    // ---- locks and transactions
    case tfEditOn:
        // A record number above 0 is required first, so without a current record no lock is
        // attempted and the answer is 0.
        SetInt(value,
               accessor->GetRecordNo() > 0 && relation->LockRecord(accessor->GetRecordNo(), nullptr) >= 0
                   ? 1
                   : 0);
        return;
    case tfEditOff:
        SetInt(value, relation->UnlockRecord(accessor->GetRecordNo()));
        return;
    case tfLock: {
        int32_t locked = 0;
        // The first number chooses a write lock if it is not 0, else a read lock; 1 as the second
        // number uses the variants that only try. "Unlock" must get the same kind, because it ends
        // write and read locks separately.
        if (n1 != 0)
            locked = n2 == 1 ? relation->TryBeginWrite() : relation->BeginWrite();
        else
            locked = n2 == 1 ? relation->TryBeginRead() : relation->BeginRead();
        // A refused lock answers 0, waiting or not.
        SetInt(value, locked >= 0 ? 1 : 0);
        return;
    }
    case tfUnlock: {
        int32_t ended = 0;
        if (n1 != 0) {
            // The counts are tested first, so an unlock without a matching lock ends nothing. It
            // still answers 1, since ended stays 0.
            if (relation->GetWriteLockCount() > 0)
                ended = relation->EndWrite();
        } else if (relation->GetReadLockCount() > 0) {
            relation->EndRead();
        }
        SetInt(value, ended >= 0 ? 1 : 0);
        return;
    }
    case tfTransOn:
        // A failure is handed back as the answer, -187 without a host, and raises no error. Ending
        // a transaction does raise one.
        SetInt(value, host != nullptr ? host->StartTransaction() : -187);
        return;
    case tfTransOff:
    case tfRollBack: {
        // Both ways of ending share one call: true for "TransOff", false for "RollBack". On a
        // negative result the error is set and the answer stays 0.
        const int32_t ended = host != nullptr ? host->EndTransaction(number == tfTransOff) : -187;
        if (!failed(ended))
            SetInt(value, ended);
        return;
    }

    // ---- full text
    case tfContains:
    case tfFullTextRank:
        // Without a full-text result on the accessor, both functions keep the default 0. With one,
        // "Contains" reduces the rank of the current record to 1 or 0, and the other answers the
        // rank itself.
        if (TVlxFulltextResult* result = accessor->GetFulltextResult()) {
            const int32_t rank = result->GetRank(accessor->GetRecordNo());
            SetInt(value, number == tfContains ? (rank > 0 ? 1 : 0) : rank);
        }
        return;
    default:
        UnknownBuiltin(203, number);
        return;
    }
}

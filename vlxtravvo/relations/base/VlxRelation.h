// The abstract relation: anything that has columns and numbered records and
// can be read through indexes. The engine table, a query's result set and the
// forwarding relation derive from it, and everything above the storage layer
// (the language, SQL, the accessors, cursors and the flat interface) works on
// relations only through this class: its 87 virtual operations in their slot
// order, its column definitions, its record buffer, its index slots and the
// services that it implements once for all relations.
//
// Results are signed integers; a negative result is a negated engine message
// number whose argument has been recorded in the session's error state.
//
// A relation belongs to one session and is used by one thread at a time.
// Reads through indexes run inside BeginRead / EndRead, index creation inside
// BeginWrite / EndWrite; the sections themselves are the concrete relation's.
//
// Uses the storage layer (index files, file systems, key descriptions), the
// session's services object, and the column definitions, listeners and
// registries of this layer.
#pragma once

#include "SysObject.h"
#include "VlxColumnDefs.h"
#include "VlxCommon.h"
#include "VlxDate.h"
#include "VlxIndexFile.h"
#include "VlxKeyOrder.h"
#include "VlxRelationListener.h"
#include "VlxTableHeaderData.h"
#include "VlxVariant.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TkxFileSystem;
class TVlxEncryption;
class TVlxForeignKeyDef;
class TVlxFulltextResult;
class TVlxBookmarkList;
class TVlxServices;
struct TVlxFieldSpec;

namespace VlxRelation {

// File extensions shared by the tables, the sessions and the language.
inline constexpr const char* kDataExt = ".dat";
inline constexpr const char* kMemoExt = ".mmo";
inline constexpr const char* kBlobExt = ".blb";
inline constexpr const char* kIndexExt = ".ind";
inline constexpr const char* kUserIndexExt = ".$$i"; // an index extension of kind 1
inline constexpr const char* kRecordNoIndexExt = ".inr";
inline constexpr const char* kRecordIdIndexExt = ".id";
inline constexpr const char* kNumberedIndexExt = ".in"; // followed by a digit
inline constexpr const char* kFulltextExt = ".ift";
inline constexpr const char* kRelationTableExt = ".rel";
inline constexpr const char* kModuleExt = ".mod";

// Pseudo-columns accepted wherever a column name is expected.
inline constexpr const char* kRecordNoColumn = "Nummer"; // column -1
inline constexpr const char* kMarkColumn = "Markierung"; // column -2
constexpr int32_t kRecordNoColumnNo = -1;
constexpr int32_t kMarkColumnNo = -2;

// Index numbers of the system indexes.
constexpr int32_t kRecordNoIndex = -1; // "sys_Inr"
constexpr int32_t kRecordIdIndex = -2; // "sys_Id"
constexpr int32_t kPrimaryIndex = -3;  // "sys_Primary"
constexpr int32_t kNoIndexNumber = -9999;

// Index kinds.
enum : uint8_t {
    ikInvalid = 0,
    ikUser = 1,
    ikTemporary = 2,
    ikSystem = 3,
    ikOtherSystem = 4, // another name beginning with "sys_"
};

// Open mode bit that grants creating and dropping indexes other than
// temporary ones.
constexpr int16_t kOpenModeIndexRights = 8;

// Limits that depend on the table level.
int32_t MaxIndexSlots(int32_t level); // 50, or 15 below level 4
int32_t MaxKeyFields(int32_t level);  // 256, or 10
int32_t MaxKeySize(int32_t level);    // 32767, or 512
int32_t MaxNameLength(int32_t level); // 255, or 40

} // namespace VlxRelation

class TVlxRelation : public TObject {
public:
    // Integrity callbacks that the local session installs and the engine
    // table calls: the parent-row check of a foreign key, and the modify and
    // delete hooks (phase 1 before the change, 0 after it).
    using TParentRowCheck
        = std::function<int16_t(TVlxRelation&, const TVlxForeignKeyDef&, const uint8_t* record)>;
    using TIntegrityHook = std::function<int16_t(TVlxRelation&, const uint8_t* newRecord, int32_t phase,
                                                 const uint8_t* oldRecord)>;
    // Progress of long operations: done out of total.
    using TProgress = std::function<void(int32_t done, int32_t total)>;

    // Keeps the services object (not owned); no columns, no record buffer.
    explicit TVlxRelation(TVlxServices* services);
    // Frees the column definitions and the record buffer, not the listeners.
    ~TVlxRelation() override;
    TVlxRelation(const TVlxRelation&) = delete;
    TVlxRelation& operator=(const TVlxRelation&) = delete;

    // ---- the virtual operations, in slot order

    /*  0 */ virtual void ClearColumns();
    // The directory (with its trailing delimiter) in which files of an index
    // kind lie; empty in the base.
    /*  1 */ virtual std::string GetDirectory(uint8_t indexKind);
    /*  2 */ virtual TVlxEncryption* GetEncryption();
    /*  3 */ virtual bool IsOpen() = 0;
    /*  4 */ virtual bool IsReadOnly() = 0;
    /*  5 */ virtual bool IsExclusive() = 0;
    // With extension.
    /*  6 */ virtual std::string GetFileName() = 0;
    // As the user gave it.
    /*  7 */ virtual std::string GetTableName() = 0;
    /*  8 */ virtual int16_t GetLevel() = 0;
    /*  9 */ virtual int32_t GetRecordSize() = 0;
    // The highest record number.
    /* 10 */ virtual int32_t GetRecordCount() = 0;
    /* 11 */ virtual int32_t GetCheckCount() = 0;
    /* 12 */ virtual TVlxCheckDef* GetCheck(int32_t index) = 0;
    /* 13 */ virtual int32_t GetForeignKeyCount() = 0;
    /* 14 */ virtual TVlxForeignKeyDef* GetForeignKey(int32_t index) = 0;
    // Called after an index was dropped; nothing in the base.
    /* 15 */ virtual void IndexDropped(int32_t slot);
    // Opens the relation's files and fills the column definitions.
    /* 16 */ virtual int32_t Open(int16_t openMode) = 0;
    /* 17 */ virtual void InitColumns();
    // Closes the files; 0 in the base.
    /* 18 */ virtual int32_t InternalClose();
    /* 19 */ virtual int16_t GetFirstIndexSlot();
    // The highest used index slot, -1 when none.
    /* 20 */ virtual int16_t GetLastIndexSlot();
    // The index of a slot, nullptr for a free one.
    /* 21 */ virtual TVlxIndexFile* GetIndex(int32_t slot) = 0;
    // Opens the named index in the first free slot; the slot, or -67 when
    // none is free, or the failure of OpenIndex (the slot is freed again).
    /* 22 */ virtual int32_t AddIndex(const std::string& indexName);
    // Creates the index object of the slot for the named index.
    /* 23 */ virtual int32_t OpenIndex(int32_t slot, const std::string& indexName) = 0;
    // Closes the index and frees its slot.
    /* 24 */ virtual int32_t CloseIndex(int32_t slot) = 0;
    /* 25 */ virtual std::string GetIndexFileName(const std::string& indexName);
    // Called after an index was created; nothing in the base.
    /* 26 */ virtual void IndexesChanged();
    // In the base the operating-system file system of the services object.
    /* 27 */ virtual TkxFileSystem* GetFileSystem();
    /* 28 */ virtual int32_t GetBlobSize(int32_t column, int32_t blobRef) = 0;
    /* 29 */ virtual int32_t GetMemoLength(int32_t column, int32_t memoRef) = 0;
    /* 30 */ virtual int32_t ReadMemo(int32_t column, int32_t memoRef, std::string& text, int32_t start,
                                      int32_t count)
        = 0;
    /* 31 */ virtual int32_t GetBlobTypeWord(int32_t column, int32_t blobRef) = 0;
    /* 32 */ virtual int32_t ReadBlob(int32_t column, int32_t blobRef, std::string& data) = 0;
    /* 33 */ virtual int32_t ReadWideMemo(int32_t column, int32_t memoRef, std::u16string& text) = 0;
    /* 34 */ virtual int32_t CheckTable(int32_t options) = 0;
    // Sets the relation name from the file name; 0.
    /* 35 */ virtual int32_t AfterCreate();
    // InternalClose; a nonzero result is answered and nothing else happens;
    // otherwise the columns are cleared and the record buffer freed.
    /* 36 */ virtual int32_t Close();
    /* 37 */ virtual int32_t AfterRestructure();
    /* 38 */ virtual int32_t EmptyTable() = 0;
    /* 39 */ virtual int32_t Flush() = 0;
    /* 40 */ virtual int32_t DiscardChanges() = 0;
    /* 41 */ virtual std::string GetColumnDirectory(int32_t column) = 0;
    // The table and column a column comes from; a table answers itself.
    /* 42 */ virtual int16_t GetColumnOrigin(int32_t column, std::string& tableName, std::string& columnName)
        = 0;
    // The expected number of records, the size hint of index builds.
    /* 43 */ virtual int32_t GetCapacity() = 0;
    // The column's name in the base.
    /* 44 */ virtual std::string GetColumnOriginName(int32_t column);
    // A name, or "$" and a name; not found: 0 from a table, -10 from a
    // result set.
    /* 45 */ virtual int32_t ResolveColumn(const std::string& text) = 0;
    // The key description of the record-id column's indication.
    /* 46 */ virtual int32_t GetIndicationDef(TVlxKeyDescription& description) = 0;
    // Searches of an index under a read section: 0 found, 1 not found,
    // negative on failure (-95 when the index cannot be opened).
    /* 47 */ virtual int32_t IndexFirst(int32_t slot, uint8_t* key);
    /* 48 */ virtual int32_t IndexNext(int32_t slot, uint8_t* key);
    /* 49 */ virtual int32_t IndexLast(int32_t slot, uint8_t* key);
    /* 50 */ virtual int32_t IndexPrior(int32_t slot, uint8_t* key);
    /* 51 */ virtual int32_t FirstRecordNo() = 0;
    /* 52 */ virtual int32_t NextRecordNo(int32_t recordNo) = 0;
    /* 53 */ virtual int32_t PriorRecordNo(int32_t recordNo) = 0;
    /* 54 */ virtual int32_t LastRecordNo() = 0;
    /* 55 */ virtual int32_t AssignAutoInc(uint8_t* record) = 0;
    /* 56 */ virtual int32_t RegisterAutoInc(uint8_t* record) = 0;
    /* 57 */ virtual void ReleaseAutoInc(int32_t value) = 0;
    // 0 on success.
    /* 58 */ virtual int16_t ReadRecord(int32_t recordNo, uint8_t* record) = 0;
    /* 59 */ virtual int32_t InitRecord(uint8_t* record) = 0;
    // pending: the memo, blob and wide-memo values stored with the record.
    /* 60 */ virtual int32_t InsertRecord(uint8_t* record, TVlxBlobDataList& pending) = 0;
    // 0 in the base.
    /* 61 */ virtual int16_t ModifyRecord(uint8_t* newRecord, const uint8_t* oldRecord, int32_t recordNo,
                                          TVlxBlobDataList& pending);
    /* 62 */ virtual int32_t DeleteRecord(uint8_t* record, int32_t recordNo) = 0;
    // Evaluates the calculated columns of the kinds in the mask.
    /* 63 */ virtual int32_t CalculateColumns(uint8_t* record, int32_t kindsMask) = 0;
    /* 64 */ virtual int32_t GetNextAutoInc() = 0;
    /* 65 */ virtual int32_t WriteMemo(uint8_t* record, int32_t column, const std::string& text) = 0;
    /* 66 */ virtual int32_t WriteBlob(uint8_t* record, int32_t column, const std::string& data) = 0;
    /* 67 */ virtual int32_t WriteWideMemo(uint8_t* record, int32_t column, const std::u16string& text) = 0;
    // The indication text of a record (used for Link columns).
    /* 68 */ virtual int32_t GetRecordIndication(int32_t recordId, std::u16string& text) = 0;
    // Below 1 when there is no full-text index of that name.
    /* 69 */ virtual int16_t FindFulltextIndex(const std::string& name) = 0;
    /* 70 */ virtual int32_t SearchFulltextIndex(const std::u16string& indexName, const std::u16string& text,
                                                 int32_t unused, int16_t kind, TVlxFulltextResult* result)
        = 0;
    /* 71 */ virtual int16_t GetUserCount() = 0;
    /* 72 */ virtual int32_t GetReadLockCount() = 0;
    /* 73 */ virtual int16_t GetWriteLockCount() = 0;
    /* 74 */ virtual int32_t CheckForChanges() = 0;
    /* 75 */ virtual int16_t TryBeginRead() = 0;
    /* 76 */ virtual int32_t TryBeginWrite() = 0;
    // Exclusive lock of the whole table; negative on failure.
    /* 77 */ virtual int32_t LockTable() = 0;
    // Negative on failure, and then no EndRead follows.
    /* 78 */ virtual int16_t BeginRead() = 0;
    /* 79 */ virtual int16_t BeginWrite() = 0;
    /* 80 */ virtual void EndRead() = 0;
    /* 81 */ virtual int32_t EndWrite() = 0;
    /* 82 */ virtual int32_t UnlockTable() = 0;
    /* 83 */ virtual int32_t LockRecord(int32_t recordNo, IRelationListener* accessor) = 0;
    /* 84 */ virtual int32_t MoveRecordLock(int32_t fromRecordNo, int32_t toRecordNo) = 0;
    /* 85 */ virtual int32_t UnlockRecord(int32_t recordNo) = 0;
    // Takes over what another process changed and notifies the listeners.
    /* 86 */ virtual int32_t Resync(int32_t a, int32_t b, int32_t c, int32_t d) = 0;

    // ---- columns

    int32_t GetColumnCount() const { return columns_.GetCount(); }
    // 1-based; nullptr outside 1..count.
    TVlxColumnDef* GetColumnDef(int32_t column) const { return columns_.GetItem(column - 1); }
    TVlxColumnDefs& GetColumns() { return columns_; }
    // -1 outside 1..count.
    int32_t GetColumnType(int32_t column) const;
    // Empty outside 1..count.
    std::string GetColumnName(int32_t column) const;
    // -1 outside 1..count.
    int32_t GetColumnSize(int32_t column) const;
    int32_t GetColumnOffset(int32_t column) const;
    // The column's flags share a bit with the mask (false outside 1..count).
    bool TestColumnFlag(int32_t column, int32_t mask) const;
    bool HasRecordIdColumn() const { return recordIdColumn_ > 0; }
    int16_t GetRecordIdColumn() const { return recordIdColumn_; }
    void SetRecordIdColumn(int16_t column) { recordIdColumn_ = column; }
    // Flag bit 0 of the column.
    bool IsComputedColumn(int32_t column) const { return TestColumnFlag(column, cdfCalculated); }
    // The relation's calculated-column kinds share a bit with the mask.
    bool HasCalculatedKinds(int32_t mask) const { return (calculatedKinds_ & mask) != 0; }
    uint8_t GetCalculatedKinds() const { return calculatedKinds_; }
    // Exact comparison with the services' exact-names option, else the
    // session's collation without case; 0 when no column has the name.
    int32_t FindColumnByName(const std::string& text) const;
    // An empty text is 0; a text of digits only is that number (not checked
    // against the column count); else FindColumnByName, then, with the
    // services' column-resolution flag, the first column whose name begins
    // with the text (case-sensitive); else 0.
    int32_t FindColumn(const std::string& text) const;
    int32_t ColumnNo(const std::string& text) const { return FindColumn(text); }
    // The 1-based ordinal of a text in an Enum column; 0 when not found or
    // not an Enum column.
    int32_t GetEnumOrdinal(int32_t column, const std::string& text) const;
    // Fills the flat interface's record of a column and clears the column's
    // transient flag; false outside 1..count.
    bool GetColumnDescription(int32_t column, TVlxFieldSpec& spec);

    // ---- listeners and notifications

    void AddListener(IRelationListener* listener);
    void RemoveListener(IRelationListener* listener);
    int32_t GetListenerCount() const { return static_cast<int32_t>(listeners_.size()); }
    // nullptr outside 0..count - 1.
    IRelationListener* GetListener(int32_t index) const;
    // While the hold count is above 0 no listener is notified.
    void HoldNotifications() { ++holdCount_; }
    void ResumeNotifications();
    int32_t GetNotificationHoldCount() const { return holdCount_; }
    void NotifyRecordDeleted(int32_t recordNo, int32_t movedRecordNo);
    void NotifyRecordModified(int32_t recordNo);
    void NotifyRecordsAdded();
    void NotifyTableEmptied();

    // ---- access sections

    int16_t BeginAccess(bool write);
    void EndAccess(bool write);

    // ---- names

    // "sys_Inr", "sys_Id", "sys_Primary" and "sys_In1".."sys_In9" from level
    // 4; below it the file's base name with ".inr", ".id", ".in1".."in9";
    // empty for other numbers.
    std::string GetIndexName(int32_t indexNo);
    uint8_t GetIndexKind(const std::string& indexName);
    // The inverse of GetIndexName; -9999 for other names.
    int32_t IndexNoFromName(const std::string& indexName);
    // The slot of the open index of that name (case and accents ignored);
    // -6 when none.
    int32_t FindIndex(const std::string& indexName);
    // Index numbers to slots: 0 gives -1 (physical order); -1, -2, -3 the
    // system slots; n > 0 the slot m + n, m being the highest system slot.
    int32_t GetIndexSlot(int32_t indexNo);
    std::string TempIndexName(int32_t number);
    std::string RelationTableFileName(const std::string& name);
    static std::string TableNameFromFileName(const std::string& fileName);
    // (session number - 1) * 256 + relation number.
    int32_t GetHandle() const;
    int32_t GetMaxNameLength() { return VlxRelation::MaxNameLength(GetLevel()); }

    // ---- lifecycle and state

    // Open; a negative result closes the relation again. Then the relation
    // name and the referenced tables of the Link and Relation columns lose
    // their directory and ".dat" extension.
    int32_t OpenRelation(int16_t openMode);
    void SetOpenMode(int16_t openMode) { openMode_ = openMode; }
    int16_t GetOpenMode() const { return openMode_; }
    void SetRelationNo(uint16_t relationNo) { relationNo_ = relationNo; }
    uint16_t GetRelationNo() const { return relationNo_; }
    const std::string& GetRelationName() const { return relationName_; }
    void SetRelationName(const std::string& name) { relationName_ = name; }
    TVlxServices* GetServices() const { return services_; }
    // Records an error with its argument in the session's error state.
    void ReportError(int32_t code, const std::string& text);
    // A zeroed buffer of GetRecordSize bytes, replacing the previous one.
    uint8_t* AllocateRecordBuffer();
    void FreeRecordBuffer();
    uint8_t* GetRecordBuffer() const { return recordBuffer_.get(); }

    // Slots of the system indexes; -1 for an index the relation lacks.
    int8_t GetRecordNoIndexSlot() const { return systemSlots_[0]; }
    int8_t GetRecordIdIndexSlot() const { return systemSlots_[1]; }
    int8_t GetPrimaryIndexSlot() const { return systemSlots_[2]; }
    void SetSystemIndexSlots(int8_t recordNoSlot, int8_t recordIdSlot, int8_t primarySlot);

    // ---- index slots

    // The first free slot (GetIndex nullptr) from 0 to the level's maximum
    // slot; -67 when none.
    int32_t FindFreeIndexSlot();
    // Whether the slot holds an open index, opening it when it is not.
    bool EnsureIndexOpen(int32_t slot, bool flag = false);
    // 0 when the index is or could be opened; -95 for a damaged index, -28
    // for one whose key description does not fit; a system index that cannot
    // be read is rebuilt.
    int32_t OpenIndexChecked(int32_t slot);
    // 0, -34 for a system index or without index rights (temporary indexes
    // excepted), -116 when a listener still uses the index.
    int32_t CheckDropIndex(int32_t slot);
    // Closes the index, frees its slot and deletes its file.
    void DeleteIndex(int32_t slot);
    // The same, the file kept.
    void ReleaseIndexSlot(int32_t slot);
    // Index files of the relation's name (from level 4 on) that no slot
    // names: what a build or a drop that never ended left (user indexes
    // only), by their full names.
    std::vector<std::string> LeftIndexFiles();
    // Deletes the temporary indexes that may be dropped and the damaged
    // system indexes; false when there were none or the table lock failed.
    bool DropUnusableIndexes();

    // ---- keys and index building

    // Installs the relation's key order and its access, release and error
    // routines in an index of this relation.
    void InstallIndexRoutines(TVlxIndexFile& index);
    // Whether a key description fits the relation: column fields name
    // existing columns of their type that can be key fields, with the
    // column's size for types other than String and WideString; the total
    // length above 0, within the level's key size and equal to keySize.
    bool IsValidKeyDesc(const uint8_t* description, int32_t keySize);
    // The text form of a key description: "(expression)", or the fields
    // joined by ", " ("-" for descending ones), by name (plain or "${name}")
    // or by number; lengthsMode 1 adds ":length" where a field is shorter
    // than its column, 2 to every field.
    std::string FormatKeyFields(const uint8_t* description, bool plain, int32_t lengthsMode, bool byNumber,
                                int32_t maxFields = VlxIndexFile::DescriptionEntries);
    // Builds the key of a record: the record number, then the fields.
    // Column fields of their column's type are taken from the record (texts
    // cut to the field, with the caret swap when the session asks for it);
    // a Link key field holds the linked record's number; a variable field
    // the session variable's value, a field of another type than its
    // column the column's value, and an expression field the value of the
    // expression on the record, converted to the field's type (zero-filled
    // when the expression does not compile).
    int32_t MakeKey(const uint8_t* record, const uint8_t* description, uint8_t* key, int32_t recordNo);
    // True when key a sorts before key b: field by field (descending fields
    // reversed), then by record number; keysDiffer is cleared when every
    // field is equal.
    bool CompareKeys(const uint8_t* keyA, const uint8_t* keyB, bool& keysDiffer, const uint8_t* description);
    // Field n (1-based) of a description as the comparison reads it, and one
    // field of two keys compared (-1, 0 or 1, a descending field reversed).
    TVlxKeyFieldOrder KeyFieldOrder(const uint8_t* description, int32_t n);
    // Changes whenever the columns are cleared (a key order worked out for
    // them may be out of date).
    uint32_t ColumnsGeneration() const { return columnsGeneration_; }
    int32_t CompareOrderedKeyField(const uint8_t* a, const uint8_t* b, const TVlxKeyFieldOrder& field);
    // Every key field equal (texts by the session's collation without case);
    // SameKey also needs b to refer to a record.
    bool SameKeyFields(const uint8_t* keyA, const uint8_t* keyB, const uint8_t* description);
    bool SameKey(const uint8_t* keyA, const uint8_t* keyB, const uint8_t* description);
    // Fills the index of a slot from every record (the keys sorted, then
    // written bottom-up). A new build creates the index file; a rebuild
    // empties it, or makes it anew when it cannot be read. 0, or a negative
    // result with the index left closed.
    int32_t BuildIndex(int32_t slot, int32_t expectedCount, const TProgress& progress, bool rebuild);
    // Creates, fills and opens a new index; its slot, or -149 without index
    // rights (temporary indexes need none), -67 without a free slot, -98 for
    // a key description that does not fit, -23 for a name in use, -22 for an
    // index file that exists, or the build's failure (no index is left).
    int32_t CreateIndex(const std::string& indexName, const uint8_t* description, const TProgress& progress,
                        int32_t expectedCount, bool unique);
    // Creates the index under the first temporary name (1..99) not in use.
    int32_t CreateTempIndex(const uint8_t* description, bool unique);

    // Creates the index of a definition text ("Name, -Qty", "(expression)")
    // compiled by the session's compiler: the slot, -61 for more key fields
    // than the level allows, -11 for a key longer than it allows, the
    // compiler's failure, or CreateIndex's.
    int32_t CreateIndexFromText(const std::string& indexName, const std::string& definition,
                                const TProgress& progress, int32_t expectedCount, bool unique);
    // The 10-entry form of FormatKeyFields.
    std::string FormatKeyDesc(const uint8_t* description, bool plain, int32_t lengthsMode, bool byNumber)
    {
        return FormatKeyFields(description, plain, lengthsMode, byNumber, 10);
    }
    // The text of an open index's description (FormatKeyFields); empty when
    // the index cannot be opened.
    std::string GetIndexDefText(int32_t slot, bool plain, int32_t lengthsMode, bool byNumber);

    // ---- finding indexes

    // The first open index whose leading fields are the fields of the
    // definition text (same columns and directions); -1 when none, or the
    // compiler's failure.
    int32_t FindIndexByDefinition(const std::string& definition);
    // The first open index whose fields begin with the description's (exact:
    // and end with them; otherwise the searched last field may be a prefix of
    // the index's last field). With create, a temporary index is made when
    // none fits. The slot or -1 (or the failure of the creation).
    int32_t FindIndexForKeyDesc(const uint8_t* description, bool exact, bool create);
    int32_t FindIndexForKey(const TVlxHeaderKeyDescription& description, bool exact, bool create);

    // ---- search keys and bounds

    // kind 2: KeyFromText with record number 1 (lower bound) or 2147483647
    // (upper bound); any other kind: the text is a record number (-46 when it
    // is not a number).
    int32_t MakeSearchKey(int32_t kind, int32_t slot, bool upper, char16_t separator, uint8_t* key,
                          const std::u16string& text);
    // The key of the index of a slot for a text of up to 10 values separated
    // by the separator (a value in parentheses may hold the separator); a
    // field after the first without a value gets the bound of its type that
    // the record number asks for (2147483647 upper, otherwise lower). A Link
    // field whose value is not a number is looked up by its indication in
    // the linked relation. 0, -28 when the index cannot be opened, or the
    // failure of a value.
    int32_t KeyFromText(int32_t slot, const std::u16string& text, uint8_t* key, char16_t separator,
                        int32_t recordNo);
    // The key of values given for the key fields in order (lastValue: the
    // index of the last value given). 0, -6 when the index is not open, or
    // the failure of a value.
    int32_t MakeKeyFromValues(int32_t slot, const std::vector<TVlxVariant>& values, uint8_t* key,
                              int32_t recordNo, int32_t lastValue);
    // The key with every field after the first `given` ones set to the
    // highest value of its type (upper and ascending, or neither) or to the
    // lowest.
    int32_t MakeBoundKey(uint8_t* key, int32_t slot, bool upper, int32_t given);
    // Copies the key's fields back into their columns of the record.
    void KeyToRecord(int32_t slot, const uint8_t* key, uint8_t* record);
    // The extreme values of a key field's type (texts of its length).
    void GetMaxValue(int32_t type, int32_t length, TVlxVariant& value, bool nullIndicator);
    void GetMinValue(int32_t type, int32_t length, TVlxVariant& value, bool nullIndicator);

    // ---- lookups through indexes

    // The record number of the index entry with the record's key fields; 0
    // when there is none, negative on failure.
    int32_t FindKeyOfRecord(const uint8_t* record, int32_t slot);
    // The record number of a record id through "sys_Inr"; 0 when none.
    int32_t RecordNoOfId(int32_t id);
    // The highest record id in "sys_Inr" (0 when it holds none), or -1 when
    // the relation has no such index or it cannot be read.
    int32_t HighestRecordId();
    // The record id of the record whose indication is the text (match 2) or
    // the first that follows it (match 1), read into the relation's buffer;
    // 0 with match 0 when none follows. -64 without "sys_Id", -19 for a text
    // that makes no key.
    int32_t FindRecordByIndication(const std::u16string& text, int32_t& match);
    // Whether the key lies outside the bounds (either may be nullptr).
    bool KeyOutsideRange(int32_t slot, const uint8_t* lower, const uint8_t* key, const uint8_t* upper);
    // The 1-based position of the column's field among the first 10 fields
    // of the index and its byte offset in the key; -1 for an expression
    // index, a column that is no key field or one with a prefix length.
    int32_t KeyFieldOffset(int32_t column, int32_t slot, int32_t& offset);
    // A column's value read from a key (kind 2 only).
    bool GetKeyFieldValue(const uint8_t* key, int32_t slot, TVlxVariant& value, int32_t column, int32_t kind);
    // The texts of the first 10 key fields' columns joined by ", ".
    void GetKeyText(const uint8_t* record, int32_t slot, std::u16string& text);

    // ---- ordering record lists

    // Sorts a list of record numbers by an order text ("Name, -Amount"):
    // 0, the compiler's failure or a failed read.
    int32_t SortBookmarks(const std::string& order, TVlxBookmarkList& list);
    // Inserts a record number into a list sorted by the index of a slot,
    // before the first record whose key does not sort before it.
    int32_t InsertRecordNoSorted(int32_t recordNo, TVlxBookmarkList& list, int32_t slot);

    // ---- field values (column numbers are 1-based)

    // Typed reads answer whether a value is present (false for a column
    // outside 1..count); typed writes store NULL with isNull.
    bool GetString(const uint8_t* record, int32_t column, std::string& value);
    bool GetInt16(const uint8_t* record, int32_t column, int16_t& value);
    bool GetFloat(const uint8_t* record, int32_t column, double& value);
    bool GetByte(const uint8_t* record, int32_t column, uint8_t& value);
    bool GetInt32(const uint8_t* record, int32_t column, int32_t& value);
    bool GetLink(const uint8_t* record, int32_t column, int32_t& value);
    bool GetInt64(const uint8_t* record, int32_t column, int64_t& value);
    bool GetTime(const uint8_t* record, int32_t column, int64_t& value);
    bool GetDateTime(const uint8_t* record, int32_t column, TVlxTimeStamp& value);
    bool GetWideString(const uint8_t* record, int32_t column, std::u16string& value);
    bool GetGuid(const uint8_t* record, int32_t column, TGUID& value);
    // Char and String; the bytes after the text are filled with pad.
    void SetString(uint8_t* record, int32_t column, const std::string& value, bool isNull = false,
                   char pad = ' ');
    void SetInt16(uint8_t* record, int32_t column, int16_t value, bool isNull = false);
    void SetFloat(uint8_t* record, int32_t column, double value, bool isNull = false);
    void SetByte(uint8_t* record, int32_t column, uint8_t value, bool isNull = false);
    void SetInt32(uint8_t* record, int32_t column, int32_t value, bool isNull = false);
    void SetLink(uint8_t* record, int32_t column, int32_t value, bool isNull = false);
    void SetInt64(uint8_t* record, int32_t column, int64_t value, bool isNull = false);
    void SetTime(uint8_t* record, int32_t column, int64_t value, bool isNull = false);
    void SetDateTime(uint8_t* record, int32_t column, const TVlxTimeStamp& value, bool isNull = false);
    void SetWideString(uint8_t* record, int32_t column, const std::u16string& value, bool isNull = false);
    void SetGuid(uint8_t* record, int32_t column, const TGUID& value, bool isNull = false);
    // The 4-byte memo or blob reference of a column (0 outside 1..count).
    int32_t GetBlobRef(const uint8_t* record, int32_t column);
    void SetBlobRef(uint8_t* record, int32_t column, int32_t ref);
    bool ColumnHasNullIndicator(int32_t column) const { return TestColumnFlag(column, cdfNullIndicator); }

    // 4 with the record's id; -1 with -2147483648 without a record-id column.
    int32_t GetRecordId(const uint8_t* record, int32_t& id);
    // Stores the id (NULL below 1): 0, or -1 without a record-id column.
    int32_t SetRecordId(uint8_t* record, int32_t id);
    // The id of a record read into the relation's buffer; -64 without a
    // record-id column, or the read's failure.
    int32_t GetRecordIdOfRecord(int32_t recordNo);

    // Memos and blobs of a record: 0 and an empty value without a reference.
    int32_t GetBlobFieldSize(const uint8_t* record, int32_t column);
    int32_t GetBlobFieldType(const uint8_t* record, int32_t column);
    int32_t GetMemoFieldLength(const uint8_t* record, int32_t column);
    int32_t ReadBlobField(const uint8_t* record, int32_t column, std::string& data);
    int32_t ReadMemoField(const uint8_t* record, int32_t column, int32_t start, int32_t count,
                          std::string& text);
    int32_t ReadWideMemoField(const uint8_t* record, int32_t column, std::u16string& text);

    // The text of an Enum value; empty outside 1..count.
    std::string GetEnumText(int32_t column, int32_t ordinal) const;

    // The field as text (see the field-values unit for the forms); true
    // when the text is not empty (Char and String: when a value is present).
    bool GetFieldAsText(const uint8_t* record, int32_t column, std::string& text);
    bool GetFieldAsWideText(const uint8_t* record, int32_t column, std::u16string& text);
    // Stores a text into a field; an empty text is no value (NULL, an empty
    // string, Enum ordinal 0). 0; -55 for a text the column's type cannot
    // read, -43 for a number outside the column's range.
    int32_t SetFieldText(uint8_t* record, int32_t column, bool isNull, const std::string& text);
    int32_t SetFieldWideText(uint8_t* record, int32_t column, bool isNull, const std::u16string& text);

    // The field as a value (NULL when absent).
    void GetFieldValue(const uint8_t* record, int32_t column, TVlxVariant& value);
    // Stores a value converted to the column's type: 0; -47 for NULL into a
    // column that does not accept it; -43 for a number outside the column's
    // range (the field is left as it was); the conversion's failure.
    int32_t SetFieldValue(uint8_t* record, int32_t column, const TVlxVariant& value);
    // Whether a value of a variant type can be stored in a column type.
    bool CanAssignType(int32_t columnType, uint16_t variantType);
    // The routines behind GetFieldValue and SetFieldValue, by type and place.
    // SetFieldValueByType takes the column type's own kind of value, and an
    // integer or a real for a number of another kind: 0, -43 for a number
    // outside the type's range, -44 for a value of another kind.
    static void ReadFieldAsVariant(const uint8_t* record, int32_t type, int32_t offset, TVlxVariant& value,
                                   int32_t level, bool nullIndicator, int32_t size);
    static int32_t SetFieldValueByType(uint8_t* record, int32_t type, int32_t offset,
                                       const TVlxVariant& value, int32_t level, bool nullIndicator,
                                       int32_t size);
    // SetFieldValueByType's integer part: the number (0 for no value) into a
    // field of an integer-holding type; 0, or -43 outside the type's range.
    static int32_t SetIntegerFieldByType(uint8_t* record, int32_t type, int32_t offset, int64_t n, bool isNull,
                                         int32_t level, bool nullIndicator, int32_t size);
    // Copies a field of another relation's record: the bytes when the types
    // and value sizes agree, else through a value. 0 or SetFieldValueByType's
    // failure.
    int32_t CopyFieldFrom(const uint8_t* sourceRecord, const TVlxColumnDef& source, int32_t column,
                          uint8_t* record, int32_t level);
    // Whether a column of the target type can receive values of the source type.
    static bool AreTypesCompatible(int32_t targetType, int32_t sourceType);

    // External forms of the flat interface: 0 native bytes, 1 int32,
    // 2 double, 3 zero-terminated text, 4 length-prefixed text, 5 UTF-16
    // text (Guid: a counted wide string), 6 (Int64) native. 0, or -14 for a
    // form the column's type does not have or a buffer too small for it.
    int32_t GetFieldAsType(const uint8_t* record, int32_t column, bool& present, int32_t bufferLength,
                           void* buffer, int32_t form);
    // The inverse; -14 also for a text that does not read as the column's type.
    int32_t SetFieldAsType(uint8_t* record, int32_t column, bool isNull, const void* buffer, int32_t form);

    // ---- linked records

    // The indication of a record of the table a Link column refers to (the
    // partner table of a Relation column). 0, -88 when that table is not
    // open, -162 for a column of another type.
    int32_t GetLinkedRecordText(int32_t column, int32_t recordId, std::u16string& text);
    // The record id in the linked table of the first record whose indication
    // is or follows the text; a new linked record when none follows; 0 for
    // an empty text or a column without linked table; negative on failure.
    int32_t ResolveLinkText(int32_t column, const std::u16string& text);
    // The items of a text "a/b/c" as the partner records of a Relation
    // column for the record (found by indication or inserted), with a pair
    // record in the relation table for each one not paired yet.
    int32_t SetRelationText(const uint8_t* record, int32_t column, const std::u16string& text);

    // Set by the local session; used by the engine table.
    TParentRowCheck ParentRowCheck;
    TIntegrityHook ModifyHook;
    TIntegrityHook DeleteHook;

protected:
    // The highest used index slot becomes slot when that is higher.
    void NoteUsedIndexSlot(int32_t slot);
    void SetHighestIndexSlot(int16_t slot) { highestIndexSlot_ = slot; }
    // Runs a search of an index under a read section.
    int32_t RunIndexSearch(int32_t slot, uint8_t* key, int32_t (TVlxIndexFile::*search)(uint8_t*));

private:
    // Stores an integer into an integer column: 0, or -43 (recorded with the
    // column's name) when the column's type cannot hold it.
    int32_t StoreIntegerField(uint8_t* record, int32_t column, int64_t value, bool isNull);
    // Stores a value converted to a key field's type; the field stays as it
    // is when the value cannot be converted.
    void StoreKeyValue(uint8_t* field, uint8_t type, int32_t width, const TVlxVariant& value,
                       bool nullIndicator);
    // -1, 0 or 1 for one key field of a type.
    int32_t CompareKeyField(const uint8_t* a, const uint8_t* b, int32_t width, uint8_t type,
                            bool nullIndicator, int32_t stringFlags);
    // The record number of the record a Link column refers to, the linked
    // relation's record count + 1 when there is none, -1 when the linked
    // relation is not open.
    int32_t LinkedRecordNo(int32_t column, const uint8_t* record);
    // The slot of the open index of that name, -1 when none (nothing recorded).
    int32_t FindOpenIndex(const std::string& indexName);
    // Tells every listener in list order unless notifications are held.
    void NotifyListeners(const std::function<void(IRelationListener&)>& tell);

    int32_t holdCount_ = 0;
    std::vector<IRelationListener*> listeners_;
    std::string relationName_;
    TVlxServices* services_;
    // The key orders of the indexes' comparisons, one per index file.
    std::vector<std::unique_ptr<TVlxIndexKeyOrder>> indexOrders_;
    uint32_t columnsGeneration_ = 0;
    int16_t openMode_ = 0;
    TVlxColumnDefs columns_;
    int16_t recordIdColumn_ = 0;
    uint8_t calculatedKinds_ = 0;
    std::unique_ptr<uint8_t[]> recordBuffer_;
    std::array<int8_t, 3> systemSlots_ {0, 0, 0};
    int16_t highestIndexSlot_ = -1;
    uint16_t relationNo_ = 0;
    // The last key expression compiled, and its code (empty when it did
    // not compile).
    std::string keyExpression_;
    std::string keyExpressionCode_;
    bool keyExpressionCompiled_ = false;
};

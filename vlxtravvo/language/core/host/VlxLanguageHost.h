// What the compiler and the interpreter use of their session: the session's
// open relations by local number (1..254), a record accessor per relation,
// the default evaluation context, the link table set and the root of the
// link model.  The local session implements IVlxSessionHost and its record
// accessors implement IVlxAccessor; the language sees nothing else of the
// session, so the tests run it over in-memory relations.
//
// The services object holds the host (TVlxServices::Host); without one the
// session has no tables.  Relations are reached through the relation base
// (TVlxRelation) only.
//
// Results follow the engine's rule: 0 or positive on success, a negated
// message number on failure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "VlxRelationSets.h"

class TVlxBookmarkList;
class TVlxDbContext;
class TVlxFulltextResult;
class TVlxRelation;
struct TVlxVariant;

// Access paths of an accessor.
enum : uint8_t {
    apPhysical = 0,
    apMarked = 1,
    apIndex = 2,
};

// Edit states of an accessor.
enum : uint8_t {
    esNone = 0,
    esEditing = 1,
    esInserting = 2,
};

// A record accessor: a position in one relation with its record buffer.
class IVlxAccessor {
public:
    virtual ~IVlxAccessor() = default;

    virtual TVlxRelation* GetRelation() = 0;
    virtual uint16_t GetRelationNo() = 0;
    // -1 while unpositioned, 0 only while inserting.
    virtual int32_t GetRecordNo() = 0;
    // apPhysical, apMarked or apIndex.
    virtual uint8_t GetAccessPath() = 0;
    // Negative when the accessor reads in no index order.
    virtual int16_t GetIndexSlot() = 0;
    virtual uint8_t GetEditState() = 0;

    // Index 254 reads the marked records, 255 physical order, 0..253 that
    // index.
    virtual void SetAccessPath(uint8_t mode, int32_t slot) = 0;
    // Limits the view to the keys between the bounds of an index (nullptr
    // leaves a bound open); ClearRange lifts both.
    virtual void SetRange(int32_t slot, const uint8_t* lower, const uint8_t* upper) = 0;
    virtual void ClearRange() = 0;
    virtual bool HasRange() = 0;
    // The lower (0) or upper (1) key work buffer of the current index;
    // nullptr when the accessor reads in no index order.
    virtual uint8_t* GetIndexKeyBuffer(int32_t which) = 0;
    // Makes a physical record number current: 0, or -19 when out of range.
    virtual int32_t SetRecordNo(int32_t recordNo) = 0;
    virtual void SetUnpositioned() = 0;
    // The current record lies in the relation and in the current view.
    virtual bool IsOnRecord() = 0;
    // Save and restore (last in, first out) the position, access path and
    // key buffers.
    virtual void PushState() = 0;
    virtual void PopState() = 0;

    // The current record buffer (the edit buffer while editing), loaded when
    // needed; GetRecordSize bytes of the relation.
    virtual uint8_t* GetRecordBuffer() = 0;
    virtual void CopyRecordTo(uint8_t* buffer) = 0;
    virtual void SetRecordBuffer(const uint8_t* buffer) = 0;

    // A column's value (memo and wide memo as text, blob as bytes); outside
    // mode 3 a value held by the current index key may be used.
    virtual int32_t GetFieldValue(uint8_t mode, int32_t column, TVlxVariant& value) = 0;
    // Stores a value: 0, -50 when the value cannot be stored, or another
    // negative engine result.
    virtual int32_t SetVariant(int32_t column, const TVlxVariant& value) = 0;

    // The operations below have defaults for accessors that only read in
    // physical order; the session's accessor serves them all.

    // Moves in the current view: 0, -19 at the end (and for an empty
    // relation), another negative engine result on an error.  By default
    // physical order through SetRecordNo.
    virtual int32_t First();
    virtual int32_t Next();
    virtual int32_t Prior();
    virtual int32_t Last();
    // Records in the current view; by default the relation's record count.
    virtual int32_t GetRecordCount();
    // Chooses the access path a condition is read best by: the index whose
    // range the condition narrows most (the interpreter rates it in range
    // mode), or the former path when none helps.  By default nothing.
    virtual void ChooseIndexForCondition(std::string& code);

    // Clears the record buffer, with the relation's default values when
    // asked; by default zero-filled.
    virtual void ClearRecord(bool defaults);
    // Edit state changes and writes: 0 or a negative engine result.  By
    // default refused with -187 ("This feature is not supported").
    virtual int32_t NewRecord();
    virtual int32_t Edit() = 0;
    virtual int32_t Post() = 0;
    virtual void Cancel() = 0;
    // Appends the record buffer and makes it current.
    virtual int32_t WriteNewRecord();
    // Writes the buffer over that record (0 appends).
    virtual int32_t WriteRecord(int32_t recordNo);
    // Deletes the current record and moves to the next (else the previous).
    virtual int32_t Delete();

    // The operations below serve the table built-ins; by default an
    // accessor has no marks (nullptr) and refuses the rest with -187.

    // The accessor's marked records.
    virtual TVlxBookmarkList* MarkList();
    // Sorts the marks by an order text (an index definition).
    virtual int32_t SortMarks(const std::string& order);
    // The record of the first key of the index at or after the key that
    // lies in the view: its number, or 0; exact tells whether it was equal.
    virtual int32_t FindKey(int32_t slot, const uint8_t* key, bool& exact);
    // The range of an index from texts of separated values (an empty text
    // leaves that bound open).
    virtual int32_t SetRangeText(int32_t slot, const std::u16string& lower, char16_t separator,
                                 const std::u16string& upper);
    // A column of the current record as text and back (memo and blob
    // columns through their pending values); GetWideText answers 1 for a
    // text that is not empty.
    virtual int32_t GetWideText(int32_t column, std::u16string& text);
    virtual int32_t SetWideText(int32_t column, const std::u16string& text, bool isNull);
    // A memo's 8-bit text, a wide memo's text, a blob's bytes with its
    // 2-byte type word, each cut to a maximum (-1: all); and the pending
    // values that replace them (an empty blob text empties the blob).
    virtual int32_t GetMemoString(int32_t column, std::string& text, int32_t maximum);
    virtual int32_t GetWideMemoString(int32_t column, std::u16string& text, int32_t maximum);
    virtual int32_t GetBlobString(int32_t column, std::string& bytes, int32_t maximum);
    virtual int32_t SetMemoString(int32_t column, const std::string& text);
    virtual int32_t SetWideMemoString(int32_t column, const std::u16string& text);
    virtual int32_t SetBlobString(int32_t column, const std::string& bytes);
    // A blob's byte size with its type word.
    virtual int64_t GetBlobSize(int32_t column);
    // The full-text result of the last search; nullptr when none.
    virtual TVlxFulltextResult* GetFulltextResult() const;
};

class IVlxSessionHost {
public:
    virtual ~IVlxSessionHost() = default;

    // The local number of the open relation of that name (also tried with
    // the default table extension); 0 when none is open.
    virtual int32_t FindRelation(const std::string& name) = 0;
    // nullptr when the number is out of range or the slot is empty.
    virtual TVlxRelation* GetRelation(int32_t relationNo) = 0;
    virtual int32_t GetHighestRelationNumber() = 0;
    // The session's default accessor of the relation; nullptr when none.
    virtual IVlxAccessor* GetAccessor(int32_t relationNo) = 0;
    // The context used when an evaluation has none.
    virtual TVlxDbContext& GetDefaultContext() = 0;
    // The starting table set of the compiler's CompileInSession.
    virtual TVlxRelationSet GetLinkTableSet() = 0;
    // The relation the link model is built for; the compiler saves it before
    // a compilation and restores it afterwards.
    virtual int16_t GetLinkRoot() = 0;
    virtual void SetLinkRoot(int16_t relationNo) = 0;
    // Run-time errors of assignments stay away from the language's error
    // variable while this answers true.
    virtual bool KeepsAssignmentErrors() = 0;

    // The operations below serve the table built-ins.  A host without
    // engine tables keeps the defaults: false, empty, or -187 ("This
    // feature is not supported").

    // The relation is a table of the engine's own files (not a view or a
    // relation under a second name).
    virtual bool IsEngineTable(int32_t relationNo);
    // The folder of an engine table's files, with a trailing separator.
    virtual std::string GetTableFolder(int32_t relationNo);
    // The session's transaction: 0, or -183 when one is active already;
    // ending one commits or rolls back every table that took part.
    virtual int32_t StartTransaction();
    virtual int32_t EndTransaction(bool commit);
    // A new table with the columns, keys and level of an open relation; a
    // level of 0 or below takes the relation's.  0 or negative.
    virtual int32_t CreateTableLike(int32_t relationNo, const std::u16string& name, int16_t level,
                                    int32_t firstRecordId);
    // Rebuilds every user index of an engine table; 0 or the first failure.
    virtual int32_t RebuildIndexes(int32_t relationNo);
    // Redefines the first or second user index of a relation table over
    // its record-id link column 1 or 2 and rebuilds it.
    virtual int32_t RebuildLinkIndex(int32_t relationNo, int32_t linkColumn, int32_t option);
    // Drops an index and its file; 0 or negative (reported with its name).
    virtual int32_t DropIndex(int32_t relationNo, int32_t slot);
    // Under the table's write lock: start 0 answers the next auto-increment
    // value, any other start becomes the next value (answer 0).  Negative
    // when the lock or the table fails.
    virtual int32_t AutoIncrement(int32_t relationNo, int32_t start);
    // The table exported to a dBase file (".dbf"), and a dBase file read
    // into a table: 0 or negative, the failure recorded in the session.
    virtual int32_t ExportDBase(int32_t relationNo, const std::string& fileName, int32_t option, bool flag);
    virtual int32_t ImportDBase(const std::string& dbaseFile, const std::string& tableFile);
    // The built-in "Halt" sets the session's halt flag.
    virtual void SetHalted(bool halted);
    // Record scans over related tables: the combinations of records of the
    // relations of a set (the context's current relation fixed to its
    // current record) along the session's links, one call of `row` per
    // combination, standing on its records, until `row` answers false.
    // 0, or negative (-187 when the host has no link model).
    virtual int32_t ScanCombinations(TVlxDbContext& context, const TVlxRelationSet& relations,
                                     const std::function<bool()>& row);
};

namespace VlxLanguageHost {

// The relation of a number when it is open or has its columns (a table
// being created), else nullptr.
TVlxRelation* OpenRelation(IVlxSessionHost* host, int32_t relationNo);

} // namespace VlxLanguageHost

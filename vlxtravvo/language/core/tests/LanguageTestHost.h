// Test support for the compiler and the interpreter: a session host over
// in-memory relations (the relations' test relation on real index files),
// a record accessor for them, and a fixture with a session's services
// object whose language is installed.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "VlxDbContext.h"
#include "VlxLanguageHost.h"
#include "VlxMemoryRelation.h"
#include "VlxRelationTesting.h"
#include "VlxServices.h"

class TVlxCoreCoder;
class TVlxCoreSolver;

// A record accessor over a relation in physical order: the current record
// is read into a buffer of its own; Edit/Post write it back.
class TTestAccessor : public IVlxAccessor {
public:
    TTestAccessor(TVlxRelation& relation, uint16_t relationNo);

    TVlxRelation* GetRelation() override { return &relation_; }
    uint16_t GetRelationNo() override { return relationNo_; }
    int32_t GetRecordNo() override { return recordNo_; }
    uint8_t GetAccessPath() override { return path_; }
    int16_t GetIndexSlot() override { return slot_; }
    uint8_t GetEditState() override { return editState_; }
    // Index order is remembered (the records are read in physical order all
    // the same); ranges are kept for the tests to look at.
    void SetAccessPath(uint8_t mode, int32_t slot) override;
    void SetRange(int32_t slot, const uint8_t* lower, const uint8_t* upper) override;
    void ClearRange() override;
    bool HasRange() override { return ranged_; }
    uint8_t* GetIndexKeyBuffer(int32_t) override { return nullptr; }
    int32_t SetRecordNo(int32_t recordNo) override;
    void SetUnpositioned() override { recordNo_ = -1; }
    bool IsOnRecord() override { return recordNo_ >= 1 && recordNo_ <= relation_.GetRecordCount(); }
    void PushState() override { saved_.push_back(recordNo_); }
    void PopState() override;
    uint8_t* GetRecordBuffer() override { return buffer_.data(); }
    void CopyRecordTo(uint8_t* buffer) override;
    void SetRecordBuffer(const uint8_t* buffer) override;
    int32_t GetFieldValue(uint8_t mode, int32_t column, TVlxVariant& value) override;
    int32_t SetVariant(int32_t column, const TVlxVariant& value) override;
    int32_t First() override { return SetRecordNo(1); }
    int32_t Next() override { return SetRecordNo(recordNo_ + 1); }
    int32_t Prior() override { return recordNo_ > 1 ? SetRecordNo(recordNo_ - 1) : -19; }
    int32_t Last() override { return SetRecordNo(relation_.GetRecordCount()); }
    int32_t GetRecordCount() override { return relation_.GetRecordCount(); }
    void ChooseIndexForCondition(std::string&) override {}
    void ClearRecord(bool) override { std::fill(buffer_.begin(), buffer_.end(), 0); }
    int32_t NewRecord() override;
    int32_t Edit() override;
    int32_t Post() override;
    void Cancel() override;
    int32_t WriteNewRecord() override;
    int32_t WriteRecord(int32_t recordNo) override;
    int32_t Delete() override;

    // Reads of the record buffer; counted so that tests see them.
    int32_t Reads = 0;
    // When not 0, the next move answers it and stays where it is.
    int32_t MoveFailure = 0;
    // The keys of the last range (empty for an open bound).
    std::vector<uint8_t> RangeLower;
    std::vector<uint8_t> RangeUpper;

private:
    TVlxRelation& relation_;
    uint16_t relationNo_;
    int32_t recordNo_ = -1;
    uint8_t editState_ = esNone;
    uint8_t path_ = apPhysical;
    int16_t slot_ = -1;
    bool ranged_ = false;
    std::vector<uint8_t> buffer_;
    std::vector<int32_t> saved_;
};

class TTestHost : public IVlxSessionHost {
public:
    // Registers an open relation under the next number; binds its accessor
    // in the default context and adds it to the link table set.
    int32_t Add(TVlxRelation& relation);
    TTestAccessor& Accessor(int32_t relationNo) { return *accessors_[relationNo]; }

    int32_t FindRelation(const std::string& name) override;
    TVlxRelation* GetRelation(int32_t relationNo) override;
    int32_t GetHighestRelationNumber() override { return static_cast<int32_t>(relations_.size()); }
    IVlxAccessor* GetAccessor(int32_t relationNo) override;
    TVlxDbContext& GetDefaultContext() override { return context_; }
    TVlxRelationSet GetLinkTableSet() override { return linkTables_; }
    int16_t GetLinkRoot() override { return root_; }
    void SetLinkRoot(int16_t relationNo) override { root_ = relationNo; }
    bool KeepsAssignmentErrors() override { return false; }

private:
    std::vector<TVlxRelation*> relations_;
    std::vector<std::unique_ptr<TTestAccessor>> accessors_ = {};
    TVlxDbContext context_ {this};
    TVlxRelationSet linkTables_ {};
    int16_t root_ = 0;
};

// A session's services object with the language installed and a host over
// in-memory relations.
class TLanguageFixture {
public:
    TLanguageFixture();
    ~TLanguageFixture();

    TVlxServices Services {1};
    TTestHost Host;
    TVlxTestFolder Folder;

    TVlxCoreCoder& Coder();
    TVlxCoreSolver& Solver();

    // A new in-memory relation of that name and level with its columns,
    // opened and registered with the host; its number.
    int32_t AddTable(const std::string& name, std::vector<std::unique_ptr<TVlxColumnDef>> columns,
                     int16_t level = 4, std::vector<TVlxMemoryRelation::TIndexDef> indexes = {});
    TVlxMemoryRelation& Table(int32_t relationNo) { return *tables_[static_cast<size_t>(relationNo - 1)]; }

    // Compiles a text in the session: the result, the code in code.
    int16_t Compile(const std::u16string& text, std::string& code, int16_t currentTable = 0);
    // Compiles and evaluates in a mode: the error state, the value in value.
    int16_t Evaluate(const std::u16string& text, TVlxVariant& value, uint8_t mode = 3);
    // The engine message of the session's error state.
    std::string Message();
    // Compiles and evaluates a text: its value as text ("NULL", "(empty)";
    // " (not now)" after a value that is not available in the mode), or
    // "error <n> <message>".
    std::string Result(const std::u16string& text, uint8_t mode = 3, int16_t currentTable = 0);

private:
    std::vector<std::unique_ptr<TVlxMemoryRelation>> tables_;
};

// Columns for AddTable.
std::unique_ptr<TVlxColumnDef> IntColumn(const std::string& name);
std::unique_ptr<TVlxColumnDef> StringColumn(const std::string& name, int32_t length);
std::unique_ptr<TVlxColumnDef> FloatColumn(const std::string& name);
std::unique_ptr<TVlxColumnDef> DateColumn(const std::string& name);
std::unique_ptr<TVlxColumnDef> Int16Column(const std::string& name);
std::unique_ptr<TVlxColumnDef> RecordIdColumn(const std::string& name);
std::unique_ptr<TVlxColumnDef> LinkColumn(const std::string& name, const std::string& table);
std::unique_ptr<TVlxColumnDef> EnumColumn(const std::string& name, const std::vector<std::string>& items);
std::unique_ptr<TVlxColumnDef> MemoColumn(const std::string& name);

// Code bytes as hex, "43 2C 01".
std::string Hex(const std::string& bytes);
// Hex text back to bytes.
std::string Bytes(const std::string& hex);

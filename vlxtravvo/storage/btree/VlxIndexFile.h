// One index of a table: a B-tree whose keys are built from record fields,
// with the index's description kept in the tree header's user area.
//
// A key description is 256 entries of 5 bytes: column (16-bit, bit 15 set for
// a descending field, 0 ends the list), field length (16-bit) and field type
// (byte). An expression key has column 0xFFFF in entry 1 and, as a
// length-prefixed 8-bit text, the expression at byte 10. An index key is
// {record number (signed 32-bit), key fields}: key size + 4 bytes.
//
// Results: 0 success; 1 not found or already present; negative codes are
// errors (-1 the index could not be opened, -2 the file could not be opened,
// -61 too many fields for the level, else the negated B-tree error state or
// what the access callback answered).
#pragma once

#include "VlxBTree.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using TVlxKeyDescription = std::array<uint8_t, 1280>;

namespace VlxIndexFile {
constexpr int32_t DescriptionEntries = 256;
constexpr int32_t ShortDescriptionEntries = 10;
constexpr uint16_t ExpressionColumn = 0xFFFF;

// Entry n (1-based) of a description.
uint16_t KeyFieldColumn(const uint8_t* description, int32_t n);
uint16_t KeyFieldLength(const uint8_t* description, int32_t n);
uint8_t KeyFieldType(const uint8_t* description, int32_t n);
void SetKeyField(uint8_t* description, int32_t n, uint16_t column, uint16_t length, uint8_t type);
bool IsExpressionKey(const uint8_t* description);
// Sum of the field lengths; 256 for an expression key.
int32_t KeySize(const uint8_t* description);
// Entries before the first column 0; 1 for an expression key.
int32_t KeyFieldCount(const uint8_t* description);
// KeySize + 4 (the record number).
int32_t KeyEntrySize(const uint8_t* description);
// Zeroes a key buffer's fields after its record number.
void ClearKey(uint8_t* key, int32_t keyBufferSize);
void CopyKey(uint8_t* destination, const uint8_t* source, int32_t count);
} // namespace VlxIndexFile

class TVlxIndexFile : public TObject {
public:
    // Asks for read or write access to the table: 0 or a negated error code.
    using TAccessFunc = int32_t (*)(void* userData, bool write);
    using TReleaseFunc = void (*)(void* userData, bool write);
    using TErrorFunc = void (*)(void* userData, int32_t code, const std::string& indexName);
    // Hands in the keys the owner holds back for this index: 0 or a
    // negated error code.
    using TPendingFunc = int32_t (*)(void* userData, TVlxIndexFile& index);

    // Creates the B-tree over the client storage (owned).
    explicit TVlxIndexFile(TVlxClientStorage* storage);
    ~TVlxIndexFile() override;

    // Below level 4 only expression keys may have more than 10 fields (-61).
    int32_t SetKeyDescription(const uint8_t* description);
    int32_t SetShortKeyDescription(const uint8_t* description);
    void SetUnique() { unique_ = true; }
    void SetPrimary() { primary_ = unique_ = true; }
    void SetKind(uint8_t kind) { kind_ = kind; }
    void SetLevel(int16_t level) { tree_->SetLevel(level); }
    void SetAccessFuncs(TAccessFunc access, void* accessData, TReleaseFunc release, void* releaseData);
    void SetErrorFunc(TErrorFunc error, void* userData);
    void SetCompareFunc(TVlxBTreeCompare compare, void* userData);
    // While set, the first use of the tree through this object (any key
    // operation, the entry count, emptying, flushing or closing) calls the
    // function once and clears it; nullptr clears it at once.
    void SetPendingFunc(TPendingFunc pending, void* userData);

    std::string IndexName;
    std::string FileName;
    bool ReadOnly = false;
    bool Exclusive = false;

    int32_t CreateIndex(int32_t nodeSize);
    int32_t Open();
    int32_t Close();
    int32_t Flush();

    // With read access, for callers that already hold the table's write lock.
    int32_t AddKey(const uint8_t* key);
    int32_t InsertKey(const uint8_t* key);
    // As AddKey, asking admit (TVlxBTree::InsertAdmitted) before the index
    // changes: 0 added, 1 when the key is there already or not admitted
    // (the index unchanged), negative on an error.
    int32_t AddAdmittedKey(const uint8_t* key, const TVlxBTree::TAdmit& admit);
    int32_t DeleteKey(const uint8_t* key);
    // TVlxBTree::ReplaceInPlace with write access: 0 when the new key took
    // the old one's place, 1 when that cannot be done in place (nothing
    // changed), negative on an error.
    int32_t ReplaceKey(const uint8_t* oldKey, const uint8_t* newKey);
    int32_t FindFirst(uint8_t* key);
    int32_t FindLast(uint8_t* key);
    int32_t FindNext(uint8_t* key);
    int32_t FindPrior(uint8_t* key);
    int32_t FindNearest(uint8_t* key);
    // The key's position in the tree (TVlxBTree::GetKeyPosition), counting
    // keys that still wait to go in; 0 for an empty tree or an error.
    int32_t GetKeyPosition(const uint8_t* key);
    int32_t EmptyIndex();
    // Fills the empty index bottom-up from count keys in ascending order,
    // each handed out by next (TVlxBTree::BeginLoad), with read access like
    // AddKey; the entry count grows by count. A next that answers nullptr
    // early fails the load.
    int32_t LoadKeys(int32_t count, const std::function<const uint8_t*()>& next);
    // Adds count keys handed out by next in ascending order within one
    // access, like AddKey: a tree without nodes is filled bottom-up by
    // LoadKeys, noting in the state byte neighbours with equal fields; else
    // the keys are inserted one after another, each next to the one before.
    // The entry count grows by the keys added. 0, 1 when a key is in the
    // index already (the keys before it stay added), or the negated error
    // state.
    int32_t AddSortedKeys(int32_t count, const std::function<const uint8_t*()>& next);
    // Notes in the state byte that two keys have equal fields, as an
    // insert's comparison does when it meets such keys.
    void NoteEqualKeyFields() { WriteState(0); }
    // Drop the changes not written, the count's too.
    void DiscardChanges();
    void Refresh();
    void Reopen() { tree_->Reopen(); }

    // Answers in brackets when the index is not open.
    bool IsAscendingField(int32_t n) const; // (false)
    int32_t FieldLength(int32_t n) const;   // (-1)
    int32_t FieldType(int32_t n) const;     // (157)
    int32_t FieldColumn(int32_t n) const;   // bit 15 cleared
    bool IsExpressionIndex() const;         // (false)
    bool IsSystemIndex() const { return kind_ == 3 || kind_ == 4; }
    bool IsUnique() const { return unique_ || primary_; }
    bool IsPrimary() const { return primary_; }
    bool IsOpen() const { return open_; }
    bool IsDamaged() const { return damaged_; }
    // Set by the owner for an index that must not be used until it is
    // repaired (a successful Open or CreateIndex clears it).
    void SetDamaged(bool damaged) { damaged_ = damaged; }
    int16_t GetLevel() const { return tree_->GetLevel(); }
    int32_t KeyBufferSize() const { return keyBufferSize_; }
    int32_t KeyFieldCount() const { return fieldCount_; }
    const std::u16string& ExpressionText() const { return expression_; }
    const TVlxKeyDescription& KeyDescription() const { return description_; }
    // While set, a key added or taken away is counted here and the header's
    // entry count is written by SettleCount, which the owner calls when its
    // write access ends, and before the count is read, the index is flushed,
    // emptied or closed; not set, each key operation writes it.
    void SetCountSettled(bool byOwner);
    void SettleCount();
    // Buffer i (0 to 4), allocated on first use.
    uint8_t* KeyBuffer(int32_t i);
    // The header's entry count and state byte (0 when not open).
    int32_t EntryCount();
    uint8_t StateByte();
    TVlxBTree& Tree() { return *tree_; }

private:
    enum class Op { Insert, InsertAdmitted, Delete, Replace, First, Last, Next, Prior, Nearest };

    bool NewForm() const { return tree_->IsNewForm(); }
    int32_t StateOffset() const { return NewForm() ? 4 : 50; }
    int32_t CountOffset() const { return NewForm() ? 0 : 51; }
    void DeriveFromDescription();
    int32_t WriteHeader();
    bool ReadHeader();
    void WriteCount(int32_t value);
    void WriteState(uint8_t value);
    // newKey: the key that replaces `key` (Op::Replace only); admit: the
    // question of Op::InsertAdmitted.
    int32_t Run(Op op, uint8_t* key, bool write, const uint8_t* newKey = nullptr,
                const TVlxBTree::TAdmit* admit = nullptr);
    // After a tree operation that answered 2: the negated error state, a
    // damaged tree reported with the code given.
    int32_t TreeFailure(int32_t damageCode);
    // Calls the pending function, if set: 0 or its failure.
    int32_t TakePending();

    std::unique_ptr<TVlxBTree> tree_;
    uint8_t kind_ = 0;
    TVlxKeyDescription description_ {};
    bool unique_ = false;
    bool primary_ = false;
    int32_t keyBufferSize_ = 4;
    bool expressionKey_ = false;
    int32_t fieldCount_ = 0;
    std::u16string expression_;
    std::vector<uint8_t> keyBuffers_[5];
    TAccessFunc access_ = nullptr;
    void* accessData_ = nullptr;
    TReleaseFunc release_ = nullptr;
    void* releaseData_ = nullptr;
    TErrorFunc error_ = nullptr;
    void* errorData_ = nullptr;
    TVlxBTreeCompare compare_ = nullptr;
    void* compareData_ = nullptr;
    TPendingFunc pending_ = nullptr;
    void* pendingData_ = nullptr;
    bool countSettledByOwner_ = false;
    // Keys added less keys taken away since the header's count was written.
    int32_t unsettledCount_ = 0;
    bool open_ = false;
    bool damaged_ = false;
};

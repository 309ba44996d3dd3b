// Index files: key descriptions, the index header in the tree's user area in
// the old (levels 1 to 3) and the new form, and the tree operations run under
// the table's access callbacks.
#include "VlxIndexFile.h"

#include "kxByteOrder.h"
#include "kxReleaseGuard.h"

#include <cstring>

namespace {
// The old header is 57 bytes: ten 5-byte key entries (0 to 49), one byte at 50, a 32-bit value at
// 51 and the 16-bit key buffer size at 55.
constexpr int32_t OldHeaderSize = 57;

// The table's access, taken for one operation, given back on every path: a
// key source may throw (a sorter that cannot read its file).
auto AccessHold(TVlxIndexFile::TReleaseFunc release, void* userData, bool write)
{
    // The values are captured by copy, so the release gets the same write flag the access was
    // taken with. Without a release function the guard does nothing.
    return TkxReleaseGuard([=] {
        if (release)
            release(userData, write);
    });
}
} // namespace

// ---------------------------------------------------------------- descriptions

uint16_t VlxIndexFile::KeyFieldColumn(const uint8_t* description, int32_t n)
{
    // Entries count from 1 and take 5 bytes: a 16-bit column, a 16-bit length, a type byte. Entry
    // 3 thus starts at byte 10.
    return uint16_t(kxLE::GetU16(description + (n - 1) * 5));
}

uint16_t VlxIndexFile::KeyFieldLength(const uint8_t* description, int32_t n)
{
    return uint16_t(kxLE::GetU16(description + (n - 1) * 5 + 2));
}

uint8_t VlxIndexFile::KeyFieldType(const uint8_t* description, int32_t n)
{
    return description[(n - 1) * 5 + 4];
}

void VlxIndexFile::SetKeyField(uint8_t* description, int32_t n, uint16_t column, uint16_t length,
                               uint8_t type)
{
    uint8_t* at = description + (n - 1) * 5;
    kxLE::PutU16(at, column);
    kxLE::PutU16(at + 2, length);
    at[4] = type;
}

bool VlxIndexFile::IsExpressionKey(const uint8_t* description)
{
    return KeyFieldColumn(description, 1) == ExpressionColumn;
}

int32_t VlxIndexFile::KeyFieldCount(const uint8_t* description)
{
    // After its first entry an expression description holds text, which must not be read as
    // further columns.
    if (IsExpressionKey(description))
        return 1;
    int32_t n = 0;
    // The bound is tested first, so a completely filled description is not read past its last
    // entry. Otherwise the first zero column ends the list.
    while (n < DescriptionEntries && KeyFieldColumn(description, n + 1) != 0)
        ++n;
    return n;
}

int32_t VlxIndexFile::KeySize(const uint8_t* description)
{
    // Expression keys have a fixed size; the length stored in their entry plays no part in it.
    if (IsExpressionKey(description))
        return 256;
    int32_t size = 0;
    // Two fields of 4 and 20 bytes give a key of 24 bytes, and KeyEntrySize makes that 28.
    for (int32_t n = 1, count = KeyFieldCount(description); n <= count; ++n)
        size += KeyFieldLength(description, n);
    return size;
}

int32_t VlxIndexFile::KeyEntrySize(const uint8_t* description)
{
    return KeySize(description) + 4;
}

void VlxIndexFile::ClearKey(uint8_t* key, int32_t keyBufferSize)
{
    // The first four bytes of a key buffer stay as they are. The test also keeps a smaller size
    // from turning into a huge unsigned length.
    if (keyBufferSize > 4)
        std::memset(key + 4, 0, size_t(keyBufferSize - 4));
}

void VlxIndexFile::CopyKey(uint8_t* destination, const uint8_t* source, int32_t count)
{
    // A move rather than a copy: the two keys may overlap in one buffer.
    std::memmove(destination, source, size_t(count));
}

// ---------------------------------------------------------------- the index

TVlxIndexFile::TVlxIndexFile(TVlxClientStorage* storage) : tree_(std::make_unique<TVlxBTree>(storage)) {}

TVlxIndexFile::~TVlxIndexFile() = default;

int32_t TVlxIndexFile::SetKeyDescription(const uint8_t* description)
{
    using namespace VlxIndexFile;
    // The old form has room for the short entries only, so a field after them is refused before
    // anything of the present description changes.
    if (!NewForm() && !IsExpressionKey(description)
        && KeyFieldColumn(description, ShortDescriptionEntries + 1) != 0)
        return -61;
    // The whole array is copied, so the caller must pass a description of full length. Shorter
    // ones go through SetShortKeyDescription, which fills the rest.
    std::memcpy(description_.data(), description, description_.size());
    DeriveFromDescription();
    return 0;
}

int32_t TVlxIndexFile::SetShortKeyDescription(const uint8_t* description)
{
    // Zeros behind the short entries give column 0 there, which ends the field count.
    TVlxKeyDescription full {};
    std::memcpy(full.data(), description, size_t(VlxIndexFile::ShortDescriptionEntries) * 5);
    return SetKeyDescription(full.data());
}

void TVlxIndexFile::DeriveFromDescription()
{
    using namespace VlxIndexFile;
    // These members are computed from the description and must be derived again whenever its
    // fields change; key buffers and header sizes depend on them.
    expressionKey_ = IsExpressionKey(description_.data());
    fieldCount_ = VlxIndexFile::KeyFieldCount(description_.data());
    keyBufferSize_ = KeyEntrySize(description_.data());
    expression_.clear();
    if (expressionKey_) {
        // Byte 10 holds the number of characters and the text starts at byte 11, one byte a
        // character, widened here to 16 bits.
        const int32_t length = description_[10];
        for (int32_t i = 0; i < length; ++i)
            expression_.push_back(char16_t(description_[size_t(11 + i)]));
    }
}

void TVlxIndexFile::SetAccessFuncs(TAccessFunc access, void* accessData, TReleaseFunc release,
                                   void* releaseData)
{
    // A result other than 0 from the access function refuses the operation and is returned to its
    // caller; the release function is not called then.
    access_ = access;
    accessData_ = accessData;
    release_ = release;
    releaseData_ = releaseData;
}

void TVlxIndexFile::SetErrorFunc(TErrorFunc error, void* userData)
{
    error_ = error;
    errorData_ = userData;
}

void TVlxIndexFile::SetPendingFunc(TPendingFunc pending, void* userData)
{
    pending_ = pending;
    pendingData_ = userData;
}

int32_t TVlxIndexFile::TreeFailure(int32_t damageCode)
{
    // Only damage goes to the error function. Other states, such as a full tree, are just returned
    // negated, and a failure that left no state counts as damage.
    const int16_t state = tree_->GetErrorState();
    if (state == TVlxBTree::esDamaged && error_)
        error_(errorData_, damageCode, IndexName);
    return state != 0 ? -state : -TVlxBTree::esDamaged;
}

int32_t TVlxIndexFile::TakePending()
{
    if (pending_ == nullptr)
        return 0;
    // The function is forgotten before it is called: it receives this index, and operations it
    // runs here come through TakePending again. It therefore runs once for each time it is set.
    const TPendingFunc pending = pending_;
    pending_ = nullptr;
    return pending(pendingData_, *this);
}

void TVlxIndexFile::SetCompareFunc(TVlxBTreeCompare compare, void* userData)
{
    compare_ = compare;
    compareData_ = userData;
    tree_->SetCompareFunc(description_.data(), compare_, compareData_);
}

uint8_t* TVlxIndexFile::KeyBuffer(int32_t i)
{
    if (i < 0 || i > 4)
        return nullptr;
    // The buffer is zeroed only when its size changes; otherwise the bytes of its last use remain.
    // A pointer handed out earlier ends with a change of key size or with Close.
    std::vector<uint8_t>& buffer = keyBuffers_[i];
    if (buffer.size() != size_t(keyBufferSize_))
        buffer.assign(size_t(keyBufferSize_), 0);
    return buffer.data();
}

// ---------------------------------------------------------------- header

int32_t TVlxIndexFile::WriteHeader()
{
    using namespace VlxIndexFile;
    std::vector<uint8_t> header;
    if (NewForm()) {
        if (expressionKey_) {
            // An expression header is 14 fixed bytes, two for each character and two for the key
            // buffer size: 10 characters make 36 bytes, with the size at 34.
            header.assign(size_t(2 * expression_.size() + 16), 0);
            header[9] = KeyFieldType(description_.data(), 1);
            kxLE::PutU16(&header[10], KeyFieldLength(description_.data(), 1));
            kxLE::PutU16(&header[12], int32_t(expression_.size()));
            for (size_t i = 0; i < expression_.size(); ++i)
                kxLE::PutU16(&header[14 + 2 * i], expression_[i]);
        } else {
            // Nine fixed bytes, five for each field and two for the key buffer size: two fields
            // make 21 bytes, with the size at 19.
            header.assign(size_t(5 * fieldCount_ + 11), 0);
            std::memcpy(&header[9], description_.data(), size_t(5 * fieldCount_));
        }
        kxLE::PutI32(&header[0], 0);
        header[4] = 1;
        header[5] = expressionKey_ ? 1 : 0;
        header[6] = IsUnique() ? 1 : 0;
        kxLE::PutU16(&header[7], fieldCount_);
        // The size sits in the last two bytes, at an offset that depends on the fields or the
        // text. ReadHeader computes the same offset, so both must change together.
        kxLE::PutU16(&header[header.size() - 2], keyBufferSize_);
    } else {
        header.assign(OldHeaderSize, 0);
        // The unique mark takes the 10th entry, which must then be free.
        if (IsUnique() && !expressionKey_ && fieldCount_ >= ShortDescriptionEntries)
            return -61;
        // The mark is set in the description kept in memory too. Its column is 0, so a list of
        // fields still ends before it.
        if (IsUnique())
            SetKeyField(description_.data(), 10, 0, 0, 255);
        std::memcpy(header.data(), description_.data(), 50);
        header[50] = 1;
        kxLE::PutI32(&header[51], 0);
        kxLE::PutU16(&header[55], keyBufferSize_);
    }
    // Checked before the write, so a header too large for the user area leaves that area
    // untouched.
    if (int32_t(header.size()) > tree_->UserAreaSize())
        return -98;
    if (tree_->WriteUserData(0, header.data(), int32_t(header.size())) != 0)
        return -tree_->GetErrorState();
    return 0;
}

bool TVlxIndexFile::ReadHeader()
{
    using namespace VlxIndexFile;
    const int32_t area = tree_->UserAreaSize();
    TVlxKeyDescription description {};
    if (NewForm()) {
        uint8_t fixed[14];
        // The smallest new header has 16 bytes: one field (5 + 11) or an expression without text.
        // The 14 bytes read here therefore lie inside the area.
        if (area < 16 || tree_->ReadUserData(0, fixed, 14) != 0)
            return false;
        const bool expression = fixed[5] != 0;
        const int32_t fields = kxLE::GetU16(fixed + 7);
        std::u16string text;
        int32_t size;
        if (expression) {
            const int32_t chars = kxLE::GetU16(fixed + 12);
            size = 2 * chars + 16;
            // The character count comes from the file, so the size is held against the area before
            // memory is taken or the text is read.
            if (size > area)
                return false;
            std::vector<uint8_t> bytes(size_t(2 * chars));
            if (chars > 0 && tree_->ReadUserData(14, bytes.data(), 2 * chars) != 0)
                return false;
            for (int32_t i = 0; i < chars; ++i)
                text.push_back(char16_t(kxLE::GetU16(&bytes[size_t(2 * i)])));
            SetKeyField(description.data(), 1, ExpressionColumn, uint16_t(kxLE::GetU16(fixed + 10)),
                        fixed[9]);
        } else {
            size = 5 * fields + 11;
            // The field count is limited before the read, because the entries go straight into an
            // array of fixed size.
            if (fields < 1 || fields > DescriptionEntries || size > area
                || tree_->ReadUserData(9, description.data(), 5 * fields) != 0)
                return false;
        }
        uint8_t bufferSize[2];
        if (tree_->ReadUserData(size - 2, bufferSize, 2) != 0)
            return false;
        std::memcpy(description_.data(), description.data(), description_.size());
        DeriveFromDescription();
        // The description built above has no text yet, so the derivation left the expression
        // empty. The full 16-bit text is put in afterwards.
        if (expression) {
            // The description keeps an 8-bit copy of what fits.
            expression_ = text;
            const size_t kept = std::min<size_t>(text.size(), 255);
            description_[10] = uint8_t(kept);
            for (size_t i = 0; i < kept && 11 + i < description_.size(); ++i)
                description_[11 + i] = uint8_t(text[i]);
        }
        unique_ = fixed[6] != 0;
        // Three sizes must agree: the one recorded in the header, the one computed from the fields
        // and the tree's own key size. A false result here comes after the description was
        // replaced.
        return kxLE::GetU16(bufferSize) == keyBufferSize_ && keyBufferSize_ == tree_->GetKeySize();
    }
    uint8_t header[OldHeaderSize];
    if (area < OldHeaderSize || tree_->ReadUserData(0, header, OldHeaderSize) != 0)
        return false;
    std::memcpy(description.data(), header, 50);
    const bool marker = KeyFieldColumn(description.data(), 10) == 0
        && KeyFieldLength(description.data(), 10) == 0 && KeyFieldType(description.data(), 10) == 255;
    // The mark is taken out while the fields are derived and put back afterwards, so the
    // description in memory matches what WriteHeader leaves for a unique index.
    if (marker)
        SetKeyField(description.data(), 10, 0, 0, 0);
    std::memcpy(description_.data(), description.data(), description_.size());
    DeriveFromDescription();
    if (marker)
        SetKeyField(description_.data(), 10, 0, 0, 255);
    // The old form can only switch uniqueness on: a setting made before the open stays without the
    // mark. The new form takes the header's value.
    unique_ = unique_ || marker;
    return kxLE::GetU16(header + 55) == keyBufferSize_ && keyBufferSize_ == tree_->GetKeySize();
}

int32_t TVlxIndexFile::EntryCount()
{
    // Pending work may add or remove keys, and the stored number lacks the changes not yet
    // settled, so both come before the read.
    TakePending();
    SettleCount();
    uint8_t bytes[4];
    if (!open_ || tree_->ReadUserData(CountOffset(), bytes, 4) != 0)
        return 0;
    return kxLE::GetI32(bytes);
}

uint8_t TVlxIndexFile::StateByte()
{
    uint8_t state = 0;
    if (!open_ || tree_->ReadUserData(StateOffset(), &state, 1) != 0)
        return 0;
    return state;
}

void TVlxIndexFile::WriteCount(int32_t value)
{
    // EntryCount also settles what is outstanding, so no older change is added on top of the value
    // written here. An equal value causes no write.
    if (EntryCount() == value)
        return;
    uint8_t bytes[4];
    kxLE::PutI32(bytes, value);
    tree_->WriteUserData(CountOffset(), bytes, 4);
}

void TVlxIndexFile::SetCountSettled(bool byOwner)
{
    // When the index takes the settling back, what had gathered under the owner is written first.
    if (!byOwner)
        SettleCount();
    countSettledByOwner_ = byOwner;
}

void TVlxIndexFile::SettleCount()
{
    if (unsettledCount_ == 0)
        return;
    // The change is taken out before it is applied, so it cannot be added twice. Three inserts and
    // one deletion leave 2, turning a stored 40 into 42.
    const int32_t change = unsettledCount_;
    unsettledCount_ = 0;
    if (!open_)
        return;
    uint8_t bytes[4];
    if (tree_->ReadUserData(CountOffset(), bytes, 4) != 0)
        return;
    kxLE::PutI32(bytes, kxLE::GetI32(bytes) + change);
    tree_->WriteUserData(CountOffset(), bytes, 4);
}

void TVlxIndexFile::DiscardChanges()
{
    // The unsettled change belongs to the keys being thrown away; kept, it would later be added to
    // a count that no longer includes them.
    unsettledCount_ = 0;
    tree_->DiscardChanges();
}

void TVlxIndexFile::Refresh()
{
    // The unsettled change is dropped, not written; one that is to be kept must be settled before
    // this call.
    unsettledCount_ = 0;
    tree_->Refresh();
}

void TVlxIndexFile::WriteState(uint8_t value)
{
    if (StateByte() != value)
        tree_->WriteUserData(StateOffset(), &value, 1);
}

// ---------------------------------------------------------------- file

int32_t TVlxIndexFile::CreateIndex(int32_t nodeSize)
{
    Close();
    unsettledCount_ = 0;
    tree_->CreateFile(FileName, nodeSize, keyBufferSize_);
    if (tree_->GetErrorState() != 0)
        return -tree_->GetErrorState();
    const int32_t written = WriteHeader();
    // Without a header the tree is closed again and the index stays closed, as Close above has
    // cleared the open mark.
    if (written != 0) {
        tree_->Close();
        return written;
    }
    tree_->SetCompareFunc(description_.data(), compare_, compareData_);
    open_ = true;
    damaged_ = false;
    return 0;
}

int32_t TVlxIndexFile::Open()
{
    // An index already open succeeds without asking for access.
    if (open_)
        return 0;
    if (access_) {
        const int32_t granted = access_(accessData_, false);
        if (granted != 0)
            return granted;
    }
    auto hold = AccessHold(release_, releaseData_, false);
    unsettledCount_ = 0;
    const int32_t opened = tree_->OpenFile(FileName, ReadOnly, Exclusive);
    hold.Release();
    // A failed open and a header that does not fit end alike: tree closed, index marked damaged,
    // -2. A refused access returned earlier and leaves the mark alone.
    if (opened != 0 || !ReadHeader()) {
        tree_->Close();
        damaged_ = true;
        return -2;
    }
    tree_->SetCompareFunc(description_.data(), compare_, compareData_);
    open_ = true;
    damaged_ = false;
    return 0;
}

int32_t TVlxIndexFile::Close()
{
    if (open_) {
        // Both work on the open tree, so they must come before the open mark is cleared.
        TakePending();
        SettleCount();
    }
    // Swapping with an empty vector gives the memory back, which clearing would not. Pointers from
    // KeyBuffer end here, even if the index was not open.
    for (auto& buffer : keyBuffers_)
        std::vector<uint8_t>().swap(buffer);
    if (!open_)
        return 0;
    open_ = false;
    // The state is noted first so that an error already standing before the close is not reported
    // as the close's own.
    const int16_t before = tree_->GetErrorState();
    tree_->Close();
    const int16_t state = tree_->GetErrorState();
    if (state != 0 && state != before) {
        if (error_)
            error_(errorData_, 10, IndexName);
        return -state;
    }
    return 0;
}

int32_t TVlxIndexFile::Flush()
{
    if (!open_ || ReadOnly)
        return 0;
    if (const int32_t pending = TakePending(); pending < 0)
        return pending;
    SettleCount();
    // An older error is cleared so that the result speaks of this flush.
    tree_->SetErrorState(0);
    tree_->Flush();
    return -tree_->GetErrorState();
}

int32_t TVlxIndexFile::GetKeyPosition(const uint8_t* key)
{
    if (!open_ || TakePending() < 0)
        return 0;
    return tree_->GetKeyPosition(key);
}

int32_t TVlxIndexFile::EmptyIndex()
{
    if (!open_ && Open() != 0)
        return -1;
    if (const int32_t pending = TakePending(); pending < 0)
        return pending;
    // Changes not yet settled concern keys that are about to go; the count is set to 0 below.
    unsettledCount_ = 0;
    tree_->Clear();
    if (tree_->GetErrorState() != 0)
        return -tree_->GetErrorState();
    // 1 is the state in which no equal fields have been noted; a comparison that meets some turns
    // it to 0.
    WriteState(1);
    WriteCount(0);
    return -tree_->GetErrorState();
}

int32_t TVlxIndexFile::LoadKeys(int32_t count, const std::function<const uint8_t*()>& next)
{
    if (!open_ && Open() != 0)
        return -1;
    if (const int32_t pending = TakePending(); pending < 0)
        return pending;
    if (access_) {
        const int32_t granted = access_(accessData_, false);
        if (granted != 0)
            return granted;
    }
    auto hold = AccessHold(release_, releaseData_, false);
    int32_t result = tree_->BeginLoad(count);
    for (int32_t i = 0; i < count && result == 0; ++i)
        if (const uint8_t* key = next())
            result = tree_->LoadKey(key);
        else
            break;
    if (result == 0)
        result = tree_->EndLoad();
    // Only 2 stands for a failure whose reason lies in the tree's error state; other results pass
    // through as they are.
    if (result == 2)
        result = TreeFailure(90);
    hold.Release();
    if (result == 0 && count > 0)
        WriteCount(EntryCount() + count);
    return result;
}

// ---------------------------------------------------------------- operations

int32_t TVlxIndexFile::Run(Op op, uint8_t* key, bool write, const uint8_t* newKey,
                          const TVlxBTree::TAdmit* admit)
{
    if (!open_ && Open() != 0)
        return -1;
    if (const int32_t pending = TakePending(); pending < 0)
        return pending;
    const bool inserts = op == Op::Insert || op == Op::InsertAdmitted;
    const bool changes = inserts || op == Op::Delete || op == Op::Replace;
    // A search in an empty tree answers 1, nothing found, without taking the access. Changes go
    // on, since an insert creates the first node.
    if (!changes && tree_->GetHeight() == 0)
        return 1;
    if (access_) {
        // The guard is made only after access was granted, so a refusal does not call the release.
        const int32_t granted = access_(accessData_, write);
        if (granted != 0)
            return granted;
    }
    auto hold = AccessHold(release_, releaseData_, write);
    int32_t result = 0;
    switch (op) {
    case Op::Insert: {
        // The state byte goes into the tree's compare byte, where comparisons note equal fields,
        // and is written back only if it changed. Here that happens even when the key was already
        // present.
        const uint8_t state = StateByte();
        tree_->CompareByte = state;
        result = tree_->Insert(key);
        if (tree_->CompareByte != state)
            WriteState(tree_->CompareByte);
        break;
    }
    case Op::InsertAdmitted: {
        // Equal fields that kept the key out are not in the index.
        const uint8_t state = StateByte();
        tree_->CompareByte = state;
        result = tree_->InsertAdmitted(key, *admit);
        if (result == 0 && tree_->CompareByte != state)
            WriteState(tree_->CompareByte);
        break;
    }
    case Op::Delete:
        result = tree_->Delete(key);
        break;
    case Op::Replace: {
        // The comparisons with the neighbours note equal fields as an
        // insert's would.
        const uint8_t state = StateByte();
        tree_->CompareByte = state;
        result = tree_->ReplaceInPlace(key, newKey);
        if (result == 0 && tree_->CompareByte != state)
            WriteState(tree_->CompareByte);
        break;
    }
    case Op::First:
        result = tree_->FindFirst(key);
        break;
    case Op::Last:
        result = tree_->FindLast(key);
        break;
    case Op::Next:
        result = tree_->FindNext(key);
        break;
    case Op::Prior:
        result = tree_->FindPrior(key);
        break;
    case Op::Nearest:
        result = tree_->FindNearest(key);
        break;
    }
    // The damage code tells a change (90) from a search (91). A result of 1, such as a key not
    // found or already present, is no failure.
    if (result == 2)
        result = TreeFailure(changes ? 90 : 91);
    // Counted before the access ends: an owner that settles the count when
    // its write access ends may do so in the release.
    if (result == 0 && (inserts || op == Op::Delete)) {
        // A replacement leaves the number of keys as it was, so only inserts and deletions count.
        // With an owner settling, the changes add up until it does so.
        unsettledCount_ += inserts ? 1 : -1;
        if (!countSettledByOwner_)
            SettleCount();
    }
    hold.Release();
    return result;
}

int32_t TVlxIndexFile::AddSortedKeys(int32_t count, const std::function<const uint8_t*()>& next)
{
    if (count <= 0)
        return 0;
    if (!open_ && Open() != 0)
        return -1;
    if (const int32_t pending = TakePending(); pending < 0)
        return pending;
    // Only a tree that has used no node is loaded in bulk; one emptied by deletions still has
    // nodes and takes the inserts below. LoadKeys asks for the access itself, so none is taken
    // before this branch.
    if (tree_->GetHeight() == 0 && tree_->GetNodeCount() == 0) {
        // Neighbours with equal fields are what the inserts' comparisons
        // would have noted in the state byte.
        uint8_t state = StateByte();
        std::vector<uint8_t> previous(size_t(keyBufferSize_), 0);
        bool first = true;
        const int32_t loaded = LoadKeys(count, [&]() -> const uint8_t* {
            const uint8_t* key = next();
            if (key == nullptr)
                return nullptr;
            // Once the state is 0, equal fields are known and further comparisons could add
            // nothing. The first key has no predecessor and is skipped.
            if (!first && compare_ != nullptr && state != 0)
                compare_(compareData_, previous.data(), key, state, description_.data());
            first = false;
            // The source may reuse its buffer for the next key, so the bytes are copied. Each key
            // must be as long as the key buffer size.
            std::memcpy(previous.data(), key, previous.size());
            return key;
        });
        if (loaded == 0)
            WriteState(state);
        return loaded;
    }
    if (access_) {
        const int32_t granted = access_(accessData_, false);
        if (granted != 0)
            return granted;
    }
    auto hold = AccessHold(release_, releaseData_, false);
    const uint8_t state = StateByte();
    tree_->CompareByte = state;
    int32_t result = 0;
    int32_t added = 0;
    while (added < count) {
        const uint8_t* key = next();
        if (key == nullptr) {
            // A source that ends early is a failure, reported through the error state set here.
            // Keys already inserted stay in the tree.
            result = 2;
            tree_->SetErrorState(TVlxBTree::esPosition);
            break;
        }
        // The first key is searched from the root; later ones first try the leaf that took the key
        // before them. A key out of order falls back to the full search.
        result = tree_->InsertInRun(key, added > 0);
        if (result != 0)
            break;
        ++added;
    }
    // Written whatever the result, because the keys added before a failure remain in the index.
    if (tree_->CompareByte != state)
        WriteState(tree_->CompareByte);
    if (result == 2)
        result = TreeFailure(90);
    hold.Release();
    // Counts what really went in: if the seventh of ten keys is already present, six are added to
    // the count and 1 is returned.
    if (added > 0)
        WriteCount(EntryCount() + added);
    return result;
}

int32_t TVlxIndexFile::AddKey(const uint8_t* key)
{
    // The same insert as InsertKey, but the access function is asked with the write flag off. The
    // cast only suits Run's common parameter: the tree's insert takes the key as const.
    return Run(Op::Insert, const_cast<uint8_t*>(key), false);
}
int32_t TVlxIndexFile::InsertKey(const uint8_t* key)
{
    return Run(Op::Insert, const_cast<uint8_t*>(key), true);
}
int32_t TVlxIndexFile::AddAdmittedKey(const uint8_t* key, const TVlxBTree::TAdmit& admit)
{
    // The tree calls the admit function once the key's place is found and before any node changes.
    // A refusal returns 1 and leaves the count alone.
    return Run(Op::InsertAdmitted, const_cast<uint8_t*>(key), false, nullptr, &admit);
}
int32_t TVlxIndexFile::DeleteKey(const uint8_t* key)
{
    return Run(Op::Delete, const_cast<uint8_t*>(key), true);
}
int32_t TVlxIndexFile::ReplaceKey(const uint8_t* oldKey, const uint8_t* newKey)
{
    // Returns 1 and changes nothing if the old key is not in a leaf or the new one would not order
    // between its neighbours. The caller must then have another way, such as a deletion and an
    // insert.
    return Run(Op::Replace, const_cast<uint8_t*>(oldKey), true, newKey);
}
int32_t TVlxIndexFile::FindFirst(uint8_t* key)
{
    return Run(Op::First, key, false);
}
int32_t TVlxIndexFile::FindLast(uint8_t* key)
{
    return Run(Op::Last, key, false);
}
int32_t TVlxIndexFile::FindNext(uint8_t* key)
{
    return Run(Op::Next, key, false);
}
int32_t TVlxIndexFile::FindPrior(uint8_t* key)
{
    return Run(Op::Prior, key, false);
}
int32_t TVlxIndexFile::FindNearest(uint8_t* key)
{
    return Run(Op::Nearest, key, false);
}

// ---------------------------------------------------------------- queries

bool TVlxIndexFile::IsAscendingField(int32_t n) const
{
    if (!open_ || n < 1 || n > VlxIndexFile::DescriptionEntries)
        return false;
    // The top bit of the column number marks a descending field: 0x8003 is column 3, descending. A
    // closed index or a number out of range also gives false.
    return (VlxIndexFile::KeyFieldColumn(description_.data(), n) & 0x8000) == 0;
}

int32_t TVlxIndexFile::FieldLength(int32_t n) const
{
    if (!open_ || n < 1 || n > VlxIndexFile::DescriptionEntries)
        return -1;
    return VlxIndexFile::KeyFieldLength(description_.data(), n);
}

int32_t TVlxIndexFile::FieldType(int32_t n) const
{
    if (!open_ || n < 1 || n > VlxIndexFile::DescriptionEntries)
        return 157;
    return VlxIndexFile::KeyFieldType(description_.data(), n);
}

int32_t TVlxIndexFile::FieldColumn(int32_t n) const
{
    if (n < 1 || n > VlxIndexFile::DescriptionEntries)
        return 0;
    // The direction bit is masked off, so 0x8003 gives 3. Unlike the other field queries this one
    // also answers while the index is closed.
    return VlxIndexFile::KeyFieldColumn(description_.data(), n) & 0x7FFF;
}

bool TVlxIndexFile::IsExpressionIndex() const
{
    return open_ && expressionKey_;
}

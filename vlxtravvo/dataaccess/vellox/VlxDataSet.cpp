// TVlxDataSet: construction and properties, the database component, opening
// and closing, field definitions from the cursor's columns, record buffers
// and key entry.
#include "VlxDataSet.h"

#include "DBErrors.h"
#include "SysText.h"
#include "TStringList.h"
#include "VlxDataSetCallbacks.h"
#include "VlxDatabaseList.h"
#include "VlxEng.h"
#include "VlxSessionErrors.h"
#include "kxUtils.h"

#include <cstring>
#include <utility>

namespace VlxDataSet {

namespace {

constexpr int32_t kScratchSize = 512;
constexpr int32_t kCacheTableSize = 100;

// Flag bits of a column description.
constexpr uint8_t kColumnCalculated = 1;
constexpr uint8_t kColumnOptional = 32;

// The info block: position, bookmark flag, record number, deleted flag.
constexpr int32_t kInfoPosition = 0;
// The flag takes one byte, so the record number starts at the odd offset 5 and ends at 8, with the
// deleted flag right behind it at 9.
constexpr int32_t kInfoFlag = 4;
constexpr int32_t kInfoRecordNo = 5;
constexpr int32_t kInfoDeleted = 9;

// Copies byte by byte because the buffer offsets need not be aligned for an int32; a pointer cast
// would be undefined behaviour there.
int32_t LoadInt(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void StoreInt(uint8_t* p, int32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

// The data type of an engine column type word: the dataset's own mapping,
// under which every unknown word (0 Char, 6 Date, 14, 15, above 21) gives
// dtDate.
TVlxDataType DataTypeOfColumn(int16_t type)
{
    return DataTypeOfColumnType(static_cast<uint16_t>(type) == kNoColumnType ? 6
                                                                             : static_cast<uint16_t>(type));
}

// The fixed character arrays of a column description may be filled to the last byte without a
// terminator; strnlen keeps the read inside the array.
std::string TextOf(const char* text, size_t maximum)
{
    return std::string(text, strnlen(text, maximum));
}

} // namespace

// ---- construction and properties ---------------------------------------------

TVlxDataSet::TVlxDataSet(TComponent* owner)
    : TDataSet(owner), blobCache_(kCacheTableSize), relationCache_(kCacheTableSize),
      fieldDefsVlx_(std::make_unique<TVlxFieldDefs>(this, &FieldDefs())),
      foreignKeyDefs_(std::make_unique<TVlxForeignKeyDefs>(this))
{
}

// Close has to run while the caches and definitions still exist, since InternalClose uses them.
// Overrides of a descendant no longer run from here, so a descendant must release its own
// resources in its own destructor. The definitions go before the base class, whose FieldDefs they
// were constructed with.
TVlxDataSet::~TVlxDataSet()
{
    MarkDestroying();
    Close();
    foreignKeyDefs_.reset();
    fieldDefsVlx_.reset();
}

void TVlxDataSet::SetDatabaseName(const std::string& value)
{
    std::string name = value;
    if (!name.empty() && name.back() == '\\')
        name.pop_back();
    // Compared after the backslash is dropped, so a name that differs only by that character does
    // not close and reopen the dataset.
    if (name == databaseName_)
        return;
    const bool reading = ComponentState().Contains(csReading);
    const bool wasActive = Active();
    if (!reading && wasActive)
        Close();
    // Forgets the component even if the dataset was not open, so that the next OpenDatabase
    // searches by the new name. While the component is being read, the name changes without a
    // close or reopen.
    database_ = nullptr;
    databaseName_ = name;
    if (!reading && wasActive)
        Open();
}

std::string TVlxDataSet::Version() const
{
    const int32_t v = VlxEng::GetEngineVersion();
    return Format("%d.%d.%d/%d.%d.%d", {5, 0, 17, v / 1000, (v % 1000) / 100, v % 10});
}

TVlxDatabase* TVlxDataSet::Database()
{
    OpenDatabase();
    return database_;
}

void TVlxDataSet::OpenDatabase()
{
    bool made = false;
    if (database_ == nullptr) {
        // The lock covers both the search and the making of a new component, and is released at
        // the end of this block, before the connection is opened.
        TVlxDatabaseListLock lock;
        const int32_t index = FindDatabase(databaseName_);
        if (index >= 0) {
            database_ = VlxDatabaseList::Item(index);
        } else {
            auto* database = new TVlxDatabase(nullptr);
            database->SetDatabaseName(databaseName_);
            database->SetLocation(databaseName_);
            database->SetImplicit();
            database_ = database;
            made = true;
        }
    }
    try {
        database_->SetConnected(true);
    } catch (...) {
        // No dataset registered with a component made here: it would never
        // go again.
        if (made)
            delete std::exchange(database_, nullptr);
        throw;
    }
}

int32_t TVlxDataSet::SessionHandle() const
{
    return database_ != nullptr ? database_->SessionHandle() : 0;
}

void TVlxDataSet::Assign(TPersistent* source)
{
    // Three cases: a source that is no dataset goes to the base class, a foreign dataset passes on
    // just its Filtered state, and one of this class also passes its database name, foreign keys,
    // events and word filter. Taking over the name can close and reopen this dataset.
    auto* dataSet = dynamic_cast<TDataSet*>(source);
    if (dataSet == nullptr) {
        TDataSet::Assign(source);
        return;
    }
    SetFiltered(dataSet->Filtered());
    if (auto* other = dynamic_cast<TVlxDataSet*>(source)) {
        SetDatabaseName(other->databaseName_);
        foreignKeyDefs_->Assign(other->foreignKeyDefs_.get());
        OnResolveLink = other->OnResolveLink;
        OnProgress = other->OnProgress;
        SetWordFilter(other->wordFilter_);
    }
}

// ---- errors of the cursor ------------------------------------------------------

void TVlxDataSet::RaiseCursorError(int32_t result, const std::string& context)
{
    RaiseEngineError(SessionHandle(), context, result);
}

void TVlxDataSet::CheckCursorResult(int32_t result, const std::string& contextPattern,
                                    std::initializer_list<FormatArg> args)
{
    CheckEngineResult(result, SessionHandle(), contextPattern, args);
}

// ---- opening and closing ---------------------------------------------------------

void TVlxDataSet::OpenCursor(bool infoQuery)
{
    // An info query needs a cursor to read columns from, but must not replace one that is already
    // open. For a normal open the cursor comes from InternalOpen instead.
    if (infoQuery && cursor_ <= 0)
        OpenEngineCursor();
    TDataSet::OpenCursor(infoQuery);
}

void TVlxDataSet::InternalOpen()
{
    // A descendant stores the new handle through SetCursorHandle here; the engine calls below work
    // on that handle.
    OpenEngineCursor();
    canModify_ = VlxEng::CanModify(cursor_) > 0;
    VlxEng::SetCursorCallback(cursor_, RecordNumberCallback);
    // A descendant may already have fetched the component while opening its cursor; it is looked
    // up here only if that did not happen.
    if (database_ == nullptr)
        OpenDatabase();
    database_->RegisterClient(this);

    // A bookmark is the int32 record number that GetBookmarkData copies, hence 4 bytes.
    SetBookmarkSize(4);
    // Clearing the flag makes Update read the columns again through InternalInitFieldDefs, even if
    // definitions remain from an earlier open. This must precede CreateFields, which builds the
    // fields from them.
    FieldDefs().SetUpdated(false);
    FieldDefs().Update();
    if (DefaultFields())
        CreateFields();
    BindFields(true);

    const int32_t level = VlxEng::GetTableLevel(cursor_);
    CheckCursorResult(level, "Opening dataset %s", {Name()});
    tableLevel_ = level;
    const int32_t size = VlxEng::GetRecordSize(cursor_);
    CheckCursorResult(size, "Opening dataset %s", {Name()});
    // The offsets of the cache indices and the info block are computed from this value, so record
    // buffers must not be allocated before it is set, nor kept when it changes.
    recordSize_ = size;
    crack_ = 1;

    scratch_.assign(kScratchSize, 0);
    filterApplied_ = false;
    ApplyFilters(filterText_, wordFilter_, FilterOptions());
}

void TVlxDataSet::InternalClose()
{
    // An implicit component may go with its last dataset here, and take the
    // session's cursors with it.
    if (TVlxDatabase* database = std::exchange(database_, nullptr))
        database->UnRegisterClient(this);
    scratch_.clear();
    scratch_.shrink_to_fit();
    // Frees the contents but keeps the slots, so the tables can serve the next open.
    for (auto& entry : relationCache_)
        entry.reset();
    for (auto& entry : blobCache_)
        entry.reset();
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
    CloseEngineCursor();
}

void TVlxDataSet::CloseEngineCursor()
{
    // The result is not examined: during InternalClose the session, and the cursor with it, may
    // already be gone. Zeroing the handle afterwards makes a second call do nothing and
    // IsCursorOpen answer false.
    if (cursor_ > 0)
        VlxEng::CloseCursor(cursor_);
    cursor_ = 0;
}

void TVlxDataSet::PSReset()
{
    Open();
    First();
}

void TVlxDataSet::InternalInitFieldDefs()
{
    fieldDefsVlx_->Clear();
    FieldDefs().Clear();
    const int32_t count = VlxEng::GetColumnCount(cursor_);
    CheckCursorResult(count, "Reading field definitions of %s", {Name()});
    // Engine columns count from 1, and one definition is added per column in that order. VlxDefOf
    // relies on this when it takes field number n from item n - 1.
    for (int32_t n = 1; n <= count; ++n) {
        TVlxFieldSpec spec;
        CheckCursorResult(VlxEng::GetColumnSpec(cursor_, n, &spec), "Reading field definitions of %s",
                          {Name()});
        const std::string name = TextOf(spec.Name, sizeof spec.Name);
        const TVlxDataType dataType = DataTypeOfColumn(spec.Type);
        TVlxFieldDef* def = fieldDefsVlx_->Add(name, dataType, 0, false);
        def->SetFieldNo(n);
        def->SetName(name);

        const bool calculated = (spec.Flags & kColumnCalculated) != 0;
        def->SetInternalCalcField(calculated);
        def->SetAttributes(calculated ? TFieldAttributes {faReadonly} : TFieldAttributes {});
        def->ColumnNo = static_cast<uint16_t>(n);
        def->RecordOffset = static_cast<uint16_t>(spec.Offset);
        def->RecordSize = static_cast<uint16_t>(spec.ByteSize);
        def->ColumnFlags = spec.Flags;
        // The flag marks columns that may stay empty, so its absence makes the field required.
        // Flags of 33 (32 + 1) give a calculated, read-only field that is not required; flags of 0
        // give a required, writable one.
        if ((spec.Flags & kColumnOptional) == 0)
            def->SetRequired(true);

        const std::string details = TextOf(spec.TypeDetails, sizeof spec.TypeDetails);
        switch (dataType) {
        case dtString:
        case dtWideString:
            def->SetSize(spec.Size);
            break;
        case dtFloat:
        case dtTime:
            // For a time column the size becomes the precision, which ConditionLiteral later uses
            // to cut the literal.
            def->SetPrecision(spec.Size);
            break;
        case dtEnum:
            def->TypeDetails = details;
            def->SetSize(20);
            break;
        case dtAutoInc: {
            TStringList tokens;
            kxUtils::SplitTokens(details, ',', '"', tokens);
            std::string joined;
            // Rejoins the comma-separated details with semicolons: Name,Date becomes Name;Date.
            for (int32_t i = 0; i < tokens.Count(); ++i)
                joined += (i > 0 ? ";" : "") + tokens.Get(i);
            def->TypeDetails = joined;
            // Adds to the attributes already set instead of replacing them.
            TFieldAttributes attributes = def->Attributes();
            attributes.Include(faReadonly);
            def->SetAttributes(attributes);
            break;
        }
        case dtLink:
            def->SetSize(255);
            def->TypeDetails = details;
            break;
        case dtRelation:
            def->SetSize(8192);
            def->TypeDetails = details;
            break;
        case dtGuid:
            def->SetSize(38);
            break;
        default:
            break;
        }
        def->CalcExpression = TextOf(spec.Calculation, sizeof spec.Calculation);
    }
}

// A field without a column of its own has a number below 1 and gets nullptr, so callers have to
// test the result.
TVlxFieldDef* TVlxDataSet::VlxDefOf(TField* field)
{
    const int32_t fieldNo = field->FieldNo();
    if (fieldNo < 1 || fieldNo > fieldDefsVlx_->Count())
        return nullptr;
    return fieldDefsVlx_->Items(fieldNo - 1);
}

// ---- record buffers ------------------------------------------------------------

TRecordBuffer TVlxDataSet::AllocRecordBuffer()
{
    // The parentheses zero the whole block. With a 100-byte record and 20 bytes of calculated
    // fields, the blob index lies at 120, the relation index at 124 and the info block at 128, 144
    // bytes in all.
    auto* buffer = new uint8_t[static_cast<size_t>(BufferSize())]();
    // Zero would name the first cache entry, so a fresh buffer needs -1 to say that it owns none.
    SetBufferBlobIndex(buffer, -1);
    SetBufferRelationIndex(buffer, -1);
    return buffer;
}

void TVlxDataSet::FreeRecordBuffer(TRecordBuffer& buffer)
{
    // Accepting nullptr lets FreeKeyBuffers run when key buffers were never allocated, or twice in
    // a row.
    if (buffer == nullptr)
        return;
    // The cache indices are stored inside the buffer, so the entries must be released before its
    // memory.
    FreeBlobEntry(buffer);
    FreeRelationEntry(buffer);
    delete[] buffer;
    buffer = nullptr;
}

void TVlxDataSet::InitRecordBuffer(TRecordBuffer buffer)
{
    // Clears the record image alone. Wiping the whole buffer would overwrite the cache indices
    // before FreeBlobEntry and FreeRelationEntry can use them, and the buffer's entries would be
    // lost.
    std::memset(buffer, 0, static_cast<size_t>(recordSize_));
    ClearCalcFields(buffer);
    FreeBlobEntry(buffer);
    FreeRelationEntry(buffer);
    SetBufferPosition(buffer, 0);
    SetBookmarkFlag(buffer, bfEOF);
    SetBufferRecordNo(buffer, 0);
    SetBufferDeleted(buffer, false);
}

void TVlxDataSet::InternalInitRecord(TRecordBuffer buffer)
{
    InitRecordBuffer(buffer);
}

void TVlxDataSet::ClearCalcFields(TRecordBuffer buffer)
{
    std::memset(buffer + recordSize_, 0, static_cast<size_t>(CalcFieldsSize()));
}

int32_t TVlxDataSet::BufferPosition(TRecordBuffer buffer) const
{
    return LoadInt(buffer + InfoOffset() + kInfoPosition);
}

void TVlxDataSet::SetBufferPosition(TRecordBuffer buffer, int32_t position) const
{
    StoreInt(buffer + InfoOffset() + kInfoPosition, position);
}

int32_t TVlxDataSet::BufferRecordNo(TRecordBuffer buffer) const
{
    return LoadInt(buffer + InfoOffset() + kInfoRecordNo);
}

void TVlxDataSet::SetBufferRecordNo(TRecordBuffer buffer, int32_t recordNo) const
{
    StoreInt(buffer + InfoOffset() + kInfoRecordNo, recordNo);
}

bool TVlxDataSet::BufferDeleted(TRecordBuffer buffer) const
{
    return buffer[InfoOffset() + kInfoDeleted] != 0;
}

void TVlxDataSet::SetBufferDeleted(TRecordBuffer buffer, bool deleted) const
{
    buffer[InfoOffset() + kInfoDeleted] = deleted ? 1 : 0;
}

int32_t TVlxDataSet::BufferBlobIndex(TRecordBuffer buffer) const
{
    return LoadInt(buffer + BlobCacheOffset());
}

void TVlxDataSet::SetBufferBlobIndex(TRecordBuffer buffer, int32_t index) const
{
    StoreInt(buffer + BlobCacheOffset(), index);
}

int32_t TVlxDataSet::BufferRelationIndex(TRecordBuffer buffer) const
{
    return LoadInt(buffer + RelationCacheOffset());
}

void TVlxDataSet::SetBufferRelationIndex(TRecordBuffer buffer, int32_t index) const
{
    StoreInt(buffer + RelationCacheOffset(), index);
}

void TVlxDataSet::GetBookmarkData(TRecordBuffer buffer, void* data)
{
    std::memcpy(data, buffer + InfoOffset() + kInfoRecordNo, 4);
}

// Writes the same four bytes as SetBufferRecordNo, so setting a bookmark also changes the record
// number the buffer reports.
void TVlxDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data)
{
    std::memcpy(buffer + InfoOffset() + kInfoRecordNo, data, 4);
}

TBookmarkFlag TVlxDataSet::GetBookmarkFlag(TRecordBuffer buffer)
{
    return static_cast<TBookmarkFlag>(buffer[InfoOffset() + kInfoFlag]);
}

void TVlxDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag)
{
    buffer[InfoOffset() + kInfoFlag] = static_cast<uint8_t>(flag);
}

TRecordBuffer TVlxDataSet::ActiveRecordBuffer()
{
    switch (State()) {
    case dsBrowse:
    case dsBlockRead:
        // With no records the buffer may still hold old bytes; it is reset on each call so that
        // fields do not show them.
        if (IsEmpty())
            InitRecordBuffer(ActiveBuffer());
        return ActiveBuffer();
    case dsEdit:
    case dsInsert:
        return ActiveBuffer();
    case dsSetKey:
        // This is nullptr until a descendant has called AllocKeyBuffers.
        return KeyBuffers[KeyIndex];
    case dsCalcFields:
        return CalcBuffer();
    case dsFilter:
        return filterBuffer_;
    default:
        return nullptr;
    }
}

// ---- key entry -----------------------------------------------------------------------

void TVlxDataSet::AllocKeyBuffers()
{
    // Can be called again: existing buffers are kept and only reset. It needs the record size from
    // InternalOpen, and since existing buffers are not resized, they must be freed before the
    // layout changes.
    for (TRecordBuffer& buffer : KeyBuffers) {
        if (buffer == nullptr)
            buffer = AllocRecordBuffer();
        InitRecordBuffer(buffer);
    }
}

void TVlxDataSet::FreeKeyBuffers()
{
    for (TRecordBuffer& buffer : KeyBuffers)
        FreeRecordBuffer(buffer);
}

void TVlxDataSet::SetKeyMode(uint8_t index, bool clear)
{
    // Settles a pending edit first, because the switch to dsSetKey would otherwise abandon it.
    CheckBrowseMode();
    // Set before the state changes, since in dsSetKey ActiveRecordBuffer picks the buffer by this
    // index. The event at the end then makes listeners read their values from it.
    KeyIndex = index;
    if (clear && KeyBuffers[0] != nullptr)
        InitRecordBuffer(KeyBuffers[0]);
    SetState(dsSetKey);
    DataEvent(deDataSetChange, 0);
}

void TVlxDataSet::EndKeyMode()
{
    // Sent while the state is still dsSetKey, so a value that a listener writes in response still
    // goes to the key buffer and not to a record.
    DataEvent(deCheckBrowseMode, 0);
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
}

void TVlxDataSet::Post()
{
    // The base class completes an ordinary edit or insert and leaves dsSetKey as it is, so key
    // entry is ended here. After an ordinary post the state is no longer dsSetKey and nothing more
    // happens.
    TDataSet::Post();
    if (State() == dsSetKey)
        EndKeyMode();
}

void TVlxDataSet::Cancel()
{
    TDataSet::Cancel();
    if (State() == dsSetKey)
        EndKeyMode();
}

// ---- positions for the dataset table ----------------------------------------------

int32_t TVlxDataSet::CurrentRecordNo()
{
    CheckActive();
    if (IsEmpty())
        return -1;
    if (State() == dsInsert)
        return 0;
    TRecordBuffer buffer = ActiveRecordBuffer();
    // A state without a buffer gives -1, the same answer as an empty dataset.
    return buffer != nullptr ? BufferRecordNo(buffer) : -1;
}

// The cursor is moved before the flush because FlushRecord hands the data to the cursor, which
// must already stand on the active record. In browse state only the move takes place.
void TVlxDataSet::SyncCursor()
{
    CheckActive();
    if (TRecordBuffer buffer = ActiveRecordBuffer())
        InternalSetToRecord(buffer);
    if (State() == dsEdit || State() == dsInsert)
        FlushRecord();
}

std::string TVlxDataSet::BuildIndexDefinition(const std::string& fields, TIndexOptions options,
                                              const std::string& descFields)
{
    // An expression is returned whole, before any splitting, so semicolons inside it survive; the
    // descending list is then not looked at.
    if (options.Contains(ixExpression))
        return "(" + fields + ")";
    TStringList names;
    TStringList descending;
    kxUtils::SplitTokens(fields, ';', '"', names);
    kxUtils::SplitTokens(descFields, ';', '\0', descending);
    for (int32_t i = 0; i < descending.Count(); ++i) {
        bool found = false;
        for (int32_t k = 0; k < names.Count() && !found; ++k)
            found = AnsiSameText(names.Get(k), descending.Get(i));
        // Checked before the text is built: the loop below looks up only the index fields, so an
        // unknown descending name would otherwise vanish without notice.
        if (!found)
            DatabaseErrorFmt("Descending fields list contains invalid field for index \"%s\"", {Name()});
    }
    std::string text;
    for (int32_t k = 0; k < names.Count(); ++k) {
        bool down = false;
        // Names match regardless of case, and the spelling of the field list is the one written.
        // Fields Name;Date with descending date give ${Name},-${Date}.
        for (int32_t i = 0; i < descending.Count() && !down; ++i)
            down = AnsiSameText(names.Get(k), descending.Get(i));
        if (k > 0)
            text += ",";
        text += (down ? "-${" : "${") + names.Get(k) + "}";
    }
    return text;
}

} // namespace VlxDataSet

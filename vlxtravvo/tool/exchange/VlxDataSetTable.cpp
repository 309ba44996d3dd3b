// The dataset table: properties, opening and closing, deleting and testing
// the table, and the batch move's reading and writing of values.
#include "VlxDataSetTable.h"

#include "DBErrors.h"
#include "SysUnicode.h"
#include "VlxEng.h"
#include "VlxSessionErrors.h"

namespace VlxDataSet {
namespace {

// The access bits of a table opened for every kind of access, and for
// reading only.
constexpr int32_t kAllAccess = 15;
constexpr int32_t kNoWriteAccess = 0;

} // namespace

// The callbacks tie the owned parts to this table. The full-text and foreign-key lists read
// through WithInfoCursor, so their definitions can be fetched while the table is closed; the index
// list has no reader here and is served by UpdateIndexDefs.
TVlxTable::TVlxTable(TComponent* owner)
    : TVlxDataSet(owner), indexDefs_(std::make_unique<TIndexDefs>(this)),
      fulltextIndexDefs_(std::make_unique<TVlxFulltextIndexDefs>(this)),
      masterLink_(std::make_unique<TVlxMasterDataLink>(this))
{
    masterLink_->OnMasterChange = [this](TObject*) { MasterChanged(); };
    masterLink_->OnMasterDisable = [this](TObject*) { MasterDisabled(); };
    fulltextIndexDefs_->Reader = [this] { WithInfoCursor(&TVlxTable::ReadFulltextIndexDefs); };
    ForeignKeyDefs().Reader = [this] { WithInfoCursor(&TVlxTable::ReadForeignKeyDefs); };
}

TVlxTable::~TVlxTable()
{
    MarkDestroying();
    // Closing belongs here and not in a base destructor: once this destructor has ended, the
    // overrides of this class, InternalClose among them, are out of reach and masterLink_ is gone.
    Close();
    masterLink_->SetDataSource(nullptr);
}

void TVlxTable::SetExclusive(bool value)
{
    // The setting takes effect through the open-mode flags in OpenRelation, so it cannot change
    // while the table is open.
    CheckInactive();
    exclusive_ = value;
}

void TVlxTable::SetReadOnly(bool value)
{
    CheckInactive();
    readOnly_ = value;
}

void TVlxTable::SetTableName(const std::string& value)
{
    // While the component is being loaded, the name is stored without the closed check and without
    // a property event.
    if (ComponentState().Contains(csReading)) {
        tableName_ = value;
        return;
    }
    if (value == tableName_)
        return;
    CheckInactive();
    tableName_ = value;
    DataEvent(dePropertyChange, 0);
}

void TVlxTable::SetTableLevel(int32_t value)
{
    // 0 and 6 raise and leave the old level in place. The level decides how index names are
    // written and whether null texts are kept; InternalOpen replaces it with the level of the
    // opened table.
    if (value < 1 || value > 5)
        DatabaseError("Valid table levels are 1 to 5");
    tableLevelSetting_ = value;
}

int32_t TVlxTable::BatchTableLevel() const
{
    return tableLevelSetting_;
}

int32_t TVlxTable::Session()
{
    return Database()->SessionHandle();
}

void TVlxTable::OpenRelation()
{
    OpenDatabase();
    if (tableName_.empty())
        DatabaseErrorFmt("No table name defined for \"%s\".", {Name()});
    TVlxDatabase& database = *Database();
    const std::u16string name = Utf8ToWide(tableName_);
    int32_t handle = database.OpenTable(name, tableKey_, true,
                                        database.OpenModeFlags(exclusive_, kAllAccess, FlushMode));
    if (handle == VlxEngResult::CannotOpenTable && !readOnly_ && !database.ReadOnly())
        handle = database.OpenTable(name, tableKey_, true,
                                    database.OpenModeFlags(exclusive_, kNoWriteAccess, FlushMode));
    if (handle <= 0)
        RaiseEngineError(database.SessionHandle(), Format("Opening table \"%s\"", {tableName_}), handle);
    relation_ = handle;
}

void TVlxTable::OpenEngineCursor()
{
    if (CursorHandle() > 0)
        return;
    OpenRelation();
    // An unnamed component on table orders gets the cursor name VCLTable_For_orders; one named
    // Table1 gets VCLTable_Table1.
    const std::string cursorName = Name().empty() ? "VCLTable_For_" + tableName_ : "VCLTable_" + Name();
    const int16_t cursor = VlxEng::OpenCursor(relation_, cursorName.c_str());
    if (cursor <= 0)
        RaiseEngineError(Session(), Format("Opening Vellox table %s", {tableName_}), cursor);
    SetCursorHandle(cursor);
}

void TVlxTable::InternalOpen()
{
    TVlxDataSet::InternalOpen();
    // Must come before ApplyIndexName, which writes the index name in the form this level asks
    // for.
    tableLevelSetting_ = TVlxDataSet::TableLevel();
    TVlxTableDescriptor info;
    // CreateTable uses these values too, so a table made again after opening takes them over. If
    // the engine gives no information, the earlier values stand.
    if (VlxEng::GetTableInfo(relation_, &info) >= 0) {
        LangDriver = VlxEngRecords::Text(info.LanguageDriver);
        tableType_ = info.TableType;
        Capacity = info.Capacity;
    }
    if (masterSource_) {
        SetupMasterLink();
        ApplyMasterLink();
    }
    AllocKeyBuffers();
    // The flag is cleared so that Update reads the list again instead of keeping one from an
    // earlier opening. The cursor is open by now, so WithInfoCursor runs the readers on it
    // directly.
    indexDefs_->SetUpdated(false);
    indexDefs_->Update();
    fulltextIndexDefs_->SetUpdated(false);
    fulltextIndexDefs_->Update();
    ReadCheckConstraints();
    ForeignKeyDefs().SetUpdated(false);
    ForeignKeyDefs().Update();
    ApplyIndexName();
    // Comes last, so that the first record is the first one in the order of the index just
    // applied.
    InternalFirst();
}

void TVlxTable::InternalClose()
{
    FreeKeyBuffers();
    TVlxDataSet::InternalClose();
}

bool TVlxTable::GetCanModify()
{
    return TVlxDataSet::GetCanModify() && !readOnly_;
}

void TVlxTable::GetOrderName(std::string& name)
{
    if (!indexName_.empty())
        name = indexName_;
    else
        TVlxDataSet::GetOrderName(name);
}

// The readers work on relation_, which opening the cursor sets. The temporary cursor is closed on
// both paths, and an error of the reader is passed on afterwards.
void TVlxTable::WithInfoCursor(void (TVlxTable::*reader)())
{
    if (CursorHandle() > 0) {
        (this->*reader)();
        return;
    }
    OpenCursor(true);
    try {
        (this->*reader)();
    } catch (...) {
        CloseCursor();
        throw;
    }
    CloseCursor();
}

void TVlxTable::UpdateIndexDefs()
{
    WithInfoCursor(&TVlxTable::ReadIndexDefs);
}

void TVlxTable::DeleteTable()
{
    CheckInactive();
    OpenDatabase();
    TVlxDatabase& database = *Database();
    database.CloseUnusedTables();
    const std::u16string name = Utf8ToWide(tableName_);
    CheckEngineResult(VlxEng::DeleteTable(database.SessionHandle(), name.c_str(), tableKey_.c_str()),
                      database.SessionHandle(), "Deleting table \"%s\"", {tableName_});
}

bool TVlxTable::Exists()
{
    if (Active())
        return true;
    if (tableName_.empty())
        return false;
    // A result other than 1, an error code included, counts as no table.
    return VlxEng::TableExists(Session(), tableName_.c_str()) == 1;
}

void TVlxTable::Assign(TPersistent* source)
{
    TVlxDataSet::Assign(source);
    auto* other = dynamic_cast<TVlxTable*>(source);
    if (!other)
        return;
    // The target must be closed: SetReadOnly and SetExclusive run CheckInactive even when the
    // value stays the same.
    SetTableName(other->tableName_);
    tableType_ = other->tableType_;
    tableKey_ = other->tableKey_;
    SetReadOnly(other->readOnly_);
    SetExclusive(other->exclusive_);
    SetIndexName(other->indexName_);
    indexDefs_->Assign(other->indexDefs_.get());
    fulltextIndexDefs_->Assign(other->fulltextIndexDefs_.get());
    FulltextIndexName = other->FulltextIndexName;
    StoreDefs = other->StoreDefs;
    LangDriver = other->LangDriver;
    Capacity = other->Capacity;
    FlushMode = other->FlushMode;
}

// Gives the form BatchWriteValue takes back: a link field travels as its record id, a relation
// field as null, and other fields, including those without an engine definition, as their plain
// value.
Variant TVlxTable::BatchReadValue(TField& field)
{
    TVlxFieldDef* def = VlxDefOf(&field);
    if (def && def->DataTypeVlx() == dtLink)
        return Variant(GetLinkRecordId(&field));
    if (def && def->DataTypeVlx() == dtRelation)
        return Variant::Null();
    return field.AsVariant();
}

void TVlxTable::BatchWriteValue(TField& field, const Variant& value)
{
    TVlxFieldDef* def = VlxDefOf(&field);
    const TVlxDataType type = def ? def->DataTypeVlx() : dtUnknown;
    switch (type) {
    case dtString:
    case dtMemo:
    case dtWideString:
    case dtWideMemo:
        // Tables before level 4 know no null texts.
        if (value.IsNull() && tableLevelSetting_ < 4)
            field.SetAsVariant(Variant(std::string()));
        else
            field.SetAsVariant(value);
        break;
    case dtLink:
        // A null link is written as record id 0.
        SetLinkRecordId(&field, value.IsNull() ? 0 : value.AsInteger());
        break;
    case dtRelation:
        field.Clear();
        break;
    default:
        field.SetAsVariant(value);
        break;
    }
}

} // namespace VlxDataSet

// TVlxDatabase: construction, its settings and names, connecting and
// disconnecting. Its tables are in VlxDatabaseTables.cpp.
#include "VlxDatabase.h"

#include "DataSet.h"
#include "SysText.h"
#include "VlxDataSetCallbacks.h"
#include "VlxDatabaseList.h"
#include "VlxEng.h"
#include "VlxSessionErrors.h"

#include <algorithm>

namespace {

const char* const kDuplicateName = "Duplicate database name: \"%s\"";
const char* const kNameWhileConnected = "Cannot change the database name when connected";
const char* const kLocationWhileOpen = "Cannot change location while database is open";
const char* const kPrivateDirWhileOpen = "Cannot change private directory while database is open";
const char* const kAutoNameConflict
    = "Cannot enable AutoSessionName property with more than one session on a form or data-module";
const char* const kConnecting = "Connecting to database \"%s\"";
const char* const kOpening = "Opening database \"%s\"";
const char* const kBlockSizes = "Setting block sizes of database \"%s\"";

} // namespace

TVlxDatabase::TVlxDatabase(TComponent* owner) : TCustomConnection(owner)
{
    VlxDatabaseList::Add(this);
}

TVlxDatabase::~TVlxDatabase()
{
    // Makes Destroying() true before Close runs, so a dataset that unregisters on the way does not
    // make UnRegisterClient delete an implicit component a second time.
    MarkDestroying();
    try {
        Close();
    } catch (...) {
        // A dataset or handler that fails while the component goes cannot
        // keep its session alive.
        if (sessionHandle_ > 0)
            VlxEng::CloseDatabase(sessionHandle_);
        // Sets the handle to 0, so the rest of the destruction sees a component that is not
        // connected.
        DropSession();
    }
    VlxDatabaseList::Remove(this);
}

// ---- settings ------------------------------------------------------------------

void TVlxDatabase::CloseForChange()
{
    if (Connected())
        Close();
}

void TVlxDatabase::CheckNameChange() const
{
    if (sessionHandle_ > 0)
        throw EDatabaseError(kNameWhileConnected);
}

void TVlxDatabase::SetDatabaseName(const std::string& value)
{
    // While the component is being loaded the name is taken as it stands, without the connected
    // check and without a counter; Loaded passes it to the datasets later.
    if (ComponentState().Contains(csReading)) {
        databaseName_ = value;
        return;
    }
    if (value != databaseName_)
        CheckNameChange();
    databaseName_ = value;
    if (autoDatabaseName_)
        MakeUniqueName();
}

void TVlxDatabase::SetLocation(const std::string& value)
{
    // Unlike the setters that close the connection themselves, this one refuses. Setting the value
    // it already has is accepted while open.
    if (value != location_ && Connected())
        throw EDatabaseError(kLocationWhileOpen);
    location_ = value;
}

void TVlxDatabase::SetPrivateDir(const std::string& value)
{
    if (value != privateDir_ && Connected())
        throw EDatabaseError(kPrivateDirWhileOpen);
    privateDir_ = value;
}

void TVlxDatabase::SetExclusive(bool value)
{
    // Closes before the field changes, so the datasets still see the old setting while they close.
    // The connection is not opened again here.
    if (value != exclusive_)
        CloseForChange();
    exclusive_ = value;
}

void TVlxDatabase::SetReadOnly(bool value)
{
    // Closed even when the value stays: the caller asks for a fresh open.
    CloseForChange();
    readOnly_ = value;
}

void TVlxDatabase::SetDatabaseType(TVlxDatabaseType value)
{
    // The value lasts only until the next connection, when ReadDatabaseSettings replaces it with
    // the kind the engine reports.
    if (value != databaseType_)
        CloseForChange();
    databaseType_ = value;
}

void TVlxDatabase::SetIndexPageSize(int32_t value)
{
    // Stored first because the engine call takes both sizes from the fields. While disconnected
    // nothing else happens: ReadDatabaseSettings sends the sizes once a database is open.
    indexPageSize_ = value;
    if (Connected())
        CheckEngineResult(VlxEng::SetBlockSizes(sessionHandle_, indexPageSize_, blobBlockSize_),
                          sessionHandle_, kBlockSizes, {databaseName_});
}

void TVlxDatabase::SetBlobBlockSize(int32_t value)
{
    blobBlockSize_ = value;
    if (Connected())
        CheckEngineResult(VlxEng::SetBlockSizes(sessionHandle_, indexPageSize_, blobBlockSize_),
                          sessionHandle_, kBlockSizes, {databaseName_});
}

// ---- names ---------------------------------------------------------------------

void TVlxDatabase::SetAutoDatabaseName(bool value)
{
    if (ComponentState().Contains(csReading)) {
        autoDatabaseName_ = value;
        return;
    }
    if (value == autoDatabaseName_)
        return;
    // Both checks come before the field is set, so a refusal leaves the property off and the name
    // unchanged.
    if (value) {
        CheckNameChange();
        CheckAutoNameConflicts(Owner());
    }
    autoDatabaseName_ = value;
    if (!value)
        return;
    {
        // Held over the whole walk, so no component can leave the list between Count and the use
        // of the item. It is released before MakeUniqueName calls into datasets.
        TVlxDatabaseListLock lock;
        // Starting at -1 gives a component that is alone the number 0. Beside others whose
        // counters are 0 and 3 it gets 4.
        int32_t counter = -1;
        for (int32_t i = 0; i < VlxDatabaseList::Count(); ++i) {
            TVlxDatabase* other = VlxDatabaseList::Item(i);
            if (other != this)
                counter = std::max(counter, other->autoNameCounter_);
        }
        autoNameCounter_ = counter + 1;
    }
    MakeUniqueName();
}

void TVlxDatabase::CheckAutoNameConflicts(TComponent* owner)
{
    // Without an owner there are no sibling components to conflict with.
    if (owner == nullptr)
        return;
    for (int32_t i = 0; i < owner->ComponentCount(); ++i) {
        TComponent* component = owner->Components(i);
        if (component != this && dynamic_cast<TVlxDatabase*>(component) != nullptr)
            throw EDatabaseError(kAutoNameConflict);
    }
}

void TVlxDatabase::MakeUniqueName()
{
    // The suffix goes on the current name: "Data" with counter 2 becomes "Data_2".
    databaseName_ = Format("%s_%d", {databaseName_, autoNameCounter_});
    PropagateDatabaseName();
}

void TVlxDatabase::PropagateDatabaseName()
{
    if (Owner() == nullptr)
        return;
    for (int32_t i = 0; i < Owner()->ComponentCount(); ++i) {
        auto* dataSet = dynamic_cast<IVlxDatabaseDataSet*>(Owner()->Components(i));
        // A dataset whose name differs only in case is left alone, which spares it a needless
        // change of name.
        if (dataSet != nullptr && !AnsiSameText(dataSet->DataSetDatabaseName(), databaseName_))
            dataSet->SetDataSetDatabaseName(databaseName_);
    }
}

void TVlxDatabase::SetName(const std::string& name)
{
    TCustomConnection::SetName(name);
    // Only an empty database name follows the component's name; later renames leave it as it is.
    if (databaseName_.empty())
        SetDatabaseName(name);
}

void TVlxDatabase::Loaded()
{
    // There is no designer in this system: a failure is raised in either
    // case.
    TCustomConnection::Loaded();
    // Names set during loading skipped MakeUniqueName, so the owner's datasets get the name only
    // here.
    if (autoDatabaseName_)
        PropagateDatabaseName();
}

// ---- datasets ------------------------------------------------------------------

void TVlxDatabase::RegisterClient(TObject* client, TConnectChangeEvent event)
{
    TCustomConnection::RegisterClient(client, std::move(event));
}

// An implicit component may be gone when this returns, so a caller must not touch it afterwards.
void TVlxDatabase::UnRegisterClient(TObject* client)
{
    TCustomConnection::UnRegisterClient(client);
    // Never while it closes its datasets or goes already: the caller still
    // runs on this object.
    if (implicit_ && DataSetCount() == 0 && !disconnecting_ && !Destroying())
        delete this;
}

void TVlxDatabase::NotifyRecordNumberChanged(int32_t cursor, int32_t newNo, int32_t oldNo)
{
    // Stops at the first dataset on the cursor. Clients without the dataset interface are passed
    // over, and a cursor that no dataset holds is ignored.
    for (int32_t i = 0; i < DataSetCount(); ++i) {
        auto* dataSet = dynamic_cast<IVlxDatabaseDataSet*>(DataSets(i));
        if (dataSet != nullptr && dataSet->DataSetCursorHandle() == cursor) {
            dataSet->RecordNumberChanged(newNo, oldNo);
            return;
        }
    }
}

// ---- connecting ----------------------------------------------------------------

void TVlxDatabase::DoConnect()
{
    {
        // Several components may carry one name as long as no other one is connected under it. The
        // test comes before a session exists, so a refusal has nothing to undo.
        TVlxDatabaseListLock lock;
        for (int32_t i = 0; i < VlxDatabaseList::Count(); ++i) {
            TVlxDatabase* other = VlxDatabaseList::Item(i);
            if (other != this && other->Connected() && other->databaseName_ == databaseName_)
                throw EDatabaseError(Format(kDuplicateName, {databaseName_}));
        }
    }
    // Outside the try block because it drops its own session when it fails; the block below covers
    // the steps after it.
    ConnectSession();
    try {
        OpenSessionDatabase();
        ReadDatabaseSettings();
    } catch (...) {
        DropSession();
        throw;
    }
}

void TVlxDatabase::ConnectSession()
{
    // The answer is either the session handle or an error code, so it is passed to the check as
    // both. It reaches sessionHandle_ only once checked, as GetConnected reads that field.
    const int16_t session = VlxEng::CreateSession(location_.c_str());
    CheckEngineResult(session, session, kConnecting, {location_});
    sessionHandle_ = session;
    try {
        // Filled with the engine's defaults first, so that the members not set below go back
        // unchanged.
        TVlxConnectionRecord record;
        CheckEngineResult(VlxEng::GetDefaultConnectionInfo(session, &record), session, kConnecting,
                          {location_});
        VlxEngRecords::SetText(record.FirstName, std::string());
        VlxEngRecords::SetText(record.PrivateDirectory, privateDir_);
        VlxEngRecords::SetText(record.UserName, UserName);
        connectionId_ = record.ConnectionId;
        CheckEngineResult(VlxEng::SetConnectionInfo(session, &record), session, kConnecting, {location_});
        CheckEngineResult(VlxEng::SetPasswordCallback(session, PasswordCallback), session, kConnecting,
                          {location_});
    } catch (...) {
        DropSession();
        throw;
    }
}

void TVlxDatabase::OpenSessionDatabase()
{
    // tfmDefault and tfmFast add no flag; only tfmSecure does.
    int32_t flags = 0;
    if (readOnly_)
        flags |= VlxEng::kOpenReadOnly;
    if (exclusive_)
        flags |= VlxEng::kOpenExclusive;
    if (flushMode_ == tfmSecure)
        flags |= VlxEng::kOpenSecureFlush;
    if (WithoutLockFile)
        flags |= VlxEng::kOpenWithoutLockFile;
    // Shared by both attempts, so they differ in nothing but the flags.
    auto open = [&](int32_t openFlags) {
        return VlxEng::OpenDatabase(sessionHandle_, location_.c_str(), RemoteText.c_str(),
                                    DatabasePassword.c_str(), CacheSizeKB, openFlags);
    };
    int16_t result = open(flags);
    // A database that cannot be opened for writing (a read-only file, say)
    // is opened read-only and exclusively instead.
    if (result == VlxEngResult::DatabaseNotFound && !readOnly_ && !exclusive_) {
        result = open(flags | VlxEng::kOpenReadOnly | VlxEng::kOpenExclusive);
        // The properties change only when the second attempt succeeds. They then show how the
        // database is really open, and stay set for later connections.
        if (result >= 0) {
            readOnly_ = true;
            exclusive_ = true;
        }
    }
    // Checks the last attempt: when both fail, the error raised is that of the second.
    CheckEngineResult(result, sessionHandle_, kOpening, {location_});
}

void TVlxDatabase::ReadDatabaseSettings()
{
    // The session takes block sizes only with its database open.
    CheckEngineResult(VlxEng::SetBlockSizes(sessionHandle_, indexPageSize_, blobBlockSize_), sessionHandle_,
                      kOpening, {location_});
    int16_t catalogue = 0;
    int16_t tableType = 0;
    CheckEngineResult(VlxEng::GetDatabaseInfo(sessionHandle_, &catalogue, &tableType), sessionHandle_,
                      kOpening, {location_});
    hasSystemTables_ = catalogue != 0;
    systemTableType_ = static_cast<uint8_t>(tableType);
    CheckEngineResult(
        VlxEng::SetSessionOptions(sessionHandle_, ExactColumnNames ? 1 : 0, CaretSwap ? 1 : 0, LockTimeOutMs),
        sessionHandle_, kOpening, {location_});
    CheckEngineResult(VlxEng::SetLogLevel(sessionHandle_, LogLevel), sessionHandle_, kOpening, {location_});
    // An answer other than 1 counts as a directory.
    databaseType_ = VlxEng::IsSingleFileDatabase(sessionHandle_) == 1 ? dbtSingleFile : dbtDirectory;
}

// May be called with no session: the test skips the engine call, and the zero makes a repeated
// call harmless.
void TVlxDatabase::DropSession()
{
    if (sessionHandle_ > 0)
        VlxEng::DeleteSession(sessionHandle_);
    sessionHandle_ = 0;
}

void TVlxDatabase::DoDisconnect()
{
    // Keeps UnRegisterClient from deleting an implicit component when its last dataset unregisters
    // inside the loop below.
    disconnecting_ = true;
    try {
        // Runs backwards and tests the index again, because closing one dataset may unregister
        // others. With five datasets, if closing number 4 leaves two, 3 and 2 are skipped and the
        // loop goes on at 1.
        for (int32_t i = DataSetCount() - 1; i >= 0; --i)
            if (i < DataSetCount())
                DataSets(i)->Close();
    } catch (...) {
        // A dataset that fails to close stops the disconnect: the session and its database stay
        // open, and the flag is reset so that implicit components can free themselves again.
        disconnecting_ = false;
        throw;
    }
    disconnecting_ = false;
    // The database is closed before the session that holds it, and only after the datasets have
    // let go of their cursors.
    VlxEng::CloseDatabase(sessionHandle_);
    VlxEng::DeleteSession(sessionHandle_);
    sessionHandle_ = 0;
    TCustomConnection::DoDisconnect();
}

// Creating, writing, opening and reading blobs.
#include "Blob.h"

#include "Database.h"
#include "Exceptions.h"
#include "Loader.h"
#include "ParameterBuffers.h"
#include "Transaction.h"

#include <algorithm>

namespace dbc_internals {

namespace {
// Moves BLOB data through the segment calls of the client library. Create or Open obtains a
// handle, Write or Read passes one segment at a time, and Close or Cancel ends the session; Save
// and Load do the whole round in a single call. The handle, nonzero while the blob is open, and
// forWriting decide which calls are allowed. An object is listed with its database and, if it has
// one, its transaction, and its destructor takes it off both lists.
const int pieceSize = 32767;
}

// The database is required, as AttachDatabase throws on null. The transaction may be null and
// attached later, but before the blob is opened or created.
BlobImpl::BlobImpl(DatabaseImpl* db, TransactionImpl* tr)
{
    ClearState();
    AttachDatabase(db);
    if (tr != nullptr) {
        try {
            AttachTransaction(tr);
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the entry in
            // the database's list must be removed here or it would point at freed memory.
            DetachDatabase();
            throw;
        }
    }
}

BlobImpl::~BlobImpl()
{
    // An unfinished blob is cancelled, one being read is closed. The steps have separate try
    // blocks, so a failed library call can't stop the object from leaving both lists, and no
    // exception escapes the destructor.
    try {
        if (handle != 0) {
            if (forWriting)
                Cancel();
            else
                Close();
        }
    } catch (...) {
    }
    try {
        if (transaction != nullptr)
            transaction->DetachBlob(this);
    } catch (...) {
    }
    try {
        if (database != nullptr)
            database->DetachBlob(this);
    } catch (...) {
    }
}

void BlobImpl::ClearState()
{
    hasId = false;
    forWriting = false;
    handle = 0;
    database = nullptr;
    transaction = nullptr;
}

DBC::IBlob* BlobImpl::AddRef()
{
    ++refcount;
    return this;
}

void BlobImpl::Release()
{
    // The count starts at zero, so one AddRef makes it 1 and the matching Release deletes the
    // object. Nothing may touch the object after that.
    if (--refcount <= 0) {
        try {
            delete this;
        } catch (...) {
        }
    }
}

// The callers take the addresses of database->handle and transaction->handle right after this
// check, so both pointers must be set. The context is the public method's name for the error text.
void BlobImpl::CheckClosedAndBound(const char* context)
{
    if (handle != 0)
        throw LogicExceptionImpl(context, "Blob already opened.");
    if (database == nullptr)
        throw LogicExceptionImpl(context, "No Database is attached.");
    if (transaction == nullptr)
        throw LogicExceptionImpl(context, "No Transaction is attached.");
}

void BlobImpl::Create()
{
    CheckClosedAndBound("Blob::Create");
    StatusVector status;
    // The library fills in both handle and blobId. No blob parameter block is passed, hence the 0
    // and the null pointer.
    gds.Call()->isc_create_blob2(status, &database->handle, &transaction->handle, &handle, &blobId, 0,
                                 nullptr);
    if (status.HasErrors()) {
        // Zero marks the blob as closed, so a failed call must not leave a value here.
        handle = 0;
        throw SQLExceptionImpl(status, "Blob::Create", "isc_create_blob failed.");
    }
    hasId = true;
    forWriting = true;
}

void BlobImpl::Open()
{
    CheckClosedAndBound("Blob::Open");
    if (!hasId)
        throw LogicExceptionImpl("Blob::Open", "Blob Id is not assigned.");
    StatusVector status;
    gds.Call()->isc_open_blob2(status, &database->handle, &transaction->handle, &handle, &blobId, 0, nullptr);
    if (status.HasErrors()) {
        handle = 0;
        throw SQLExceptionImpl(status, "Blob::Open", "isc_open_blob2 failed.");
    }
    forWriting = false;
}

void BlobImpl::Close()
{
    // Closing a closed blob does nothing. If the library call below fails, the handle is not reset
    // and the blob still counts as open.
    if (handle == 0)
        return;
    StatusVector status;
    gds.Call()->isc_close_blob(status, &handle);
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "Blob::Close", "isc_close_blob failed.");
    handle = 0;
}

void BlobImpl::Cancel()
{
    if (handle == 0)
        return;
    if (!forWriting)
        throw LogicExceptionImpl("Blob::Cancel", "Can't cancel a Blob opened for read");
    StatusVector status;
    gds.Call()->isc_cancel_blob(status, &handle);
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "Blob::Cancel", "isc_cancel_blob failed.");
    handle = 0;
    // No stored blob stands behind the id any more, so Open and Load must refuse it until a new id
    // is set or created.
    hasId = false;
}

static bool ValidSegmentSize(int size)
{
    // One comparison checks the whole range 1 to 65535, the largest length an unsigned short can
    // hold. Size 0 becomes -1, which is 4294967295 as unsigned and fails; 65535 becomes 65534 and
    // passes.
    return static_cast<unsigned>(size - 1) <= 65534u;
}

int BlobImpl::Read(void* buffer, int size)
{
    if (handle == 0)
        throw LogicExceptionImpl("Blob::Read", "The Blob is not opened");
    if (forWriting)
        throw LogicExceptionImpl("Blob::Read", "Can't read from Blob opened for write");
    if (!ValidSegmentSize(size))
        throw LogicExceptionImpl("Blob::Read", "Invalid segment size (max 64Kb-1)");
    StatusVector status;
    unsigned short got = 0;
    // A segment longer than size arrives in parts: the library answers isc_segment, and the next
    // Read carries on with the rest.
    ISC_STATUS result = gds.Call()->isc_get_segment(status, &handle, &got, static_cast<unsigned short>(size),
                                                    static_cast<char*>(buffer));
    // The end of the blob also sets an error status, so it must be caught before the error test
    // below. The caller sees it as 0 bytes.
    if (result == isc_segstr_eof)
        return 0;
    if (result != isc_segment && status.HasErrors())
        throw SQLExceptionImpl(status, "Blob::Read", "isc_get_segment failed.");
    return got;
}

// Each call stores one segment, so the sizes passed here set the segment boundaries in the blob.
void BlobImpl::Write(const void* buffer, int size)
{
    if (handle == 0)
        throw LogicExceptionImpl("Blob::Write", "The Blob is not opened");
    if (!forWriting)
        throw LogicExceptionImpl("Blob::Write", "Can't write to Blob opened for read");
    if (!ValidSegmentSize(size))
        throw LogicExceptionImpl("Blob::Write", "Invalid segment size (max 64Kb-1)");
    StatusVector status;
    gds.Call()->isc_put_segment(status, &handle, static_cast<unsigned short>(size),
                                static_cast<const char*>(buffer));
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "Blob::Write", "isc_put_segment failed.");
}

void BlobImpl::GetInfo(int* size, int* largest, int* segments)
{
    if (handle == 0)
        throw LogicExceptionImpl("Blob::GetInfo", "The Blob is not opened");
    static const char items[]
        = {isc_info_blob_total_length, isc_info_blob_max_segment, isc_info_blob_num_segments};
    // Each item comes back as a tag byte, a two-byte length and the number, so three of them fit
    // easily.
    RB reply(100);
    StatusVector status;
    gds.Call()->isc_blob_info(status, &handle, sizeof items, items, static_cast<short>(reply.Size()),
                              reply.Buffer());
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "Blob::GetInfo", "isc_blob_info failed.");
    if (size != nullptr)
        *size = reply.GetValue(isc_info_blob_total_length);
    if (largest != nullptr)
        *largest = reply.GetValue(isc_info_blob_max_segment);
    if (segments != nullptr)
        *segments = reply.GetValue(isc_info_blob_num_segments);
}

// Writes a new blob and replaces the id held before. An empty string skips the loop and gives an
// empty blob with an id of its own. If a segment fails, the handle stays open for writing, so
// Cancel or the destructor can discard the unfinished blob.
void BlobImpl::Save(const std::string& data)
{
    CheckClosedAndBound("Blob::Save");
    GDS* library = gds.Call();
    StatusVector status;
    library->isc_create_blob2(status, &database->handle, &transaction->handle, &handle, &blobId, 0, nullptr);
    if (status.HasErrors()) {
        handle = 0;
        throw SQLExceptionImpl(status, "Blob::Save", "isc_create_blob failed.");
    }
    hasId = true;
    forWriting = true;
    size_t offset = 0;
    size_t remaining = data.size();
    while (remaining != 0) {
        // The piece length must fit the unsigned short of the library call. For example, 70000
        // bytes go out as 32767, 32767 and 4466.
        size_t piece = std::min<size_t>(remaining, pieceSize);
        status.Clear();
        library->isc_put_segment(status, &handle, static_cast<unsigned short>(piece), data.data() + offset);
        if (status.HasErrors())
            throw SQLExceptionImpl(status, "Blob::Save", "isc_put_segment failed.");
        offset += piece;
        remaining -= piece;
    }
    status.Clear();
    library->isc_close_blob(status, &handle);
    if (status.HasErrors())
        throw SQLExceptionImpl(status, "Blob::Save", "isc_close_blob failed.");
    handle = 0;
}

void BlobImpl::Load(std::string& data)
{
    CheckClosedAndBound("Blob::Load");
    if (!hasId)
        throw LogicExceptionImpl("Blob::Load", "Blob Id is not assigned.");
    GDS* library = gds.Call();
    StatusVector status;
    library->isc_open_blob2(status, &database->handle, &transaction->handle, &handle, &blobId, 0, nullptr);
    if (status.HasErrors()) {
        handle = 0;
        throw SQLExceptionImpl(status, "Blob::Load", "isc_open_blob2 failed.");
    }
    forWriting = false;
    // Keeps pieceSize bytes free behind total, so that each segment is read straight into place.
    // With segments of 32767 and 100 bytes, data grows to 32767, 65534 and 65634 bytes and is cut
    // to 32867 at the end.
    data.resize(pieceSize);
    size_t total = 0;
    for (;;) {
        status.Clear();
        unsigned short got = 0;
        ISC_STATUS result = library->isc_get_segment(
            status, &handle, &got, static_cast<unsigned short>(pieceSize), data.data() + total);
        if (result == isc_segstr_eof) {
            data.resize(total);
            status.Clear();
            library->isc_close_blob(status, &handle);
            if (status.HasErrors())
                throw SQLExceptionImpl(status, "Blob::Load", "isc_close_blob failed.");
            handle = 0;
            return;
        }
        // An isc_segment result means that part of the segment is still waiting; the next round
        // fetches it.
        if (result != isc_segment && status.HasErrors())
            throw SQLExceptionImpl(status, "Blob::Load", "isc_get_segment failed.");
        total += got;
        data.resize(total + pieceSize);
    }
}

DBC::Database BlobImpl::DatabasePtr() const
{
    if (database == nullptr)
        throw LogicExceptionImpl("Blob::DatabasePtr", "No Database is attached.");
    return DBC::Database(database);
}

DBC::Transaction BlobImpl::TransactionPtr() const
{
    if (transaction == nullptr)
        throw LogicExceptionImpl("Blob::TransactionPtr", "No Transaction is attached.");
    return DBC::Transaction(transaction);
}

void BlobImpl::SetId(const ISC_QUAD* id)
{
    // An open handle belongs to the current id, so the id can't be changed under it.
    if (handle != 0)
        throw LogicExceptionImpl("BlobImpl::SetId", "Can't set Id on an opened BlobImpl.");
    if (id == nullptr)
        throw LogicExceptionImpl("BlobImpl::SetId", "Null Id reference detected.");
    blobId = *id;
    hasId = true;
}

void BlobImpl::GetId(ISC_QUAD* id)
{
    if (handle != 0)
        throw LogicExceptionImpl("BlobImpl::GetId", "Can't get Id on an opened BlobImpl.");
    // Close and Save leave forWriting set, so the id can be fetched once the blob is complete.
    // After Open or Load it is refused.
    if (!forWriting)
        throw LogicExceptionImpl("BlobImpl::GetId", "Can only get Id of a newly created Blob.");
    if (id == nullptr)
        throw LogicExceptionImpl("BlobImpl::GetId", "Null Id reference detected.");
    *id = blobId;
}

void BlobImpl::AttachDatabase(DatabaseImpl* db)
{
    if (db == nullptr)
        throw LogicExceptionImpl("Blob::AttachDatabase", "Can't attach a NULL Database object.");
    // Leaves the old database's list first, so that no database lists a blob that points
    // elsewhere.
    if (database != nullptr)
        database->DetachBlob(this);
    database = db;
    database->AttachBlob(this);
}

void BlobImpl::AttachTransaction(TransactionImpl* tr)
{
    if (tr == nullptr)
        throw LogicExceptionImpl("Blob::AttachTransaction", "Can't attach a NULL Transaction object.");
    if (transaction != nullptr)
        transaction->DetachBlob(this);
    transaction = tr;
    transaction->AttachBlob(this);
}

void BlobImpl::DetachDatabase()
{
    if (database == nullptr)
        return;
    // DatabaseImpl::DetachAll loops until its blob list is empty and relies on this call to remove
    // the entry.
    database->DetachBlob(this);
    database = nullptr;
}

void BlobImpl::DetachTransaction()
{
    if (transaction == nullptr)
        return;
    transaction->DetachBlob(this);
    transaction = nullptr;
}

} // namespace dbc_internals

DBC::Blob DBC::BlobFactory(DBC::Database db, DBC::Transaction tr)
{
    // Comes before the allocation, so a failure here leaves nothing to free. Below, dynamic_cast
    // gives null for an object of another implementation; the constructor rejects that for the
    // database but takes it as no transaction.
    dbc_internals::gds.Call();
    return DBC::Blob(
        new dbc_internals::BlobImpl(dynamic_cast<dbc_internals::DatabaseImpl*>(db.Pointer()),
                                    dynamic_cast<dbc_internals::TransactionImpl*>(tr.Pointer())));
}

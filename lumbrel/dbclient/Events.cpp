// Database events: registering names, queuing and cancelling the request,
// recording deliveries and calling the handlers.
#include "Events.h"

#include "Database.h"
#include "Exceptions.h"
#include "Loader.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>

namespace dbc_internals {

namespace {

// Keeps a list of event names in one request to the client library and calls a handler when a
// name's count has risen. requestBuffer holds the counts already acted on, countsBuffer those last
// delivered, and handlers runs in step with the entries of both. Add and Drop cancel the request,
// edit the lists and queue it again. OnDelivery, on a library thread, just stores counts and sets
// flags; handlers run when the program calls Dispatch, which then queues the next request. One
// request yields at most one recorded delivery.
const size_t maxName = 127;
// Queue casts the buffer size to short, whose largest value is 32767.
const size_t maxBuffer = 32766;

// Reads the four count bytes as unsigned, so the FF FF FF FF of a new name compares as the largest
// count and not as -1.
uint32_t Count(const char* p)
{
    return static_cast<uint32_t>(gds.Call()->isc_vax_integer(p, 4));
}

// Living event objects by delivery key. A delivery takes the registry lock
// for as long as it touches its object, so an object that has left the
// registry is never reached again.
std::mutex registryLock;
std::unordered_map<uintptr_t, EventsImpl*> registry;
// Counts up and is not reset, so a late delivery for a destroyed object cannot find a newer object
// under its key. Guarded by registryLock.
uintptr_t lastKey = 0;

} // namespace

EventsImpl::EventsImpl(DatabaseImpl* db)
{
    // Attaching comes first because it throws on null. The destructor does not run for an object
    // whose constructor threw, so an entry made earlier would stay in the registry.
    AttachDatabase(db);
    std::lock_guard<std::mutex> guard(registryLock);
    deliveryKey = ++lastKey;
    registry.emplace(deliveryKey, this);
}

// Clear needs the database to cancel the request, so it runs before detaching. Exceptions are
// swallowed because one that leaves a destructor ends the program.
EventsImpl::~EventsImpl()
{
    try {
        Clear();
    } catch (...) {
    }
    // After this no delivery reaches the object; one that is running is
    // waited for.
    {
        std::lock_guard<std::mutex> guard(registryLock);
        registry.erase(deliveryKey);
    }
    try {
        if (database != nullptr)
            database->DetachEventsImpl(this);
    } catch (...) {
    }
}

DBC::IEvents* EventsImpl::AddRef()
{
    ++refcount;
    return this;
}

void EventsImpl::Release()
{
    // The object deletes itself at zero, so a caller must not touch it after giving up its last
    // reference.
    if (--refcount <= 0) {
        try {
            delete this;
        } catch (...) {
        }
    }
}

void EventsImpl::AttachDatabase(DatabaseImpl* db)
{
    // Tested before the old database is let go, so a null argument leaves the attachment as it
    // was.
    if (db == nullptr)
        throw LogicExceptionImpl("EventsImpl::AttachDatabase", "Can't attach a null Database object.");
    if (database != nullptr)
        database->DetachEventsImpl(this);
    database = db;
    database->AttachEventsImpl(this);
}

void EventsImpl::DetachDatabase()
{
    if (database == nullptr)
        return;
    database->DetachEventsImpl(this);
    database = nullptr;
}

DBC::Database EventsImpl::DatabasePtr() const
{
    if (database == nullptr)
        throw LogicExceptionImpl("Events::DatabasePtr", "No Database is attached.");
    return DBC::Database(database);
}

std::vector<char> EventsImpl::RequestBuffer()
{
    std::lock_guard<std::mutex> guard(lock);
    return requestBuffer;
}

std::vector<char> EventsImpl::CountsBuffer()
{
    std::lock_guard<std::mutex> guard(lock);
    return countsBuffer;
}

// The arguments are tested before Cancel, so a bad one leaves the running request alone. The
// handler is stored as a bare pointer and not deleted here: it must stay valid until Drop or Clear
// removes it.
void EventsImpl::Add(const std::string& name, DBC::EventSink* handler)
{
    const char* context = "Events::Add";
    if (name.empty())
        throw LogicExceptionImpl(context, "Zero length event names not permitted");
    if (name.size() > maxName)
        throw LogicExceptionImpl(context, "Event name is too long");
    if (name.size() + requestBuffer.size() + 5 > maxBuffer)
        throw LogicExceptionImpl(context,
                                 "Can't add this event, the events list would overflow IB/FB limitation");
    if (handler == nullptr)
        throw LogicExceptionImpl(context, "Null event handler");
    Cancel();
    {
        std::lock_guard<std::mutex> guard(lock);
        size_t old = requestBuffer.size();
        bool first = old == 0;
        // An entry is a length byte, the name and four count bytes, hence the 5; the first entry
        // also brings the leading version byte. Adding "AB" to an empty buffer gives 8 bytes: 1,
        // 2, 'A', 'B' and four times FF.
        size_t grow = name.size() + 5 + (first ? 1 : 0);
        requestBuffer.resize(old + grow, 0);
        countsBuffer.resize(old + grow, 0);
        if (first) {
            requestBuffer[0] = 1;
            countsBuffer[0] = 1;
        }
        size_t at = first ? 1 : old;
        requestBuffer[at] = static_cast<char>(name.size());
        std::memcpy(&requestBuffer[at + 1], name.data(), name.size());
        // Marks the name as not reported yet: Queue sets answerDue when it sees this value, and
        // FireActions takes the first real count as a baseline without calling the handler.
        std::memset(&requestBuffer[at + 1 + name.size()], 0xFF, 4);
        // Both buffers must keep the same length and layout, because OnDelivery copies into
        // countsBuffer up to the size of requestBuffer.
        std::copy(requestBuffer.begin() + static_cast<std::ptrdiff_t>(old), requestBuffer.end(),
                  countsBuffer.begin() + static_cast<std::ptrdiff_t>(old));
        handlers.push_back(handler);
    }
    Queue();
}

// Removes the first entry with this name and the handler at the same index. An unknown name leaves
// the lists unchanged, though the request is still cancelled and queued anew.
void EventsImpl::Drop(const std::string& name)
{
    const char* context = "EventsImpl::Drop";
    if (name.empty())
        throw LogicExceptionImpl(context, "Zero length event names not permitted");
    if (name.size() > maxName)
        throw LogicExceptionImpl(context, "Event name is too long");
    if (requestBuffer.size() <= 1)
        return;
    Cancel();
    {
        std::lock_guard<std::mutex> guard(lock);
        size_t at = 1;
        for (size_t i = 0; i < handlers.size() && at < requestBuffer.size(); ++i) {
            size_t length = static_cast<unsigned char>(requestBuffer[at]);
            size_t entry = length + 5;
            if (at + entry > requestBuffer.size())
                break;
            if (length == name.size() && std::memcmp(&requestBuffer[at + 1], name.data(), length) == 0) {
                auto from = static_cast<std::ptrdiff_t>(at);
                auto to = static_cast<std::ptrdiff_t>(at + entry);
                requestBuffer.erase(requestBuffer.begin() + from, requestBuffer.begin() + to);
                countsBuffer.erase(countsBuffer.begin() + from, countsBuffer.begin() + to);
                handlers.erase(handlers.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
            // With the entries "AB" and "C", at moves from 1 to 8: two name bytes plus 5.
            at += entry;
        }
    }
    Queue();
}

// Walks the request buffer from entry to entry, so the names come out in the order they were
// added.
void EventsImpl::List(std::vector<std::string>& names)
{
    names.clear();
    size_t at = 1;
    while (at < requestBuffer.size()) {
        size_t length = static_cast<unsigned char>(requestBuffer[at]);
        if (at + length + 5 > requestBuffer.size())
            break;
        names.emplace_back(&requestBuffer[at + 1], length);
        at += length + 5;
    }
}

// If Cancel throws, the lists stay as they were. The version byte goes too, and the next Add
// writes it again.
void EventsImpl::Clear()
{
    Cancel();
    std::lock_guard<std::mutex> guard(lock);
    handlers.clear();
    requestBuffer.clear();
    countsBuffer.clear();
}

// Handlers run on the caller's thread. If one throws, Queue is not reached and delivered stays
// set, so the next Dispatch goes on with the entries whose counts are not yet recorded.
void EventsImpl::Dispatch()
{
    if (requestBuffer.empty())
        return;
    FireActions();
    Queue();
}

void EventsImpl::Queue()
{
    // A request still outstanding is left as it is, so Dispatch can be called when nothing has
    // been delivered.
    if (pending)
        return;
    if (database == nullptr || database->handle == 0)
        throw LogicExceptionImpl("EventsImpl::Queue", "Database is not connected");
    StatusVector status;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The flags are set before isc_que_events because the callback may run before that call
        // returns, and OnDelivery ignores a delivery while pending is false.
        delivered = false;
        pending = true;
        answerDue = false;
        for (size_t at = 1; at < requestBuffer.size();) {
            const size_t length = static_cast<unsigned char>(requestBuffer[at]);
            if (at + length + 5 > requestBuffer.size())
                break;
            if (Count(&requestBuffer[at + 1 + length]) == 0xFFFFFFFFu)
                answerDue = true;
            at += length + 5;
        }
    }
    gds.Call()->isc_que_events(status, &database->handle, &requestId,
                               static_cast<short>(requestBuffer.size()),
                               reinterpret_cast<const ISC_UCHAR*>(requestBuffer.data()),
                               &EventsImpl::OnDelivery, reinterpret_cast<void*>(deliveryKey));
    if (status.HasErrors()) {
        // The names stay in the buffers, so a later Dispatch tries to queue them again.
        requestId = 0;
        pending = false;
        throw SQLExceptionImpl(status, "EventsImpl::Queue", "isc_que_events failed");
    }
}

void EventsImpl::Cancel()
{
    if (!pending)
        return;
    if (database == nullptr || database->handle == 0)
        throw LogicExceptionImpl("EventsImpl::Cancel", "Database is not connected");
    StatusVector status;
    {
        // A unique_lock, because wait_for has to release it for OnDelivery to record the answer.
        std::unique_lock<std::mutex> guard(lock);
        // The engine answers a request with new names at once: wait for that
        // answer (bounded) rather than cancel while it is being delivered. A
        // request that was answered is complete and needs no cancel.
        if (answerDue)
            answered.wait_for(guard, std::chrono::seconds(2), [this] { return !pending; });
        if (!pending) {
            requestId = 0;
            return;
        }
        delivered = false;
        // Cleared before the library call, so a delivery that arrives during the cancel is
        // ignored.
        pending = false;
    }
    gds.Call()->isc_cancel_events(status, &database->handle, &requestId);
    if (status.HasErrors()) {
        // The request counts as outstanding again, so a later Cancel can repeat the attempt.
        pending = true;
        throw SQLExceptionImpl(status, "EventsImpl::Cancel", "isc_cancel_events failed");
    }
    requestId = 0;
}

void EventsImpl::OnDelivery(void* key, ISC_USHORT length, const ISC_UCHAR* counts)
{
    if (length == 0 || counts == nullptr)
        return;
    // Lock order is registryLock, then the object's lock. Code that holds the object's lock must
    // not go on to take registryLock, or the two threads could block each other.
    std::lock_guard<std::mutex> registered(registryLock);
    const auto found = registry.find(reinterpret_cast<uintptr_t>(key));
    if (found == registry.end())
        return;
    EventsImpl* self = found->second;
    std::lock_guard<std::mutex> guard(self->lock);
    if (!self->pending)
        return;
    // Bounds the copy by the buffer as well as by the length the library reports.
    size_t n = std::min<size_t>(length, self->requestBuffer.size());
    std::memcpy(self->countsBuffer.data(), counts, n);
    self->delivered = true;
    self->pending = false;
    self->answerDue = false;
    self->answered.notify_all();
}

void EventsImpl::FireActions()
{
    if (!delivered)
        return;
    std::vector<char> counts;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The loop reads from this copy, so the lock is free while a handler runs.
        counts = countsBuffer;
    }
    size_t at = 1;
    for (size_t i = 0; i < handlers.size(); ++i) {
        if (at >= requestBuffer.size() || at >= counts.size())
            throw LogicExceptionImpl("EventsImpl::FireActions", "Internal buffer size error");
        size_t length = static_cast<unsigned char>(requestBuffer[at]);
        size_t entry = length + 5;
        if (at + entry > requestBuffer.size() || at + entry > counts.size())
            throw LogicExceptionImpl("EventsImpl::FireActions", "Internal buffer size error");
        uint32_t newCount = Count(&counts[at + 1 + length]);
        uint32_t oldCount = Count(&requestBuffer[at + 1 + length]);
        if (newCount != oldCount) {
            std::string name(&requestBuffer[at + 1], length);
            // Record the new count first, so that a handler that raises does
            // not fire again for the same postings.
            {
                std::lock_guard<std::mutex> guard(lock);
                // requestBuffer goes out with the next Queue, so the counts stored here become the
                // new baseline.
                std::memcpy(&requestBuffer[at], &counts[at], entry);
            }
            // With 3 recorded and 5 delivered the handler gets 2. A lower count is recorded
            // without a call; the first real count of a new name, compared with 0xFFFFFFFF, takes
            // this path.
            if (newCount > oldCount) {
                DBC::Events self(this);
                handlers[i]->OnEvent(self, name, static_cast<int>(newCount - oldCount));
            }
        }
        at += entry;
    }
}

} // namespace dbc_internals

DBC::Events DBC::EventsFactory(DBC::Database db)
{
    // Loads the client library, or throws, before an object is made. The dynamic_cast below gives
    // null for a database object of another class, which AttachDatabase rejects.
    dbc_internals::gds.Call();
    return DBC::Events(
        new dbc_internals::EventsImpl(dynamic_cast<dbc_internals::DatabaseImpl*>(db.Pointer())));
}

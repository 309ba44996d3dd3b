// EventsImpl: a set of named database events, each with a handler, kept as
// one outstanding event request with the client library.
#pragma once

#include "dbc.h"

#include <ibase.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace dbc_internals {

class DatabaseImpl;

class EventsImpl : public DBC::IEvents {
public:
    explicit EventsImpl(DatabaseImpl* database);
    ~EventsImpl() override;

    void Add(const std::string& name, DBC::EventSink* handler) override;
    void Drop(const std::string& name) override;
    void List(std::vector<std::string>& names) override;
    void Clear() override;
    void Dispatch() override;
    DBC::Database DatabasePtr() const override;
    DBC::IEvents* AddRef() override;
    void Release() override;

    void AttachDatabase(DatabaseImpl* database);
    void DetachDatabase();
    void ForgetDatabase() { database = nullptr; }

    // Copies of the two buffers and the delivery flag (tests).
    std::vector<char> RequestBuffer();
    std::vector<char> CountsBuffer();
    bool Delivered() const { return delivered; }

private:
    void Queue();
    void Cancel();
    void FireActions();
    // The client library's callback: records the delivered counts only. Its
    // argument is the object's delivery key, never the object itself: the
    // library may call it after the request was cancelled and the object is
    // gone, and a key that is no longer registered is ignored.
    static void OnDelivery(void* key, ISC_USHORT length, const ISC_UCHAR* counts);

    std::vector<DBC::EventSink*> handlers;
    std::vector<char> requestBuffer;
    std::vector<char> countsBuffer;
    int refcount = 0;
    DatabaseImpl* database = nullptr;
    ISC_LONG requestId = 0;
    uintptr_t deliveryKey = 0;
    // The callback runs on a thread of the client library: the flags are
    // atomic, and the lock guards countsBuffer and every change of the
    // buffers.  It is never held across a call into the client library.
    std::atomic<bool> pending {false};
    std::atomic<bool> delivered {false};
    std::mutex lock;
    // A request holding counts the engine has not reported yet (new names)
    // is answered at once; a cancel waits for that answer instead of racing
    // it inside the client library. Guarded by the lock.
    bool answerDue = false;
    std::condition_variable answered;
};

} // namespace dbc_internals

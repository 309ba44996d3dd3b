/*
 * The mutex is locked once, by the outermost entry; nested entries only count in depth_, which is
 * used by the holder alone and so needs no atomic.
 */
#include "SyncObjs.h"

#include "SysExceptions.h"

void TCriticalSection::Enter()
{
    if (HeldHere()) {
        ++depth_;
        return;
    }
    mutex_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    depth_ = 1;
}

bool TCriticalSection::TryEnter()
{
    if (HeldHere()) {
        ++depth_;
        return true;
    }
    if (!mutex_.try_lock())
        return false;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    depth_ = 1;
    return true;
}

void TCriticalSection::Leave()
{
    if (!HeldHere())
        throw EInvalidOperation("Critical section left by a thread that does not hold it");
    if (--depth_ > 0)
        return;
    // Clear the owner before unlocking: afterwards, the store could wipe out the id of the next
    // holder.
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
}

bool TCriticalSection::OwnedByCurrentThread() const
{
    return HeldHere();
}

int TCriticalSection::Depth() const
{
    return OwnedByCurrentThread() ? depth_ : 0;
}

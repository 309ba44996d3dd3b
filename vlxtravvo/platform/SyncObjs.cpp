#include "SyncObjs.h"

#include "SysExceptions.h"

void TCriticalSection::Enter()
{
    mutex_.lock();
    owner_.store(std::this_thread::get_id());
    ++depth_;
}

bool TCriticalSection::TryEnter()
{
    if (!mutex_.try_lock())
        return false;
    owner_.store(std::this_thread::get_id());
    ++depth_;
    return true;
}

void TCriticalSection::Leave()
{
    if (!OwnedByCurrentThread())
        throw EInvalidOperation("Critical section left by a thread that does not hold it");
    if (--depth_ == 0)
        owner_.store(std::thread::id());
    mutex_.unlock();
}

bool TCriticalSection::OwnedByCurrentThread() const
{
    return owner_.load() == std::this_thread::get_id();
}

int TCriticalSection::Depth() const
{
    return OwnedByCurrentThread() ? depth_ : 0;
}

/*
 * Each thread keeps a chain of live scopes, linked through outer_, and setting a lock aside marks
 * the scopes in it that name that lock before releasing it.
 */
#include "kxWaitOutside.h"

namespace {

thread_local TkxWaitOutside* innermost = nullptr;

} // namespace

std::atomic<void (*)()> TkxLockSetAside::OnSetAside {nullptr};

TkxWaitOutside::TkxWaitOutside(TCriticalSection& lock, bool writing)
    : lock_(lock), outer_(innermost), writing_(writing)
{
    innermost = this;
}

TkxWaitOutside::~TkxWaitOutside()
{
    // Scopes must end innermost first, on the thread that made them: this restores the pointer
    // saved at construction.
    innermost = outer_;
}

TkxWaitOutside* TkxWaitOutside::Current()
{
    return innermost && innermost->lock_.OwnedByCurrentThread() ? innermost : nullptr;
}

TkxLockSetAside::TkxLockSetAside(TkxWaitOutside& scope) : lock_(scope.lock_), depth_(scope.lock_.Depth())
{
    // Every scope of the thread on the same lock learns of it.
    for (TkxWaitOutside* s = innermost; s; s = s->outer_)
        if (&s->lock_ == &lock_)
            s->setAside_ = true;
    // Entering as many times needs the depth read before the first Leave.
    for (int i = 0; i < depth_; ++i)
        lock_.Leave();
    if (void (*hook)() = OnSetAside.load())
        hook();
}

TkxLockSetAside::~TkxLockSetAside()
{
    for (int i = 0; i < depth_; ++i)
        lock_.Enter();
}

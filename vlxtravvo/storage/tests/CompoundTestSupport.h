// Small helpers of the compound-file tests: a temporary folder, settings
// restored after each test, and a container held open as one client.
#pragma once

#include "WinFiles.h"
#include "kxByteOrder.h"
#include "kxCompoundFile.h"
#include "kxWaitOutside.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

class CompoundTempDir {
public:
    CompoundTempDir()
    {
        const char* base = std::getenv("SUITE_TEST_TMP");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vlxcompound.XXXXXX";
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~CompoundTempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    CompoundTempDir(const CompoundTempDir&) = delete;
    CompoundTempDir& operator=(const CompoundTempDir&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Short lock waits for the tests; the real budget comes back afterwards.
class CompoundSettingsGuard {
public:
    explicit CompoundSettingsGuard(int32_t lockRounds = 3, int32_t idleMs = 50)
    {
        TkxCompoundFileSettings::LockRounds = lockRounds;
        TkxCompoundFileSettings::IdleIntervalMs = idleMs;
    }
    ~CompoundSettingsGuard()
    {
        TkxCompoundFileSettings::LockRounds = 100;
        TkxCompoundFileSettings::IdleIntervalMs = 50;
        TkxCompoundFileSettings::MaxPageCount = 262144;
        TkxCompoundFileSettings::LockPause = nullptr;
    }
};

// One client of a shared container, detached at the end of the scope.
class ContainerClient {
public:
    explicit ContainerClient(const std::string& path, bool readOnly = false, bool exclusive = false)
        : container_(TkxCompoundFileRegistry::Attach(path, readOnly, exclusive, true, client_))
    {
    }
    ~ContainerClient()
    {
        try {
            Detach();
        } catch (...) {
        }
    }
    ContainerClient(const ContainerClient&) = delete;
    ContainerClient& operator=(const ContainerClient&) = delete;

    void Detach()
    {
        TkxCompoundFileImpl* c = container_;
        container_ = nullptr;
        TkxCompoundFileRegistry::Detach(c, client_);
    }
    TkxCompoundFileImpl& operator*() const { return *container_; }
    TkxCompoundFileImpl* operator->() const { return container_; }
    int32_t Id() const { return client_; }

    std::string Read(const std::string& path)
    {
        if (!container_->BeginRead(client_))
            return "<busy>";
        std::string out;
        TkxVirtualFile* f = container_->FindFile(path);
        if (f) {
            out.resize(size_t(f->GetSize()));
            out.resize(size_t(f->ReadAt(out.data(), int32_t(out.size()), 0)));
        } else {
            out = "<missing>";
        }
        container_->EndRead(client_);
        return out;
    }

    // Creates or empties the file and writes the text, in one write section.
    void Write(const std::string& path, const std::string& text)
    {
        if (!container_->BeginWrite(client_))
            throw EkxCompoundFileError("busy");
        if (container_->CreateFile(client_, path) != 0)
            throw EkxCompoundFileError("cannot create " + path);
        TkxVirtualFile* f = container_->FindFile(path);
        f->WriteAt(text.data(), int32_t(text.size()), 0);
        container_->EndWrite(client_);
    }

private:
    int32_t client_ = 0;
    TkxCompoundFileImpl* container_;
};

// Locks of the container file taken through a descriptor of its own: they
// meet the container's locks as another process's would.
class OtherProcessLock {
public:
    explicit OtherProcessLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    OtherProcessLock(const std::string& path, short type, off_t start, off_t length) : OtherProcessLock(path)
    {
        ok_ = Set(type, start, length);
    }
    ~OtherProcessLock() { close(fd_); }
    OtherProcessLock(const OtherProcessLock&) = delete;
    OtherProcessLock& operator=(const OtherProcessLock&) = delete;
    bool Ok() const { return ok_; }
    // Takes (F_RDLCK, F_WRLCK) or gives up (F_UNLCK) a lock without waiting.
    bool Set(short type, off_t start, off_t length) { return Lock(F_OFD_SETLK, type, start, length); }
    // Takes a lock, waiting until whoever holds the bytes gives them up.
    bool SetWaiting(short type, off_t start, off_t length) { return Lock(F_OFD_SETLKW, type, start, length); }
    // Whether the container (or anyone else) holds a lock on the bytes that
    // a writer of them would meet.
    bool OthersHold(off_t start, off_t length) const { return IsRegionLockedByOthers(fd_, start, length); }
    bool ContainerHoldsLock() const { return OthersHold(kxCompound::LockBytesStart, kxCompound::LockBytesCount); }
    // Writes the header's change counter, as a commit would.
    bool WriteChangeCounter(int32_t value)
    {
        uint8_t bytes[4];
        kxLE::PutI32(bytes, value);
        return pwrite(fd_, bytes, 4, kxCompound::OffChangeCounter) == 4;
    }

private:
    bool Lock(int command, short type, off_t start, off_t length)
    {
        struct flock l = {};
        l.l_type = type;
        l.l_whence = SEEK_SET;
        l.l_start = start;
        l.l_len = length;
        return fcntl(fd_, command, &l) == 0;
    }

    int fd_;
    bool ok_ = false;
};

inline std::string Pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

// Stands in for the pause between two tries of a container lock while it
// lives: a thread whose try failed (and that has set its waiting mark) tells
// so and stays in the pause until the test opens the gate. From then on the
// pauses are the container's own again.
class LockPauseGate {
public:
    LockPauseGate()
    {
        std::lock_guard<std::mutex> guard(Mutex());
        Paused() = 0;
        Opened() = false;
        Ended() = false;
        TkxCompoundFileSettings::LockPause = &Pause;
    }
    ~LockPauseGate() { Open(); }
    LockPauseGate(const LockPauseGate&) = delete;
    LockPauseGate& operator=(const LockPauseGate&) = delete;

    // Until a thread sits in a pause, or the waiter said it ended without one.
    void WaitForPause()
    {
        std::unique_lock<std::mutex> lock(Mutex());
        Changed().wait(lock, [] { return Paused() > 0 || Ended(); });
    }
    void WaiterEnded()
    {
        std::lock_guard<std::mutex> guard(Mutex());
        Ended() = true;
        Changed().notify_all();
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(Mutex());
        TkxCompoundFileSettings::LockPause = nullptr;
        Opened() = true;
        Changed().notify_all();
    }

private:
    static void Pause(uint32_t)
    {
        std::unique_lock<std::mutex> lock(Mutex());
        ++Paused();
        Changed().notify_all();
        Changed().wait(lock, [] { return Opened(); });
    }
    static std::mutex& Mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::condition_variable& Changed()
    {
        static std::condition_variable c;
        return c;
    }
    static int& Paused()
    {
        static int n = 0;
        return n;
    }
    static bool& Opened()
    {
        static bool b = false;
        return b;
    }
    static bool& Ended()
    {
        static bool b = false;
        return b;
    }
};

// Counts, while it lives, the waits that set a lock aside (kxWaitOutside.h):
// the test learns that a thread has found what it asked for taken and now
// waits without the lock it named. With `hold`, each such thread stays in
// the hook, its lock set aside, until the test lets it go.
class SetAsideCount {
public:
    explicit SetAsideCount(bool hold = false)
    {
        std::lock_guard<std::mutex> guard(Shared().Mutex);
        Shared().Count = 0;
        Shared().Hold = hold;
        Shared().Ended = false;
        TkxLockSetAside::OnSetAside = &Note;
    }
    ~SetAsideCount()
    {
        LetGo();
        TkxLockSetAside::OnSetAside = nullptr;
    }
    SetAsideCount(const SetAsideCount&) = delete;
    SetAsideCount& operator=(const SetAsideCount&) = delete;

    // Until `count` set-asides, or until the watched thread said it ended
    // (WaiterEnded): whether the count was reached.
    bool WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(Shared().Mutex);
        Shared().Changed.wait(lock, [count] { return Shared().Count >= count || Shared().Ended; });
        return Shared().Count >= count;
    }
    void WaiterEnded()
    {
        std::lock_guard<std::mutex> guard(Shared().Mutex);
        Shared().Ended = true;
        Shared().Changed.notify_all();
    }
    // Held threads go on, and later ones pass.
    void LetGo()
    {
        std::lock_guard<std::mutex> guard(Shared().Mutex);
        Shared().Hold = false;
        Shared().Changed.notify_all();
    }

private:
    // The hook is a plain function, so what it counts lives outside the object.
    struct TState {
        std::mutex Mutex;
        std::condition_variable Changed;
        int Count = 0;
        bool Hold = false;
        bool Ended = false;
    };
    static TState& Shared()
    {
        static TState state;
        return state;
    }
    static void Note()
    {
        std::unique_lock<std::mutex> lock(Shared().Mutex);
        ++Shared().Count;
        Shared().Changed.notify_all();
        Shared().Changed.wait(lock, [] { return !Shared().Hold; });
    }
};

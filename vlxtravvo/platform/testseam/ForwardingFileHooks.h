// File hooks for a test that watches or changes a few calls of the file
// layer and passes every call on to the hooks installed before it (the
// seam's, which count the writes and end or fail the process when asked).
//
// The file layer may call hooks from any thread as soon as they are
// installed, so hooks are installed only once they are whole and taken out
// before any part of them goes: a test declares TInstalledFileHooks<Hooks>,
// which installs its Hooks after their constructor and takes them out
// before their destructor, putting back the hooks found at installation.
#pragma once

#include "WinFileHooks.h"

#include <cstdint>
#include <string>
#include <utility>

class TForwardingFileHooks : public TFileHooks {
public:
    void Opened(int handle, const std::string& osPath, bool existed) override
    {
        if (before_)
            before_->Opened(handle, osPath, existed);
    }
    void Closed(int handle) override
    {
        if (before_)
            before_->Closed(handle);
    }
    bool BeforeWrite(int handle, const void* buffer, int64_t position, int32_t count) override
    {
        return !before_ || before_->BeforeWrite(handle, buffer, position, count);
    }
    bool BeforeSync(int handle, const std::string& folder) override
    {
        return !before_ || before_->BeforeSync(handle, folder);
    }
    void Synced(int handle, const std::string& folder) override
    {
        if (before_)
            before_->Synced(handle, folder);
    }
    void BeforeDelete(const std::string& osPath) override
    {
        if (before_)
            before_->BeforeDelete(osPath);
    }
    void BeforeRename(const std::string& from, const std::string& to) override
    {
        if (before_)
            before_->BeforeRename(from, to);
    }

protected:
    TForwardingFileHooks() = default;
    TForwardingFileHooks(const TForwardingFileHooks&) = delete;
    TForwardingFileHooks& operator=(const TForwardingFileHooks&) = delete;

private:
    template <typename THooks> friend class TInstalledFileHooks;

    TFileHooks* before_ = nullptr;
};

// Hooks (a TForwardingFileHooks) installed for the object's lifetime.
template <typename THooks> class TInstalledFileHooks final : public THooks {
public:
    template <typename... TArgs> explicit TInstalledFileHooks(TArgs&&... args) : THooks(std::forward<TArgs>(args)...)
    {
        this->before_ = InstalledFileHooks();
        SetFileHooks(this);
    }
    ~TInstalledFileHooks() override { SetFileHooks(this->before_); }
};

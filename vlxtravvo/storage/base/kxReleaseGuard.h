// Gives back what a scope took (a table's lock, an index's access) on every
// way out of it. The normal end calls Release, whose failure reaches the
// caller like any other. An exception passing through releases in the
// destructor, where a release that fails in turn is passed over: the first
// error goes on (a second exception while one unwinds would end the
// process).
#pragma once

#include <exception>
#include <utility>

template <typename TRelease> class TkxReleaseGuard {
public:
    explicit TkxReleaseGuard(TRelease release) : release_(std::move(release)) {}
    TkxReleaseGuard(const TkxReleaseGuard&) = delete;
    TkxReleaseGuard& operator=(const TkxReleaseGuard&) = delete;
    ~TkxReleaseGuard()
    {
        if (!held_)
            return;
        try {
            release_();
        } catch (const std::exception&) {
            // The error that ended the scope is the one to report.
        }
    }

    void Release()
    {
        if (held_) {
            held_ = false;
            release_();
        }
    }

private:
    TRelease release_;
    bool held_ = true;
};

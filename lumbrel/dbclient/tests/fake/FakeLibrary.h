// Access from the tests to the fake client library that the layer loaded:
// the first use points the loader's search at the fake and loads it.
#pragma once

#include "FakeControl.h"
#include "dbc_internals.h"

#include <dlfcn.h>

#include <string>

namespace fake {

// Gathers the fake's control functions as pointers whose types are taken from their declarations,
// so the two cannot drift apart. Library() looks them up once and resets the fake each time it is
// called. A test must therefore call it before scripting anything, as a second call would drop the
// scripts.
struct Control {
    decltype(&::fake_reset) reset;
    decltype(&::fake_fail) fail;
    decltype(&::fake_reply) reply;
    decltype(&::fake_recorded) recorded;
    decltype(&::fake_calls) calls;
    decltype(&::fake_identity) identity;

    std::string Recorded(const char* function) const
    {
        int length = 0;
        const void* bytes = recorded(function, &length);
        // Passing the length keeps zero bytes inside a buffer. Nothing recorded gives an empty
        // string.
        return bytes == nullptr ? std::string() : std::string(static_cast<const char*>(bytes), length);
    }
};

inline const Control& Library()
{
    static Control control = [] {
        // Must come before gds.Call(), which loads the library found on this path.
        DBC::SetClientLibrarySearchPaths(std::string(DBC_FAKE_ROOT) + "/fake_full");
        void* handle = dbc_internals::gds.Call()->handle;
        Control c;
        c.reset = reinterpret_cast<decltype(c.reset)>(dlsym(handle, "fake_reset"));
        c.fail = reinterpret_cast<decltype(c.fail)>(dlsym(handle, "fake_fail"));
        c.reply = reinterpret_cast<decltype(c.reply)>(dlsym(handle, "fake_reply"));
        c.recorded = reinterpret_cast<decltype(c.recorded)>(dlsym(handle, "fake_recorded"));
        c.calls = reinterpret_cast<decltype(c.calls)>(dlsym(handle, "fake_calls"));
        c.identity = reinterpret_cast<decltype(c.identity)>(dlsym(handle, "fake_identity"));
        return c;
    }();
    control.reset();
    return control;
}

} // namespace fake

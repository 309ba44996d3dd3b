// Loads the client library once, in a process of its own, and prints what
// happened: "loaded <identity>" or the exception text.  Argument 1, when
// given, is the search-path list.  Used by the loader tests.
#include "Loader.h"
#include "dbc.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc > 1)
        DBC::SetClientLibrarySearchPaths(argv[1]);
    int attempts = argc > 2 ? std::atoi(argv[2]) : 1;
    for (int i = 0; i < attempts; ++i) {
        try {
            int version = DBC::GDSVersion();
            auto identity
                = reinterpret_cast<const char* (*)()>(dlsym(dbc_internals::gds.handle, "fake_identity"));
            std::printf("loaded %s %d\n", identity != nullptr ? identity() : "system", version);
        } catch (const DBC::Exception& e) {
            std::printf("%s", e.what());
        }
    }
    return 0;
}

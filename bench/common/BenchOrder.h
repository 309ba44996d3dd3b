// Which side of a benchmark runs first: "--sqlite-first" among the
// arguments runs sqlite3's side before the engine's, so that runs can
// alternate which side meets the warmer caches and the quieter machine. The
// flag is taken out of the arguments, so the others keep their places.
#pragma once

#include <cstring>

inline bool TakeSqliteFirst(int& argc, char** argv)
{
    bool found = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sqlite-first") == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return found;
}

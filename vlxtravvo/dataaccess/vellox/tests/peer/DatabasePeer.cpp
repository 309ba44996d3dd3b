// A second program for the database component's tests, run as another user
// where a test needs file rights that its own user would not be refused:
// connects a database component to the location in its argument and prints
// what the connection became, or the failure.
#include "SysExceptions.h"
#include "VlxDatabase.h"
#include "VlxEng.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vlx_datasets_peer <location>\n");
        return 2;
    }
    VlxEng::InitializeUnit();
    try {
        TVlxDatabase database;
        database.SetLocation(argv[1]);
        database.Open();
        std::printf("connected read-only %d exclusive %d single file %d\n", database.ReadOnly() ? 1 : 0,
                    database.Exclusive() ? 1 : 0, database.DatabaseType() == dbtSingleFile ? 1 : 0);
    } catch (const Exception& e) {
        std::printf("failed: %s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}

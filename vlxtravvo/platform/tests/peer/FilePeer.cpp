// Test peer: does one file operation through the platform layer, prints
// "ok" or "err <Windows error>", keeps its handles until its standard input
// closes, then ends.
//   open <file> <mode bits>     create <file>
//   lock <file> <offset> <length>   (opens the file read-write, shared)
#include "WinError.h"
#include "WinFiles.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string op = argv[1];
    const std::string file = argv[2];
    bool ok = false;
    if (op == "open" && argc == 4) {
        ok = FileOpen(file, static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0))) >= 0;
    } else if (op == "create") {
        ok = FileCreate(file) >= 0;
    } else if (op == "lock" && argc == 5) {
        const THandle h = FileOpen(file, fmOpenReadWrite | fmShareDenyNone);
        ok = h >= 0 && LockFile(h, std::atoll(argv[3]), std::atoll(argv[4]));
    } else {
        return 2;
    }
    if (ok)
        std::printf("ok\n");
    else
        std::printf("err %u\n", GetLastError());
    std::fflush(stdout);
    char buf[64];
    while (read(0, buf, sizeof buf) > 0) {
    }
    return 0;
}

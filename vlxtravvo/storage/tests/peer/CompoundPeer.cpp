// Test peer: a second process that opens a compound file and works on it
// as told, one command a line on standard input, one reply a line:
//   open <container> [exclusive]   -> ok | err <message>
//   write <file> <text>            -> ok   (one write section, then idle)
//   hold                           -> ok | busy   (begins a write section)
//   release                        -> ok   (ends it)
//   read <file>                    -> data <text> | busy
//   holdfile <path>                -> ok | err <code>   (any file, no sharing)
// It ends at end of input, closing the container.
#include "kxCompoundFile.h"
#include "WinError.h"
#include "WinFiles.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

void Reply(const std::string& line)
{
    std::cout << line << std::endl;
}

} // namespace

int main()
{
    TkxCompoundFileImpl* container = nullptr;
    int32_t client = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::string command = line.substr(0, line.find(' '));
        const std::string rest
            = line.size() > command.size() ? line.substr(command.size() + 1) : std::string();
        try {
            if (command == "open") {
                const bool exclusive = rest.size() > 10 && rest.substr(rest.size() - 10) == " exclusive";
                const std::string path = exclusive ? rest.substr(0, rest.size() - 10) : rest;
                container = TkxCompoundFileRegistry::Attach(path, false, exclusive, true, client);
                Reply("ok");
            } else if (command == "write") {
                const std::string name = rest.substr(0, rest.find(' '));
                const std::string text = rest.substr(name.size() + 1);
                if (!container->BeginWrite(client)) {
                    Reply("busy");
                    continue;
                }
                container->CreateFile(client, name);
                container->FindFile(name)->WriteAt(text.data(), static_cast<int32_t>(text.size()), 0);
                container->EndWrite(client);
                Reply("ok");
            } else if (command == "holdfile") {
                const THandle held = FileOpen(rest, fmOpenReadWrite | fmShareExclusive);
                Reply(held != INVALID_HANDLE_VALUE ? "ok" : "err " + std::to_string(GetLastError()));
            } else if (command == "hold") {
                Reply(container->BeginWrite(client) ? "ok" : "busy");
            } else if (command == "release") {
                container->EndWrite(client);
                Reply("ok");
            } else if (command == "read") {
                if (!container->BeginRead(client)) {
                    Reply("busy");
                    continue;
                }
                TkxVirtualFile* file = container->FindFile(rest);
                std::string text;
                if (file) {
                    text.resize(static_cast<size_t>(file->GetSize()));
                    file->ReadAt(text.data(), static_cast<int32_t>(text.size()), 0);
                }
                container->EndRead(client);
                Reply("data " + text);
            } else {
                Reply("err unknown command");
            }
        } catch (const std::exception& e) {
            Reply(std::string("err ") + e.what());
        }
    }
    try {
        TkxCompoundFileRegistry::Detach(container, client);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

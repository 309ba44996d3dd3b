// Test peer: a second process that shares a table's lock file, one command a
// line on standard input, one reply a line:
//   open <table>           -> ok | err <message>
//   read | write           -> ok | busy   (a table lock; write waits)
//   upgrade                -> ok | busy   (read to write, waits)
//   release                -> ok          (gives up the held lock)
//   tag <n>                -> ok | busy   (record tag)
//   log <table> <size>     -> ok          (a transaction log: insert 7, modify 3 with a memo)
//   close                  -> ok
// It ends at end of input, closing what it opened.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "VlxLockFile.h"
#include "VlxRedoLog.h"
#include "kxOSFileSystem.h"

int main()
{
    TkxOSFileSystem fileSystem;
    TVlxLockFile::PauseBase = 2;
    TVlxLockFile::TableLockTries = 2500;
    std::unique_ptr<TVlxLockFile> lockFile;
    std::unique_ptr<TVlxRedoLog> log;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::string reply = "ok";
        try {
            if (command == "open") {
                std::string table;
                in >> table;
                lockFile = std::make_unique<TVlxLockFile>(&fileSystem);
                lockFile->ConnectionId = 77;
                lockFile->UserName = "peer";
                lockFile->Open(table, false);
            } else if (command == "read" || command == "write") {
                if (!lockFile->AcquireTableLock(0, command == "read" ? 1 : 2, false))
                    reply = "busy";
            } else if (command == "upgrade") {
                if (!lockFile->AcquireTableLock(1, 2, false))
                    reply = "busy";
            } else if (command == "release") {
                lockFile->ReleaseTableLock(lockFile->HeldTableLock(), 0);
            } else if (command == "tag") {
                int32_t recordNo = 0;
                in >> recordNo;
                if (!lockFile->LockRecordTag(recordNo))
                    reply = "busy";
            } else if (command == "log") {
                std::string table;
                int32_t size = 0;
                in >> table >> size;
                log = std::make_unique<TVlxRedoLog>(&fileSystem, size, false, table);
                log->CreateFile();
                log->LogInsert(7);
                const std::string image(static_cast<size_t>(size), 'o');
                TVlxBlobDataList values(1);
                values[0].Column = 2;
                values[0].Data = "old memo";
                log->LogModify(3, image.data(), values);
                // In the file, as a table's entries are before it flushes.
                log->Write();
            } else if (command == "close") {
                lockFile.reset();
            } else {
                reply = "err unknown command";
            }
        } catch (const std::exception& e) {
            reply = std::string("err ") + e.what();
        }
        std::cout << reply << std::endl;
    }
    return 0;
}

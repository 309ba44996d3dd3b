// The process-wide list of open compound files: every file-system object of
// the process that opens the same container file shares one container.
//
// Two names denote the same container when they lead to the same file on
// disk (device and inode); on Linux two names that differ only in case are
// two files.
#include "kxCompoundFile.h"

#include "WinPaths.h"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>

namespace {

struct FileKey {
    bool Valid = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const FileKey& other) const
    {
        return Valid && other.Valid && Device == other.Device && Inode == other.Inode;
    }
};

FileKey KeyOf(const std::string& fileName)
{
    FileKey key;
    struct stat info;
    if (stat(ToOsPath(fileName).c_str(), &info) == 0) {
        key.Valid = true;
        key.Device = info.st_dev;
        key.Inode = info.st_ino;
    }
    return key;
}

struct Shared {
    TkxCompoundFileImpl* Container;
    FileKey Key;
};

// The list lives as long as the process: databases still open at its end
// are closed while other objects of static life are destroyed.
std::mutex& ListLock()
{
    static std::mutex& lock = *new std::mutex;
    return lock;
}

std::vector<Shared>& List()
{
    static auto& list = *new std::vector<Shared>;
    return list;
}

} // namespace

TkxCompoundFileImpl* TkxCompoundFileRegistry::Attach(const std::string& fileName, bool readOnly,
                                                     bool exclusive, bool sharing, int32_t& client)
{
    std::lock_guard<std::mutex> guard(ListLock());
    const FileKey key = KeyOf(fileName);
    if (sharing) {
        for (auto& shared : List()) {
            if (shared.Key == key) {
                client = shared.Container->RegisterClient();
                return shared.Container;
            }
        }
    }
    auto container = std::make_unique<TkxCompoundFileImpl>();
    container->FileName = fileName;
    container->ReadOnly = readOnly;
    container->Exclusive = exclusive;
    client = container->RegisterClient();
    container->Open(client); // a failure frees the container with its client
    if (sharing)
        List().push_back({container.get(), key});
    return container.release();
}

void TkxCompoundFileRegistry::Detach(TkxCompoundFileImpl* container, int32_t client)
{
    if (!container)
        return;
    std::unique_ptr<TkxCompoundFileImpl> last;
    {
        std::lock_guard<std::mutex> guard(ListLock());
        container->ReleaseClient(client);
        if (container->HasClients())
            return;
        auto& list = List();
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [container](const Shared& s) { return s.Container == container; }),
                   list.end());
        last.reset(container);
    }
    last->Close(); // raises what the close found; the container is freed either way
}

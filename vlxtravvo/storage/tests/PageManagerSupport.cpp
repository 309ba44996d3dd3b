#include "PageManagerSupport.h"

#include "CompoundBuilder.h"
#include "kxCompoundFileIntf.h"

std::unique_ptr<TkxFileSystem> MakeFileSystem(FileSystemKind kind, const std::string& folder)
{
    if (kind == FileSystemKind::OS) {
        auto fs = std::make_unique<TkxOSFileSystem>();
        fs->SetRootDir(folder);
        return fs;
    }
    // An empty single-file database: the allocation file in page 0, an
    // empty root directory in page 1.
    const std::string path = folder + "/db.vlxd";
    if (!std::filesystem::exists(path)) {
        builder::Container container;
        container.Save(path);
    }
    auto fs = std::make_unique<TkxCompoundFileIntf>();
    fs->FileName = path;
    fs->Attach();
    return fs;
}

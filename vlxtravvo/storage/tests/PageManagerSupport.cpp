#include "PageManagerSupport.h"

std::unique_ptr<TkxFileSystem> MakeFileSystem(FileSystemKind kind, const std::string& folder)
{
    (void)kind;
    auto fs = std::make_unique<TkxOSFileSystem>();
    fs->SetRootDir(folder);
    return fs;
}

// Index files built beside the file they replace (VlxIndexBeside.h).
#include "VlxIndexBeside.h"

#include "SysText.h"
#include "WinPaths.h"
#include "kxFileSystem.h"

#include <exception>

std::string VlxIndexBeside::NameBeside(const std::string& fileName)
{
    return fileName + ".new";
}

bool VlxIndexBeside::PutInPlace(TkxFileSystem& fileSystem, const std::string& fileName)
{
    const std::string beside = NameBeside(fileName);
    // One write group: a single-file database's container commits the
    // steps together as it ends (the steps taken, also when one failed: the
    // next open settles what they left). A folder's group has nothing to
    // write there; its steps are made durable one by one.
    bool replaced = false;
    try {
        fileSystem.BeginWriteGroup(fileName);
        try {
            replaced = fileSystem.MakeDurable(beside) && fileSystem.DeleteFile(fileName)
                && fileSystem.RenameFile(beside, fileName) && fileSystem.MakeDurable(fileName);
        } catch (const std::exception&) {
            replaced = false;
        }
        replaced = fileSystem.EndWriteGroup(true) && replaced;
    } catch (const std::exception&) {
        replaced = false;
    }
    // Once the old file is gone the file beside is the index: the next open
    // puts it in place.
    if (!replaced && fileSystem.FileExists(fileName) && fileSystem.FileExists(beside))
        fileSystem.DeleteFile(beside);
    return replaced;
}

std::vector<std::string> VlxIndexBeside::Left(TkxFileSystem& fileSystem, const std::vector<std::string>& fileNames)
{
    std::vector<std::string> left;
    if (fileNames.empty())
        return left;
    const std::string& first = fileNames.front();
    const std::string folder = first.substr(0, first.size() - ExtractFileName(first).size());
    std::vector<std::string> found;
    TkxFindFileRec file;
    if (fileSystem.FindFirst(NameBeside(folder + "*"), 0, file)) {
        do
            found.push_back(file.Name);
        while (fileSystem.FindNext(file));
        fileSystem.FindClose(file);
    }
    for (const std::string& name : fileNames)
        for (const std::string& beside : found)
            if (SameText(beside, NameBeside(ExtractFileName(name)))) {
                left.push_back(name);
                break;
            }
    return left;
}

void VlxIndexBeside::Settle(TkxFileSystem& fileSystem, const std::string& fileName)
{
    const std::string beside = NameBeside(fileName);
    if (!fileSystem.FileExists(beside))
        return;
    if (fileSystem.FileExists(fileName))
        fileSystem.DeleteFile(beside);
    else if (fileSystem.RenameFile(beside, fileName))
        fileSystem.MakeDurable(fileName);
}

/*
 * Supplies the defaults of the abstract file system: durability calls that keep no journal, and a
 * file test built on the search calls of the derived class.
 */
#include "kxFileSystem.h"

TkxFileSystem::TkxFileSystem() : workBuffer_(new uint8_t[kWorkBufferSize]) {}

TkxFileSystem::~TkxFileSystem() = default;

std::string TkxFileSystem::GetRootDir()
{
    return "\\";
}

bool TkxFileSystem::ForceDirectories(const std::string&)
{
    return true;
}

bool TkxFileSystem::FileExists(const std::string& name)
{
    TkxFindFileRec rec;
    bool found = false;
    // The record is closed on each way out, found or not, and an exception goes on to the caller.
    try {
        found = FindFirst(name, 0, rec) && (rec.Attr & faDirectory) == 0;
    } catch (...) {
        FindClose(rec);
        throw;
    }
    FindClose(rec);
    return found;
}

void TkxFileSystem::BeginWriteGroup(const std::string&) {}

bool TkxFileSystem::EndWriteGroup(bool keep)
{
    return keep;
}

void TkxFileSystem::BeginEpoch(const std::string&) {}

std::vector<std::string> TkxFileSystem::EndEpoch(const std::string&, bool)
{
    return {};
}

std::vector<std::string> TkxFileSystem::RecoverWriteGroup(const std::string&)
{
    return {};
}

/*
 * Gives a test its own temporary folder and a listener that writes down what it is told. The
 * folder object makes a unique directory, roots a file system in it and deletes it with its
 * contents when destroyed. The listener adds one text entry per callback to Calls, so a test can
 * compare both the events and their order.
 */
#include "VlxRelationTesting.h"

#include "kxOSFileSystem.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

TVlxTestFolder::TVlxTestFolder()
{
    const char* base = std::getenv("SUITE_TEST_TMP");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vlxrel.XXXXXX";
    // mkdtemp fills in the X's of the buffer itself, so pattern holds the real name afterwards.
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    fileSystem_ = std::make_unique<TkxOSFileSystem>();
    fileSystem_->SetRootDir(path_ + "/");
}

TVlxTestFolder::~TVlxTestFolder()
{
    // The file system goes before the directory it is rooted in.
    fileSystem_.reset();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool TVlxTestFolder::Exists(const std::string& name) const
{
    return std::filesystem::exists(path_ + "/" + name);
}

void TVlxTestFolder::Remove(const std::string& name) const
{
    std::error_code ec;
    std::filesystem::remove(path_ + "/" + name, ec);
}

void TVlxTestFolder::Write(const std::string& name, const std::string& bytes) const
{
    std::ofstream(path_ + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
}

void TVlxRecordingListener::RecordDeleted(int32_t recordNo, int32_t movedRecordNo)
{
    Calls.push_back("deleted " + std::to_string(recordNo) + " " + std::to_string(movedRecordNo));
}

void TVlxRecordingListener::RecordModified(int32_t recordNo)
{
    Calls.push_back("modified " + std::to_string(recordNo));
}

void TVlxRecordingListener::RecordsAdded()
{
    Calls.push_back("added");
}

void TVlxRecordingListener::TableEmptied()
{
    Calls.push_back("emptied");
}

void TVlxRecordingListener::CanDropIndex(int32_t slot, bool& allowed)
{
    Calls.push_back("drop? " + std::to_string(slot));
    // The flag is only ever cleared here, so a refusal already made by another listener stands.
    if (std::find(RefusedDrops.begin(), RefusedDrops.end(), slot) != RefusedDrops.end())
        allowed = false;
}

void TVlxRecordingListener::IndexDropped(int32_t slot)
{
    Calls.push_back("dropped " + std::to_string(slot));
}

bool TVlxRecordingListener::IsRecordInUse(int32_t recordNo)
{
    Calls.push_back("in use? " + std::to_string(recordNo));
    return std::find(InUse.begin(), InUse.end(), recordNo) != InUse.end();
}

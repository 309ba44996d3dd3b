// Lock-file tests: sessions of one process on a table of a temporary folder,
// with short pauses and few rounds while a table lock is refused.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CompoundTestSupport.h"
#include "VlxLockFile.h"
#include "kxOSFileSystem.h"

class LockSessions : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedBase_ = TVlxLockFile::PauseBase;
        savedTries_ = TVlxLockFile::TableLockTries;
        TVlxLockFile::PauseBase = 1;
        TVlxLockFile::TableLockTries = 20;
    }
    void TearDown() override
    {
        TVlxLockFile::PauseBase = savedBase_;
        TVlxLockFile::TableLockTries = savedTries_;
    }
    std::unique_ptr<TVlxLockFile> Session(int32_t id, const std::string& user = "Conn1", int32_t secondId = 0)
    {
        auto file = std::make_unique<TVlxLockFile>(&fs_);
        file->ConnectionId = id;
        file->SecondId = secondId;
        file->UserName = user;
        file->Open(Table(), false);
        return file;
    }
    std::string Table() const { return dir_ / "Item.dat"; }

    CompoundTempDir dir_;
    TkxOSFileSystem fs_;

private:
    int32_t savedBase_ = 0;
    int32_t savedTries_ = 0;
};

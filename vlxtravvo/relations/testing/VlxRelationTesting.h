// Test support around relations: a private folder with a file system over
// it, and a listener that records what a relation tells it.
#pragma once

#include "VlxRelationListener.h"

#include <memory>
#include <string>
#include <vector>

#include "kxOSFileSystem.h"

// A fresh folder (under $SUITE_TEST_TMP when set, else /tmp) with a file
// system rooted in it; both go with the object.
class TVlxTestFolder {
public:
    TVlxTestFolder();
    ~TVlxTestFolder();
    TVlxTestFolder(const TVlxTestFolder&) = delete;
    TVlxTestFolder& operator=(const TVlxTestFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    TkxOSFileSystem& FileSystem() { return *fileSystem_; }
    bool Exists(const std::string& name) const;
    void Remove(const std::string& name) const;
    void Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
    std::unique_ptr<TkxOSFileSystem> fileSystem_;
};

// Records every notification as a line ("deleted 3 7", "modified 2",
// "added", "emptied", "drop? 4", "dropped 4", "in use? 5"); refuses drops of
// the slots in RefusedDrops and answers true for the records in InUse.
class TVlxRecordingListener : public IRelationListener {
public:
    explicit TVlxRecordingListener(std::string name = "Recorder") : name_(std::move(name)) {}

    std::string GetName() override { return name_; }
    void RecordDeleted(int32_t recordNo, int32_t movedRecordNo) override;
    void RecordModified(int32_t recordNo) override;
    void RecordsAdded() override;
    void TableEmptied() override;
    void CanDropIndex(int32_t slot, bool& allowed) override;
    void IndexDropped(int32_t slot) override;
    bool IsRecordInUse(int32_t recordNo) override;

    std::vector<std::string> Calls;
    std::vector<int32_t> RefusedDrops;
    std::vector<int32_t> InUse;

private:
    std::string name_;
};

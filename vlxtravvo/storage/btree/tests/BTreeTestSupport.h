// B-tree tests: a tree over a real file of a folder database, and a walker
// that reads the nodes' bytes and checks what every tree must hold.
#pragma once

#include "ByteFixtures.h"
#include "VlxBTree.h"
#include "VlxPageMan.h"
#include "kxOSFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace btreetest {

class Folder {
public:
    Folder()
    {
        const char* base = std::getenv("SUITE_TEST_TMP");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vlxbtree.XXXXXX";
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
        fs_.SetRootDir(path_);
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& Path() const { return path_; }
    TkxOSFileSystem& FileSystem() { return fs_; }
    // A new client storage over the folder, for a tree to own.
    TVlxClientStorage* NewStorage(int32_t client = 1)
    {
        return new TVlxClientStorage(VlxPageMan::GetPageManager(), &fs_, client);
    }
    std::vector<uint8_t> ReadFile(const std::string& name) const
    {
        std::vector<uint8_t> bytes;
        FILE* f = std::fopen((path_ + "/" + name).c_str(), "rb");
        if (!f)
            return bytes;
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(uint8_t(c));
        std::fclose(f);
        return bytes;
    }

private:
    std::string path_;
    TkxOSFileSystem fs_;
};

// A session's share of the cache while a test runs.
class CacheShare {
public:
    CacheShare() { VlxPageMan::GetPageManager().IncreaseCacheLimit(8192); }
    ~CacheShare() { VlxPageMan::GetPageManager().DecreaseCacheLimit(8192); }
};

// Fixed-size keys that sort as numbers when compared byte by byte.
inline std::vector<uint8_t> NumberKey(uint64_t value, int32_t size)
{
    std::vector<uint8_t> key(size_t(size), 0);
    for (int32_t i = 0; i < 8 && i < size; ++i)
        key[size_t(i)] = uint8_t(value >> (8 * (7 - i)));
    for (int32_t i = 8; i < size; ++i)
        key[size_t(i)] = uint8_t(value * 31 + uint64_t(i));
    return key;
}

// Reads every node through a site of its own and checks: keys in order
// within and across nodes, all leaves on the tree's height, child numbers
// (none in leaves), fill between minimum and maximum outside the root, each
// node reached once, the free list (count 0, links in range, no loops) and,
// from level 3 on, that every node is either in the tree or on that list.
// The keys in order are left in `keys`.
class Walker {
public:
    explicit Walker(TVlxBTree& tree) : tree_(tree), site_(tree.Storage().NewSite()) {}

    void Check(std::vector<std::vector<uint8_t>>& keys)
    {
        keys.clear();
        keys_ = &keys;
        height_ = tree_.GetHeight();
        count_ = tree_.GetNodeCount();
        seen_.assign(size_t(count_) + 1, false);
        if (height_ > 0) {
            ASSERT_GE(count_, 1);
            Node(1, 1, nullptr, nullptr);
        }
        const bool newForm = tree_.IsNewForm();
        const int32_t childSize = tree_.ChildSize();
        int32_t free = tree_.GetFreeHead();
        int32_t freeCount = 0;
        std::vector<bool> onList(size_t(count_) + 1, false);
        while (free != 0) {
            ASSERT_TRUE(free >= 1 && free <= count_) << "free node " << free;
            ASSERT_FALSE(seen_[size_t(free)]) << "free node " << free << " is in the tree";
            ASSERT_FALSE(onList[size_t(free)]) << "free list loops at " << free;
            onList[size_t(free)] = true;
            ++freeCount;
            const uint8_t* node = Load(free);
            ASSERT_EQ(Le16(node + childSize), 0) << "free node " << free << " holds entries";
            free = -(newForm ? Le32(node) : int32_t(int16_t(Le16(node))));
        }
        int32_t reached = 0;
        for (int32_t n = 1; n <= count_; ++n)
            reached += seen_[size_t(n)] ? 1 : 0;
        if (tree_.GetLevel() >= 3) {
            EXPECT_EQ(reached + freeCount, count_) << "nodes lost from the tree and the free list";
        } else {
            EXPECT_EQ(freeCount, 0);
            for (int32_t n = 1; n <= count_; ++n)
                if (!seen_[size_t(n)]) {
                    EXPECT_EQ(Le16(Load(n) + childSize), 0) << "orphan node " << n << " holds entries";
                }
        }
    }

private:
    const uint8_t* Load(int32_t node)
    {
        site_->GoToPage(node);
        return site_->Data();
    }

    void Node(int32_t node, int32_t level, const uint8_t* low, const uint8_t* high)
    {
        ASSERT_TRUE(node >= 1 && node <= count_) << "child " << node << " out of range";
        ASSERT_FALSE(seen_[size_t(node)]) << "node " << node << " reached twice";
        seen_[size_t(node)] = true;
        const int32_t childSize = tree_.ChildSize();
        const int32_t keySize = tree_.GetKeySize();
        const int32_t entrySize = tree_.GetEntrySize();
        // A copy: the walk below moves the site.
        std::vector<uint8_t> bytes(size_t(tree_.GetNodeSize()));
        std::memcpy(bytes.data(), Load(node), bytes.size());
        const uint8_t* data = bytes.data();
        const int32_t count = Le16(data + childSize);
        ASSERT_LE(count, tree_.GetMaxEntries()) << "node " << node;
        if (node != 1) {
            ASSERT_GE(count, tree_.GetMinEntries()) << "node " << node << " underfull";
        } else if (height_ > 1) {
            ASSERT_GE(count, 1) << "inner root without entries";
        }
        auto child = [&](int32_t i) {
            const uint8_t* at = i == 0 ? data : data + tree_.EntriesOffset() + (i - 1) * entrySize;
            return tree_.IsNewForm() ? Le32(at) : int32_t(int16_t(Le16(at)));
        };
        auto key = [&](int32_t i) { return data + tree_.EntriesOffset() + (i - 1) * entrySize + childSize; };
        for (int32_t i = 0; i <= count; ++i) {
            const uint8_t* lo = i == 0 ? low : key(i);
            const uint8_t* hi = i == count ? high : key(i + 1);
            if (lo && hi) {
                ASSERT_LT(std::memcmp(lo, hi, size_t(keySize)), 0)
                    << "node " << node << " out of order at " << i;
            }
            if (level < height_) {
                Node(child(i), level + 1, lo, hi);
                if (HasFatalFailure())
                    return;
            } else {
                ASSERT_EQ(child(i), 0) << "leaf " << node << " has a child";
            }
            if (i < count)
                keys_->emplace_back(key(i + 1), key(i + 1) + keySize);
        }
    }

    static bool HasFatalFailure() { return ::testing::Test::HasFatalFailure(); }

    TVlxBTree& tree_;
    std::unique_ptr<TVlxStoragePageSite> site_;
    std::vector<std::vector<uint8_t>>* keys_ = nullptr;
    int32_t height_ = 0;
    int32_t count_ = 0;
    std::vector<bool> seen_;
};

} // namespace btreetest

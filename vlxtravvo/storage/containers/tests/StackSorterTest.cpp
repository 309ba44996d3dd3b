/*
 * Checks the block stack and the sorter that uses it. A sorter is used in a fixed order: add
 * items, sort once, then read them one after another until the end. PushState puts a sort in
 * progress on the stack and gives an empty sorter, and PopState brings the old one back. The
 * comparison gets two items and says whether the first goes before the second.
 */
#include "VlxSorter.h"
#include "VlxStack.h"
#include "kxUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(Stack, LastInFirstOut)
{
    TVlxStack stack;
    const int32_t a = 11;
    const double b = 2.5;
    stack.Push(&a, sizeof a);
    stack.Push(&b, sizeof b);
    double gotB = 0;
    int32_t gotA = 0;
    // Blocks come back in reverse order, each with the size it was pushed with: the 8-byte double
    // first, then the 4-byte integer.
    stack.Pop(&gotB, sizeof gotB);
    stack.Pop(&gotA, sizeof gotA);
    EXPECT_EQ(gotB, 2.5);
    EXPECT_EQ(gotA, 11);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_THROW(stack.Pop(&gotA, sizeof gotA), EkxPreconditionFailed);
}

// Items are texts of different lengths; the comparison orders them by text.
bool TextBefore(void*, const void* b, const void* a, uint8_t&, void*)
{
    return std::strcmp(static_cast<const char*>(b), static_cast<const char*>(a)) < 0;
}

// The size includes the ending zero, because the comparison and the reader treat the stored bytes
// as C strings.
void AddText(TVlxSorter& sorter, const std::string& text)
{
    sorter.Add(text.c_str(), static_cast<uint16_t>(text.size() + 1));
}

// Reading uses the items up, so a second call gives nothing more. Texts must fit into the 256
// bytes of the buffer, ending zero included.
std::vector<std::string> ReadAll(TVlxSorter& sorter)
{
    std::vector<std::string> out;
    char buffer[256];
    while (!sorter.Eof()) {
        const uint16_t size = sorter.GetNext(buffer);
        EXPECT_EQ(size, std::strlen(buffer) + 1);
        out.emplace_back(buffer);
    }
    return out;
}

TEST(Sorter, EmptySortEndsAtOnce)
{
    TVlxStack stack;
    TVlxSorter sorter(&stack);
    sorter.Sort(TextBefore, nullptr);
    EXPECT_TRUE(sorter.Eof());
    // Eof tells that no item is left, EndReached that a read has already run into the end. An
    // empty sort meets the first at once and the second only after a GetNext that returns 0.
    EXPECT_FALSE(sorter.EndReached());
    char buffer[4];
    EXPECT_EQ(sorter.GetNext(buffer), 0);
    EXPECT_TRUE(sorter.EndReached());
}

TEST(Sorter, SortsItemsOfDifferentSizes)
{
    TVlxStack stack;
    TVlxSorter sorter(&stack);
    for (const char* t : {"pear", "fig", "banana", "apple", "kiwi", "cherry", "date"})
        AddText(sorter, t);
    sorter.Sort(TextBefore, nullptr);
    EXPECT_EQ(ReadAll(sorter),
              (std::vector<std::string> {"apple", "banana", "cherry", "date", "fig", "kiwi", "pear"}));
}

TEST(Sorter, ComparisonGetsContextAndUserData)
{
    TVlxStack stack;
    TVlxSorter sorter(&stack);
    int context = 0;
    int userData = 0;
    sorter.SetUserData(&userData);
    for (int32_t v : {3, 1, 2}) {
        sorter.Add(&v, sizeof v);
    }
    sorter.Sort(
        [&](void* ctx, const void* b, const void* a, uint8_t&, void* user) {
            // The context comes from the Sort call and the user data from the sorter; both must
            // reach the comparison unchanged.
            EXPECT_EQ(ctx, &context);
            EXPECT_EQ(user, &userData);
            int32_t x, y;
            std::memcpy(&x, b, 4);
            std::memcpy(&y, a, 4);
            return x > y; // descending
        },
        &context);
    std::vector<int32_t> got;
    int32_t v;
    while (!sorter.Eof()) {
        sorter.GetNext(&v);
        got.push_back(v);
    }
    EXPECT_EQ(got, (std::vector<int32_t> {3, 2, 1}));
}

TEST(Sorter, InnerSortLeavesTheOuterSortAsItWas)
{
    TVlxStack stack;
    TVlxSorter sorter(&stack);
    int outerUser = 0;
    sorter.SetUserData(&outerUser);
    for (const char* t : {"c", "a", "d", "b"})
        AddText(sorter, t);
    sorter.Sort(TextBefore, nullptr);
    char buffer[256];
    sorter.GetNext(buffer);
    EXPECT_STREQ(buffer, "a");

    // Done in the middle of reading, with "a" gone and three items left, so the reading position
    // has to be saved along with the items.
    sorter.PushState();
    EXPECT_TRUE(sorter.Eof());
    EXPECT_NE(sorter.GetUserData(), &outerUser);
    for (const char* t : {"zz", "yy", "xx"})
        AddText(sorter, t);
    sorter.Sort(TextBefore, nullptr);
    EXPECT_EQ(ReadAll(sorter), (std::vector<std::string> {"xx", "yy", "zz"}));
    sorter.PopState();

    EXPECT_EQ(sorter.GetUserData(), &outerUser);
    // PopState must take off whatever PushState put there, or a later user of the shared stack
    // would pop the wrong block.
    EXPECT_TRUE(stack.IsEmpty());
    // Reading goes on behind "a" and doesn't start over.
    EXPECT_EQ(ReadAll(sorter), (std::vector<std::string> {"b", "c", "d"}));
}

TEST(Sorter, ClearFreesItems)
{
    TVlxStack stack;
    TVlxSorter sorter(&stack);
    AddText(sorter, "x");
    sorter.Clear();
    sorter.Sort(TextBefore, nullptr);
    EXPECT_TRUE(sorter.Eof());
}

TEST(Sorter, ManyItems)
{
    TVlxStack stack;
    TVlxSorter sorter(&stack);
    std::vector<int32_t> values;
    for (int32_t i = 0; i < 5000; ++i) {
        // Mixed but repeatable order: 0, 2916, 829 and so on. As 5003 is prime and i stays below
        // it, no value comes twice, so equal items play no part in the result.
        const int32_t v = (i * 7919) % 5003;
        values.push_back(v);
        sorter.Add(&v, sizeof v);
    }
    sorter.Sort(
        [](void*, const void* b, const void* a, uint8_t&, void*) {
            int32_t x, y;
            std::memcpy(&x, b, 4);
            std::memcpy(&y, a, 4);
            return x < y;
        },
        nullptr);
    std::sort(values.begin(), values.end());
    std::vector<int32_t> got;
    int32_t v;
    while (!sorter.Eof()) {
        sorter.GetNext(&v);
        got.push_back(v);
    }
    EXPECT_EQ(got, values);
}

} // namespace

// Conditions rated in range mode: the key range a comparison narrows an
// index to, and the rating an accessor chooses its index by.
#include <gtest/gtest.h>

#include "LanguageTestHost.h"
#include "SysUnicode.h"
#include "VlxCoreSolver.h"
#include "VlxFields.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"

namespace {

// Rates conditions against the indexes of one table and looks at the key range they leave behind.
// Rate selects the index as the accessor's access path, compiles the condition, evaluates it in
// trial mode and returns the solver's rating. The range itself ends up in the accessor's
// RangeLower and RangeUpper, so a test reads these after the Rate call they belong to. TextOfKey
// and IntegerOfKey turn such a key back into a value.
class Ranges : public ::testing::Test, public TLanguageFixture {
protected:
    void SetUp() override
    {
        people_ = AddTable("People",
                           [] {
                               std::vector<std::unique_ptr<TVlxColumnDef>> columns;
                               columns.push_back(StringColumn("Name", 40));
                               columns.push_back(IntColumn("Age"));
                               return columns;
                           }(),
                           4,
                           {{"ByName", VlxKeyDescription({{1, 41, ftString}}), false},
                            {"ByAge", VlxKeyDescription({{2, 5, ftLongInt}}), false},
                            {"ByAgeName", VlxKeyDescription({{2, 5, ftLongInt}, {1, 41, ftString}}), false}});
        Host.GetDefaultContext().SetCurrentRelation(static_cast<int16_t>(people_));
    }

    // The rating a condition gets on an index.
    int32_t Rate(const std::u16string& text, const std::string& indexName)
    {
        const int32_t slot = Table(people_).FindIndex(indexName);
        EXPECT_GE(slot, 0) << indexName;
        Host.Accessor(people_).SetAccessPath(apIndex, slot);
        std::string code;
        EXPECT_EQ(Compile(text, code, static_cast<int16_t>(people_)), 0);
        // Both are set anew for each condition: an "or" leaves the optimisation at 0, and the
        // rating of an earlier call would otherwise mix with this one.
        Solver().SetRangeOptimization(1);
        Solver().ResetRangeRating();
        EXPECT_EQ(Solver().TestCondition(people_, code, emTrial), 0) << Message();
        return Solver().GetRangeRating();
    }

    std::string TextOfKey(const std::vector<uint8_t>& key)
    {
        std::string text;
        // The key's fields start after four leading bytes, which LikeNarrowsToThePrefix checks as
        // an integer of their own.
        GetFieldString(key.data() + 4, 0, 41, text, 4, false);
        return text;
    }

    int32_t IntegerOfKey(const std::vector<uint8_t>& key, int32_t offset = 4)
    {
        int32_t value = 0;
        GetFieldInteger(key.data() + offset, 0, 5, value, 4, true);
        return value;
    }

    int32_t people_ = 0;
};

TEST_F(Ranges, LikeNarrowsToThePrefix)
{
    Services.CompareFlags = 3;
    EXPECT_EQ(Rate(u"Name like 'S*'", "ByName"), 3);
    TTestAccessor& accessor = Host.Accessor(people_);
    ASSERT_FALSE(accessor.RangeLower.empty());
    ASSERT_FALSE(accessor.RangeUpper.empty());
    EXPECT_EQ(TextOfKey(accessor.RangeLower), "S");
    const std::string upper = TextOfKey(accessor.RangeUpper);
    ASSERT_GE(upper.size(), 2u);
    EXPECT_EQ(upper[0], 'S');
    EXPECT_EQ(upper.find_first_not_of('\x7F', 1), std::string::npos) << "filled with character 127";
    EXPECT_EQ(kxLE::GetI32(accessor.RangeLower.data()), 1);
    EXPECT_EQ(kxLE::GetI32(accessor.RangeUpper.data()), 2147483647);
}

TEST_F(Ranges, RatingsByTheKindOfBound)
{
    Services.CompareFlags = 2;
    // From best to none: 4 for an equality, 3 for a text with a trailing star even after "=", 2
    // for bounds on both sides, 1 for a single bound, 0 for no narrowing.
    EXPECT_EQ(Rate(u"Name = 'Smith'", "ByName"), 4);
    EXPECT_EQ(Rate(u"Name = 'Sm*'", "ByName"), 3);
    EXPECT_EQ(Rate(u"Age from 1 upto 9", "ByAge"), 2);
    EXPECT_EQ(IntegerOfKey(Host.Accessor(people_).RangeLower), 1);
    EXPECT_EQ(IntegerOfKey(Host.Accessor(people_).RangeUpper), 9);
    EXPECT_EQ(Rate(u"Age > 9", "ByAge"), 1);
    // An empty key means that side is open: "Age > 9" sets no upper bound.
    EXPECT_TRUE(Host.Accessor(people_).RangeUpper.empty());
    EXPECT_EQ(Rate(u"Age <> 9", "ByAge"), 0);
    EXPECT_EQ(Rate(u"Age = 9", "ByName"), 0) << "not the index's column";
    EXPECT_EQ(Rate(u"Age = Age", "ByAge"), 0) << "the right side reads a column";
    // An equal first column lets the second narrow too.
    EXPECT_EQ(Rate(u"Age = 30, Name = 'Smith'", "ByAgeName"), 8);
    // Bit 0 of the comparison flags keeps inequalities of texts from ranges.
    Services.CompareFlags = 1;
    EXPECT_EQ(Rate(u"Name > 'M'", "ByName"), 0);
}

TEST_F(Ranges, AnOrDropsTheRangeAndTheOptimisation)
{
    // The rating still reads 4 although the range is gone, so a rating alone does not prove that
    // the accessor holds a range.
    EXPECT_EQ(Rate(u"Name = 'a' or Name = 'b'", "ByName"), 4);
    EXPECT_FALSE(Host.Accessor(people_).HasRange());
    EXPECT_EQ(Solver().RangeOptimization, 0);
}

} // namespace

/*
 * Checks which registered factory builds a calculation or a condition from a text and a level. A
 * leading at sign, or a level below 5, leads to factory 0, and other texts go to factory 1. The
 * factories registered here build tagged objects, so a test can read from the result which one was
 * called and what text it received. The registrations are static and shared by all tests, so the
 * fixture sets them before each test and clears them afterwards.
 */
#include "VlxCalculation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A calculation and a condition that remember which factory built them.
class TaggedCalculation : public TVlxCalculation {
public:
    // The tag is the number given when the factory was made, not the slot it is registered in; the
    // two can differ, as in the test with tag 7 in slot 0.
    TaggedCalculation(TVlxServices* services, const std::u16string& text, int factory)
        : TVlxCalculation(services, text), Factory(factory)
    {
    }
    bool IsSql() const override { return Factory == 1; }
    // Records the relation number so that GetPreparedRelationNo can report it; 0 means not
    // prepared.
    void PrepareForRelation(int16_t relationNo) override { preparedRelationNo_ = relationNo; }
    void Unprepare() override { preparedRelationNo_ = 0; }
    void CalculateRecord(int16_t, uint8_t*, TVlxVariant&) override {}
    int Factory;
};

class TaggedCondition : public TVlxCondition {
public:
    TaggedCondition(TVlxServices* services, const std::u16string& text, int factory)
        : TVlxCondition(services, text), Factory(factory)
    {
    }
    // Copies the tag by hand and leaves the rest to the base class. The prepared relation number
    // is not set here, so a clone's unprepared state rests on the base copy constructor.
    TaggedCondition(const TaggedCondition& other) : TVlxCondition(other), Factory(other.Factory) {}
    bool IsSql() const override { return Factory == 1; }
    std::unique_ptr<TVlxCondition> Clone() const override { return std::make_unique<TaggedCondition>(*this); }
    void PrepareForRelation(int16_t relationNo) override { preparedRelationNo_ = relationNo; }
    void Unprepare() override { preparedRelationNo_ = 0; }
    uint8_t EvaluateCurrent() override { return 0; }
    uint8_t EvaluateRecord(int16_t, uint8_t*) override { return 0; }
    int Factory;
};

// The tag is captured by value, since the factory is called long after this function has returned.
TVlxCalculation::TFactory CalculationFactory(int tag)
{
    return [tag](TVlxServices* services, const std::u16string& text) {
        return std::make_unique<TaggedCalculation>(services, text, tag);
    };
}

TVlxCondition::TFactory ConditionFactory(int tag)
{
    return [tag](TVlxServices* services, const std::u16string& text) {
        return std::make_unique<TaggedCondition>(services, text, tag);
    };
}

class FactoryRule : public ::testing::Test {
protected:
    void SetUp() override
    {
        TVlxCalculation::RegisterFactory(0, CalculationFactory(0));
        TVlxCalculation::RegisterFactory(1, CalculationFactory(1));
        TVlxCondition::RegisterFactory(0, ConditionFactory(0));
        TVlxCondition::RegisterFactory(1, ConditionFactory(1));
    }
    // A null factory empties the slot, so that no tagged factory stays registered for tests
    // outside this fixture.
    void TearDown() override
    {
        for (int i : {0, 1}) {
            TVlxCalculation::RegisterFactory(i, nullptr);
            TVlxCondition::RegisterFactory(i, nullptr);
        }
    }
};

TEST_F(FactoryRule, ChoosesByAtSignAndLevel)
{
    struct Case {
        std::u16string text;
        int level;
        int factory;
        std::u16string built;
    };
    // Exactly one at sign is removed, and only at the very start: "@@x" is built as "@x", while "
    // @x" begins with a blank, keeps its text and goes to factory 1 at level 5. An empty text is
    // no special case: the level alone decides, 1 at level 5 and 0 at level 3. A lone "@" gives
    // factory 0 an empty text.
    const Case cases[] = {
        {u"@Price*2", 5, 0, u"Price*2"},
        {u"Price*2", 5, 1, u"Price*2"},
        {u"Price*2", 4, 0, u"Price*2"},
        {u"Price*2", 6, 1, u"Price*2"},
        {u"@", 5, 0, u""},
        {u"", 5, 1, u""},
        {u"", 3, 0, u""},
        {u"@@x", 4, 0, u"@x"},
        {u" @x", 5, 1, u" @x"},
    };
    // The pointer is only passed through and compared, so its value just has to differ from null.
    // Nothing called in this test may dereference it.
    auto* services = reinterpret_cast<TVlxServices*>(0x1000);
    for (const auto& c : cases) {
        auto calculation = TVlxCalculation::CreateCalculation(services, c.text, c.level);
        ASSERT_NE(calculation, nullptr);
        // The static cast relies on SetUp having registered tagged factories in both slots.
        auto* tagged = static_cast<TaggedCalculation*>(calculation.get());
        EXPECT_EQ(tagged->Factory, c.factory);
        EXPECT_EQ(tagged->GetText(), c.built);
        EXPECT_EQ(tagged->GetServices(), services);
        EXPECT_EQ(tagged->GetPreparedRelationNo(), 0);

        auto condition = TVlxCondition::CreateCondition(services, c.text, c.level);
        ASSERT_NE(condition, nullptr);
        EXPECT_EQ(static_cast<TaggedCondition*>(condition.get())->Factory, c.factory);
        EXPECT_EQ(condition->GetText(), c.built);
    }
}

TEST_F(FactoryRule, MissingFactoryGivesNothing)
{
    TVlxCalculation::RegisterFactory(1, nullptr);
    TVlxCondition::RegisterFactory(1, nullptr);
    // With slot 1 empty the result is null and factory 0 does not step in. Texts that lead to slot
    // 0, by at sign or by level 4, are still built.
    EXPECT_EQ(TVlxCalculation::CreateCalculation(nullptr, u"Price*2", 5), nullptr);
    EXPECT_EQ(TVlxCondition::CreateCondition(nullptr, u"Price > 2", 5), nullptr);
    EXPECT_NE(TVlxCalculation::CreateCalculation(nullptr, u"@Price*2", 5), nullptr);
    EXPECT_NE(TVlxCalculation::CreateCalculation(nullptr, u"Price*2", 4), nullptr);
}

TEST_F(FactoryRule, ALaterRegistrationReplacesAnEarlierOne)
{
    TVlxCalculation::RegisterFactory(0, CalculationFactory(7));
    TVlxCalculation::RegisterFactory(5, CalculationFactory(9)); // no such entry
    // Level 4 leads to slot 0, where tag 7 has replaced the 0 from SetUp. The registration for
    // slot 5 is ignored and disturbs nothing.
    auto calculation = TVlxCalculation::CreateCalculation(nullptr, u"x", 4);
    EXPECT_EQ(static_cast<TaggedCalculation*>(calculation.get())->Factory, 7);
}

TEST_F(FactoryRule, ACloneIsNotPrepared)
{
    // Level 5 without an at sign selects factory 1, so IsSql is true for the original. That the
    // clone says the same shows that its tag was copied, while the relation number 3 was not.
    auto condition = TVlxCondition::CreateCondition(nullptr, u"a = 1", 5);
    condition->PrepareForRelation(3);
    EXPECT_EQ(condition->GetPreparedRelationNo(), 3);
    auto clone = condition->Clone();
    EXPECT_EQ(clone->GetPreparedRelationNo(), 0);
    EXPECT_EQ(clone->GetText(), u"a = 1");
    EXPECT_TRUE(clone->IsSql());
}

} // namespace

/*
 * Builds calculations and conditions through factories that the languages register at run time.
 * Both Create methods let ChooseFactory pick the entry and strip the text, then call the function
 * stored in the shared registry. Registration has to come before creation, or the result is
 * nullptr.
 */
#include "VlxCalculation.h"

#include <array>

namespace {

// Entries 0 and 1: calculation factories 0 and 1; entries 2 and 3: condition
// factories 0 and 1.
struct FactoryRegistry {
    std::array<TVlxCalculation::TFactory, 2> Calculations;
    std::array<TVlxCondition::TFactory, 2> Conditions;
};

FactoryRegistry& Registry()
{
    // Constructed on first use, so a factory can be registered even while other files' static
    // objects are being initialised.
    static FactoryRegistry registry;
    return registry;
}

bool IsFactoryNo(int32_t factoryNo)
{
    // Guards the array index in both RegisterFactory methods.
    return factoryNo == 0 || factoryNo == 1;
}

} // namespace

namespace VlxCalculation {

TFactoryChoice ChooseFactory(const std::u16string& text, int32_t level)
{
    // "@a+b" gives factory 0 and "a+b" at any level; only the first "@" is removed.
    if (!text.empty() && text[0] == u'@')
        return {0, text.substr(1)};
    return {level > 4 ? 1 : 0, text};
}

} // namespace VlxCalculation

TVlxCalculation::TVlxCalculation(TVlxServices* services, const std::u16string& text)
    : services_(services), text_(text)
{
}

void TVlxCalculation::RegisterFactory(int32_t factoryNo, TFactory factory)
{
    if (IsFactoryNo(factoryNo))
        Registry().Calculations[factoryNo] = std::move(factory);
}

std::unique_ptr<TVlxCalculation> TVlxCalculation::CreateCalculation(TVlxServices* services,
                                                                    const std::u16string& text, int32_t level)
{
    const auto choice = VlxCalculation::ChooseFactory(text, level);
    // ChooseFactory yields only 0 or 1, so the index needs no check.
    const TFactory& factory = Registry().Calculations[choice.FactoryNo];
    return factory ? factory(services, choice.Text) : nullptr;
}

TVlxCondition::TVlxCondition(TVlxServices* services, const std::u16string& text)
    : services_(services), text_(text)
{
}

// preparedRelationNo_ and WholeText are not copied and start from their defaults.
TVlxCondition::TVlxCondition(const TVlxCondition& other)
    : TObject(), services_(other.services_), text_(other.text_)
{
}

void TVlxCondition::RegisterFactory(int32_t factoryNo, TFactory factory)
{
    if (IsFactoryNo(factoryNo))
        Registry().Conditions[factoryNo] = std::move(factory);
}

std::unique_ptr<TVlxCondition> TVlxCondition::CreateCondition(TVlxServices* services,
                                                              const std::u16string& text, int32_t level)
{
    const auto choice = VlxCalculation::ChooseFactory(text, level);
    const TFactory& factory = Registry().Conditions[choice.FactoryNo];
    return factory ? factory(services, choice.Text) : nullptr;
}

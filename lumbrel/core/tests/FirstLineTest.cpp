/*
 * Checks that a text is shortened to its first line and ends in "..." if anything was cut; a
 * carriage return wins even over an earlier line feed, as in "a\nb\rc".
 */
#include "FirstLine.h"

#include <gtest/gtest.h>

TEST(FirstLine, CutsAtTheFirstCarriageReturnElseAtTheFirstLineFeed)
{
    const std::pair<const char*, const char*> cases[] = {
        {"one line", "one line"},      {"Battery\r\nreplaced", "Battery..."},
        {"a\nb\rc", "a\nb..."},        {"a\nb", "a..."},
        {"\nstarts broken", "..."},    {"", ""},
        {"trailing\r", "trailing..."},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(ShortenToFirstLine(wxString::FromUTF8(text)), wxString::FromUTF8(shown)) << text;
}

// Row keys and user records.
#include "dbc_internals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>

namespace {

// Checks how a row key is set, copied, printed and refused, and how a user record is copied and
// cleared, all without a database. A key holds 8-byte groups and has to be set before its bytes or
// text can be read. Failure runs a call and reduces the exception to its context and message,
// cutting off the two characters that end the text, so refusals can be compared exactly.
std::string Failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const DBC::LogicException& e) {
        std::string text = e.what();
        return e.Context() + std::string(": ")
            + text.substr(text.find("Message: ") + 9, text.size() - text.find("Message: ") - 11);
    }
    return "no exception";
}

TEST(DBKey, TextForm)
{
    // Each group is two 32-bit numbers, low byte first, printed in hexadecimal and padded with
    // blanks to 4 and 8 places: 0x84 and 0x1A here.
    const unsigned char one[] = {0x84, 0, 0, 0, 0x1A, 0, 0, 0};
    DBC::DBKey key;
    key.SetKey(one, 8);
    EXPECT_STREQ(key.GetString(), "  84:      1A");
    unsigned char two[16] = {0x84, 0, 0, 0, 0x1A, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
    // Setting a longer key replaces the old one and its text. Groups are joined by a dash, and a
    // number wider than 4 places is printed in full.
    key.SetKey(two, 16);
    EXPECT_STREQ(key.GetString(), "  84:      1A-12345678:FFFFFFFF");
    // 4 + 1 + 8 for the first group, 1 for the dash, 8 + 1 + 8 for the second.
    EXPECT_EQ(std::string(key.GetString()).size(), 31u);
    DBC::DBKey copy(key);
    EXPECT_STREQ(copy.GetString(), key.GetString());
    unsigned char out[16] = {};
    copy.GetKey(out, 16);
    EXPECT_EQ(std::memcmp(out, two, 16), 0);
    key.Clear();
    EXPECT_EQ(Failure([&] { key.GetString(); }), "DBC::DBKey::GetString: DBKey not assigned.");
}

TEST(DBKey, Refusals)
{
    DBC::DBKey key;
    unsigned char bytes[16] = {1};
    // Size 3 is invalid as well, so this also fixes the order: the null pointer is reported first.
    EXPECT_EQ(Failure([&] { key.SetKey(nullptr, 3); }), "DBC::DBKey::SetKey: Null DBKey reference detected.");
    // A size must be a positive multiple of 8.
    for (int size : {0, -8, 12})
        EXPECT_EQ(Failure([&] { key.SetKey(bytes, size); }), "DBC::DBKey::SetKey: Invalid DBKey size.");
    // An unset key is reported before the null pointer.
    EXPECT_EQ(Failure([&] { key.GetKey(nullptr, 8); }), "DBC::DBKey::GetKey: DBKey not assigned.");
    key.SetKey(bytes, 8);
    EXPECT_EQ(Failure([&] { key.GetKey(nullptr, 8); }), "DBC::DBKey::GetKey: Null DBKey reference detected.");
    unsigned char out[16] = {9};
    EXPECT_EQ(Failure([&] { key.GetKey(out, 16); }), "DBC::DBKey::GetKey: Incompatible DBKey size detected.");
    // The key holds 8 bytes and 16 were asked for; the refusal leaves the caller's buffer as it
    // was.
    EXPECT_EQ(out[0], 9);
}

TEST(UserRecord, CopyAndClear)
{
    DBC::UserRecord user;
    user.userName = "ANN";
    user.password = "secret";
    user.firstName = "Ann";
    user.middleName = "B";
    user.lastName = "C";
    user.userId = 5;
    user.groupId = 6;
    DBC::UserRecord copy(user);
    EXPECT_EQ(copy.password, "secret");
    EXPECT_EQ(copy.groupId, 6);
    copy.clear();
    EXPECT_TRUE(copy.userName.empty() && copy.password.empty() && copy.lastName.empty());
    // The copied ids are 5 and 6, so the sum is 0 only if both were reset.
    EXPECT_EQ(copy.userId + copy.groupId, 0);
}

} // namespace

// Every field of a lock-file slot at its offset, both ways: what a session
// writes into its own slot, and what it reads from another session's slot
// changed byte by byte on disk. Slot i lies at 26 + 56 i: connection id at 0,
// second id at 4, user name Short[40] at 8, lock held at 49, lock waited for
// at 50, record tag at 51, alive byte 255 at 55.
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "ByteFixtures.h"
#include "LockTestSupport.h"

namespace {

constexpr size_t Header = 26;
constexpr size_t Slot = 56;

class LockSlotLayout : public LockSessions {
protected:
    std::string Bytes() const
    {
        std::ifstream in(dir_ / "Item.net", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Changes bytes of the file behind the sessions' backs.
    void Poke(size_t offset, const std::string& bytes)
    {
        std::fstream f(dir_ / "Item.net", std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(std::streamoff(offset));
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
};

TEST_F(LockSlotLayout, ASessionWritesEveryFieldOfItsSlotAtItsOffset)
{
    auto first = Session(1, "first", 2);
    auto own = Session(0x11223344, std::string(45, 'u'), 0x55667788); // the name is cut to 40
    ASSERT_EQ(own->OwnSlot(), 1);
    ASSERT_TRUE(own->AcquireTableLock(0, 1, true));
    ASSERT_TRUE(own->LockRecordTag(0x01020304));

    const std::string bytes = Bytes();
    ASSERT_EQ(bytes.size(), Header + 2 * Slot);
    const size_t s = Header + Slot;
    EXPECT_EQ(Le32(bytes, s + 0), 0x11223344);
    EXPECT_EQ(Le32(bytes, s + 4), 0x55667788);
    EXPECT_EQ(uint8_t(bytes[s + 8]), 40);
    EXPECT_EQ(bytes.substr(s + 9, 40), std::string(40, 'u'));
    EXPECT_EQ(uint8_t(bytes[s + 49]), 1) << "a read lock";
    EXPECT_EQ(uint8_t(bytes[s + 50]), 0) << "waiting for nothing";
    EXPECT_EQ(bytes.substr(s + 51, 4), std::string("\x04\x03\x02\x01", 4)) << "the record tag";
    EXPECT_EQ(uint8_t(bytes[s + 55]), 255) << "the alive byte";
    EXPECT_EQ(Le16(bytes, 16), 1) << "one reader in the header";

    own->ReleaseTableLock(1, 0);
    own->UnlockRecordTag();
    const std::string released = Bytes();
    EXPECT_EQ(uint8_t(released[s + 49]), 0);
    EXPECT_EQ(Le32(released, s + 51), 0);
    EXPECT_EQ(uint8_t(released[s + 55]), 255) << "written once, when the slot is taken";
}

TEST_F(LockSlotLayout, ASessionReadsEveryFieldOfAnotherSlotAtItsOffset)
{
    auto own = Session(1, "own");
    auto other = Session(2, "other"); // alive: this process holds its alive byte
    const size_t s = Header + Slot;

    // The other session as seen on disk: another id and name, a read lock
    // held, an upgrade to writing waited for, a record tag.
    Poke(s + 0, std::string("\x78\x56\x34\x12", 4));
    Poke(s + 8, std::string("\x03Zoe", 4));
    Poke(s + 49, std::string("\x01\x02", 2));
    Poke(s + 51, std::string("\x2A\x00\x00\x00", 4));
    own->Recount();

    TVlxLockUserInfo info;
    own->GetUserInfo(info);
    ASSERT_EQ(info.Slots.size(), 2u);
    EXPECT_EQ(info.Slots[1].ConnectionId, 0x12345678);
    EXPECT_EQ(info.Slots[1].UserName, "Zoe");
    EXPECT_EQ(info.Slots[1].Lock, 1);
    EXPECT_EQ(info.Slots[1].RecordTag, 42);
    EXPECT_EQ(info.LockState, 1) << "one reader";
    EXPECT_EQ(info.WaitingCount, 1) << "one session waits";
    EXPECT_EQ(info.UpgradingCount, 1) << "for an upgrade";
    // The tag at byte 51 is the other session's: record 42 is taken.
    EXPECT_FALSE(own->LockRecordTag(42));
    EXPECT_TRUE(own->LockRecordTag(43));

    // Ids at 0 and 4 tell a slot in use: both zero is a free slot.
    Poke(s + 0, std::string(8, '\0'));
    own->GetUserInfo(info);
    EXPECT_FALSE(info.Slots[1].InUse);
    Poke(s + 4, std::string("\x01\x00\x00\x00", 4));
    own->GetUserInfo(info);
    EXPECT_TRUE(info.Slots[1].InUse);
}

} // namespace

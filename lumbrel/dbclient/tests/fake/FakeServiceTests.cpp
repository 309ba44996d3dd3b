// The service manager: exact buffers sent and replies the engine does not give.
#include "FakeLibrary.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives the service object against the fake and compares the start buffers byte by byte, then
// feeds it replies that are empty, wrong or cut off. Str and Int build the expected items, and Str
// also builds the scripted user lists. Connected supplies an attached service, and Failure turns
// an exception into "context / message" for one comparison. Maintenance calls send a start request
// and then query until an empty line arrives, while Backup returns without querying.
std::string Failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const DBC::Exception& e) {
        std::string text = e.what();
        std::string::size_type m = text.find("Message: ");
        std::string message = m == std::string::npos ? "" : text.substr(m + 9, text.find('\n', m) - m - 9);
        return std::string(e.Context()) + " / " + message;
    }
    return "no exception";
}

// Builds a text item: the tag, a two-byte length with the low byte first, then the text. Str(106,
// "db") gives 6a 02 00 'd' 'b'.
std::string Str(char item, const std::string& text)
{
    return std::string(1, item) + char(text.size() & 0xFF) + char(text.size() >> 8) + text;
}

// Builds a number item: the tag and four bytes, lowest first, with no length. Int(10, 8192) gives
// 0a 00 20 00 00.
std::string Int(char item, int value)
{
    std::string s(1, item);
    for (int i = 0; i < 4; ++i)
        s += char((value >> (8 * i)) & 0xFF);
    return s;
}

// Asking for the control, though it is not used, makes the caller load the fake before the service
// connects.
DBC::Service Connected(const fake::Control&, const std::string& server = "")
{
    DBC::Service service = DBC::ServiceFactory(server, "SYSDBA", "masterkey");
    service->Connect();
    return service;
}

TEST(FakeService, AttachNameAndBuffer)
{
    const fake::Control& f = fake::Library();
    DBC::Service local = Connected(f);
    EXPECT_EQ(f.Recorded("service name"), "service_mgr");
    // Unlike the start buffers below, the attach buffer uses one-byte lengths.
    EXPECT_EQ(f.Recorded("isc_service_attach"), std::string("\x02\x02\x1c\x06SYSDBA\x1d\x09masterkey", 21));
    DBC::Service remote = Connected(f, "S");
    EXPECT_EQ(f.Recorded("service name"), "S:service_mgr");
    f.fail("isc_service_attach", 335544472, -902, "refused");
    DBC::Service refused = DBC::ServiceFactory("", "", "");
    EXPECT_EQ(Failure([&] { refused->Connect(); }), "Service::Connect / isc_service_attach failed");
    EXPECT_FALSE(refused->Connected());
    f.fail("isc_service_detach", 335544721, -902, "lost");
    EXPECT_EQ(Failure([&] { local->Disconnect(); }), "Service::Disconnect / isc_service_detach failed");
    // As with a database, a failing detach is reported but still leaves the object disconnected.
    EXPECT_FALSE(local->Connected());
}

TEST(FakeService, BackupAndRestoreBuffers)
{
    const fake::Control& f = fake::Library();
    DBC::Service service = Connected(f);
    f.reset();
    service->Backup("db", "bk");
    EXPECT_EQ(f.Recorded("isc_service_start"), "\x01" + Str(106, "db") + Str(5, "bk"));
    EXPECT_FALSE(std::string(f.calls()).find("isc_service_query") != std::string::npos);
    service->Backup("db", "bk", DBC::bfVerbose | DBC::bfMetadataOnly);
    // bfVerbose travels as the bare tag 6b and adds no bit to the options number, which here holds
    // the metadata flag alone. Without flags, as above, the options item is missing.
    EXPECT_EQ(f.Recorded("isc_service_start"),
              "\x01" + Str(106, "db") + Str(5, "bk") + "\x6b" + Int(108, 0x04));
    service->Restore("bk", "db");
    // Restore sends an options item even by default, and no page size item unless one is given.
    // With bfReplace below, the default 0x2000 is gone and 0x1400 combines two bits.
    EXPECT_EQ(f.Recorded("isc_service_start"), "\x02" + Str(5, "bk") + Str(106, "db") + Int(108, 0x2000));
    service->Restore("bk", "db", 8192, DBC::bfReplace | DBC::bfNoValidity);
    EXPECT_EQ(f.Recorded("isc_service_start"),
              "\x02" + Str(5, "bk") + Str(106, "db") + Int(10, 8192) + Int(108, 0x1400));
    f.fail("isc_service_start", 335544344, -902, "no file");
    EXPECT_EQ(Failure([&] { service->Backup("db", "bk"); }), "Service::Backup / isc_service_start failed");
}

TEST(FakeService, MaintenanceBuffersAndWait)
{
    const fake::Control& f = fake::Library();
    DBC::Service service = Connected(f);
    // Pairs a maintenance call with the exact start buffer it must send. The switches of
    // SetSyncWrite, SetReserveSpace and SetReadOnly are a tag and one value byte. Shutdown mode 5
    // sends the name alone, without the timeout, and the page buffer count -5 goes out unchanged
    // as fb ff ff ff.
    struct Case {
        std::function<void()> call;
        std::string bytes;
    } cases[] = {
        {[&] { service->Repair("db", DBC::rpMendRecords | DBC::rpValidateFull); },
         "\x03" + Str(106, "db") + Int(108, 0x81)},
        {[&] { service->Repair("db", DBC::rpValidatePages | DBC::rpDropShadows); },
         "\x03" + Str(106, "db") + Int(108, 0x41)},
        {[&] { service->Shutdown("db", DBC::sdDenyAttachments, 60); }, "\x08" + Str(106, "db") + Int(9, 60)},
        {[&] { service->Shutdown("db", DBC::ShutdownMode(5), 60); }, "\x08" + Str(106, "db")},
        {[&] { service->Restart("db"); }, "\x08" + Str(106, "db") + Int(108, 0x200)},
        {[&] { service->Sweep("db"); }, "\x03" + Str(106, "db") + Int(108, 0x02)},
        {[&] { service->SetSyncWrite("db", false); }, "\x08" + Str(106, "db") + std::string("\x0c\x25", 2)},
        {[&] { service->SetReserveSpace("db", false); },
         "\x08" + Str(106, "db") + std::string("\x0b\x23", 2)},
        {[&] { service->SetReadOnly("db", true); }, "\x08" + Str(106, "db") + std::string("\x0d\x27", 2)},
        {[&] { service->SetPageBuffers("db", -5); }, "\x08" + Str(106, "db") + Int(5, -5)},
    };
    for (const Case& c : cases) {
        // Drops the query recorded for the previous case, so the check on isc_service_query proves
        // that this call waited.
        f.reset();
        c.call();
        EXPECT_EQ(f.Recorded("isc_service_start"), c.bytes);
        EXPECT_EQ(f.Recorded("isc_service_query"), "\x3e"); // waited for the empty line
    }
    // rpCheckOnly merely modifies a repair, so it is refused unless one of the three named kinds
    // comes with it.
    EXPECT_EQ(Failure([&] { service->Repair("db", DBC::rpCheckOnly); }),
              "Service::Repair / One of rpMendRecords, rpValidatePages, rpValidateFull is required.");
}

TEST(FakeService, WaitReadsLinesUntilAnEmptyOne)
{
    const fake::Control& f = fake::Library();
    DBC::Service service = Connected(f);
    f.reset();
    // The literal is split after the length because the a of "abc" would otherwise be read as part
    // of the hex escape.
    std::string line1("\x3e\x03\x00"
                      "abc\x01",
                      7),
        line2("\x3e\x02\x00"
              "de\x01",
              6);
    f.reply("isc_service_query", line1.data(), static_cast<int>(line1.size()));
    f.reply("isc_service_query", line2.data(), static_cast<int>(line2.size()));
    service->Wait();
    std::string calls = f.calls();
    size_t queries = 0;
    for (size_t p = 0; (p = calls.find("isc_service_query", p)) != std::string::npos; ++p)
        ++queries;
    // Two scripted lines and the empty one the fake answers once its queue is used up.
    EXPECT_EQ(queries, 3u);
    f.reply("isc_service_query", line1.data(), static_cast<int>(line1.size()));
    EXPECT_STREQ(service->NextLine(), "abc");
    EXPECT_EQ(service->NextLine(), nullptr);
    // Asking again after the end returns null once more.
    EXPECT_EQ(service->NextLine(), nullptr);
    f.fail("isc_service_query", 335544721, -902, "lost");
    // The start request succeeds and the waiting fails, so the context names Wait and not Sweep.
    EXPECT_EQ(Failure([&] { service->Sweep("db"); }), "ServiceImpl::Wait / isc_service_query failed");
}

TEST(FakeService, UserListReplies)
{
    const fake::Control& f = fake::Library();
    DBC::Service service = Connected(f);
    // Item 7 opens a new user and the items after it fill that user in. BOB has no item 5, so his
    // userId stays 0, and item 9 is passed over without disturbing the list. The three records
    // already in the vector are replaced.
    std::string list = std::string("\x44\x00\x00", 3) + Str(7, "ANN") + Str(10, "Ann") + Int(5, 10)
        + Int(6, 20) + Str(7, "BOB") + Int(6, 30) + Str(9, "group") + "\x01";
    f.reply("isc_service_query", list.data(), static_cast<int>(list.size()));
    std::vector<DBC::UserRecord> users(3);
    service->GetUsers(users);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].userName, "ANN");
    EXPECT_EQ(users[0].firstName, "Ann");
    EXPECT_EQ(users[0].userId, 10);
    EXPECT_EQ(users[0].groupId, 20);
    EXPECT_EQ(users[1].userName, "BOB");
    EXPECT_EQ(users[1].userId, 0);
    EXPECT_EQ(users[1].groupId, 30);

    std::string empty("\x44\x00\x00\x01", 4);
    f.reply("isc_service_query", empty.data(), 4);
    service->GetUsers(users);
    EXPECT_TRUE(users.empty());

    // The reply must begin with 44; another leading item is an error, not an empty list.
    std::string wrong("\x3e\x00\x00\x01", 4);
    f.reply("isc_service_query", wrong.data(), 4);
    EXPECT_EQ(Failure([&] { service->GetUsers(users); }),
              "Service::GetUsers / isc_service_query returned unexpected answer");

    // A reply that fills the whole area with no end byte ends the list there.
    std::string full = std::string("\x44\x00\x00", 3);
    // Each user takes 7 + 7 = 14 bytes after the 3-byte header, so 571 users end at 3 + 7994 =
    // 7997.
    while (full.size() + 13 <= 8000)
        full += Str(7, "USER") + Str(12, "LAST");
    // These three bytes fill the area to exactly 8000 and announce a name of 80 bytes that is not
    // there. The entry must not count as a user, so the result is 7997 / 14 = 571.
    full += std::string("\x07\x50\x00", 3);
    full.resize(8000, 'x');
    f.reply("isc_service_query", full.data(), static_cast<int>(full.size()));
    service->GetUsers(users);
    EXPECT_EQ(users.size(), (8000u - 3) / 14);

    DBC::UserRecord user;
    user.userName = "ANN";
    user.firstName = "stale";
    f.reply("isc_service_query", empty.data(), 4);
    service->GetUser(user);
    // When the user is not found, GetUser clears the whole record, so the caller sees no stale
    // fields beside an empty name.
    EXPECT_TRUE(user.userName.empty());
    EXPECT_TRUE(user.firstName.empty());
}

TEST(FakeService, UserBuffersAndChecks)
{
    const fake::Control& f = fake::Library();
    DBC::Service service = Connected(f);
    DBC::UserRecord user;
    user.userName = "ANN";
    user.password = "pw";
    f.reset();
    service->AddUser(user);
    // Fields left unset are not sent; the same holds for ModifyUser below, which sends just the
    // last name and the group.
    EXPECT_EQ(f.Recorded("isc_service_start"), "\x04" + Str(7, "ANN") + Str(8, "pw"));
    DBC::UserRecord modify;
    modify.userName = "ANN";
    modify.lastName = "Lee";
    modify.groupId = 3;
    service->ModifyUser(modify);
    EXPECT_EQ(f.Recorded("isc_service_start"), "\x06" + Str(7, "ANN") + Str(12, "Lee") + Int(6, 3));
    DBC::Service detached = DBC::ServiceFactory("", "", "");
    // The record has no name either, so this also fixes the order: the connection is checked
    // before the user name.
    EXPECT_EQ(Failure([&] { detached->AddUser(DBC::UserRecord()); }),
              "Service::AddUser / Service is not connected.");
    EXPECT_EQ(Failure([&] { service->AddUser(DBC::UserRecord()); }), "Service::AddUser / Username required.");
    EXPECT_EQ(Failure([&] { service->ModifyUser(DBC::UserRecord()); }),
              "Service::ModifyUser / Username required.");
    // The assignment empties the record and yields the variable itself, which GetUser needs
    // because it writes its result there.
    EXPECT_EQ(Failure([&] { service->GetUser(user = DBC::UserRecord()); }),
              "Service::GetUser / Username required.");
    // One more than the 255 that a one-byte length can hold, so Connect fails while building the
    // buffer, before it attaches.
    std::string tooLong(256, 'n');
    DBC::Service longLogin = DBC::ServiceFactory("", tooLong, "");
    f.reset();
    EXPECT_EQ(Failure([&] { longLogin->Connect(); }), "SPB::AddString / Text too long for parameter buffer");
    EXPECT_FALSE(std::string(f.calls()).find("isc_service_attach") != std::string::npos);
}

} // namespace

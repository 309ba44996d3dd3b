// One request and its reply: replies that break the frame, servers that do
// not answer in time or answer late, replies too long for any request, texts
// and records longer than the caller's buffer, and the reply fields that
// reach the caller's variables.
#include "RemoteSessionFixture.h"
#include "SysExceptions.h"

#include <cstring>

namespace {

namespace Code = VlxRemoteCode;

// Each case scripts one broken reply and then a good one on the same session. A header with the
// wrong kind or code gives -108 and a message of no bytes gives -106. A reply that starts rightly
// but ends too early raises an exception instead: {2, 0} holds the kind and no code, and {1}
// behind a full header is half of the int16 result.
TEST_F(RemoteSessionTest, RepliesThatBreakTheFrame)
{
    auto session = Connected();
    struct Case {
        const char* what;
        Msg reply;
        // 0 can mark the raising cases because no case here expects 0 as a returned result.
        int result; // 0: "Cannot read" is raised
    } cases[] = {
        {"a request's kind", Msg::Request(Code::TableExists).I16(1), -108},
        {"another code", Msg::Reply(Code::TableExists + 1).I16(1), -108},
        {"an empty reply", Msg(), -106},
        {"two bytes", Msg().Raw({2, 0}), 0},
        {"a header alone", Msg::Reply(Code::TableExists), 0},
        {"half a result", Msg::Reply(Code::TableExists).Raw({1}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.Ask("reply " + c.reply.Hex());
        if (c.result != 0) {
            EXPECT_EQ(session->TableExists("T"), c.result);
        } else {
            try {
                session->TableExists("T");
                // Reached only when the call returned, so a short reply that still yields some
                // number fails the test as well.
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Cannot read");
            }
        }
        // The session goes on with the next request.
        server.Reply(Msg::Reply(Code::TableExists).I16(1));
        EXPECT_EQ(session->TableExists("T"), 1);
        EXPECT_TRUE(session->IsConnected());
    }
}

// A time-out is an ordinary result, not the end of the session: the call gives -106, IsConnected()
// stays true, and the log shows that the request had gone out all the same.
TEST_F(RemoteSessionTest, NoReplyInTimeGivesUnreachableAndTheSessionStaysUsable)
{
    auto session = Connected();
    session->SetTimeout(0);
    server.Ask("silent");
    EXPECT_EQ(session->TableExists("T"), -106);
    EXPECT_TRUE(session->IsConnected());
    EXPECT_EQ(server.Requests().size(), 1u);

    // With the time-out still at 0 the next call could give up before its reply has come, so it is
    // raised before a real answer is expected.
    session->SetTimeout(20000);
    server.Reply(Msg::Reply(Code::TableExists).I16(1));
    EXPECT_EQ(session->TableExists("T"), 1);
}

// The late reply has the same kind and code as the one the next request waits for, so its header
// cannot give it away. Only the values tell them apart: 11 belongs to the request that timed out,
// 22 to the new one, and returning 11 would mean that a stale message was read.
TEST_F(RemoteSessionTest, ALateReplyIsNeverTakenForTheNextRequest)
{
    auto session = Connected();
    session->SetTimeout(0);
    server.Ask("hold " + Msg::Reply(Code::TableExists).I16(11).Hex());
    EXPECT_EQ(session->TableExists("T"), -106);
    // The "ok" has to be there before the next request is made; otherwise the held reply might
    // arrive after the new one and the test would prove nothing.
    ASSERT_EQ(server.Ask("release"), "ok"); // now waiting at the client

    session->SetTimeout(20000);
    server.Reply(Msg::Reply(Code::TableExists).I16(22));
    EXPECT_EQ(session->TableExists("T"), 22);

    // So is a message nobody asked for.
    ASSERT_EQ(server.Ask("send " + Msg::Reply(Code::TableExists).I16(33).Hex()), "ok");
    server.Reply(Msg::Reply(Code::TableExists).I16(44));
    EXPECT_EQ(session->TableExists("T"), 44);
}

// IsConnected() tells of the login and not of a living server: it stays true although both calls
// give -106. The second call shows that using the broken connection again gives the same result
// and raises nothing.
TEST_F(RemoteSessionTest, AServerThatWentAwayGivesUnreachable)
{
    auto session = Connected();
    server.Ask("drop");
    EXPECT_EQ(session->TableExists("T"), -106);
    EXPECT_EQ(session->TableExists("T"), -106);
    EXPECT_TRUE(session->IsConnected()); // as before: the next call tries again
}

// The message begins with a well-formed header and the result 1, and is one byte longer than the
// maximum. A client that read just the beginning would return 1, so -108 shows that the size alone
// decides. The call after it shows that nothing of the long message stays behind.
TEST_F(RemoteSessionTest, AReplyLargerThanAnyRequestAllowsIsRefusedWhole)
{
    auto session = Connected();
    const int size = TVlxRemoteSession::kMaxReplySize + 1;
    server.Ask("big " + Msg::Reply(Code::TableExists).I16(1).Hex() + " " + std::to_string(size));
    EXPECT_EQ(session->TableExists("T"), -108);
    server.Reply(Msg::Reply(Code::TableExists).I16(1));
    EXPECT_EQ(session->TableExists("T"), 1);
}

// A reply may outgrow the message buffer as far as its request allows: the
// buffer grows and keeps its size.
TEST_F(RemoteSessionTest, ALongReplyWithinItsMaximaIsReadWhole)
{
    auto session = Connected();
    const std::string names(32767, 'n');
    // The reply is 4 bytes of header, 2 of result, 4 of length and 32767 of text, 32777 in all.
    server.Reply(Msg::Reply(Code::GetIndexNames).I16(0).Str(names));
    // Filled with '?' so that the end of the text shows: if the call wrote no terminating zero,
    // the string read back below would run on into the filling.
    std::vector<char> buffer(100000, '?');
    EXPECT_EQ(session->GetIndexNames(300, buffer.data(), 100000), 0);
    EXPECT_EQ(std::string(buffer.data()), names);
    // The maximum travels as an int16 and bounds what is stored.
    EXPECT_EQ(server.Requests(),
              std::vector<std::string> {Msg::Request(Code::GetIndexNames).I16(300).I16(32767).Hex()});
}

TEST_F(RemoteSessionTest, TextsAndRecordsLongerThanTheCallersBufferAreCut)
{
    auto session = Connected();
    // Each array has one char more than the maximum passed for it, 3 and 10, for the terminating
    // zero.
    char master[4], detail[11];
    // Only the first text is too long. The second must still come out as "xyz", so the "def" that
    // finds no room has to be skipped in the reply and not taken for the start of the next field.
    server.Reply(Msg::Reply(Code::GetMasterLink).I16(1).Str("abcdef").Str("xyz"));
    EXPECT_EQ(session->GetMasterLink(300, master, detail, 3, 10), 1);
    EXPECT_STREQ(master, "abc");
    EXPECT_STREQ(detail, "xyz");

    // Exactly the record's size is written (the sanitizer sees any byte more).
    std::vector<uint8_t> check(VlxRemoteRecordSize::CheckRecord);
    // The reply brings 600 bytes for a record of 556. Comparing whole vectors also checks that
    // CheckRecord is 556.
    server.Reply(Msg::Reply(Code::GetCheck).I16(0).Block(Pattern(600)));
    EXPECT_EQ(session->GetCheck(300, 0, check.data()), 0);
    EXPECT_EQ(check, Pattern(556));

    // The maximum of 2 counts char16_t units and not bytes, and the third unit is for the
    // terminating zero.
    char16_t wide[3];
    server.Reply(Msg::Reply(Code::GetLinkedRecordText).I16(0).WStr(u"Robert"));
    EXPECT_EQ(session->GetLinkedRecordText(773, 2, 9, wide, 2), 0);
    EXPECT_EQ(std::u16string(wide), u"Ro");

    std::vector<uint8_t> image(8);
    server.Reply(Msg::Reply(Code::GetRecordBuffer).I16(0).Block(Pattern(64)));
    EXPECT_EQ(session->GetRecordBuffer(773, image.data(), 8), 0);
    EXPECT_EQ(image, Pattern(8));
}

TEST_F(RemoteSessionTest, ReplyFieldsReachTheCaller)
{
    auto session = Connected();

    int16_t errorNo = 0;
    char message[80];
    server.Reply(Msg::Reply(Code::GetLastError).I16(0).I16(88).Str("Table \"X\" not found"));
    EXPECT_EQ(session->GetLastError(errorNo, message, 79), 0);
    EXPECT_EQ(errorNo, 88);
    EXPECT_STREQ(message, "Table \"X\" not found");

    int16_t catalogue = -1, encryption = -1;
    // The block holds two int16 values, low byte first: {1, 0} is the catalogue and {3, 0} the
    // encryption. Both variables start at -1, so a value that was never stored would show.
    server.Reply(Msg::Reply(Code::GetDatabaseInfo).I16(0).Block({1, 0, 3, 0}));
    EXPECT_EQ(session->GetDatabaseInfo(catalogue, encryption), 0);
    EXPECT_EQ(catalogue, 1);
    EXPECT_EQ(encryption, 3);
    // What the reply leaves out stays as it was.
    server.Reply(Msg::Reply(Code::GetDatabaseInfo).I16(0).Block({0, 0}));
    EXPECT_EQ(session->GetDatabaseInfo(catalogue, encryption), 0);
    EXPECT_EQ(catalogue, 0);
    EXPECT_EQ(encryption, 3);

    int16_t recordNo = 0;
    // The second field is stored even when the result is an error: recordNo goes from 0 to -1
    // beside the result -11.
    server.Reply(Msg::Reply(Code::ResolveLink).I32(-11).I16(-1));
    EXPECT_EQ(session->ResolveLink(773, 2, u"nobody", recordNo), -11);
    EXPECT_EQ(recordNo, -1);

    int16_t blobType = 0;
    // The result is an int32 here; 100000 would not fit the int16 that other replies carry.
    server.Reply(Msg::Reply(Code::GetBlobSize).I32(100000).I16(3));
    EXPECT_EQ(session->GetBlobSize(773, 5, 0, blobType), 100000);
    EXPECT_EQ(blobType, 3);

    TVlxFieldSpec spec;
    // Value-initialised, so that the fields not set below have defined values when the raw bytes
    // are copied into the reply. The block is the struct's own memory image, which ties its layout
    // to the message format.
    TVlxFieldSpec sent {};
    sent.Number = 2;
    std::strcpy(sent.Name, "Name");
    sent.Type = 1;
    sent.Size = 40;
    std::vector<uint8_t> bytes(sizeof sent);
    std::memcpy(bytes.data(), &sent, sizeof sent);
    server.Reply(Msg::Reply(Code::GetColumnSpec).I16(0).Block(bytes));
    EXPECT_EQ(session->GetColumnSpec(773, 2, spec), 0);
    EXPECT_STREQ(spec.Name, "Name");
    EXPECT_EQ(spec.Size, 40);
}

// OpenRelation and FindRelation turn a positive answer into a handle of this session, so -12 and 0
// must be kept out of that conversion. MoveBy passes an int32 error on. The count of 3 at the end
// shows that NotSupported() sends nothing.
TEST_F(RemoteSessionTest, ErrorResultsPassUnchanged)
{
    auto session = Connected();
    server.Reply(Msg::Reply(Code::OpenRelation).I16(-12));
    EXPECT_EQ(session->OpenRelation(u"T", u"bad", 3, 0, 0), -12);
    server.Reply(Msg::Reply(Code::FindRelation).I16(0));
    EXPECT_EQ(session->FindRelation(u"T"), 0);
    server.Reply(Msg::Reply(Code::MoveBy).I32(-201));
    EXPECT_EQ(session->MoveBy(773, 1), -201);
    EXPECT_EQ(TVlxRemoteSession::NotSupported(), -107);
    EXPECT_TRUE(server.Requests().size() == 3);
}

// A relation handle is (session - 1) * 256 + number and a cursor handle session * 256 + number. As
// session 3, 300 becomes 2 * 256 + 44 = 556 and cursor 5 becomes 3 * 256 + 5 = 773; zero and
// negative results stay as they are. Towards the server only the low part of the argument counts:
// 812 gives 44, and server session 2 makes it 256 + 44 = 300.
TEST_F(RemoteSessionTest, HandlesChangeFormBothWays)
{
    auto session = Connected(3, 2);
    EXPECT_EQ(session->MakeRelationHandle(300), 2 * 256 + 44);
    EXPECT_EQ(session->MakeCursorHandle(5), 773);
    EXPECT_EQ(session->MakeCursorHandle(0), 0);
    EXPECT_EQ(session->MakeRelationHandle(-17), -17);
    EXPECT_EQ(TVlxRemoteSession::ToServerHandle(773), 5);
    // The remainder keeps the sign: -300 is -1 * 256 - 44.
    EXPECT_EQ(TVlxRemoteSession::ToServerHandle(-300), -44);
    EXPECT_EQ(session->ToServerRelationHandle(300), 300);
    EXPECT_EQ(session->ToServerRelationHandle(3 * 256 + 44), 300);
}

// FindKey and OpenRelationCursor ask the server for the record size before they read the caller's
// record. 100 against a buffer of 50 gives -5, since sending that many bytes would read past its
// end, and a negative size is returned as the error it is. The log then holds three size requests
// and no record.
TEST_F(RemoteSessionTest, AServerRecordSizeBeyondTheCallersBufferSendsNothing)
{
    auto session = Connected();
    std::vector<uint8_t> record = Pattern(50);
    uint8_t partial = 0;

    server.Reply(Msg::Reply(Code::GetRecordSize).I16(100));
    EXPECT_EQ(session->FindKey(773, "ix", record.data(), 50, partial), -5);
    server.Reply(Msg::Reply(Code::GetRecordSize).I16(100));
    EXPECT_EQ(session->OpenRelationCursor(773, record.data(), 50, "Tags"), -5);
    server.Reply(Msg::Reply(Code::GetRecordSize).I16(-101));
    EXPECT_EQ(session->FindKey(773, "ix", record.data(), 50, partial), -101);
    EXPECT_EQ(server.Requests(), std::vector<std::string>(3, Msg::Request(Code::GetRecordSize).I16(5).Hex()));

    // With a size of 4, only the first 4 of the 50 bytes travel, and that length goes out twice:
    // as a field of its own and as the count of the block. The partial flag travels both ways: 0
    // goes out and 1 comes back, then 1 goes out and the answer 2 is stored as 0.
    server.Reply(Msg::Reply(Code::GetRecordSize).I16(4));
    server.Reply(Msg::Reply(Code::FindKey).I32(17).I16(1));
    EXPECT_EQ(session->FindKey(773, "ix", record.data(), 50, partial), 17);
    EXPECT_EQ(partial, 1);
    server.Reply(Msg::Reply(Code::GetRecordSize).I16(4));
    server.Reply(Msg::Reply(Code::FindKey).I32(0).I16(2));
    EXPECT_EQ(session->FindKey(773, "ix", record.data(), 50, partial), 0);
    EXPECT_EQ(partial, 0);
    const std::string sizeRequest = Msg::Request(Code::GetRecordSize).I16(5).Hex();
    EXPECT_EQ(
        server.Requests(),
        (std::vector<std::string> {
            sizeRequest, Msg::Request(Code::FindKey).I16(5).Str("ix").I32(4).Block(Pattern(4)).I16(0).Hex(),
            sizeRequest,
            Msg::Request(Code::FindKey).I16(5).Str("ix").I32(4).Block(Pattern(4)).I16(1).Hex()}));
}

// Without a record the call makes three requests: the size, the record of that size, and the
// cursor with this record in it. The replies are scripted beforehand and used in that order. The
// pattern starts at 0x40 so that the bytes in the last request can be seen to come from the second
// reply.
TEST_F(RemoteSessionTest, ARelationCursorWithoutARecordSendsTheCurrentOne)
{
    auto session = Connected();
    server.Reply(Msg::Reply(Code::GetRecordSize).I16(6));
    server.Reply(Msg::Reply(Code::GetRecordBuffer).I16(0).Block(Pattern(6, 0x40)));
    server.Reply(Msg::Reply(Code::OpenRelationCursor).I16(9));
    EXPECT_EQ(session->OpenRelationCursor(773, nullptr, 0, "Tags"), 3 * 256 + 9);
    EXPECT_EQ(
        server.Requests(),
        (std::vector<std::string> {
            Msg::Request(Code::GetRecordSize).I16(5).Hex(),
            Msg::Request(Code::GetRecordBuffer).I16(5).I32(6).Hex(),
            Msg::Request(Code::OpenRelationCursor).I16(5).I32(6).Block(Pattern(6, 0x40)).Str("Tags").Hex()}));
}

// The id travels as an int16. 32768 and -32769 are the first values beyond each end; they are
// refused with -23 before anything is sent, since cutting 70000 to 16 bits would name record 4464
// instead.
TEST_F(RemoteSessionTest, RecordIdsOutsideSixteenBitsAreRefused)
{
    auto session = Connected();
    for (int32_t id : {70000, 32768, -32769})
        EXPECT_EQ(session->SetRecordId(773, id), -23) << id;
    EXPECT_TRUE(server.Requests().empty());
    // No reply is scripted for these two calls, so the server gives its own zero answer.
    EXPECT_EQ(session->SetRecordId(773, 32767), 0);
    EXPECT_EQ(session->SetRecordId(773, -5), 0);
    EXPECT_EQ(server.Requests(),
              (std::vector<std::string> {Msg::Request(Code::SetRecordId).I16(5).Raw({0xFF, 0x7F}).Hex(),
                                         Msg::Request(Code::SetRecordId).I16(5).Raw({0xFB, 0xFF}).Hex()}));
}

// The counts travel as int16, so -1 and 40000 are refused with -14 before anything is sent. The
// column and check pointers are null here, so the counts must be tested before the arrays are
// read.
TEST_F(RemoteSessionTest, CountsThatCannotTravelCreateNoTable)
{
    auto session = Connected();
    const std::vector<uint8_t> descriptor(268);
    EXPECT_EQ(session->CreateTable(descriptor.data(), -1, nullptr, 0, nullptr, 0, nullptr), -14);
    EXPECT_EQ(session->CreateTable(descriptor.data(), 0, nullptr, 40000, nullptr, 0, nullptr), -14);
    EXPECT_TRUE(server.Requests().empty());
}

} // namespace

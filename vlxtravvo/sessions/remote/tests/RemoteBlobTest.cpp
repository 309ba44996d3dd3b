// Blob values crossing in blocks: 4096 bytes a block when read, 32768 when
// written, the end request always sent once a transfer began, and the first
// failure as the result.
#include "RemoteSessionFixture.h"

namespace {

namespace Code = VlxRemoteCode;

std::string ReadBlock(int offset, int count)
{
    // The 5 is the server form of the handle 773 that the tests pass in. The offset counts bytes
    // from the start of the value.
    return Msg::Request(Code::GetBlobBlock).I16(5).I32(offset).I32(count).Hex();
}
std::string EndRead()
{
    return Msg::Request(Code::EndBlobRead).I16(5).Hex();
}

TEST_F(RemoteSessionTest, BlobReadsGoInBlocksOf4096)
{
    auto session = Connected();
    // The filler differs from the expected pattern at nearly every offset, so a block that was not
    // stored shows up.
    std::vector<uint8_t> value(10000, 0xEE);
    EXPECT_EQ(session->GetBlobData(773, value.data(), 10000), 0);
    // The last block asks only for the rest: 10000 - 2 * 4096 = 1808. The check after the empty
    // read lists that transfer alone, so Requests must hand over only what arrived since the
    // previous call.
    EXPECT_EQ(server.Requests(),
              (std::vector<std::string> {ReadBlock(0, 4096), ReadBlock(4096, 4096), ReadBlock(8192, 1808),
                                         EndRead()}));
    // The server fills each byte with the low byte of its offset.
    EXPECT_EQ(value, Pattern(10000, 0));

    // An empty read still sends one block request with count 0 and then the end, unlike the empty
    // write further down, which stops after its begin request.
    EXPECT_EQ(session->GetBlobData(773, nullptr, 0), 0);
    EXPECT_EQ(server.Requests(), (std::vector<std::string> {ReadBlock(0, 0), EndRead()}));
}

TEST_F(RemoteSessionTest, ABlobReadStopsAtTheFirstFailure)
{
    auto session = Connected();
    std::vector<uint8_t> value(10000);
    // Replies carry the data raw with no count in front, so the client must know the length from
    // its own request.
    server.Reply(Msg::Reply(Code::GetBlobBlock).I16(0).Raw(Pattern(4096)));
    server.Reply(Msg::Reply(Code::GetBlobBlock).I16(-56));
    // The end fails as well, with another number, to show that the earlier -56 is kept and not
    // overwritten.
    server.Reply(Msg::Reply(Code::EndBlobRead).I16(-3));
    EXPECT_EQ(session->GetBlobData(773, value.data(), 10000), -56);
    EXPECT_EQ(server.Requests(),
              (std::vector<std::string> {ReadBlock(0, 4096), ReadBlock(4096, 4096), EndRead()}));

    // A failing end alone is the result.
    server.Reply(Msg::Reply(Code::GetBlobBlock).I16(0).Raw(Pattern(100)));
    server.Reply(Msg::Reply(Code::EndBlobRead).I16(-56));
    EXPECT_EQ(session->GetBlobData(773, value.data(), 100), -56);

    // A block cut short is no value.
    server.Reply(Msg::Reply(Code::GetBlobBlock).I16(0).Raw(Pattern(99)));
    // With 99 of 100 bytes the server still reports 0, so the shortage can only surface as an
    // exception from the read.
    EXPECT_THROW(session->GetBlobData(773, value.data(), 100), Exception);
}

TEST_F(RemoteSessionTest, BlobWritesGoInBlocksOf32768)
{
    auto session = Connected();
    const std::vector<uint8_t> value = Pattern(70000);
    EXPECT_EQ(session->PutBlob(773, 6, value.data(), 70000), 0);
    const std::vector<std::string> requests = server.Requests();
    // The count is asserted because the requests are indexed below.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0], Msg::Request(Code::BeginBlobWrite).I16(5).I16(6).I32(70000).Hex());
    // The last block holds the rest: 70000 - 2 * 32768 = 4464.
    const std::vector<std::pair<int, int>> blocks = {{0, 32768}, {32768, 32768}, {65536, 4464}};
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto [offset, count] = blocks[i];
        const std::vector<uint8_t> part(value.begin() + offset, value.begin() + offset + count);
        EXPECT_EQ(requests[1 + i], Msg::Request(Code::WriteBlobBlock).I16(5).I32(offset).Block(part).Hex())
            << i;
    }
    EXPECT_EQ(requests[4], Msg::Request(Code::EndBlobWrite).I16(5).Hex());

    EXPECT_EQ(session->PutBlob(773, 6, nullptr, 0), 0);
    EXPECT_EQ(server.Requests(),
              std::vector<std::string> {Msg::Request(Code::BeginBlobWrite).I16(5).I16(6).I32(0).Hex()});
}

TEST_F(RemoteSessionTest, ABlobWriteStopsAtTheFirstFailure)
{
    auto session = Connected();
    const std::vector<uint8_t> value = Pattern(70000);

    server.Reply(Msg::Reply(Code::BeginBlobWrite).I16(-55));
    EXPECT_EQ(session->PutBlob(773, 6, value.data(), 70000), -55);
    EXPECT_EQ(server.Requests().size(), 1u); // no blocks, no end

    server.Reply(Msg::Reply(Code::BeginBlobWrite).I16(0));
    // The first of three blocks fails, so the other two are never sent, but the end still is. Its
    // -56 gives way to the block's -25.
    server.Reply(Msg::Reply(Code::WriteBlobBlock).I16(-25));
    server.Reply(Msg::Reply(Code::EndBlobWrite).I16(-56));
    EXPECT_EQ(session->PutBlob(773, 6, value.data(), 70000), -25);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u); // begin, one block, end
    EXPECT_EQ(requests[2], Msg::Request(Code::EndBlobWrite).I16(5).Hex());

    // The script answers requests in their order.
    server.Reply(Msg::Reply(Code::BeginBlobWrite).I16(0));
    server.Reply(Msg::Reply(Code::WriteBlobBlock).I16(0));
    server.Reply(Msg::Reply(Code::EndBlobWrite).I16(-100));
    // Ten bytes fit in one block. Begin and block succeed, so the failure of the end request
    // becomes the result.
    EXPECT_EQ(session->PutBlob(773, 6, value.data(), 10), -100);
}

} // namespace

// Blobs written and read segment by segment and whole.
#include "EngineFixture.h"

namespace {

using namespace enginetest;

// Writes blobs, reads them back and checks which calls each state of a blob object allows. A new
// object has no id; Create or Save gives it one, after which Open and Load can read the data.
// Write and Cancel need a blob opened for writing, Read one opened for reading, and Close ends
// either state. The tests share one attachment and one started transaction, which every blob made
// with them depends on.
class BlobTest : public EngineTest {
protected:
    BlobTest() : db(Open(file.Path())), tr(DBC::TransactionFactory(db)) { tr->Start(); }
    DBC::Database db;
    DBC::Transaction tr;
};

// Builds n repeatable bytes, zero bytes among them: byte 0 is 0 and byte 1 is 7919 & 0xFF = 239.
// The i / 251 term breaks the 256-byte period, so pieces joined in the wrong order do not match by
// chance.
std::string Binary(size_t n)
{
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    return data;
}

TEST_F(BlobTest, SaveWritesPiecesOf32767BytesAndLoadReadsThemBack)
{
    // Save cuts data into pieces of 32767 bytes: 32768 gives one full piece and one of 1 byte, and
    // 100000 gives three full ones and one of 1699. Empty data gives a blob without segments.
    struct Case {
        size_t size;
        int segments;
        int largest;
    } cases[] = {{0, 0, 0}, {32767, 1, 32767}, {32768, 2, 32767}, {100000, 4, 32767}};
    for (const Case& c : cases) {
        DBC::Blob blob = DBC::BlobFactory(db, tr);
        std::string data = Binary(c.size);
        blob->Save(data);
        // Save leaves the blob closed but with an id, so it can be opened at once.
        blob->Open();
        // Starting at -1 tells a reported 0, expected for the empty blob, from a value never set.
        int total = -1, largest = -1, segments = -1;
        blob->GetInfo(&total, &largest, &segments);
        EXPECT_EQ(total, static_cast<int>(c.size));
        EXPECT_EQ(segments, c.segments);
        if (c.size != 0) {
            EXPECT_EQ(largest, c.largest);
        }
        // Each output is optional, so a call that asks for nothing is accepted.
        blob->GetInfo(nullptr, nullptr, nullptr);
        blob->Close();
        // Load must replace earlier contents, also when the blob is empty.
        std::string back = "old";
        blob->Load(back);
        // Comparing inside EXPECT_TRUE prints just the size on failure, not up to 100000 binary
        // bytes.
        EXPECT_TRUE(back == data) << c.size;
    }
}

TEST_F(BlobTest, LongSegmentsAreLoadedWhole)
{
    DBC::Blob blob = DBC::BlobFactory(db, tr);
    // Two segments of the largest size and a short one, 131080 bytes in all; the large ones exceed
    // the pieces Save writes, so Load cannot assume that size.
    std::string data = Binary(65535 * 2 + 10);
    blob->Create();
    blob->Write(data.data(), 65535);
    blob->Write(data.data() + 65535, 65535);
    blob->Write(data.data() + 2 * 65535, 10);
    blob->Close();
    std::string back;
    blob->Load(back);
    EXPECT_TRUE(back == data);

    // Read in small pieces: partial segments are not errors; 0 at the end.
    blob->Open();
    std::string pieces;
    // Smaller than a 65535-byte segment, so one segment takes two reads, 40000 and then 25535
    // bytes.
    char buffer[40000];
    for (int n; (n = blob->Read(buffer, sizeof buffer)) > 0;)
        pieces.append(buffer, static_cast<size_t>(n));
    // Reading again after the end keeps returning 0 instead of failing.
    EXPECT_EQ(blob->Read(buffer, 1), 0);
    blob->Close();
    EXPECT_TRUE(pieces == data);
}

TEST_F(BlobTest, SegmentSizesAndStates)
{
    DBC::Blob blob = DBC::BlobFactory(db, tr);
    char buffer[65536] = {};
    EXPECT_EQ(Failure([&] { blob->Read(buffer, 10); }), "Blob::Read / The Blob is not opened");
    EXPECT_EQ(Failure([&] { blob->Open(); }), "Blob::Open / Blob Id is not assigned.");
    blob->Create();
    // Lengths must lie in 1..65535; these are the values just outside and a negative one. The
    // refusals leave the blob open, as the full-size write below shows.
    for (int size : {0, -1, 65536})
        EXPECT_EQ(Failure([&] { blob->Write(buffer, size); }),
                  "Blob::Write / Invalid segment size (max 64Kb-1)");
    blob->Write(buffer, 65535);
    EXPECT_EQ(Failure([&] { blob->Read(buffer, 10); }), "Blob::Read / Can't read from Blob opened for write");
    EXPECT_EQ(Failure([&] { blob->Create(); }), "Blob::Create / Blob already opened.");
    EXPECT_EQ(Failure([&] { blob->Save("x"); }), "Blob::Save / Blob already opened.");
    blob->Close();
    // A second Close does nothing.
    blob->Close();
    blob->Open();
    for (int size : {0, -1, 65536})
        EXPECT_EQ(Failure([&] { blob->Read(buffer, size); }),
                  "Blob::Read / Invalid segment size (max 64Kb-1)");
    // The refused sizes above consumed no data: the whole segment is still there to read.
    EXPECT_EQ(blob->Read(buffer, 65535), 65535);
    EXPECT_EQ(Failure([&] { blob->Write(buffer, 1); }), "Blob::Write / Can't write to Blob opened for read");
    EXPECT_EQ(Failure([&] { blob->Cancel(); }), "Blob::Cancel / Can't cancel a Blob opened for read");
    blob->Close();
    EXPECT_EQ(Failure([&] { blob->GetInfo(nullptr, nullptr, nullptr); }),
              "Blob::GetInfo / The Blob is not opened");

    DBC::Blob cancelled = DBC::BlobFactory(db, tr);
    cancelled->Create();
    cancelled->Cancel();
    // Cancel discards the blob and may be repeated; no id remains, so Open refuses.
    cancelled->Cancel();
    EXPECT_EQ(Failure([&] { cancelled->Open(); }), "Blob::Open / Blob Id is not assigned.");
}

TEST_F(BlobTest, IdsMoveBetweenBlobObjects)
{
    DBC::Blob writer = DBC::BlobFactory(db, tr);
    writer->Save("photo bytes");
    // GetId and SetId are called on the implementation class, which the handle's pointer has to be
    // cast to.
    auto* w = dynamic_cast<dbc_internals::BlobImpl*>(writer.Pointer());
    ISC_QUAD id;
    w->GetId(&id);
    DBC::Blob reader = DBC::BlobFactory(db, tr);
    auto* r = dynamic_cast<dbc_internals::BlobImpl*>(reader.Pointer());
    r->SetId(&id);
    std::string text;
    reader->Load(text);
    EXPECT_EQ(text, "photo bytes");
    // The reader was given its id and did not create the blob, so it does not hand the id out.
    EXPECT_EQ(Failure([&] { r->GetId(&id); }), "BlobImpl::GetId / Can only get Id of a newly created Blob.");
    EXPECT_EQ(Failure([&] { r->SetId(nullptr); }), "BlobImpl::SetId / Null Id reference detected.");
    // An open blob keeps its id: SetId is refused until it is closed.
    reader->Open();
    EXPECT_EQ(Failure([&] { r->SetId(&id); }), "BlobImpl::SetId / Can't set Id on an opened BlobImpl.");
    EXPECT_EQ(Failure([&] { reader->Open(); }), "Blob::Open / Blob already opened.");
    EXPECT_EQ(reader->DatabasePtr().Pointer(), db.Pointer());
    EXPECT_EQ(reader->TransactionPtr().Pointer(), tr.Pointer());
}

TEST_F(BlobTest, BlobWithoutTransaction)
{
    // The factory accepts an empty transaction handle and the calls that need one fail later; an
    // empty database handle is refused at once.
    DBC::Blob blob = DBC::BlobFactory(db, DBC::Transaction());
    EXPECT_EQ(blob->DatabasePtr().Pointer(), db.Pointer());
    EXPECT_EQ(Failure([&] { blob->Save("x"); }), "Blob::Save / No Transaction is attached.");
    EXPECT_EQ(Failure([&] { blob->TransactionPtr(); }), "Blob::TransactionPtr / No Transaction is attached.");
    EXPECT_EQ(Failure([] { DBC::BlobFactory(DBC::Database(), DBC::Transaction()); }),
              "Blob::AttachDatabase / Can't attach a NULL Database object.");
}

TEST_F(BlobTest, ReleasingOpenBlobsAndTheirTransaction)
{
    DBC::Blob writing = DBC::BlobFactory(db, tr);
    writing->Create();
    writing->Write("abc", 3);
    DBC::Blob reading = DBC::BlobFactory(db, tr);
    reading->Save("xyz");
    reading->Open();
    // Drops the last handle to a blob still open for writing, then to one open for reading;
    // neither release may throw.
    writing = DBC::Blob();
    reading = DBC::Blob();
    DBC::Blob kept = DBC::BlobFactory(db, tr);
    tr = DBC::Transaction(); // rolled back; the blob leaves it
    // The blob did not keep the transaction alive; it was detached from it and reports that
    // instead of using a destroyed object.
    EXPECT_EQ(Failure([&] { kept->Save("x"); }), "Blob::Save / No Transaction is attached.");
}

} // namespace

// Database events between two attachments of one process on the embedded
// engine.
#include "EngineFixture.h"

#include <chrono>
#include <thread>

namespace {

using namespace enginetest;

// Posts events on one attachment and checks that handlers registered on another are called with
// the right names and counts. Adding a name queues a request with the client library, which
// delivers counts on its own time; Dispatch, called by the test, then compares them with the
// previous ones and calls the handler. The first delivery sets the starting counts and calls
// nobody, so tests wait for it and dispatch once before posting. Recorder keeps each call for
// later comparison.
struct Recorder : DBC::EventSink {
    std::vector<std::pair<std::string, int>> calls;
    void OnEvent(DBC::Events&, const std::string& name, int count) override
    {
        calls.emplace_back(name, count);
    }
};

// Holds two attachments to the same file: db listens and poster posts, so events pass through the
// engine between separate connections.
class EventTest : public EngineTest {
protected:
    EventTest() : EngineTest("create table T (ID integer);"), db(Open(file.Path())), poster(Open(file.Path()))
    {
    }

    dbc_internals::EventsImpl* Impl(DBC::Events& events)
    {
        return dynamic_cast<dbc_internals::EventsImpl*>(events.Pointer());
    }
    // Waits (bounded) until the library has delivered counts.
    bool WaitForDelivery(DBC::Events& events)
    {
        // Up to 1000 waits of 10 ms, about 10 seconds, so a lost delivery fails the test instead
        // of hanging it.
        for (int i = 0; i < 1000; ++i) {
            if (Impl(events)->Delivered())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Post(const std::string& body)
    {
        DBC::Transaction tr = DBC::TransactionFactory(poster);
        tr->Start();
        // POST_EVENT exists only in procedural SQL, so the body is wrapped in a block; each
        // statement in it needs its own semicolon.
        DBC::Statement st = DBC::StatementFactory(poster, tr, "EXECUTE BLOCK AS BEGIN " + body + " END");
        st->Execute();
        // The engine sends posted events at commit; without it no delivery would follow.
        tr->Commit();
    }
    DBC::Database db;
    DBC::Database poster;
};

TEST_F(EventTest, PostingsReachTheHandlerWithTheirCount)
{
    // The events object gets a plain pointer to the handler. Declared first, the recorder is
    // destroyed last and outlives it.
    Recorder recorder;
    DBC::Events events = DBC::EventsFactory(db);
    events->Add("EV", &recorder);
    // The request layout is a version byte, the name length, the name and a 4-byte count, which
    // starts with all bits set.
    const std::vector<char> expected {1, 2, 'E', 'V', -1, -1, -1, -1};
    EXPECT_EQ(Impl(events)->RequestBuffer(), expected);
    ASSERT_TRUE(WaitForDelivery(events));
    events->Dispatch(); // the first delivery only records the count
    EXPECT_TRUE(recorder.calls.empty());

    Post("POST_EVENT 'EV'; POST_EVENT 'EV';");
    ASSERT_TRUE(WaitForDelivery(events));
    events->Dispatch();
    ASSERT_EQ(recorder.calls.size(), 1u);
    // Two postings in one transaction arrive as one call with count 2.
    EXPECT_EQ(recorder.calls[0], std::make_pair(std::string("EV"), 2));
    events->Dispatch(); // nothing new
    EXPECT_EQ(recorder.calls.size(), 1u);

    Post("POST_EVENT 'EV';");
    ASSERT_TRUE(WaitForDelivery(events));
    events->Dispatch();
    ASSERT_EQ(recorder.calls.size(), 2u);
    // The count is what was added since the last dispatch, 1, not the total of 3.
    EXPECT_EQ(recorder.calls[1].second, 1);
}

TEST_F(EventTest, NamesAndHandlersAreChecked)
{
    Recorder recorder;
    DBC::Events events = DBC::EventsFactory(db);
    // 127 characters is the longest name accepted; one more is refused.
    events->Add(std::string(127, 'N'), &recorder);
    EXPECT_EQ(Failure([&] { events->Add(std::string(128, 'N'), &recorder); }),
              "Events::Add / Event name is too long");
    EXPECT_EQ(Failure([&] { events->Add("", &recorder); }),
              "Events::Add / Zero length event names not permitted");
    EXPECT_EQ(Failure([&] { events->Add("X", nullptr); }), "Events::Add / Null event handler");
    EXPECT_EQ(Failure([&] { events->Drop(""); }), "EventsImpl::Drop / Zero length event names not permitted");
    events->Add("A", &recorder);
    // The same name may be added twice and is listed twice; a Drop removes one entry, and dropping
    // an unknown name does nothing.
    events->Add("A", &recorder);
    std::vector<std::string> names;
    events->List(names);
    EXPECT_EQ(names, (std::vector<std::string> {std::string(127, 'N'), "A", "A"}));
    events->Drop("A");
    events->Drop("missing");
    events->List(names);
    EXPECT_EQ(names, (std::vector<std::string> {std::string(127, 'N'), "A"}));
    events->Clear();
    events->List(names);
    EXPECT_TRUE(names.empty());
    // With no names left, dispatching does nothing.
    events->Dispatch();
    EXPECT_EQ(Failure([] { DBC::EventsFactory(DBC::Database()); }),
              "EventsImpl::AttachDatabase / Can't attach a null Database object.");
}

TEST_F(EventTest, ObjectsGoneBeforeTheirDeliveryAreNotReached)
{
    // The client library may deliver a request after it was cancelled; the
    // object that queued it may be gone by then (ASan reports any access).
    Recorder recorder;
    // Each object is destroyed right after queueing its request. The names repeat every 5 rounds,
    // so GONE0 to GONE4 are each used by ten objects.
    for (int i = 0; i < 50; ++i) {
        DBC::Events events = DBC::EventsFactory(db);
        events->Add("GONE" + std::to_string(i % 5), &recorder);
    }
    DBC::Events survivor = DBC::EventsFactory(db);
    survivor->Add("EV", &recorder);
    ASSERT_TRUE(WaitForDelivery(survivor));
    survivor->Dispatch(); // the first delivery only records the count
    // GONE0 is posted although its objects are gone; EV in the same commit gives the test a
    // delivery to wait for.
    Post("POST_EVENT 'GONE0'; POST_EVENT 'EV';");
    ASSERT_TRUE(WaitForDelivery(survivor));
    survivor->Dispatch();
    // All objects shared this recorder, so a call made for a destroyed one would be counted here.
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0], std::make_pair(std::string("EV"), 1));
}

TEST_F(EventTest, DisconnectClearsAndDetaches)
{
    Recorder recorder;
    DBC::Events events = DBC::EventsFactory(db);
    events->Add("EV", &recorder);
    db->Disconnect();
    std::vector<std::string> names {"old"};
    events->List(names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(Failure([&] { events->DatabasePtr(); }), "Events::DatabasePtr / No Database is attached.");
    // Without a database the request cannot be queued and Add fails, but the name has already
    // entered the list, as the next check shows.
    EXPECT_EQ(Failure([&] { events->Add("EV", &recorder); }),
              "EventsImpl::Queue / Database is not connected");
    events->List(names);
    EXPECT_EQ(names, (std::vector<std::string> {"EV"}));
}

} // namespace

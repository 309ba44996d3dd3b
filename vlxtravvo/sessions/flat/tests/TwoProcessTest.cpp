// One database shared by two processes through the flat interface: tables
// one creates the other sees, a table both have open, and a delete the
// other process's open table refuses.
#include "FlatTestSupport.h"

#include "StdioPeerProcess.h"
#include "VlxEngHandles.h"
#include "VlxRelation.h"

using namespace flattest;

TEST_F(FlatTest, TwoProcessesOpenOneDatabase)
{
    const std::string folder = Folder("shared");
    const int16_t session = NewSession();
    ASSERT_EQ(VlxEng::OpenDatabase(session, folder.c_str(), u"", u"", 0, 0), 0);
    ASSERT_EQ(CreateItems(session), 0) << LastError(session);
    const int16_t relation = VlxEng::OpenRelation(session, u"Items", u"", 15, 1, 0);
    ASSERT_GT(relation, 0) << LastError(session);

    StdioPeerProcess peer(VLX_FLAT_PEER);
    EXPECT_EQ(peer.Ask("open " + folder), "0");
    EXPECT_EQ(peer.Ask("exists Items"), "1");
    EXPECT_GT(std::stoi(peer.Ask("table Items")), 0);
    EXPECT_EQ(peer.Ask("columns"), "3");
    EXPECT_EQ(VlxEng::LocalRelation(relation)->GetUserCount(), 2) << "both processes in the lock file";

    EXPECT_EQ(peer.Ask("create Other"), "0");
    EXPECT_EQ(VlxEng::TableExists(session, "Other"), 1);
    EXPECT_GT(VlxEng::OpenRelation(session, u"Other", u"", 15, 1, 0), 0);

    // The peer cannot delete a table this process has open, nor this
    // process one the peer has open.
    EXPECT_EQ(peer.Ask("delete Other"), "-51");
    EXPECT_EQ(VlxEng::FindRelation(session, u"Other") > 0, true);
    ASSERT_EQ(VlxEng::CloseRelation(relation), 0);
    EXPECT_EQ(VlxEng::DeleteTable(session, u"Items", u""), -51);
    EXPECT_TRUE(Exists(folder + "/Items.dat"));
    EXPECT_EQ(peer.Ask("untable"), "0");
    EXPECT_EQ(VlxEng::DeleteTable(session, u"Items", u""), 0) << LastError(session);
    EXPECT_FALSE(Exists(folder + "/Items.dat"));

    EXPECT_EQ(peer.Ask("close"), "0");
    EXPECT_EQ(peer.Stop(), 0);
}

// Sessions and databases through the flat interface: handle classification,
// creating and deleting sessions, opening and closing databases, settings,
// connection records and the error state.
#include "FlatTestSupport.h"

#include "CompoundBuilder.h"
#include "CompoundTestSupport.h"

#include "VlxEngHandles.h"
#include "VlxLocalSession.h"
#include "VlxServices.h"
#include "WinPaths.h"

using namespace flattest;

namespace {

// Adds nothing to the base fixture; it only gives these tests their suite name.
class SessionFamily : public FlatTest {};

} // namespace

TEST_F(SessionFamily, InvalidHandlesGiveTheCodeOfTheirKind)
{
    const int16_t session = OpenSession();
    ASSERT_GT(session, 0);
    // 101, 0 and -3 lie outside the session numbers 1 to 100, while session + 1 below is within
    // them but not in use. Both cases give the same code.
    EXPECT_EQ(VlxEng::CloseDatabase(101), -105);
    EXPECT_EQ(VlxEng::DeleteSession(0), -105);
    EXPECT_EQ(VlxEng::GetLastError(-3, nullptr, nullptr, 0), -105);
    EXPECT_EQ(VlxEng::IsSingleFileDatabase(session + 1), -105);

    // Relation 44 of this session is not open; a handle of a session that
    // does not exist; negative handles.
    const int32_t relation = (session - 1) * 256 + 44;
    // A relation handle is (session - 1) * 256 + number, so in session 1 this is 44. The next one,
    // 300 + 768 = 1068, is 4 * 256 + 44: number 44 of session 5.
    EXPECT_EQ(VlxEng::GetCheckCount(relation), -17);
    EXPECT_EQ(VlxEng::GetCheckCount(300 + 256 * 3), -17);
    EXPECT_EQ(VlxEng::CloseRelation(-1), -17);
    EXPECT_EQ(VlxEng::GetHighestRecordNo(relation), -101) << "this one answers the cursor code";

    // Cursors: 0, 256 without a remote session 1, an empty slot.
    for (int32_t cursor : {0, 256, 5, -7})
        EXPECT_EQ(VlxEng::CheckCursorHandle(cursor), VlxEng::kInvalid) << cursor;
    // Statements: no local statement exists.
    EXPECT_EQ(VlxEng::CloseStatement(0), -104);
    EXPECT_EQ(VlxEng::CloseStatement(1), -104);
    // 513 is classed as remote by its size alone, though no remote session exists here. Only a
    // call that needs the session, like the close below with 25345, finds it missing.
    EXPECT_EQ(VlxEng::CheckStatementHandle(256 * 2 + 1), VlxEng::kRemote);
    EXPECT_EQ(VlxEng::CloseStatement(256 * 99 + 1), -104) << "no remote session 99";
}

TEST_F(SessionFamily, LocalAndRemoteSessionsByLocation)
{
    // A plain path without an at sign gives a local session; it has a number at once but counts as
    // connected only after OpenDatabase.
    const int16_t local = NewSession(dir.Path());
    EXPECT_EQ(VlxEng::CheckSessionHandle(local), VlxEng::kLocal);
    EXPECT_FALSE(VlxSession::IsSessionConnected(local)) << "no database open yet";

    // A location with an at sign is a remote session; with no server there
    // its connect fails, and the session leaves the list again: the caller
    // never got its number, so it could not delete it. More failed connects
    // than there are places leave every place free.
    const int32_t before = VlxSession::GetSessionList().GetCount();
    // With one of the 100 places held by the local session, attempts that kept their place would
    // fill the list after 99, and the next would answer -53 instead of -106.
    for (int attempt = 0; attempt < 101; ++attempt)
        ASSERT_EQ(VlxEng::CreateSession("inv@nosuchserver"), -106) << attempt;
    EXPECT_LE(VlxSession::GetSessionList().GetCount(), before + 1) << "one place, taken and freed again";
    // Looks at each possible number, so a remote session left in any place would show.
    for (int32_t n = 1; n <= 100; ++n)
        EXPECT_NE(VlxEng::CheckSessionHandle(n), VlxEng::kRemote) << n;
    const int16_t another = NewSession();
    EXPECT_GT(another, 0);
}

TEST_F(SessionFamily, TheHundredAndFirstSessionCannotBeCreated)
{
    std::vector<int16_t> made;
    // Creates until the first refusal, which must be the code for a full list and not some other
    // failure.
    while (true) {
        const int16_t session = VlxEng::CreateSession("");
        if (session < 0) {
            EXPECT_EQ(session, -53);
            break;
        }
        made.push_back(session);
        // Ends the loop if the limit does not hold; without it a list that kept growing would
        // never stop the test.
        ASSERT_LE(made.size(), 100u);
    }
    EXPECT_EQ(VlxSession::GetSessionList().GetCount(), 100);
    // Every place must be free again, or the session made below would not get number 1.
    for (int16_t session : made)
        EXPECT_EQ(VlxEng::DeleteSession(session), 0);
    const int16_t again = NewSession();
    EXPECT_EQ(again, 1) << "the lowest free number is taken again";
}

TEST_F(SessionFamily, OpeningAndClosingDatabases)
{
    // This session has no database open yet, so calls that depend on one answer as if the handle
    // were invalid.
    const int16_t session = NewSession();
    EXPECT_EQ(VlxEng::SetBlockSizes(session, 4096, 1024), -105) << "needs an open database";
    EXPECT_EQ(VlxEng::IsSingleFileDatabase(session), -105);
    // The call returns a general code; the cause, number and text with the path, stays in the
    // session's error state and is read from there.
    EXPECT_EQ(VlxEng::OpenDatabase(session, (dir / "missing").c_str(), u"", u"", 0, 0), -58);
    int16_t number = 0;
    char text[256] = {};
    EXPECT_EQ(VlxEng::GetLastError(session, &number, text, 255), 0);
    EXPECT_EQ(number, -37);
    EXPECT_EQ(std::string(text), "File not found or access denied: \"" + (dir / "missing") + "\"");
    char cut[8] = {};
    // The length counts characters without the closing zero: 4 gives "File" plus the zero, five
    // bytes of the eight. In the same way 255 fits the 256-byte buffer above.
    VlxEng::GetLastError(session, &number, cut, 4);
    EXPECT_STREQ(cut, "File");

    const std::string folder = Folder("inv");
    // The fifth argument arrives as CacheShareKB, the last one as option flags.
    ASSERT_EQ(VlxEng::OpenDatabase(session, folder.c_str(), u"", u"", 2048, VlxEng::kOpenSecureFlush), 0)
        << LastError(session);
    EXPECT_TRUE(Exists(folder + "/inv.vlxd")) << "the control file of a directory database";
    // This pointer stays in use across the close and the second open, because both act on the same
    // session object. Nothing may use it after DeleteSession.
    TVlxLocalSession* local = VlxEng::LocalSession(session);
    EXPECT_TRUE(local->SecureFlush);
    EXPECT_FALSE(local->ReadOnly);
    EXPECT_EQ(local->CacheShareKB, 2048);
    EXPECT_EQ(VlxEng::IsSingleFileDatabase(session), 0);
    // Both start at -1, a value the call is not expected to give, so the 0 and 1 below must have
    // been written by it.
    int16_t catalogue = -1;
    int16_t encryption = -1;
    EXPECT_EQ(VlxEng::GetDatabaseInfo(session, &catalogue, &encryption), 0);
    EXPECT_EQ(catalogue, 0);
    EXPECT_EQ(encryption, 1) << "no catalogue: no encryption";
    // The same call that was refused before the open now works: the first size goes to the index
    // pages, the second to the blob blocks.
    EXPECT_EQ(VlxEng::SetBlockSizes(session, 8192, 1024), 0);
    EXPECT_EQ(local->GetServices()->IndexPageSize, 8192);
    EXPECT_EQ(local->GetServices()->BlobBlockSize, 1024);

    EXPECT_EQ(VlxEng::CloseDatabase(session), 0);
    EXPECT_FALSE(VlxSession::IsSessionConnected(session));
    EXPECT_EQ(VlxEng::IsSingleFileDatabase(session), -105);
    // The database may open again on the same session.
    EXPECT_EQ(VlxEng::OpenDatabase(session, folder.c_str(), u"", u"", 0, VlxEng::kOpenReadOnly), 0);
    // The options belong to each opening: the first left the session writable, this one makes it
    // read-only.
    EXPECT_TRUE(local->ReadOnly);
    EXPECT_EQ(VlxEng::DeleteSession(session), 0);
    EXPECT_EQ(VlxEng::CheckSessionHandle(session), VlxEng::kInvalid);
}

TEST_F(SessionFamily, ConnectionRecords)
{
    const int16_t session = OpenSession();
    TVlxConnectionRecord first;
    TVlxConnectionRecord second;
    // Filled with a non-zero pattern so that a byte the call leaves alone would show as 0x55 in
    // the filler check below.
    std::memset(static_cast<void*>(&first), 0x55, sizeof(first));
    ASSERT_EQ(VlxEng::GetDefaultConnectionInfo(session, &first), 0);
    ASSERT_EQ(VlxEng::GetDefaultConnectionInfo(session, &second), 0);
    EXPECT_STREQ(first.FirstName, "AUTO");
    EXPECT_STREQ(first.PrivateDirectory, "");
    EXPECT_STREQ(first.UserName, "Undefined");
    EXPECT_STREQ(first.FurtherText, "");
    EXPECT_EQ(first.Filler1[0], 0) << "the record is cleared";
    // The id lies from 1 to 2^31 - 2, so it is neither zero nor negative.
    EXPECT_GE(first.ConnectionId, 1);
    EXPECT_LE(first.ConnectionId, 2147483646);
    EXPECT_NE(first.ConnectionId, second.ConnectionId) << "two draws of one generator";

    // Two levels, neither of which exists yet, so the call has to make the parent folder too.
    const std::string privateDir = dir / "private/deep";
    VlxEngRecords::SetText(first.PrivateDirectory, privateDir);
    VlxEngRecords::SetText(first.UserName, "Anna");
    VlxEngRecords::SetText(first.FurtherText, "desk 4");
    first.ConnectionId = 4711;
    ASSERT_EQ(VlxEng::SetConnectionInfo(session, &first), 0);
    TVlxServices* services = VlxEng::LocalSession(session)->GetServices();
    // The record's fields change names on the way: UserName becomes ConnectionName, FirstName,
    // still "AUTO" from the defaults, becomes ConnectionText1, and FurtherText becomes
    // ConnectionText2.
    EXPECT_EQ(services->ConnectionId, 4711);
    EXPECT_EQ(services->ConnectionName, "Anna");
    EXPECT_EQ(services->ConnectionText1, "AUTO");
    EXPECT_EQ(services->ConnectionText2, "desk 4");
    // Kept in the internal path form with a closing backslash, not as it was passed in.
    EXPECT_EQ(services->PrivateDirectory(), ToInternalPath(privateDir) + "\\");
    EXPECT_TRUE(std::filesystem::is_directory(privateDir)) << "the private folder is made";
    // One argument is wrong at a time, so each code can be tied to its cause: a null record here,
    // an unused session number next.
    EXPECT_EQ(VlxEng::SetConnectionInfo(session, nullptr), -5);
    EXPECT_EQ(VlxEng::SetConnectionInfo(99, &first), -105);
}

TEST_F(SessionFamily, SettingsGoToTheServices)
{
    const int16_t session = OpenSession();
    TVlxServices* services = VlxEng::LocalSession(session)->GetServices();
    // The three values land in ExactColumnNames, CaretSwap and RecordLockWait, in that order.
    EXPECT_EQ(VlxEng::SetSessionOptions(session, 1, 1, 250), 0);
    EXPECT_EQ(services->ExactColumnNames, 1);
    EXPECT_EQ(services->CaretSwap, 1);
    EXPECT_EQ(services->RecordLockWait, 250);
    EXPECT_EQ(VlxEng::SetSessionOptions(session, 0, 0, 0), 0);
    EXPECT_EQ(services->ExactColumnNames, 0);

    bool asked = false;
    // The function captures a local variable by reference, so it must not be called once this test
    // body has ended.
    EXPECT_EQ(VlxEng::SetPasswordCallback(session,
                                          [&](int32_t, const char*, void*) {
                                              asked = true;
                                              return 1;
                                          }),
              0);
    ASSERT_TRUE(services->PasswordCallback);
    // Called directly through the services, without a protected table; the null buffer does no
    // harm because this callback ignores it.
    services->PasswordCallback(session, "x", nullptr);
    EXPECT_TRUE(asked);
    EXPECT_EQ(VlxEng::SetLogLevel(session, 0), 0);
    EXPECT_EQ(services->LogLevel(), 0);
    EXPECT_EQ(VlxEng::SetLogLevel(101, 0), -105);
}

TEST_F(SessionFamily, SingleFileDatabase)
{
    CompoundSettingsGuard compound;
    const std::string container = dir / "shop.vlxd";
    // The container has to exist before the open: OpenDatabase gets the path of a file here, where
    // the other tests pass a folder.
    builder::Container().Save(container);
    const int16_t session = NewSession();
    ASSERT_EQ(VlxEng::OpenDatabase(session, container.c_str(), u"", u"", 0, 0), 0) << LastError(session);
    EXPECT_EQ(VlxEng::IsSingleFileDatabase(session), 1);
    ASSERT_EQ(CreateItems(session), 0) << LastError(session);
    EXPECT_FALSE(Exists(dir / "Items.dat")) << "inside the container";
    EXPECT_EQ(VlxEng::TableExists(session, "Items"), 1);
    const int16_t relation = VlxEng::OpenRelation(session, u"Items", u"", 15, 1, 0);
    ASSERT_GT(relation, 0) << LastError(session);
    TVlxTableDescriptor info;
    ASSERT_EQ(VlxEng::GetTableInfo(relation, &info), 0);
    // In a folder database the same field holds the full path of the file; here it is the name
    // within the container, with a leading backslash.
    EXPECT_STREQ(info.Name, "\\Items.dat") << "the name inside the container as stored";
    EXPECT_EQ(VlxEng::CloseDatabase(session), 0);
}

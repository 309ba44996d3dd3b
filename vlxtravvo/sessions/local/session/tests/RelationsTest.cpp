// Relations of a local session: numbers and handles, the -94 and -35
// refusals, closing what is in use, read locks over sets, transactions,
// passwords, read-only and lock-file options.
#include "LocalSessionTestSupport.h"

#include "VlxMemoryRelation.h"
#include "VlxRelationList.h"
#include "VlxRelationTesting.h"
#include "VlxUnlockThread.h"
#include "WinFiles.h"

#include <map>

using namespace sessiontest;

namespace {

// An in-memory relation that notes the order of its read-lock ends.
class MemoryRelation : public TVlxMemoryRelation {
public:
    // The vector may be null when the order is of no interest. Otherwise it is shared by several
    // relations, so it shows the order across them.
    MemoryRelation(TVlxServices* services, TkxFileSystem* fileSystem, const std::string& name,
                   std::vector<int32_t>* endReads = nullptr)
        : TVlxMemoryRelation(services, fileSystem, name + ".mem", 5), endReads_(endReads)
    {
        AddColumn(std::make_unique<TVlxStringColumnDef>("Name", 10, 0, ftString));
    }
    // The number is noted before the base class ends the read, and only real calls get here: a
    // relation whose read never began leaves no entry.
    void EndRead() override
    {
        if (endReads_)
            endReads_->push_back(GetRelationNo());
        TVlxMemoryRelation::EndRead();
    }

private:
    // Not owned; the test's vector has to stay alive as long as the relation can end reads.
    std::vector<int32_t>* endReads_;
};

// Items exists on disk but is not open when a test begins, so the first relation number is free
// and no lock file is there yet.
class Relations : public SessionTest {
protected:
    void SetUp() override
    {
        folder = Folder("inv");
        session = OpenSession(folder);
        ASSERT_EQ(session->CreateTable(u"Items", u"", true, nullptr, nullptr, nullptr, ItemColumns(), 1000, 5,
                                       u"", 0),
                  0)
            << Message(session);
    }

    // An open in-memory relation registered under the number.
    MemoryRelation* Register(int32_t n, const std::string& name, std::vector<int32_t>* endReads = nullptr)
    {
        auto relation = std::make_unique<MemoryRelation>(session->GetServices(),
                                                         session->GetServices()->DirectoryFileSystem(),
                                                         folder + "/" + name, endReads);
        MemoryRelation* raw = relation.get();
        EXPECT_EQ(raw->OpenRelation(0), 0);
        // The relation is opened first and then handed over. From here the session owns it, and
        // the raw pointer is good only until the number is closed or unregistered.
        session->RegisterRelation(n, std::move(relation));
        return raw;
    }

    // Gives the relation number, or a negative code on failure. The table takes the lowest free
    // number, which several tests count on.
    int32_t OpenItems(int16_t mode = 15)
    {
        return session->OpenTable(u"Items", u"", false, false, true, mode);
    }

    std::string folder;
    TVlxLocalSession* session = nullptr;
};

} // namespace

TEST_F(Relations, NumbersAndHandles)
{
    const int32_t n = OpenItems();
    ASSERT_EQ(n, 1) << Message(session);
    TVlxRelation* items = session->GetRelation(n);
    EXPECT_EQ(items->GetRelationNo(), 1);
    // Each session has a block of 256 handles: relation 1 of session 1 has handle 1, relation 1 of
    // session 2 has 257. Relation numbers end at 255, so the blocks never overlap.
    const int32_t handle = (session->GetSessionNo() - 1) * 256 + 1;
    EXPECT_EQ(session->GetRelationHandle(n), handle);
    EXPECT_EQ(VlxRelationList::GetRelationList().GetRelation(handle), items);
    EXPECT_TRUE(session->IsRelationActive(n));
    ASSERT_NE(session->GetAccessor(n), nullptr);
    EXPECT_EQ(session->GetAccessor(n)->GetName(), "Session_Default");
    // This one listener is the default accessor, so a table nobody uses already counts one. Being
    // in use means having more than that.
    EXPECT_EQ(items->GetListenerCount(), 1);
    EXPECT_EQ(OpenItems(), -35) << "a name is open once per session";
    // The search ignores case and accepts the name with its extension.
    EXPECT_EQ(session->FindRelation("items.DAT"), n);

    ASSERT_EQ(session->CloseRelation(n, true, true), 0);
    EXPECT_EQ(session->GetRelation(n), nullptr);
    EXPECT_EQ(VlxRelationList::GetRelationList().GetRelation(handle), nullptr);
    EXPECT_EQ(session->GetAccessor(n), nullptr);
}

TEST_F(Relations, FindRelationSeesEveryNumberInUseAndNoOther)
{
    // Numbers at both ends and on both sides of a byte of the open set.
    const std::vector<std::pair<int32_t, std::string>> registered {
        {1, "First"}, {7, "Seventh"}, {8, "Eighth"}, {9, "Ninth"}, {254, "Last"}};
    for (const auto& [n, name] : registered) {
        auto relation = std::make_unique<TVlxMemoryRelation>(
            session->GetServices(), session->GetServices()->DirectoryFileSystem(), folder + "/" + name + ".rel", 5);
        relation->AddColumn(std::make_unique<TVlxStringColumnDef>("Name", 10, 0, ftString));
        ASSERT_EQ(relation->OpenRelation(0), 0);
        session->RegisterRelation(n, std::move(relation));
    }
    for (const auto& [n, name] : registered) {
        EXPECT_EQ(session->FindRelation(name), n) << name << " without its extension";
        EXPECT_EQ(session->FindRelation(name + ".rel"), n) << name;
        // A bare name matches whatever the extension is, but an extension that is given has to
        // agree.
        EXPECT_EQ(session->FindRelation(name + ".DAT"), 0) << name;
    }
    EXPECT_EQ(session->FindRelation("EIGHTH"), 8);
    EXPECT_EQ(session->FindRelation("Items"), 0);

    // Taking out 8 must not disturb 9, its neighbour in the open set.
    session->UnregisterRelation(8);
    EXPECT_EQ(session->FindRelation("Eighth"), 0);
    EXPECT_EQ(session->FindRelation("Ninth"), 9);
    const int32_t items = OpenItems();
    // Number 1 is still taken, so the first gap is 2, not the 8 freed a moment ago.
    ASSERT_EQ(items, 2) << Message(session);
    EXPECT_EQ(session->FindRelation("Items"), items);
    EXPECT_EQ(session->FindRelation(folder + "/Items.DAT"), items);
    EXPECT_EQ(session->FindRelation(folder + "/elsewhere/Items"), 0) << "another directory";
    ASSERT_EQ(session->CloseRelation(items, true, true), 0);
    EXPECT_EQ(session->FindRelation("Items"), 0);
    // The list still includes 8, which is already gone; unregistering an empty number does no
    // harm.
    for (const auto& [n, name] : registered)
        session->UnregisterRelation(n);
}

// All numbers are filled, and then a table is opened in two situations: first with one relation
// that may be closed to make room, then with none.
TEST_F(Relations, FullSessionClosesUnusedRelationsFirstThen94)
{
    std::vector<std::unique_ptr<TVlxRecordingListener>> users;
    for (int32_t n = 1; n <= TVlxLocalSession::kMaxRelationNo; ++n) {
        // Relation 7 is not in use; "sys_" relations are never closed for room.
        const bool unused = n == 7 || n == 8;
        MemoryRelation* relation = Register(n, n == 8 ? "sys_Keep" : "m" + std::to_string(n));
        if (!unused) {
            users.push_back(std::make_unique<TVlxRecordingListener>());
            // An opened table has one listener of its own, so one alone is no sign of use. The
            // second call takes the count beyond that.
            relation->AddListener(users.back().get());
            relation->AddListener(users.back().get());
        }
    }
    EXPECT_EQ(session->FirstFreeRelationNo(), 0);
    // Items gets the number of the relation closed for it. Number 8 is just as unused, but its
    // "sys_" name protects it.
    EXPECT_EQ(OpenItems(), 7) << Message(session);
    EXPECT_NE(session->GetRelation(8), nullptr);

    // Items gives up 7 again. Then 8 and the new relation at 7 both get listeners, which leaves
    // nothing to close and makes the next open fail.
    ASSERT_EQ(session->CloseRelation(7, true, true), 0);
    session->GetRelation(8)->AddListener(users.front().get());
    session->GetRelation(8)->AddListener(users.front().get());
    Register(7, "m7again")->AddListener(users.front().get());
    session->GetRelation(7)->AddListener(users.front().get());
    EXPECT_EQ(OpenItems(), -94);
    EXPECT_EQ(Message(session), "Cannot open more than 255 tables per session");

    // The listeners in users die with this test body, before the fixture's destructor removes the
    // session. They are detached here so that no relation keeps a pointer to a dead listener.
    // Numbers without a relation are skipped.
    for (int32_t n = 1; n <= TVlxLocalSession::kMaxRelationNo; ++n)
        while (session->GetRelation(n) && session->GetRelation(n)->GetListenerCount() > 0)
            session->GetRelation(n)->RemoveListener(session->GetRelation(n)->GetListener(0));
}

// A refused close changes nothing: the relation stays active under its number, and the same call
// succeeds once the extra listener has gone.
TEST_F(Relations, ARelationInUseIsNotClosed)
{
    const int32_t n = OpenItems();
    ASSERT_GT(n, 0);
    TVlxRecordingListener cursor;
    session->GetRelation(n)->AddListener(&cursor);
    EXPECT_EQ(session->CanCloseRelation(n), -175);
    EXPECT_EQ(session->CloseRelation(n, true, true), -175);
    EXPECT_EQ(Message(session), "The table \"Items\" is still accessed by this session");
    EXPECT_TRUE(session->IsRelationActive(n));
    session->GetRelation(n)->RemoveListener(&cursor);
    EXPECT_EQ(session->CloseRelation(n, true, true), 0);
}

TEST_F(Relations, CloseDatabaseClosesTheFilesOfARelationStillInUse)
{
    const int32_t n = OpenItems();
    ASSERT_GT(n, 0);
    TVlxRelation* items = session->GetRelation(n);
    TVlxRecordingListener cursor;
    items->AddListener(&cursor);
    EXPECT_TRUE(Exists(folder + "/Items.net"));
    // Closing the database is not refused because of a user, unlike closing a single relation. The
    // files are closed and the lock file goes, but the relation object keeps its number so that
    // the user's pointer remains valid.
    EXPECT_EQ(session->CloseDatabase(), 0);
    EXPECT_EQ(session->GetRelation(n), items) << "kept for its user";
    EXPECT_FALSE(items->IsOpen());
    EXPECT_FALSE(Exists(folder + "/Items.net"));
    // Must come before the database is opened again: that discards the relation, and items may not
    // be used afterwards.
    items->RemoveListener(&cursor);
    // Opening the database again closes what was left.
    ASSERT_EQ(session->OpenDatabase(), 0);
    EXPECT_EQ(session->GetRelation(n), nullptr);
}

TEST_F(Relations, AForwardingRelationUnderAnotherName)
{
    const int32_t n = OpenItems();
    ASSERT_GT(n, 0);
    TVlxRelation* items = session->GetRelation(n);
    ASSERT_EQ(AppendTexts(*items, {"Apple"}), 1);
    const int32_t alias = session->OpenVirtualRelation("Alias", items);
    ASSERT_GT(alias, n) << Message(session);
    EXPECT_EQ(session->FindRelation("Alias"), alias);
    EXPECT_EQ(FirstColumn(*session->GetRelation(alias)), std::vector<std::string> {"Apple"});
    // The forwarding relation counts as a user of the one it wraps, so the alias has to be closed
    // first.
    EXPECT_EQ(session->CloseRelation(n, true, true), -175) << "still wrapped";
    EXPECT_EQ(session->CloseRelation(alias, true, true), 0);
    EXPECT_EQ(session->CloseRelation(n, true, true), 0);
}

// Locks are taken in ascending order of number. When 9 refuses, those already taken are given back
// in reverse, 5 and then 3; 9 itself never began and is not ended. An ordinary EndReadRelations
// goes upwards instead: 3, 5, 9.
TEST_F(Relations, BeginReadRelationsEndsWhatItTookWhenOneFails)
{
    std::vector<int32_t> endReads;
    Register(3, "a", &endReads);
    Register(5, "b", &endReads);
    MemoryRelation* failing = Register(9, "c", &endReads);
    // Makes the access to relation 9 fail with this code, which BeginReadRelations must pass on
    // unchanged.
    failing->AccessResult = -104;
    TVlxRelationSet set {};
    for (int32_t n : {3, 5, 9})
        VlxServices::RelSetInclude(set, n);
    EXPECT_EQ(session->BeginReadRelations(set), -104);
    EXPECT_EQ(endReads, (std::vector<int32_t> {5, 3}));
    for (int32_t n : {3, 5, 9})
        EXPECT_EQ(dynamic_cast<MemoryRelation*>(session->GetRelation(n))->ReadSections(), 0) << n;

    failing->AccessResult = 0;
    endReads.clear();
    EXPECT_EQ(session->BeginReadRelations(set), 0);
    EXPECT_EQ(session->EndReadRelations(set), 0);
    EXPECT_EQ(endReads, (std::vector<int32_t> {3, 5, 9}));
}

TEST_F(Relations, Transactions)
{
    const int32_t n = OpenItems();
    ASSERT_GT(n, 0);
    auto* items = dynamic_cast<TVlxTable*>(session->GetRelation(n));
    ASSERT_EQ(AppendTexts(*items, {"Kept"}), 1);

    EXPECT_EQ(session->StartTransaction(), 0);
    EXPECT_EQ(session->StartTransaction(), -183);
    EXPECT_EQ(Message(session), "There is already a transaction running");
    ASSERT_EQ(AppendTexts(*items, {"Undone"}), 2);
    EXPECT_TRUE(Exists(folder + "/Items.tra"));
    // The length is given because the expected bytes contain zeros; built from the literal alone,
    // the string would stop after four bytes.
    EXPECT_EQ(ReadFile(folder + "/Items.tra").substr(0, 8), std::string("\xB0\xC0\xD0\xE0\0\0\0\0", 8));
    EXPECT_EQ(items->GetWriteLockCount(), 1) << "kept until the transaction ends";

    // A read still open on the table blocks the end of the transaction. The refusal leaves the
    // transaction running, so the same call works after EndRead.
    ASSERT_EQ(items->BeginRead(), 0);
    EXPECT_EQ(session->EndTransaction(false), -170);
    EXPECT_EQ(Message(session), "There are locks on table \"Items\"");
    items->EndRead();

    EXPECT_EQ(session->EndTransaction(false), 0) << Message(session);
    EXPECT_EQ(FirstColumn(*items), std::vector<std::string> {"Kept"});
    EXPECT_EQ(items->GetWriteLockCount(), 0);
    EXPECT_FALSE(Exists(folder + "/Items.tra"));

    ASSERT_EQ(session->StartTransaction(), 0);
    // The rollback gave number 2 back, so the new record takes it again.
    ASSERT_EQ(AppendTexts(*items, {"Committed"}), 2);
    EXPECT_EQ(session->EndTransaction(true), 0);
    EXPECT_EQ(FirstColumn(*items), (std::vector<std::string> {"Kept", "Committed"}));
    // Emptied, the log stays for the next transaction while the write lock
    // does, and goes with it.
    items->ReleaseIdleLock(items->GetLastReleaseTick() + TVlxTable::kIdleReleaseDelay);
    EXPECT_FALSE(Exists(folder + "/Items.tra"));
}

TEST_F(Relations, PasswordCallbackIsAskedWhileThePasswordIsWrong)
{
    ASSERT_EQ(session->CreateTable(u"Safe", u"", true, nullptr, nullptr, nullptr, ItemColumns(), 1000, 5,
                                   u"secret", temRijndael),
              0)
        << Message(session);
    EXPECT_EQ(session->OpenTable(u"Safe", u"wrong", false, false, true, 15), -38);
    EXPECT_EQ(Message(session), "The supplied user credentials are invalid");

    std::vector<std::string> asked;
    std::map<int32_t, int32_t> answers;
    int32_t calls = 0;
    // The callback writes the next password into the caller's buffer as UTF-16, low byte first. A
    // result of 0 means try this one, and 1, used at the end of the test, gives up with the
    // original -38.
    session->GetServices()->PasswordCallback
        = [&](int32_t number, const char* table, void* buffer) -> int32_t {
        asked.push_back(table);
        EXPECT_EQ(number, session->GetSessionNo());
        auto* bytes = static_cast<uint8_t*>(buffer);
        EXPECT_EQ(bytes[0], 'X');
        EXPECT_EQ(bytes[510], 0);
        const std::u16string password = ++calls == 1 ? u"still wrong" : u"secret";
        // Runs one step past the last character to write the terminating zero over what the buffer
        // held before.
        for (size_t i = 0; i <= password.size(); ++i) {
            const char16_t c = i < password.size() ? password[i] : u'\0';
            bytes[2 * i] = static_cast<uint8_t>(c & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>(c >> 8);
        }
        return 0;
    };
    // The password passed in fails and the callback is asked; "still wrong" fails and it is asked
    // again; "secret" opens the table. That makes two questions for three attempts.
    const int32_t n = session->OpenTableAsking(u"Safe", u"wrong", false, true, 15);
    EXPECT_GT(n, 0) << Message(session);
    EXPECT_EQ(asked, (std::vector<std::string> {"Safe", "Safe"}));
    ASSERT_EQ(session->CloseRelation(n, true, true), 0);

    session->GetServices()->PasswordCallback = [](int32_t, const char*, void*) { return 1; };
    EXPECT_EQ(session->OpenTableAsking(u"Safe", u"wrong", false, true, 15), -38);
}

TEST_F(Relations, ATableWhoseWriteOpenIsRefusedOpensReadOnly)
{
    // Another handle denies writing: a refusal that holds for root too.
    const THandle holder = ::FileOpen(folder + "/Items.dat", fmOpenRead | fmShareDenyWrite);
    ASSERT_GE(holder, 0);
    const int32_t n = OpenItems();
    EXPECT_GT(n, 0) << Message(session);
    // A plain if instead of an ASSERT, which would leave the test at once and skip the CloseHandle
    // below.
    if (n > 0) {
        EXPECT_TRUE(session->GetRelation(n)->IsReadOnly());
        // The low four bits show the mode really used: 15 was asked for, 0 was granted.
        EXPECT_EQ(session->GetRelation(n)->GetOpenMode() & 15, 0);
        EXPECT_EQ(AppendTexts(*session->GetRelation(n), {"no"}) < 0, true);
    }
    ::CloseHandle(holder);
}

// The option has effect only on a read-only open: mode 0 gets the 0x400 flag and creates no lock
// file, while mode 15 in the same session locks as usual. The fixture's own session must not have
// Items open, or its lock file would be found here.
TEST_F(Relations, ReadWithoutLockFile)
{
    TVlxLocalSession* reader = OpenSession(folder, TVlxLocalSession::kOptionReadWithoutLockFile);
    const int32_t readOnly = reader->OpenTable(u"Items", u"", false, false, true, 0);
    ASSERT_GT(readOnly, 0) << Message(reader);
    EXPECT_EQ(reader->GetRelation(readOnly)->GetOpenMode() & 0x400, 0x400);
    EXPECT_FALSE(Exists(folder + "/Items.net"));
    ASSERT_EQ(reader->CloseRelation(readOnly, true, true), 0);

    const int32_t writing = reader->OpenTable(u"Items", u"", false, false, true, 15);
    ASSERT_GT(writing, 0) << Message(reader);
    EXPECT_EQ(reader->GetRelation(writing)->GetOpenMode() & 0x400, 0);
    EXPECT_TRUE(Exists(folder + "/Items.net"));
    EXPECT_TRUE(Exists(folder + "/Items.mov"));
    ASSERT_EQ(reader->CloseRelation(writing, true, true), 0);
    EXPECT_FALSE(Exists(folder + "/Items.net")) << "the last user removes it";
}

TEST_F(Relations, SessionOptionsShapeTheOpenMode)
{
    TVlxLocalSession* readOnly = OpenSession(folder, TVlxLocalSession::kOptionReadOnly);
    int32_t n = readOnly->OpenTable(u"Items", u"", false, false, true, 15);
    ASSERT_GT(n, 0) << Message(readOnly);
    EXPECT_TRUE(readOnly->GetRelation(n)->IsReadOnly());
    // Internal opens keep the mode they are given.
    EXPECT_EQ(readOnly->CloseRelation(n, true, true), 0);
    // The third argument marks the open as internal, and the session's read-only option then
    // leaves mode 15 as it is.
    n = readOnly->OpenTable(u"Items", u"", true, false, true, 15);
    ASSERT_GT(n, 0);
    EXPECT_FALSE(readOnly->GetRelation(n)->IsReadOnly());
    // Lets go of the table, since an exclusive open cannot share it with another session.
    readOnly->CloseDatabase();

    TVlxLocalSession* exclusive = OpenSession(folder, TVlxLocalSession::kOptionExclusive);
    n = exclusive->OpenTable(u"Items", u"", false, false, true, 15);
    ASSERT_GT(n, 0) << Message(exclusive);
    EXPECT_TRUE(exclusive->GetRelation(n)->IsExclusive());
    EXPECT_FALSE(Exists(folder + "/Items.net")) << "an exclusive table uses no lock file";
}

// With the background thread stopped, locks are released only when the test passes a tick, so the
// limit can be checked to the millisecond.
TEST_F(Relations, IdleReleaseFollowsTheTickItIsGiven)
{
    // The ticks come from the test alone.
    session->GetUnlockThread()->Terminate();
    const int32_t n = OpenItems();
    ASSERT_GT(n, 0);
    auto* items = dynamic_cast<TVlxTable*>(session->GetRelation(n));
    ASSERT_EQ(items->BeginRead(), 0);
    items->EndRead();
    ASSERT_EQ(items->GetLockLevel(), TVlxTable::llRead) << "kept after EndRead";
    items->ReleaseIdleLock(items->GetLastReleaseTick() - 1); // below the last end: the counter wrapped
    EXPECT_EQ(items->GetLockLevel(), TVlxTable::llNone);

    ASSERT_EQ(items->BeginWrite(), 0);
    ASSERT_EQ(items->EndWrite(), 0);
    const uint32_t end = items->GetLastReleaseTick();
    // The limit is inclusive: 9 ms after the last end the write lock is kept, at 10 ms it is
    // released.
    session->ReleaseIdleLocks(end + 9);
    EXPECT_EQ(items->GetLockLevel(), TVlxTable::llWrite) << "within 10 ms of the last end";
    session->ReleaseIdleLocks(end + 10);
    EXPECT_EQ(items->GetLockLevel(), TVlxTable::llNone);
    // Opening and using the table after Terminate has not started the thread again, so the
    // releases above were the test's own.
    EXPECT_FALSE(session->IsUnlockThreadRunning());
}

// Every request the remote session sends, byte for byte as the test server
// received it, and the result each operation takes from its reply. The
// expected bytes are written by hand (Msg), not by the formatter.
#include "RemoteSessionFixture.h"

#include <cstring>
#include <functional>

namespace {

namespace Code = VlxRemoteCode;

// One row of the tables below: a call on the session, the one request it must put on the wire, the
// reply scripted for it and the result it must return. The tables are built first and CheckLayouts
// runs the calls later, so a call may use only statics, its own copies or literals, never a
// reference to a local of the function that built it. The int64 result holds int16 and int32
// results alike.
struct Layout {
    // reply empty: the server's own answer, the int32 0.
    Layout(const char* what, std::function<int64_t(TVlxRemoteSession&)> call, Msg request, Msg reply = Msg(),
           int64_t result = 0)
        : what(what), call(std::move(call)), request(std::move(request)), reply(std::move(reply)),
          result(result)
    {
    }
    const char* what;
    std::function<int64_t(TVlxRemoteSession&)> call;
    Msg request;
    Msg reply;
    int64_t result;
};

// As server session 2 writes it: (2 - 1) * 256 + 44.
constexpr int R = 300; // relation 300 of server session 2, as R
// The low part alone, 300 % 256. GetMasterLink, GetTableInfo and GetTableFileName send this form;
// a row that mixes up L and R fails, since the two differ in their high byte.
constexpr int L = 44;  // the same relation as L
// 773 - 3 * 256. The client's session number is taken off before the handle is sent.
constexpr int C = 5;   // cursor 773 of session 3
constexpr int S = 2;   // the server's session number

// Fills reply blocks whose content no row looks at; just their length has to be right for the call
// to succeed.
std::vector<uint8_t> Zeros(size_t n)
{
    return std::vector<uint8_t>(n, 0);
}

// Starts a request that is addressed to the whole session. Session(1002) is 01 00 for a request,
// EA 03 for the code and 02 00 for the server's session number; a row appends its further fields
// to the returned Msg.
Msg Session(int code)
{
    return Msg::Request(code).I16(S);
}
// The same start for a relation, with the handle in its R form: 300 goes out as 2C 01.
Msg Relation(int code)
{
    return Msg::Request(code).I16(R);
}
// The same start for a cursor or the record it stands on; the handle goes out as 05 00.
Msg Cursor(int code)
{
    return Msg::Request(code).I16(C);
}

// Session requests carry the server's session number 2, never the client's 3. From "inv@local"
// only "inv" travels in OpenDatabase. OpenRelation and FindRelation turn the answers 300 and 301
// into this session's handles, 556 and 557.
std::vector<Layout> SessionLayouts()
{
    // The calls write into these buffers after this function has returned, so they must be static.
    // Rows share them, which does no harm because CheckLayouts compares the result and the request
    // but not what was stored.
    static char text[256];
    static int16_t a, b;
    static std::vector<uint8_t> record(1636);
    static std::vector<TVlxFieldSpec> columns(2);
    // Each column gets a byte of its own, 0x11 or 0x22, over its whole memory including any
    // padding. The expected blocks of 568 bytes therefore fix both the order of the columns and
    // the size of TVlxFieldSpec.
    std::memset(static_cast<void*>(&columns[0]), 0x11, sizeof(TVlxFieldSpec));
    std::memset(static_cast<void*>(&columns[1]), 0x22, sizeof(TVlxFieldSpec));
    // The four patterns start at different bytes (1, 7, 9 and 3), so a block sent in another's
    // place shows even where the lengths would not be looked at.
    const std::vector<uint8_t> descriptor = Pattern(268);
    const std::vector<uint8_t> check = Pattern(556, 7);
    const std::vector<uint8_t> rule = Pattern(604, 9);
    const std::vector<uint8_t> connection = Pattern(692, 3);
    // Some arguments are wider than what travels: the low byte is kept and sent as an int16. In
    // OpenRelation 0x101 goes out as 1 and 0x1FF as 255; in SetSessionOptions 0x102 goes out as 2.
    return {
        {"OpenDatabase", [](auto& s) { return s.OpenDatabase("inv@local", u"t", u"pw", 5); },
         Session(1001).Str("inv").WStr(u"t").WStr(u"pw").I16(5)},
        {"CloseDatabase", [](auto& s) { return s.CloseDatabase(); }, Session(1002)},
        {"DeleteSession", [](auto& s) { return s.DeleteSession(); }, Session(1003)},
        {"IsSingleFileDatabase", [](auto& s) { return s.IsSingleFileDatabase(); }, Session(1004),
         Msg::Reply(1004).I16(1), 1},
        {"GetLastError", [](auto& s) { return s.GetLastError(a, text, 80); }, Session(1009).I16(80),
         Msg::Reply(1009).I16(0).I16(88).Str("Table"), 0},
        {"OpenRelation", [](auto& s) { return s.OpenRelation(u"Items", u"pw", 3, 0x101, 0x1FF); },
         Session(1011).WStr(u"Items").WStr(u"pw").I16(3).I16(1).I16(255), Msg::Reply(1011).I16(300),
         2 * 256 + 44},
        {"SetBlockSizes", [](auto& s) { return s.SetBlockSizes(4096, 512); },
         Session(1013).I32(4096).I32(512)},
        {"CloseUnusedTables", [](auto& s) { return s.CloseUnusedTables(); }, Session(1020)},
        {"DeleteTable", [](auto& s) { return s.DeleteTable(u"T", u"pw"); },
         Session(1021).WStr(u"T").WStr(u"pw")},
        {"TableExists", [](auto& s) { return s.TableExists("Items"); }, Session(1022).Str("Items"),
         Msg::Reply(1022).I16(1), 1},
        {"GetDatabaseInfo", [](auto& s) { return s.GetDatabaseInfo(a, b); }, Session(1026),
         Msg::Reply(1026).I16(0).Block({1, 0, 2, 0})},
        {"CreateTable",
         [=](auto& s) {
             // The lambda holds copies of the descriptor, check and rule, so these pointers stay
             // valid when it runs later. In the request each group has its int16 count in front
             // and each record is a block with its own length. A count of 0 is followed by no
             // block, which is why the next row may pass null pointers.
             return s.CreateTable(descriptor.data(), 2, columns.data(), 1, check.data(), 1, rule.data());
         },
         Session(1031)
             .Block(descriptor)
             .I16(2)
             .Block(std::vector<uint8_t>(568, 0x11))
             .Block(std::vector<uint8_t>(568, 0x22))
             .I16(1)
             .Block(check)
             .I16(1)
             .Block(rule)},
        {"CreateTable without checks or rules",
         [=](auto& s) { return s.CreateTable(descriptor.data(), 1, columns.data(), 0, nullptr, 0, nullptr); },
         Session(1031).Block(descriptor).I16(1).Block(std::vector<uint8_t>(568, 0x11)).I16(0).I16(0)},
        {"SetConnectionInfo", [=](auto& s) { return s.SetConnectionInfo(connection.data()); },
         Session(1039).Block(connection)},
        {"FindRelation", [](auto& s) { return s.FindRelation(u"Items"); }, Session(1040).WStr(u"Items"),
         Msg::Reply(1040).I16(301), 2 * 256 + 45},
        {"SetSessionOptions", [](auto& s) { return s.SetSessionOptions(1, 0x102, 5000); },
         Session(1041).I16(1).I16(2).I32(5000)},
        {"GetDefaultConnectionInfo", [](auto& s) { return s.GetDefaultConnectionInfo(record.data()); },
         Session(1055), Msg::Reply(1055).I16(0).Block(Zeros(692))},
    };
}

// Most relation requests carry the handle as R and three carry it as L. Relation numbers inside a
// reply or in a second argument are not converted here: GetMasterLink returns 301 as it came, and
// GetLinkColumns sends 45 as given. An error such as GetCheck's -16 comes with an empty block.
std::vector<Layout> RelationLayouts()
{
    // The largest maximum passed for these is 63, which leaves room for the terminating zero.
    static char first[64], second[64];
    // Sized for the longest record read here, the 1106 bytes of GetFulltextIndex; the other calls
    // use the start of it.
    static std::vector<uint8_t> record(1106);
    return {
        {"GetMasterLink", [](auto& s) { return s.GetMasterLink(300, first, second, 40, 50); },
         Msg::Request(2001).I16(L).I16(40).I16(50), Msg::Reply(2001).I16(301).Str("M").Str("D"), 301},
        {"GetCheckCount", [](auto& s) { return s.GetCheckCount(300); }, Relation(2005),
         Msg::Reply(2005).I16(1), 1},
        {"GetCheck", [](auto& s) { return s.GetCheck(300, 1, record.data()); }, Relation(2006).I16(1),
         Msg::Reply(2006).I16(-16).Block({}), -16},
        {"GetFulltextIndexCount", [](auto& s) { return s.GetFulltextIndexCount(300); }, Relation(2007)},
        {"GetFulltextIndex", [](auto& s) { return s.GetFulltextIndex(300, 2, record.data()); },
         Relation(2008).I16(2), Msg::Reply(2008).I16(0).Block(Zeros(1106))},
        {"GetIndexNames", [](auto& s) { return s.GetIndexNames(300, first, 63); }, Relation(2009).I16(63),
         Msg::Reply(2009).I16(0).Str("a,b")},
        {"GetIndexDefinition", [](auto& s) { return s.GetIndexDefinition(300, "ix", first, 63, 0x101, 2); },
         Relation(2011).Str("ix").I16(63).I16(1).I16(2), Msg::Reply(2011).I16(2).Str("Name"), 2},
        {"CreateIndex", [](auto& s) { return s.CreateIndex(300, "ix", "Name", 0x301); },
         Relation(2012).Str("ix").Str("Name").I16(1)},
        {"GetTableInfo", [](auto& s) { return s.GetTableInfo(300, record.data()); },
         Msg::Request(2015).I16(L), Msg::Reply(2015).I16(0).Block(Zeros(268))},
        {"GetForeignKeyCount", [](auto& s) { return s.GetForeignKeyCount(300); }, Relation(2017)},
        {"GetForeignKey", [](auto& s) { return s.GetForeignKey(300, 1, record.data()); },
         Relation(2018).I16(1), Msg::Reply(2018).I16(0).Block(Zeros(604))},
        {"GetLinkFieldsTo", [](auto& s) { return s.GetLinkFieldsTo(300, 301, first, second, 30, 31); },
         Relation(2019).I16(301).I16(30).I16(31), Msg::Reply(2019).I16(2).Str("A").Str("B"), 2},
        {"CreateFulltextIndex", [](auto& s) { return s.CreateFulltextIndex(300, "ft", "A,B", "Dict"); },
         Relation(2023).Str("ft").Str("A,B").Str("Dict")},
        {"GetHighestRecordNo", [](auto& s) { return s.GetHighestRecordNo(300); }, Relation(2025),
         Msg::Reply(2025).I32(70000), 70000},
        {"GetLinkColumns (the other relation as given)",
         [](auto& s) { return s.GetLinkColumns(300, 45, first, 60); }, Relation(2026).I16(45).I16(60),
         Msg::Reply(2026).I16(0).Str("Rel")},
        {"CloseRelation", [](auto& s) { return s.CloseRelation(300); }, Relation(2028)},
        {"GetTableFileName", [](auto& s) { return s.GetTableFileName(300, "T", first, 63); },
         Msg::Request(2030).I16(L).Str("T").I16(63), Msg::Reply(2030).I16(0).Str("T.dat")},
    };
}

// The rows are kept in two tables: requests that hold a handle and nothing more, and requests with
// further fields. The function joins them at the end.
std::vector<Layout> CursorLayouts()
{
    static int16_t number;
    static std::vector<uint8_t> record(1636);
    static TVlxFieldSpec spec;
    static char16_t wide[32];
    const std::vector<uint8_t> search = Pattern(1636, 5);
    const std::vector<uint8_t> image = Pattern(10);
    // Rows without a reply rely on the server's int32 0, which reads as 0 whether the call expects
    // an int16 or an int32. Where the width matters a value shows it: 100000 records and the
    // record id 70000 need the int32. CloseStatement gets a handle with 4 in its upper part, not
    // this session's 3, and still sends 9, so just the low part counts.
    const std::vector<Layout> simple = {
        {"CloseCursor", [](auto& s) { return s.CloseCursor(773); }, Cursor(3001)},
        {"NewRecord", [](auto& s) { return s.NewRecord(773); }, Cursor(3002)},
        {"PostNewRecord", [](auto& s) { return s.PostNewRecord(773); }, Cursor(3003)},
        {"CancelNewRecord", [](auto& s) { return s.CancelNewRecord(773); }, Cursor(3004)},
        {"DeleteRecord", [](auto& s) { return s.DeleteRecord(773); }, Cursor(3005)},
        {"EditRecord", [](auto& s) { return s.EditRecord(773); }, Cursor(3006), Msg::Reply(3006).I16(-31),
         -31},
        {"PostRecord", [](auto& s) { return s.PostRecord(773); }, Cursor(3007)},
        {"CancelRecord", [](auto& s) { return s.CancelRecord(773); }, Cursor(3008)},
        {"GetColumnCount", [](auto& s) { return s.GetColumnCount(773); }, Cursor(3014),
         Msg::Reply(3014).I16(12), 12},
        {"GetRecordCount", [](auto& s) { return s.GetRecordCount(773); }, Cursor(3015),
         Msg::Reply(3015).I32(100000), 100000},
        {"First", [](auto& s) { return s.First(773); }, Cursor(3019), Msg::Reply(3019).I32(-11), -11},
        {"Last", [](auto& s) { return s.Last(773); }, Cursor(3020)},
        {"GetRecordNo", [](auto& s) { return s.GetRecordNo(773); }, Cursor(3022)},
        {"GetCursorRelation (as the server gives it)", [](auto& s) { return s.GetCursorRelation(773); },
         Cursor(3052), Msg::Reply(3052).I16(300), 300},
        {"DuplicateRecord", [](auto& s) { return s.DuplicateRecord(773); }, Cursor(3075)},
        {"GetRecordSize", [](auto& s) { return s.GetRecordSize(773); }, Cursor(3085),
         Msg::Reply(3085).I16(64), 64},
        {"CanModify", [](auto& s) { return s.CanModify(773); }, Cursor(3093)},
        {"IsSequenced", [](auto& s) { return s.IsSequenced(773); }, Cursor(3098)},
        {"GetRecordPosition", [](auto& s) { return s.GetRecordPosition(773); }, Cursor(3110)},
        {"GetTableLevel", [](auto& s) { return s.GetTableLevel(773); }, Cursor(3115), Msg::Reply(3115).I16(5),
         5},
        {"EndBlobWrite", [](auto& s) { return s.EndBlobWrite(773); }, Cursor(3505)},
        {"GetRecordId", [](auto& s) { return s.GetRecordId(773); }, Cursor(30054),
         Msg::Reply(30054).I32(70000), 70000},
        {"CloseStatement", [](auto& s) { return s.CloseStatement(4 * 256 + 9); }, Msg::Request(4010).I16(9)},
    };
    // Cursor numbers are converted in both directions. The master cursor 770 goes out as 770 - 3 *
    // 256 = 2, and the answers 5 and 6 come back as 773 and 774, while the refusal -17 stays as it
    // is. SetMasterLink is the one request here whose texts end in a zero byte instead of starting
    // with a length. RefreshCursor keeps the low byte of its argument, so 0x100 goes out as 0.
    std::vector<Layout> layouts = {
        {"OpenCursor", [](auto& s) { return s.OpenCursor(300, "c"); }, Relation(3000).Str("c"),
         Msg::Reply(3000).I16(5), 773},
        {"OpenCursor refused", [](auto& s) { return s.OpenCursor(300, "c"); }, Relation(3000).Str("c"),
         Msg::Reply(3000).I16(-17), -17},
        {"ResolveLink", [](auto& s) { return s.ResolveLink(773, 4, u"Bob", number); },
         Cursor(3009).I16(4).WStr(u"Bob"), Msg::Reply(3009).I32(12).I16(12), 12},
        {"MoveBy", [](auto& s) { return s.MoveBy(773, -3); }, Cursor(3021).I32(-3)},
        {"SearchRecords", [](auto& s) { return s.SearchRecords(773, u"A = 1", 0x12); },
         Cursor(3023).WStr(u"A = 1").I16(0x12)},
        {"GotoRecordNo", [](auto& s) { return s.GotoRecordNo(773, 70000); }, Cursor(3024).I32(70000),
         Msg::Reply(3024).I32(70000), 70000},
        {"GetColumnSpec", [](auto& s) { return s.GetColumnSpec(773, 2, spec); }, Cursor(3025).I16(2),
         Msg::Reply(3025).I16(0).Block(Zeros(568))},
        {"NewLinkedRecord", [](auto& s) { return s.NewLinkedRecord(773, 770); }, Cursor(3028).I16(2)},
        {"CompareRecords", [](auto& s) { return s.CompareRecords(773, "ix", 5, 9); },
         Cursor(3033).Str("ix").I32(5).I32(9)},
        {"SetFulltextFilter", [](auto& s) { return s.SetFulltextFilter(773, "ft", u"word", 1); },
         Cursor(3037).Str("ft").WStr(u"word").I16(1)},
        {"SeekMarkedRecord", [](auto& s) { return s.SeekMarkedRecord(773, -1, true); },
         Cursor(3042).I32(-1).I16(1)},
        {"ExportToVlx",
         [](auto& s) {
             // The 3 passed with the list counts entries, while the block's length counts bytes:
             // three int16 values make 6, with -1 as FF FF.
             const int16_t list[] = {1, 2, -1};
             return s.ExportToVlx(773, "out.dat", 3, list, "A > 1");
         },
         Cursor(3043).Str("out.dat").I32(3).Block({1, 0, 2, 0, 0xFF, 0xFF}).Str("A > 1")},
        {"SetAccessPath", [](auto& s) { return s.SetAccessPath(773, "ix", true); },
         Cursor(3050).Str("ix").I16(1)},
        {"GetColumnNo", [](auto& s) { return s.GetColumnNo(773, "Name"); }, Cursor(3066).Str("Name")},
        {"UpdateRelationEntry", [](auto& s) { return s.UpdateRelationEntry(773, 1, 2, 3); },
         Cursor(3070).I32(1).I32(2).I32(3)},
        {"FulltextSearch", [=](auto& s) { return s.FulltextSearch(773, search.data(), false); },
         Cursor(3072).Block(search).I16(0)},
        {"SetMasterLink", [](auto& s) { return s.SetMasterLink(773, 770, 7, "A;B", "C;D"); },
         Cursor(3073).I16(2).I32(7).PChar("A;B").PChar("C;D"), Msg::Reply(3073).I16(6), 774},
        {"GetRecordBuffer", [](auto& s) { return s.GetRecordBuffer(773, record.data(), 10); },
         Cursor(3086).I32(10), Msg::Reply(3086).I16(0).Block(Zeros(10))},
        {"PutRecordBuffer", [=](auto& s) { return s.PutRecordBuffer(773, image.data(), 10); },
         Cursor(3088).I32(10).Block(image)},
        {"GetEnumOrdinal", [](auto& s) { return s.GetEnumOrdinal(773, 3, "red"); },
         Cursor(3090).I16(3).I16(4).Str("red"), Msg::Reply(3090).I16(2), 2},
        {"GetColumnType", [](auto& s) { return s.GetColumnType(773, 3); }, Cursor(3094).I16(3)},
        {"SetRecordId", [](auto& s) { return s.SetRecordId(773, -5); }, Cursor(3096).Raw({0xFB, 0xFF})},
        {"ActivateFilter", [](auto& s) { return s.ActivateFilter(773, 0x101); }, Cursor(3100).I16(1)},
        {"SetIndex", [](auto& s) { return s.SetIndex(773, "ix"); }, Cursor(3108).Str("ix")},
        {"SetFilter", [](auto& s) { return s.SetFilter(773, u"A = 1", 3); },
         Cursor(3109).WStr(u"A = 1").I16(3)},
        {"GotoPosition", [](auto& s) { return s.GotoPosition(773, 12); }, Cursor(3111).I32(12)},
        {"SortMarkedRecords", [](auto& s) { return s.SortMarkedRecords(773, "ix"); }, Cursor(3112).Str("ix")},
        {"GetLinkedRecordText", [](auto& s) { return s.GetLinkedRecordText(773, 4, 70000, wide, 20); },
         Cursor(3116).I16(4).I32(70000).I16(20), Msg::Reply(3116).I16(0).WStr(u"Bob")},
        {"RefreshCursor", [](auto& s) { return s.RefreshCursor(773, 0x100); }, Cursor(3117).I16(0)},
        {"GetBlobSize", [](auto& s) { return s.GetBlobSize(773, 6, 1, number); }, Cursor(3500).I16(6).I32(1),
         Msg::Reply(3500).I32(5000).I16(2), 5000},
        {"BeginBlobWrite", [](auto& s) { return s.BeginBlobWrite(773, 6, 100); },
         Cursor(3503).I16(6).I32(100)},
        {"WriteBlobBlock", [](auto& s) { return s.WriteBlobBlock(773, 0, "abc", 3); },
         Cursor(3504).I32(0).Block({'a', 'b', 'c'})},
    };
    // The order of the rows does not matter, as each one is checked against an emptied request
    // log.
    layouts.insert(layouts.end(), simple.begin(), simple.end());
    return layouts;
}

// Runs the rows one after another on a single session. A row that fails does not stop the others,
// and the trace names it. The log must be empty on entry, which Connected() sees to by reading
// away the login.
void CheckLayouts(TVlxRemoteSession& session, TestServerProcess& server, const std::vector<Layout>& layouts)
{
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        // An empty reply means that nothing is scripted. Sending it would give the client a
        // message of no bytes, which it reports as -106. A real reply has to be scripted before
        // the call, because the call waits for its answer.
        if (!layout.reply.Bytes().empty())
            server.Reply(layout.reply);
        EXPECT_EQ(layout.call(session), layout.result);
        // Requests() also empties the log. Comparing with a list of one therefore shows that the
        // call sent exactly this request and no second one, and leaves the log ready for the next
        // row.
        EXPECT_EQ(server.Requests(), std::vector<std::string> {layout.request.Hex()});
    }
}

// The expected bytes hold only for the numbers that Connected() uses by default, client session 3
// on server session 2.
TEST_F(RemoteSessionTest, SessionRequestsAreEncodedByteForByte)
{
    auto session = Connected();
    CheckLayouts(*session, server, SessionLayouts());
}

// The R form depends on the server's session number: on server session 128 the same handle 300
// would go out as 127 * 256 + 44.
TEST_F(RemoteSessionTest, RelationRequestsAreEncodedByteForByte)
{
    auto session = Connected();
    CheckLayouts(*session, server, RelationLayouts());
}

// Here the client's own number counts: the expected handles 773 and 774 are 3 * 256 plus the
// server's 5 and 6, so another session number would change the results but not the requests.
TEST_F(RemoteSessionTest, CursorRequestsAreEncodedByteForByte)
{
    auto session = Connected();
    CheckLayouts(*session, server, CursorLayouts());
}

} // namespace

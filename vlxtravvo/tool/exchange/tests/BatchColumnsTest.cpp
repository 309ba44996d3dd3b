// The column lists of file transfers, read from a real engine cursor.
#include "DBErrors.h"
#include "FlatTestSupport.h"
#include "ToolTestSupport.h"
#include "TStringList.h"
#include "VlxBatchColumns.h"

using namespace flattest;
using namespace VlxBatchMove;
using tooltest::MessageOf;

namespace {

// Checks how file columns are assigned to table columns, using a freshly created eight-column
// table. OpenPeople creates the table and opens a cursor on it, and Import turns comma text into
// mapping lines for ImportColumns. A resulting list has one entry per table column, holding the
// 1-based file column, with 0 where nothing is imported. The fixture keeps the opened cursors and
// closes them in its destructor, which runs before that of FlatTest.
class BatchColumnsTest : public FlatTest {
protected:
    // People: Id RecordId, Name, City, Age, and four more to make 8 columns.
    int16_t OpenPeople()
    {
        const int16_t session = OpenSession();
        const TVlxTableDescriptor descriptor = Descriptor("People");
        const std::vector<TVlxFieldSpec> columns {Column("Id", ftRecordId, 1),  Column("Name", ftString, 20),
                                                  Column("City", ftString, 20), Column("Age", ftLongInt),
                                                  Column("A", ftLongInt),       Column("B", ftLongInt),
                                                  Column("C", ftLongInt),       Column("D", ftLongInt)};
        EXPECT_EQ(VlxEng::CreateTable(session, &descriptor, u"", static_cast<int32_t>(columns.size()),
                                      columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
                  0);
        const int16_t relation = VlxEng::OpenRelation(session, u"People", u"", -1, 0, 0);
        EXPECT_GT(relation, 0) << LastError(session);
        const int16_t cursor = VlxEng::OpenCursor(relation, "BatchColumns");
        EXPECT_GT(cursor, 0);
        cursors_.push_back(cursor);
        return cursor;
    }
    ~BatchColumnsTest() override
    {
        for (int16_t cursor : cursors_)
            VlxEng::CloseCursor(cursor);
    }

    static TColumnList Import(int16_t cursor, const std::string& commaText, bool recalc)
    {
        TStringList mappings;
        mappings.SetCommaText(commaText);
        return ImportColumns(cursor, mappings, recalc);
    }

    std::vector<int16_t> cursors_;
};

} // namespace

TEST_F(BatchColumnsTest, ListsWithoutMappings)
{
    const int16_t cursor = OpenPeople();
    EXPECT_EQ(ExportColumns(cursor), (TColumnList {1, 2, 3, 4, 5, 6, 7, 8}));
    // With recalculation on, the record id gets 0 but keeps its place in the file: Name still
    // reads column 2, not 1.
    EXPECT_EQ(Import(cursor, "", true), (TColumnList {0, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Import(cursor, "", false), (TColumnList {1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(BatchColumnsTest, MappingLines)
{
    const int16_t cursor = OpenPeople();
    EXPECT_EQ(Import(cursor, "Name=$3", true), (TColumnList {0, 3, 0, 0, 0, 0, 0, 0}));
    // Quotes keep entries with blanks whole in comma text. Blanks around the parts and the case of
    // names do not matter, and $4 addresses Age by position, so Name takes 5, City 1 and Age 2.
    EXPECT_EQ(Import(cursor, "\"City = $1\",$4=$2,\"name=$ 5\"", true),
              (TColumnList {0, 5, 1, 2, 0, 0, 0, 0}));
    // The record id may be mapped once recalculation is off; the unmapped columns stay 0.
    EXPECT_EQ(Import(cursor, "Id=$1", false), (TColumnList {1, 0, 0, 0, 0, 0, 0, 0}));

    struct Case {
        std::string mappings;
        std::string message;
    };
    // Targets may be names or positions from $1 to $8, so $0 and $9 both fail, while sources must
    // be positions. A line without "=" counts as having an empty target, and a number that is too
    // large gets the same message as text that is no number.
    const Case cases[] = {
        {"Name=City", "Wrong source column name 'City'"},
        {"Name=", "Wrong source column name ''"},
        {"$9=$1", "Wrong target column name '$9'"},
        {"$0=$1", "Wrong target column name '$0'"},
        {"Town=$1", "Wrong target column name 'Town'"},
        {"Name", "Wrong target column name ''"},
        {"=$1", "Wrong target column name ''"},
        {"Id=$1", "Must not import into AutoInc field \"Id\" if property RecalcAutoInc is set"},
        // Every line is checked before the list is used: a bad later line
        // fails the whole list.
        {"Name=$1,Id=$2", "Must not import into AutoInc field \"Id\" if property RecalcAutoInc is set"},
        {"Name=$x", "'x' is not a valid integer value"},
        {"Name=$70000", "'70000' is not a valid integer value"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageOf([&] { Import(cursor, c.mappings, true); }), c.message) << c.mappings;
}

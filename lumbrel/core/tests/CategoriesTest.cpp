/*
 * Checks the calls for categories, colours and column widths on a copy of the shipped database.
 * Rows are prepared with Exec and counted with Rows, so what a call stores is checked apart from
 * what it loads. Two tests also change the schema to make a call fail; this stays in the test's
 * own copy.
 */
#include "StoreFixture.h"

#include "Categories.h"
#include "ColumnWidths.h"
#include "JXError.h"

using CategoryStore = StoreTest;

TEST_F(CategoryStore, CategoriesAreOfferedByNameWithoutTrailingBlanks)
{
    const wxArrayString shipped = LoadCategories(Db());
    ASSERT_EQ(shipped.size(), 1u);
    EXPECT_EQ(shipped[0], wxS("Other"));
    Exec("delete from category");
    EXPECT_TRUE(LoadCategories(Db()).empty());

    AddCategory(Db(), wxS("Tools  "));
    AddCategory(Db(), wxS("Books"));
    AddCategory(Db(), wxString::FromUTF8("Möbel"));
    const wxArrayString categories = LoadCategories(Db());
    ASSERT_EQ(categories.size(), 3u);
    EXPECT_EQ(categories[0], wxS("Books"));
    EXPECT_EQ(categories[1], wxString::FromUTF8("Möbel"));
    EXPECT_EQ(categories[2], wxS("Tools"));

    EXPECT_THROW(AddCategory(Db(), wxS("Books")), DBC::Exception); // the key refuses a second one
}

TEST_F(CategoryStore, DeleteCategoryAnswersTheItemsUsingIt)
{
    AddCategory(Db(), wxS("Tools"));
    for (int id = 1; id <= 3; ++id) {
        Exec("insert into item (id, location_id) values (" + std::to_string(id) + ", 0)");
        Exec("insert into item_property values (" + std::to_string(id) + ", 'Category', 'Tools')");
    }
    // The answer is the number of items using the category. With 3 the category stays; with 0, as
    // for "Other" below, it is deleted.
    EXPECT_EQ(DeleteCategory(Db(), wxS("Tools")), 3);
    // Rows appends its argument after "from", so a where clause can follow the table name.
    EXPECT_EQ(Rows("category where name = 'Tools'"), 1);
    EXPECT_EQ(DeleteCategory(Db(), wxS("Other")), 0);
    EXPECT_EQ(Rows("category where name = 'Other'"), 0);

    // The condition is false, so SUSPEND is not reached and the procedure returns no row.
    // DeleteCategory must report this as an error and not as a count.
    Exec(
        "ALTER PROCEDURE delete_category (name VARCHAR(200)) RETURNS (items_using INTEGER) AS BEGIN IF (1 = 0) THEN SUSPEND; END");
    try {
        DeleteCategory(Db(), wxS("Tools"));
        FAIL() << "no exception";
    } catch (const JXError& e) {
        EXPECT_STREQ(e.what(), "Procedure delete_category failed.");
    }
}

TEST_F(CategoryStore, ColoursAreTheDistinctColorValues)
{
    int id = 0;
    for (const char* colour : {"red", "Red", "red ", "blue"}) {
        ++id;
        Exec("insert into item (id, location_id) values (" + std::to_string(id) + ", 0)");
        Exec("insert into item_property values (" + std::to_string(id) + ", 'Color', '" + colour + "')");
    }
    // A value stored under another property name must not be offered as a colour.
    Exec("insert into item_property values (1, 'Name', 'green')");
    // The engine compares blank-padded: 'red' and 'red ' are one value.
    const wxArrayString colours = LoadColors(Db());
    ASSERT_EQ(colours.size(), 3u);
    // Upper case sorts before lower case: R, b, r.
    EXPECT_EQ(colours[0], wxS("Red"));
    EXPECT_EQ(colours[1], wxS("blue"));
    EXPECT_EQ(colours[2], wxS("red"));
}

TEST_F(CategoryStore, ColumnWidthsAreReplacedAsAWhole)
{
    std::vector<int> widths;
    LoadColumnWidths(Db(), widths);
    EXPECT_TRUE(widths.empty());

    SaveColumnWidths(Db(), {120, 80, 60});
    EXPECT_EQ(Rows("column_widths where id = 0 and width = 120"), 1);
    EXPECT_EQ(Rows("column_widths where id = 1 and width = 80"), 1);
    EXPECT_EQ(Rows("column_widths where id = 2 and width = 60"), 1);

    // Loading appends to the vector and does not clear it, so the 5 stays in front.
    widths = {5};
    LoadColumnWidths(Db(), widths);
    EXPECT_EQ(widths, (std::vector<int> {5, 120, 80, 60}));

    SaveColumnWidths(Db(), {});
    EXPECT_EQ(Rows("column_widths"), 0);

    SaveColumnWidths(Db(), {1, 2});
    Exec("create exception e_test 'injected failure'");
    // The trigger refuses the insert of new widths, so a save that did not undo its removal of the
    // old ones would leave the table empty.
    Exec("create trigger cw_fail for column_widths before insert as begin exception e_test; end");
    EXPECT_THROW(SaveColumnWidths(Db(), {7, 8, 9}), DBC::Exception);
    widths.clear();
    LoadColumnWidths(Db(), widths);
    EXPECT_EQ(widths, (std::vector<int> {1, 2})); // the stored widths are untouched
}

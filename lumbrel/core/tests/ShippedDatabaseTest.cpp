// The database file that the build makes: schema version 0 with its base
// objects and seed rows, read back with isql-fb.
#include <gtest/gtest.h>

#include "TestDatabase.h"

// Each subselect supplies one field of the expected line: 0 means that no CURRENT_VERSION table
// exists yet, and a missing table, procedure or generator would lower its count below 6, 4 or 2.
// LIST returns a blob, which isql-fb shows as an id, hence the casts to varchar.
TEST(ShippedDatabase, HoldsTheBaseSchemaAtVersionZero)
{
    TestDatabase db;
    // One isql-fb run: each part of the answer is one fact about the file.
    EXPECT_EQ(
        db.Value(
            "select (select count(*) from rdb$relations where rdb$relation_name = 'CURRENT_VERSION') || '|' ||"
            " (select count(*) from rdb$relations where rdb$relation_name in"
            "   ('ITEM','ITEM_PROPERTY','ITEM_NOTE','ITEM_IMAGE','LOCATION','CATEGORY')) || '|' ||"
            " (select count(*) from rdb$procedures where rdb$procedure_name in"
            "   ('SAVE_ITEM','SAVE_LOCATION','DELETE_CATEGORY','COPY_IMAGES')) || '|' ||"
            " (select count(*) from rdb$generators where rdb$generator_name in"
            "   ('GEN_LOCATION_ID','GEN_ITEM_IMAGE_ID')) || '|' ||"
            " (select count(*) from RDB$CHECK_CONSTRAINTS where RDB$CONSTRAINT_NAME = 'FK_ITEM_PROPERTY_1') || '|' ||"
            " (select cast(list(name || '/' || type_id || '/' || parent_id) as varchar(200)) from location) || '|' ||"
            " (select cast(list(name) as varchar(200)) from category)"
            " from rdb$database;"),
        "0|6|4|2|2|Recycle bin/5/0|Other");
}

TEST(ShippedDatabase, ProceduresAndTheDeleteCascadeWork)
{
    TestDatabase db;
    // Recycle bin holds id 1, so House becomes 2 and Kitchen, created with parent 2, becomes 3.
    // The two items go into location 3 and must get ids 1 and 2 for the later inserts to fit. The
    // commit makes the work visible to the queries below, which run in isql-fb processes of their
    // own.
    db.Run(
        "select location_id from save_location(0, 1, 'House', 0);"
        "select location_id from save_location(0, 2, 'Kitchen', 2);"
        "select item_id from save_item(0, 3);"
        "select item_id from save_item(0, 3);"
        "update location set name = 'Home' where id = 2;"
        "insert into item_property values (1, 'Category', 'Tools');"
        "insert into item_property values (2, 'Category', 'Other');"
        "insert into item_note values (1, '2020-01-02', 'bought', '12.50');"
        "insert into item_image (image_number, item_id, image) values (gen_id(gen_item_image_id, 1), 1, 'x');"
        "execute procedure copy_images(1, 2);"
        "commit;");
    EXPECT_EQ(db.Value("select cast(list(id || ':' || name || ':' || parent_id) as varchar(200)) from "
                       "(select * from location order by id);"),
              "1:Recycle bin:0,2:Home:0,3:Kitchen:2");
    // In image_number order, item 1's own image comes first and the one that copy_images made for
    // item 2 second.
    EXPECT_EQ(db.Value("select cast(list(item_id) as varchar(200)) from "
                       "(select item_id from item_image order by image_number);"),
              "1,2");
    // One item has the category Tools, so the count is 1; an unused name still has to return a
    // row, with 0.
    EXPECT_EQ(db.Value("select items_using from delete_category('Tools');"), "1");
    EXPECT_EQ(db.Value("select items_using from delete_category('Unused');"), "0");

    // Kitchen is a child of location 2 and holds both items, so this one delete has to pass
    // through child locations and items down to properties, notes and images, leaving just Recycle
    // bin.
    db.Run("delete from location where id = 2; commit;");
    EXPECT_EQ(
        db.Value("select (select count(*) from location) || '/' || (select count(*) from item) || '/' || "
                 "(select count(*) from item_property) || '/' || (select count(*) from item_note) || '/' || "
                 "(select count(*) from item_image) from rdb$database;"),
        "1/0/0/0/0");
}

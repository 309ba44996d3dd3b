// Attaching the shipped file and older files: repair, the numbered upgrade
// steps with their commit grouping, and retry after a failed step.  The
// results are read back with isql-fb after the program has detached.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ConnectionSettings.h"
#include "DatabaseConnection.h"
#include "SchemaUpgrade.h"
#include "TestDatabase.h"

namespace {

// Everything the upgrade leaves, as one line of facts.
const char* const schemaFacts
    = "select (select cast(list(database_version) as varchar(100)) from current_version) || '|' ||"
      " (select count(*) from rdb$relation_constraints where rdb$constraint_name in"
      "   ('CHK_ITEM_IMAGE_1', 'FK_ITEM_IMAGE_1', 'FK_ITEM_IMAGE_2', 'FK_ITEM_PROPERTY_1')) || '|' ||"
      " (select count(*) from rdb$relations where rdb$relation_name = 'COLUMN_WIDTHS') || '|' ||"
      " (select f.rdb$character_length from rdb$relation_fields r join rdb$fields f"
      "   on f.rdb$field_name = r.rdb$field_source"
      "   where r.rdb$relation_name = 'LOCATION' and r.rdb$field_name = 'LOCATION_DESCRIPTION') || '|' ||"
      " (select coalesce(rdb$null_flag, 0) from rdb$relation_fields"
      "   where rdb$relation_name = 'ITEM_IMAGE' and rdb$field_name = 'ITEM_ID') || '|' ||"
      " (select count(*) from rdb$relation_fields"
      "   where rdb$relation_name = 'ITEM_IMAGE' and rdb$field_name = 'LOCATION_ID') || '|' ||"
      " (select count(*) from rdb$procedure_parameters"
      "   where rdb$procedure_name = 'SAVE_LOCATION' and rdb$parameter_type = 0)"
      " from rdb$database;";
const char* const upgradedFacts = "10|4|1|2000|0|1|5";

// Opens the database of the test folder and detaches it again.
void OpenAndClose()
{
    DatabaseConnection& connection = GetDatabaseConnection();
    OpenDatabase(connection);
    EXPECT_TRUE(connection.database->Connected());
    DisconnectDatabase(connection);
}

} // namespace

TEST(SchemaUpgrade, TheShippedFileReachesTheCurrentVersionOnce)
{
    TestDatabase db;
    db.Run("insert into item values (1, 1); insert into item_property values (1, 'Name', 'Lamp'); commit;");
    OpenAndClose();
    EXPECT_EQ(db.Value(schemaFacts), upgradedFacts);
    EXPECT_EQ(db.Value("select count(*) from item_property;"), "1");

    // A second start finds nothing to do; running any step again would fail.
    OpenAndClose();
    EXPECT_EQ(db.Value(schemaFacts), upgradedFacts);

    // The upgraded procedure and the new constraints are in force.
    db.Run("select location_id from save_location(0, 1, 'House', 0, 'Big');"
           "insert into item_image (image_number, location_id) values (1, 2); commit;");
    EXPECT_EQ(db.Value("select location_description from location where name = 'House';"), "Big");
    int exitCode = 0;
    db.Isql("insert into item_image (image_number, item_id, location_id) values (2, 1, 2);", &exitCode);
    EXPECT_NE(exitCode, 0);
}

// Two programs start at once on a file that needs the upgrade: the one that
// read the version first finds, step by step, what the other has made, and
// makes nothing twice.
TEST(SchemaUpgrade, AnUpgradeThatAnotherProgramMadeMeanwhileIsNotMadeAgain)
{
    TestDatabase db;
    db.Run(ScriptForVersion(4));
    DBC::Database first = DBC::DatabaseFactory("", GetDatabaseFileName(), "SYSDBA", "", "", "UTF8", "");
    first->Connect();
    RepairSchema(first);
    const int version = ReadSchemaVersion(first);
    EXPECT_EQ(version, 4);
    OpenAndClose(); // the other program, all the way
    UpgradeSchema(first, version);
    first->Disconnect();
    EXPECT_EQ(db.Value(schemaFacts), upgradedFacts);
    EXPECT_EQ(db.Value("select count(*) from current_version;"), "1");
}

TEST(SchemaUpgrade, AFileAtVersionFourRunsStepsFiveToTen)
{
    TestDatabase db;
    db.Run(ScriptForVersion(4));
    EXPECT_EQ(db.Value("select database_version from current_version;"), "4");
    OpenAndClose();
    EXPECT_EQ(db.Value(schemaFacts), upgradedFacts);
}

TEST(SchemaUpgrade, AFileWithoutThePropertyKeyLosesOnlyOrphanRows)
{
    TestDatabase db;
    db.Run("alter table item_property drop constraint FK_ITEM_PROPERTY_1; commit;"
           "insert into item values (1, 1);"
           "insert into item_property values (1, 'Name', 'Lamp');"
           "insert into item_property values (1, 'Color', 'red');"
           "insert into item_property values (7, 'Name', 'gone');"
           "insert into item_property values (8, 'Name', 'gone too'); commit;");
    EXPECT_EQ(
        db.Value(
            "select count(*) from RDB$CHECK_CONSTRAINTS where RDB$CONSTRAINT_NAME = 'FK_ITEM_PROPERTY_1';"),
        "0");
    OpenAndClose();
    EXPECT_EQ(db.Value(schemaFacts), upgradedFacts);
    EXPECT_EQ(db.Value("select cast(list(property_value) as varchar(100)) from "
                       "(select property_value from item_property order by property_value);"),
              "Lamp,red");
    db.Run("delete from item where id = 1; commit;");
    EXPECT_EQ(db.Value("select count(*) from item_property;"), "0");
}

TEST(SchemaUpgrade, AFailedStepKeepsTheLastVersionAndIsRetried)
{
    TestDatabase db;
    // A constraint of the same name makes step 7 fail.
    db.Run(ScriptForVersion(6)
           + "alter table ITEM_IMAGE add constraint CHK_ITEM_IMAGE_1 check (image_number > 0); commit;");
    DatabaseConnection& connection = GetDatabaseConnection();
    EXPECT_THROW(OpenDatabase(connection), DBC::SQLException);
    EXPECT_TRUE(connection.database->Connected());
    DisconnectDatabase(connection);
    EXPECT_EQ(db.Value("select database_version from current_version;"), "6");
    EXPECT_EQ(
        db.Value(
            "select count(*) from rdb$relation_constraints where rdb$constraint_name = 'FK_ITEM_IMAGE_2';"),
        "0");

    db.Run("alter table ITEM_IMAGE drop constraint CHK_ITEM_IMAGE_1; commit;");
    OpenAndClose();
    EXPECT_EQ(db.Value(schemaFacts), upgradedFacts);
}

TEST(SchemaUpgrade, AMissingFileIsReportedAndNotCreated)
{
    TestDatabase db(false);
    DatabaseConnection& connection = GetDatabaseConnection();
    try {
        OpenDatabase(connection);
        ADD_FAILURE() << "attaching a missing file succeeded";
    } catch (const DBC::SQLException& error) {
        EXPECT_NE(std::string(error.what()).find("Engine Message :"), std::string::npos) << error.what();
    }
    ASSERT_NE(connection.database.Pointer(), nullptr);
    EXPECT_FALSE(connection.database->Connected());
    EXPECT_FALSE(std::filesystem::exists(db.File()));
    DisconnectDatabase(connection);
}

TEST(SchemaUpgrade, DisconnectingWithoutADatabaseDoesNothing)
{
    DatabaseConnection empty;
    EXPECT_NO_THROW(DisconnectDatabase(empty));
}

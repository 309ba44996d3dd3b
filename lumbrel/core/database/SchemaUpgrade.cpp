#include "SchemaUpgrade.h"

namespace {

// The texts are kept exactly as older versions of the program ran them,
// except step 5: the engine refuses updates of its system tables, so the
// column is made nullable with ALTER TABLE, which has the same effect.
const char* const upgradeSteps[CurrentSchemaVersion] = {
    "insert into current_version(database_version) values (1)",
    "ALTER TABLE LOCATION ADD location_description Varchar(2000)",
    "ALTER PROCEDURE SAVE_LOCATION (             ID Integer, TYPE_ID Integer, NAME Varchar(200), "
    "            PARENT_ID Integer, location_description varchar(2000) )         RETURNS ( LOCATION_ID Integer ) "
    "AS         BEGIN             if (id is null or id = 0) then                 id = gen_id(gen_location_id, 1);"
    "             if (not exists(select 1 from LOCATION where id = :id)) then                  INSERT INTO "
    "LOCATION (id, type_id, name, parent_id, LOCATION_description)                 VALUES (:id, :type_id, :name, "
    ":parent_id, :location_description);             ELSE                 update LOCATION l set l.NAME = :name,"
    "                 l.PARENT_ID = :parent_id, l.TYPE_ID = :type_id,                 l.LOCATION_DESCRIPTION = "
    ":location_description                 WHERE l.ID = :id;             LOCATION_ID = ID;             SUSPEND;"
    "         END ",
    "ALTER TABLE ITEM_IMAGE DROP CONSTRAINT FK_ITEM_IMAGE_1",
    "ALTER TABLE ITEM_IMAGE ALTER ITEM_ID DROP NOT NULL",
    "ALTER TABLE ITEM_IMAGE ADD LOCATION_ID Integer",
    "alter table ITEM_IMAGE add constraint CHK_ITEM_IMAGE_1         check (item_id is not null and location_id "
    "is null OR         item_id is null and location_id is not null)",
    "alter table ITEM_IMAGE add constraint FK_ITEM_IMAGE_1         foreign key (ITEM_ID) references ITEM (ID)  "
    "       on update CASCADE on delete CASCADE ",
    "alter table ITEM_IMAGE add constraint FK_ITEM_IMAGE_2         foreign key (LOCATION_ID) references "
    "LOCATION (ID)         on update CASCADE on delete CASCADE ",
    "CREATE TABLE column_widths ( id integer not null,         width integer not null )",
};

} // namespace

const char* UpgradeStepSql(int step)
{
    return upgradeSteps[step - 1];
}

void RepairSchema(DBC::Database database)
{
    DBC::Transaction transaction = DBC::TransactionFactory(database);
    transaction->Start();
    DBC::Statement statement = DBC::StatementFactory(database, transaction, "");

    statement->Prepare(
        "SELECT count(*) FROM RDB$CHECK_CONSTRAINTS where RDB$CONSTRAINT_NAME = 'FK_ITEM_PROPERTY_1'");
    statement->Execute();
    int32_t count = 0;
    if (statement->Fetch())
        statement->Get(1, count);
    if (count == 0) {
        statement->Prepare(
            "delete from ITEM_PROPERTY i where not exists ( select 1 from item t  where t.ID = "
            "i.ITEM_ID)");
        statement->Execute();
        transaction->Commit();
        transaction->Start();
        statement->Prepare(
            "alter table ITEM_PROPERTY add constraint FK_ITEM_PROPERTY_1 foreign key (ITEM_ID) "
            "references ITEM (ID) on update CASCADE on delete CASCADE");
        statement->Execute();
    }

    statement->Prepare("    EXECUTE BLOCK AS BEGIN     if (not exists(select 1 from rdb$relations where "
                       "rdb$relation_name = 'CURRENT_VERSION'))     then execute statement 'CREATE TABLE "
                       "current_version ( database_version integer )';     END");
    statement->Execute();
    transaction->Commit();
}

int ReadSchemaVersion(DBC::Database database)
{
    DBC::Transaction transaction = DBC::TransactionFactory(database);
    transaction->Start();
    DBC::Statement statement = DBC::StatementFactory(database, transaction, "");
    statement->Prepare("select database_version from current_version");
    statement->Execute();
    int32_t version = 0;
    if (statement->Fetch())
        statement->Get(1, version);
    transaction->Commit();
    return version;
}

void UpgradeSchema(DBC::Database database, int version)
{
    for (unsigned v = unsigned(version); v < unsigned(CurrentSchemaVersion);) {
        // Two programs that start at once on a file that needs the upgrade
        // run the same steps.  Each step's transaction reserves the version
        // table, so the other program waits until the step is committed,
        // and reads the version again inside it: a step that another
        // program made meanwhile is not made a second time (step 1 would
        // add a second version row, a later step would fail).
        DBC::Transaction transaction = DBC::TransactionFactory(database);
        transaction->AddReservation(database, "CURRENT_VERSION", DBC::ReserveProtectedWrite);
        transaction->Start();
        DBC::Statement statement = DBC::StatementFactory(database, transaction, "");
        statement->Prepare("select database_version from current_version");
        statement->Execute();
        int32_t recorded = 0;
        if (statement->Fetch())
            statement->Get(1, recorded);
        if (unsigned(recorded) != v) {
            transaction->Commit();
            v = unsigned(recorded);
            continue;
        }
        statement->Prepare(UpgradeStepSql(int(v) + 1));
        statement->Execute();
        statement->Prepare("update current_version set database_version = ?");
        statement->Set(1, int32_t(v + 1));
        statement->Execute();
        transaction->Commit();
        ++v;
    }
}

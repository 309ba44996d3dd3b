// The numbered schema changes that bring an older database file up to date,
// and the one-time repair of very old files.  The version reached is kept in
// the table current_version.
#pragma once

#include "dbc.h"

// The schema version that the program works with.
constexpr int CurrentSchemaVersion = 10;

// The SQL text of step n (1 to CurrentSchemaVersion), which brings the
// schema from version n - 1 to n.
const char* UpgradeStepSql(int step);

// In one transaction: adds the cascading key FK_ITEM_PROPERTY_1 (after
// deleting the property rows of vanished items) when a file lacks it, and
// creates the table current_version when it is missing.
void RepairSchema(DBC::Database database);

// The version recorded in current_version; 0 when it holds no row.
int ReadSchemaVersion(DBC::Database database);

// Runs the steps after the given version, each committed together with the
// record of its version.  A version outside 0 to 9 runs nothing.
void UpgradeSchema(DBC::Database database, int version);

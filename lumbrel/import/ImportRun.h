// Running a whole import line list: refusing a list that reports an error of
// the reading, the question about old picture files, one transaction with a
// progress dialog over every line, and the user's choice to store the result.
// Calls ExecuteSql, ImportImageLine and the transaction helpers of the
// connection.
#pragma once

#include <wx/arrstr.h>

struct DatabaseConnection;
class ImportPrompts;

// How the lines were read; the extractor's lines come from outside and are
// decoded and checked before they run.
enum class QhiReadingPath { Tables, Pages, Extractor };

enum class ImportRunOutcome {
    NotRun,    // the list held an error line; nothing was started
    Declined,  // the user did not store the result; everything was rolled back
    Committed, // stored; the program must close and be started again
};

// Runs the lines in one transaction and asks whether to store them.  A
// database failure outside a line leaves as a DBC::Exception, the
// transaction rolled back.
ImportRunOutcome RunImportLines(ImportPrompts& prompts, DatabaseConnection& connection,
                                const wxArrayString& lines, QhiReadingPath path);

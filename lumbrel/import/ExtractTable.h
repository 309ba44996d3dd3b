// One table of an old single-file database through the exchange tool: the
// tool (started by absolute path from an argument list) exports the table of
// the database copy in the exchange folder as a data packet, and the packet's
// rows are read by column name.  Calls RunChildProgram and ReadDataPacket.
#pragma once

#include "DataPacket.h"

#include <wx/string.h>

#include <functional>
#include <vector>

class ExchangeFolder;
class ImportPrompts;

struct ExchangeRun {
    wxString toolPath;     // absolute path of the exchange tool
    wxString databaseCopy; // the copy of the old database in the folder
    const ExchangeFolder* folder = nullptr;
    // Deletes a file; true on success.  Replaceable to test a packet that
    // cannot be deleted.
    std::function<bool(const wxString&)> removeFile;
};

// Exports the table and appends its rows (the wanted columns' values in the
// wanted order).  False after an "Extract error" box when the earlier packet
// cannot be deleted, the tool fails, is cancelled or runs out of time, writes
// nothing, or the packet cannot
// be read; the rows before a failure stay.
bool ExtractTable(ImportPrompts& prompts, const ExchangeRun& run, const wxString& tableName,
                  const std::vector<wxString>& wanted, QhiRows& rows);

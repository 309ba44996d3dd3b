// The main window's command that imports an old home-inventory database: the
// user chooses the old file and the target location, the file is read by its
// extension (".qhi" through the exchange tool, ".idb" page by page, anything
// else through the outside extractor), and the resulting lines run in one
// transaction that the user may store; after storing, the program closes.
// Takes from the main window only what ImportHost gives; every dialog goes
// through ImportPrompts.
#pragma once

#include "ImportRun.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>

class ImportPrompts;
class Location;
class wxWindow;

// What the import needs of the main window.
struct ImportHost {
    // The window the import's dialogs belong to.
    wxWindow* parent = nullptr;
    // The location under the tree's current selection, or null.
    std::function<Location*()> selectedLocation;
    // The location chooser (the move dialog): the chosen location, or null
    // when the user cancelled.
    std::function<Location*(Location* preselected, const wxString& title)> chooseLocation;
    // Ends the program through the main window's normal close.
    std::function<void()> closeProgram;
};

// The three ways of reading the old file, replaceable in tests.  Each
// appends to lines and answers false when it failed (its message shown).
struct QhiReaders {
    std::function<bool(ImportPrompts&, wxArrayString& lines, const wxString& databasePath,
                       const wxString& toolPath, int& nextId, const Location& target)>
        convertTables;
    std::function<bool(ImportPrompts&, wxArrayString& lines, const wxString& databasePath, int& nextId,
                       const Location& target)>
        readPages;
    std::function<bool(ImportPrompts&, const wxString& programPath, int nextId, int imagesFlag, int targetId,
                       const wxString& databasePath, wxArrayString& lines)>
        runExtractor;
};

// The reading path of a chosen file, by its extension.
QhiReadingPath ReadingPathOf(const wxString& databasePath);

// True when the file starts with the signature of a single-file engine
// database (81 75 E4 39): the page reader has nothing to read in it.
bool IsSingleFileDatabase(const wxString& databasePath);

class QhiImportCommand {
public:
    QhiImportCommand(const ImportHost& host, ImportPrompts& prompts);

    // Where the exchange tool and the extractor are looked for (default:
    // beside the program, then the working folder).
    void SetToolFolders(const wxArrayString& folders) { m_toolFolders = folders; }
    void SetReaders(const QhiReaders& readers) { m_readers = readers; }

    // Runs the whole command; failures are shown, nothing is thrown.
    void Run();

private:
    void RunSteps();

    ImportHost m_host;
    ImportPrompts& m_prompts;
    wxArrayString m_toolFolders;
    QhiReaders m_readers;
};

// The menu handler's call: the command with the real dialogs over
// host.parent.
void RunQhiImport(const ImportHost& host);

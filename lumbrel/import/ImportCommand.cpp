/*
 * Leads one import from the file dialog to the run of the collected lines. The chosen file decides
 * the reading path, the path decides which outside program is needed and which readers fill the
 * list of lines, and RunImportLines then runs that list. A cancelled dialog, a missing program or
 * a failed reader returns before that point, so a partly filled list is not run.
 */
#include "ImportCommand.h"

#include "ChildProgram.h"
#include "DatabaseConnection.h"
#include "Extractor.h"
#include "ImportPrompts.h"
#include "ImportSupport.h"
#include "InventoryStore.h"
#include "Location.h"
#include "NewIds.h"
#include "QhiPages.h"
#include "QhiTables.h"

#include <filesystem>
#include <system_error>

#include <wx/filedlg.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

namespace {

const wxString kToolProgram = wxS("vlxtravvo");
const wxString kExtractorProgram = wxS("extractor");

} // namespace

// Goes by the extension alone, in any case of letters: Home.qhi gives QHI and so Tables, while
// .mdf, another extension or none gives Extractor.
QhiReadingPath ReadingPathOf(const wxString& databasePath)
{
    const wxString extension = wxFileName(databasePath).GetExt().Upper();
    if (extension == wxS("IDB"))
        return QhiReadingPath::Pages;
    if (extension == wxS("QHI"))
        return QhiReadingPath::Tables;
    return QhiReadingPath::Extractor;
}

// Compares the first four bytes, whatever the file is called. A file that cannot be opened or is
// shorter than four bytes gives false, without a log message.
bool IsSingleFileDatabase(const wxString& databasePath)
{
    wxLogNull quiet;
    wxFFile in(databasePath, wxS("rb"));
    // Unsigned, because 0x81 and 0xE4 read into a signed char would be negative and would not
    // match.
    unsigned char signature[4] = {};
    return in.IsOpened() && in.Read(signature, 4) == 4 && signature[0] == 0x81 && signature[1] == 0x75
        && signature[2] == 0xE4 && signature[3] == 0x39;
}

QhiImportCommand::QhiImportCommand(const ImportHost& host, ImportPrompts& prompts)
    : m_host(host), m_prompts(prompts), m_toolFolders(DefaultToolFolders())
{
    // RunSteps calls the readers only through these members, so another function can take the
    // place of one without a change to the steps.
    m_readers.convertTables = [](ImportPrompts& prompts, wxArrayString& lines, const wxString& path,
                                 const wxString& tool, int& nextId, const Location& target) {
        return ConvertQhiTables(prompts, lines, path, tool, nextId, target);
    };
    m_readers.readPages = ImportQhiFile;
    m_readers.runExtractor = RunExtractor;
}

void QhiImportCommand::Run()
{
    // Exceptions derived from std::exception end here as a message, so a step that throws ends the
    // import but not the caller.
    try {
        RunSteps();
    } catch (const std::exception& failure) {
        m_prompts.ReportError(failure);
    }
}

void QhiImportCommand::RunSteps()
{
    wxWindow* parent = m_host.parent;
    const wxString databasePath = m_prompts.ChooseFile(
        _("Select Quicken file"),
        _("Quicken Home Inventory Database(*.mdf;*.qhi;*.idb)|*.mdf;*.qhi;*.idb|All files (*.*)|*.*"),
        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (databasePath.empty())
        return;
    // A folder or a device named like an old database is no database.
    std::error_code error;
    // The overload with an error code gives false where the other would throw, so a path that
    // cannot be examined gets the same message as a folder.
    if (!std::filesystem::is_regular_file(std::filesystem::path(databasePath.utf8_string()), error)) {
        m_prompts.Message(wxString(_("Cannot open: ")) + databasePath, _("Extract error"), wxOK | wxICON_ERROR,
                          parent);
        return;
    }
    QhiReadingPath path = ReadingPathOf(databasePath);
    // A single-file database goes to the exchange tool whatever its name:
    // the page reader finds nothing in it.
    if (path == QhiReadingPath::Pages && IsSingleFileDatabase(databasePath))
        path = QhiReadingPath::Tables;

    if (path == QhiReadingPath::Extractor) {
        const int answer = m_prompts.Message(
            wxString(
                _("This option should be run on computer with Quicken Home Inventory installation. In case "
                  "you don't have it anymore or import does not work, please download the needed files "
                  "from: "))
                + SupportWebAddress() + _("\n\nProceed with import?"),
            _("Import data from QHI"), wxYES_NO | wxICON_INFORMATION, parent);
        if (answer != wxYES)
            return;
    }

    // selectedLocation may be unset, and null is passed in its place; chooseLocation is called
    // without a test and must be set.
    Location* target = m_host.chooseLocation(m_host.selectedLocation ? m_host.selectedLocation() : nullptr,
                                             _("Where to import data?"));
    if (!target)
        return;

    DatabaseConnection& connection = GetDatabaseConnection();
    wxArrayString lines;
    // Worked out once, before the readers. Their records wait in lines until the end, so asking
    // the database again between two readers would not show the ids already used there.
    int nextId = FirstImportId(GetLowestId(connection.database));
    int imagesFlag = kExtractNoImages;

    wxString program;
    // Reading pages needs no outside program. On the other paths the program is looked for before
    // the busy display appears, and an empty result ends the import.
    if (path != QhiReadingPath::Pages) {
        program = FindToolProgram(
            m_prompts, path == QhiReadingPath::Tables ? kToolProgram : kExtractorProgram, m_toolFolders);
        if (program.empty())
            return;
    }
    // Only the extractor is given this flag, so the question about pictures is asked on its path
    // alone.
    if (path == QhiReadingPath::Extractor) {
        const int answer = m_prompts.Message(
            _("Importing item pictures can take a long time. If you plan to add higher quality images manually, "
              "it is faster to only load other data.\n\nDo you want to load images as well?"),
            _("Load item images"), wxYES_NO | wxICON_QUESTION, parent);
        if (answer == wxYES)
            imagesFlag = kExtractImages;
    }

    {
        // The busy object lives until the end of this block, so it is gone before the message
        // below or the run of the lines.
        const auto busy = m_prompts.ShowBusy(_("Loading data from QHI. This may take a few minutes..."));
        if (path == QhiReadingPath::Extractor) {
            if (!m_readers.runExtractor(m_prompts, program, nextId, imagesFlag, target->GetId(), databasePath,
                                        lines))
                return;
        } else {
            // Three cases meet here: an .idb file without the signature skips the tables and has
            // its pages read; a .qhi file without it goes through both readers; a file with it,
            // .idb or .qhi, has only its tables read.
            if (path == QhiReadingPath::Tables
                && !m_readers.convertTables(m_prompts, lines, databasePath, program, nextId, *target))
                return;
            // A single-file database holds no pages of the old kind; reading
            // it as such would only add records with colliding ids.  The
            // page reader numbers on from where the tables stopped.
            const bool readPages = path == QhiReadingPath::Pages || !IsSingleFileDatabase(databasePath);
            if (readPages && !m_readers.readPages(m_prompts, lines, databasePath, nextId, *target))
                return;
        }
    }

    // Readers can succeed without finding a record; the user is told so, and RunImportLines is not
    // called with an empty list.
    if (lines.empty()) {
        m_prompts.Message(wxString(_("No records were found in: ")) + databasePath, _("Import data from QHI"),
                          wxOK | wxICON_INFORMATION, parent);
        return;
    }
    // The program is closed only after a commit, and only when the host supplied a function for
    // it; after any other outcome it stays open.
    if (RunImportLines(m_prompts, connection, lines, path) == ImportRunOutcome::Committed
        && m_host.closeProgram)
        m_host.closeProgram();
}

void RunQhiImport(const ImportHost& host)
{
    // Declared before the command, so that it outlives the command, which works with it until Run
    // returns.
    ImportPrompts prompts(host.parent);
    QhiImportCommand(host, prompts).Run();
}

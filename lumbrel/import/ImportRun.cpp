/*
 * Takes a finished line list from the first check to the stored result. A first pass over the
 * lines counts pictures and stops at an error line before anything is started; a second pass runs
 * each line in one transaction and collects the failures. The lines must run in list order, since
 * later statements can use ids that earlier ones insert. Leaving the second pass early does not
 * end the import: the user is still asked whether to store what has run so far, and only a yes
 * reaches the commit.
 */
#include "ImportRun.h"

#include "DatabaseConnection.h"
#include "ExtractorStatements.h"
#include "HexSequences.h"
#include "ImageLine.h"
#include "ImportLineFormat.h"
#include "ImportPrompts.h"
#include "ImportSupport.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <climits>

namespace {

// A list with an error line is never run: the line after it is the reading's
// message and the lines after that its details.
void ReportReadingError(ImportPrompts& prompts, const wxArrayString& lines, size_t errorLine,
                        QhiReadingPath path)
{
    wxWindow* parent = prompts.GetParent();
    // An error marker on the last line has no message after it, so a general text is shown and the
    // details question is left out.
    if (errorLine + 1 >= lines.size()) {
        prompts.Message(_("Unknown error occured. Please try again."), _("Error while transferring QHI data"),
                        wxOK | wxICON_ERROR, parent);
        return;
    }
    const int answer = prompts.Message(lines[errorLine + 1] + _("\n\nWould you like to see error details?"),
                                       _("Error while loading QHI data"), wxYES_NO | wxICON_ERROR, parent);
    if (answer == wxYES) {
        wxString details;
        // The details start with the message line again. In a list of 5 lines with the marker at
        // index 2, lines[3] is the message and lines[3] and lines[4] are the details.
        for (size_t i = errorLine + 1; i < lines.size(); ++i)
            details << lines[i] << wxS("\n");
        prompts.Message(details, _("Error details"), wxOK | wxICON_INFORMATION, parent);
    }
    // Only the extractor's failure is put down to a missing driver, with an offer to download it;
    // the other two paths lead to the support address instead.
    if (path == QhiReadingPath::Extractor) {
        const int download
            = prompts.Message(wxString(_("Usual problem while importing is missing database driver, which is "
                                         "available from "))
                                  + SupportWebAddress() + _(". Would you like to download it now?"),
                              _("Error while loading QHI data"), wxYES_NO | wxICON_QUESTION, parent);
        if (download == wxYES)
            prompts.OpenBrowser(SupportWebAddress() + wxS("/qhi/index.php?error=driver"));
    } else {
        prompts.Message(wxString(_("It seems that the database cannot be converted automatically. Please "
                                   "contact us at "))
                            + SupportEmailAddress()
                            + _(" and we'll try to do conversion for you manually - free of charge."),
                        _("Error while loading QHI data"), wxOK | wxICON_INFORMATION, parent);
    }
}

// Runs one SQL line; the extractor's statement is decoded and checked first,
// and a refused one runs nothing.
bool RunSqlLine(DatabaseConnection& connection, DBC::Transaction transaction, const wxString& line,
                QhiReadingPath path, wxString& errorText)
{
    wxString statement = line.Mid(kSqlStatementStart);
    // Only the extractor's lines are decoded. In the program's own lines a text such as "0x41" is
    // old data and has to reach the database unchanged.
    if (path == QhiReadingPath::Extractor) {
        // Decoding comes before the check, so that the check judges the very text that would run.
        if (!DecodeHexSequences(statement, &errorText))
            return false;
        if (!IsAllowedImportStatement(statement)) {
            errorText = StatementNotAllowedText(line);
            return false;
        }
    }
    return ExecuteSql(connection, transaction, statement, errorText, false);
}

} // namespace

ImportRunOutcome RunImportLines(ImportPrompts& prompts, DatabaseConnection& connection,
                                const wxArrayString& lines, QhiReadingPath path)
{
    wxWindow* parent = prompts.GetParent();
    // The extractor's lines are told by what they contain; the program's own
    // by how they start (their values are old data).
    const bool ownLines = path != QhiReadingPath::Extractor;
    const auto kindOf
        = [ownLines](const wxString& line) { return ownLines ? KindOfOwnLine(line) : KindOfLine(line); };
    int pictureCount = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const wxString& line = lines[i];
        // For the extractor this is stricter than KindOfLine: a line with both "*** SQL" and "***
        // ERROR" counts as SQL there but stops the import here. An image marker still wins over an
        // error marker.
        if (ownLines ? kindOf(line) == ImportLineKind::Image : line.Contains(wxS("*** IMG"))) {
            ++pictureCount;
        } else if (ownLines ? kindOf(line) == ImportLineKind::Error : line.Contains(wxS("*** ERROR"))) {
            ReportReadingError(prompts, lines, i, path);
            return ImportRunOutcome::NotRun;
        }
    }
    if (pictureCount > 0) {
        const int answer = prompts.Message(
            wxString::Format(
                _("There are %d item pictures stored in QHI database. QHI only stores low resolution image "
                  "thumbnails, but we can try to load the original image files if you still keep those in the "
                  "same location from where you loaded them into QHI.\n\nSearching for external images can "
                  "take a long time, especially if they were stored on network shared folder.\n\nWould you "
                  "like to try to load external images?"),
                pictureCount),
            _("Load external images"), wxYES_NO | wxICON_QUESTION, parent);
        // A no does not drop the image lines; they run with a count of zero and lose their extra
        // weight in the progress range.
        if (answer != wxYES)
            pictureCount = 0;
    }

    // Started only after the error check and the picture question, so a refused list never opens a
    // transaction and none stays open while that question waits.
    DBC::Transaction transaction = StartTransaction(connection);
    // Each image line weighs 100 lines while old files are searched.  The
    // range is at least 1 and no update goes past it: the dialog refuses
    // values above its range.
    const long long total = std::max<long long>(1, 100LL * pictureCount + (long long)lines.size());
    const int range = int(std::min<long long>(total, INT_MAX));
    const auto within = [range](long long value) { return int(std::min<long long>(value, range)); };
    std::unique_ptr<ImportProgress> progress
        = prompts.StartProgress(_("Importing data"), _("Importing data into Lumbrel Manager.."), range);

    size_t processed = 0;
    size_t failed = 0;
    long long imagesDone = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const wxString& line = lines[i];
        wxString errorText;
        bool succeeded = true;
        bool aborted = false;
        switch (kindOf(line)) {
        case ImportLineKind::Image:
            succeeded = ImportImageLine(prompts, connection, transaction, line, pictureCount, errorText);
            aborted = !progress->Update(within(i + 1 + 100 * imagesDone), _("Importing images"));
            ++imagesDone;
            break;
        case ImportLineKind::Sql:
            succeeded = RunSqlLine(connection, transaction, line, path, errorText);
            aborted = !progress->Update(within(i + 1), wxString());
            break;
        // Error lines ended the first pass, so only lines of no known kind get here. One of the
        // program's own counts as processed without failure and does not move the bar.
        default:
            // The program's own readers write nothing else, so other lines
            // are passed over; the extractor's lines come from outside.
            if (path == QhiReadingPath::Extractor) {
                succeeded = false;
                errorText = StatementNotAllowedText(line);
                aborted = !progress->Update(within(i + 1), wxString());
            }
            break;
        }
        ++processed;
        if (!succeeded)
            ++failed;
        // The line at which the user aborts has already run and is counted. The test stands before
        // the failure question, so an aborting user is not asked about that line as well.
        if (aborted)
            break;
        if (!succeeded) {
            const int answer
                = prompts.Message(errorText + _("\n\nContinue with import?"), _("Error inserting record"),
                                  wxYES_NO | wxICON_EXCLAMATION, parent);
            // Ends the loop only; the lines that succeeded before this one can still be stored.
            if (answer != wxYES)
                break;
        }
    }
    // After an abort or a break the bar has not reached its end and would not hide itself, so the
    // modal dialog is hidden before the next question.
    progress->Hide();

    const int answer = prompts.Message(
        wxString::Format(_("%d of %d data records successfully processed.\n\nWould you like to permanently "
                           "store these into the database?"),
                         int(processed - failed), int(lines.size())),
        _("Import complete"), wxYES_NO | wxICON_QUESTION, parent);
    if (answer != wxYES)
        return ImportRunOutcome::Declined;
    // The import's only commit. If it throws, the message about saved changes is not shown and
    // Committed is not returned.
    CommitTransaction(connection, transaction);
    prompts.Message(_("Lumbrel Manager will now close, please restart it to reload the database."),
                    _("Database changes saved successfully"), wxOK | wxICON_INFORMATION, parent);
    return ImportRunOutcome::Committed;
}

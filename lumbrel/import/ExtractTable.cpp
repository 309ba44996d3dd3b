/*
 * Clears away the earlier packet, runs the tool, reads the packet it wrote as raw bytes and hands
 * these to ReadDataPacketBytes. Every step returns through Fail at its first problem, so the row
 * reader is reached only after exit code 0 and a complete read. The folder behind run.folder must
 * stay in place for the whole call.
 */
#include "ExtractTable.h"

#include "ChildProgram.h"
#include "ExchangeFolder.h"
#include "ImportPrompts.h"

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

namespace {

bool Fail(ImportPrompts& prompts, const wxString& message)
{
    prompts.Message(message, _("Extract error"), wxOK | wxICON_ERROR, prompts.GetParent());
    return false;
}

} // namespace

bool ExtractTable(ImportPrompts& prompts, const ExchangeRun& run, const wxString& tableName,
                  const std::vector<wxString>& wanted, QhiRows& rows)
{
    // Each export into this folder uses the same path, so an old packet must be gone before the
    // tool starts; otherwise the existence test after the run could pass on another table's data.
    const wxString dump = run.folder->DumpFile();
    if (wxFileExists(dump)) {
        bool removed = false;
        {
            wxLogNull quiet;
            removed = run.removeFile ? run.removeFile(dump) : wxRemoveFile(dump);
        }
        // The file is looked up again, so a removal that reports success but leaves the packet
        // behind also stops the export.
        if (!removed || wxFileExists(dump))
            return Fail(prompts,
                        wxString(_("Cannot delete ")) + dump
                            + _(" file.\n\nPlease delete it manually or restart the computer and then try "
                                "again."));
    }

    const wxString activity = wxString(_("Exporting the table ")) + tableName + _(" with the exchange tool");
    const ChildRun exchange = RunChildProgram(
        {run.toolPath, tableName, run.folder->DumpTarget(), wxS("-d") + run.databaseCopy, wxS("-fmybase")},
        activity);
    if (exchange.end != ChildRun::Exited)
        return Fail(prompts, ChildRunFailureText(exchange, activity));
    // A packet left by a failed run may be cut short: it is not read.
    const long code = exchange.exitCode;
    if (code != 0)
        return Fail(prompts,
                    wxString::Format(_("Exchange tool ended with error code %d for table "), int(code))
                        + tableName);
    if (!wxFileExists(dump))
        return Fail(prompts, wxString(_("File not created: ")) + dump + _(" for table ") + tableName);

    std::string bytes;
    {
        wxLogNull quiet;
        wxFFile in(dump, wxS("rb"));
        if (!in.IsOpened())
            return Fail(prompts, wxString(_("Cannot open ")) + dump + _(" for table ") + tableName);
        const wxFileOffset length = in.Length();
        bool read = length >= 0;
        if (read) {
            bytes.resize(size_t(length));
            // A short read counts as a failure, so a partly read packet does not reach the row
            // reader.
            read = in.Read(bytes.data(), bytes.size()) == bytes.size() && !in.Error();
        }
        if (!read)
            return Fail(prompts, wxString(_("Cannot read from ")) + dump + _(" for table ") + tableName);
    }
    wxString error;
    if (!ReadDataPacketBytes(bytes, tableName, wanted, rows, error))
        return Fail(prompts, error);
    return true;
}

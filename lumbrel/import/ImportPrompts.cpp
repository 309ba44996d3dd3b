/*
 * Shows the import's dialogs with wxWidgets and hands the user's answers back to the import logic.
 * Busy notices and progress dialogs are returned as owning pointers to the small interfaces, so
 * the caller decides how long they stay by keeping the pointer. Choosers, notices and progress use
 * the stored parent, while Message takes its parent from the caller.
 */
#include "ImportPrompts.h"

#include "Choosers.h"
#include "CloseRequest.h"
#include "ErrorReporting.h"
#include "dbc.h"

#include <wx/busyinfo.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

namespace {

class WxBusyNotice : public ImportBusyNotice {
public:
    WxBusyNotice(const wxString& text, wxWindow* parent) : m_info(text, parent) {}

private:
    // The notice is up for as long as this member lives; destroying the object is what takes it
    // down.
    wxBusyInfo m_info;
};

class WxProgress : public ImportProgress {
public:
    WxProgress(const wxString& title, const wxString& message, int range, wxWindow* parent)
        : m_dialog(title, message, range, parent, wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE)
    {
    }

    // A close request of the program aborts as the abort button does.
    bool Update(int value, const wxString& message) override
    {
        // The dialog is updated first, so the bar moves and the abort button is read even when a
        // close request then makes the answer false.
        return m_dialog.Update(value, message) && !IsCloseRequested();
    }

    void Hide() override { m_dialog.Hide(); }

private:
    wxProgressDialog m_dialog;
};

} // namespace

int ImportPrompts::Message(const wxString& text, const wxString& caption, long style, wxWindow* parent)
{
    return wxMessageBox(text, caption, style, parent);
}

wxString ImportPrompts::ChooseFile(const wxString& message, const wxString& wildcard, int flags)
{
    // The leading :: is needed: inside the class the plain name finds this method and hides the
    // free function.
    return ::ChooseFile(message, wxString(), wxString(), wxString(), wildcard, flags, m_parent);
}

wxString ImportPrompts::ChooseDirectory(const wxString& message)
{
    return ::SelectDirectory(message, wxString(), m_parent);
}

void ImportPrompts::OpenBrowser(const wxString& url)
{
    wxLaunchDefaultBrowser(url, wxBROWSER_NEW_WINDOW);
}

std::unique_ptr<ImportBusyNotice> ImportPrompts::ShowBusy(const wxString& text)
{
    return std::make_unique<WxBusyNotice>(text, m_parent);
}

std::unique_ptr<ImportProgress> ImportPrompts::StartProgress(const wxString& title, const wxString& message,
                                                             int range)
{
    return std::make_unique<WxProgress>(title, message, range, m_parent);
}

void ImportPrompts::ReportError(const std::exception& error)
{
    // The cast gives null for an exception of another type, which then takes the general report.
    if (const auto* database = dynamic_cast<const DBC::Exception*>(&error))
        ShowDatabaseError(*database);
    else
        ShowError(error);
}

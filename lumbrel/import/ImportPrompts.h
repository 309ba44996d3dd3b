// Every question, chooser, message, busy notice and progress dialog of the
// import goes through one ImportPrompts object, so that the import logic runs
// without a display in tests.  The base class shows the real wxWidgets
// dialogs; tests derive from it and answer instead.  Calls the choosers of
// Choosers.h and the error reporters of ErrorReporting.h.
#pragma once

#include <wx/string.h>

#include <exception>
#include <memory>

class wxWindow;

// A notice shown while the old file is read; it disappears when destroyed.
class ImportBusyNotice {
public:
    virtual ~ImportBusyNotice() = default;
};

// The progress dialog of the line run.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    // Moves the bar to value (the caller keeps it within the range) and, when
    // message is not empty, replaces the text; false once the user asked to
    // abort.
    virtual bool Update(int value, const wxString& message) = 0;
    // Hides the dialog and gives the other windows back.
    virtual void Hide() = 0;
};

class ImportPrompts {
public:
    // parent: the window over which the import's dialogs appear (the main
    // window), may be null.
    explicit ImportPrompts(wxWindow* parent = nullptr) : m_parent(parent) {}
    virtual ~ImportPrompts() = default;
    ImportPrompts(const ImportPrompts&) = delete;
    ImportPrompts& operator=(const ImportPrompts&) = delete;

    wxWindow* GetParent() const { return m_parent; }

    // A message box as wxMessageBox shows it (texts already translated);
    // answers wxYES, wxNO, wxOK or wxCANCEL.
    virtual int Message(const wxString& text, const wxString& caption, long style, wxWindow* parent);

    // A file chooser over the parent with empty default folder, name and
    // extension; "" when cancelled.
    virtual wxString ChooseFile(const wxString& message, const wxString& wildcard, int flags);

    // A folder chooser over the parent with an empty default; "" when
    // cancelled.
    virtual wxString ChooseDirectory(const wxString& message);

    // Opens the address in the default browser, in a new window.
    virtual void OpenBrowser(const wxString& url);

    virtual std::unique_ptr<ImportBusyNotice> ShowBusy(const wxString& text);

    // An application-modal progress dialog over the parent with an abort
    // button that hides itself at the end of its range.
    virtual std::unique_ptr<ImportProgress> StartProgress(const wxString& title, const wxString& message,
                                                          int range);

    // An exception that ended the import: a database exception as "Database
    // Error", any other as "Error".
    virtual void ReportError(const std::exception& error);

private:
    wxWindow* m_parent;
};

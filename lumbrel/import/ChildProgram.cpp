#include "ChildProgram.h"

#include "ImportPrompts.h"

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/process.h>
#include <wx/stdpaths.h>
#include <wx/stream.h>
#include <wx/utils.h>

namespace {

// The arguments as the file system's bytes, with the null end that exec
// wants.
class ArgumentList {
public:
    explicit ArgumentList(const std::vector<wxString>& argv)
    {
        for (const wxString& argument : argv)
            m_bytes.emplace_back(argument.fn_str());
        for (const wxCharBuffer& bytes : m_bytes)
            m_pointers.push_back(bytes.data());
        m_pointers.push_back(nullptr);
    }

    const char* const* Get() const { return m_pointers.data(); }

private:
    std::vector<wxCharBuffer> m_bytes;
    std::vector<const char*> m_pointers;
};

} // namespace

wxArrayString DefaultToolFolders()
{
    wxArrayString folders;
    folders.Add(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
    folders.Add(wxGetCwd());
    return folders;
}

wxString FindToolProgram(ImportPrompts& prompts, const wxString& programName, const wxArrayString& folders)
{
    for (const wxString& folder : folders) {
        if (folder.empty())
            continue;
        wxFileName candidate(folder, programName);
        candidate.MakeAbsolute();
        if (candidate.FileExists())
            return candidate.GetFullPath();
    }
    prompts.Message(wxString(_("Lumbrel Manager needs to run ")) + programName
                        + _(" to load the QHI data. This file should be found alongside lumbrel.exe file in "
                            "installation directory.\n\nPlease try to locate the ")
                        + programName + _(" manually using the dialog that follows..."),
                    wxString(_("Unable to find ")) + programName, wxOK | wxICON_INFORMATION,
                    prompts.GetParent());
    const wxString chosen = prompts.ChooseFile(wxString(_("Please locate ")) + programName,
                                               wxString(_("Lumbrel Manager Extractor(")) + programName
                                                   + wxS(")|") + programName + _("|All files (*.*)|*.*"),
                                               wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (chosen.empty())
        return wxString();
    wxFileName located(chosen);
    located.MakeAbsolute();
    return located.GetFullPath();
}

long RunProgram(const std::vector<wxString>& argv)
{
    const ArgumentList arguments(argv);
    return wxExecute(arguments.Get(), wxEXEC_SYNC);
}

long RunProgramCapturing(const std::vector<wxString>& argv, std::string& output)
{
    const ArgumentList arguments(argv);
    wxProcess process;
    process.Redirect();
    const long code = wxExecute(arguments.Get(), wxEXEC_SYNC, &process);
    output.clear();
    if (wxInputStream* stream = process.GetInputStream()) {
        char buffer[65536];
        while (true) {
            stream->Read(buffer, sizeof buffer);
            const size_t count = stream->LastRead();
            if (count == 0)
                break;
            output.append(buffer, count);
        }
    }
    return code;
}

/*
 * Keeps typed settings as text in one wxFileConfig. The typed readers all go through ReadValue and
 * the typed writers through WriteValue, so the search in enclosing sections and the write-out to
 * disk happen in one place each. These two are virtual, so an override of them also changes what
 * the typed methods see.
 */
#include "Config.h"

#include <charconv>
#include <climits>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace {

// A per-user folder: readable by its owner only.
constexpr int kSettingsFolderMode = 0700;

} // namespace

Config& Config::Get()
{
    static std::unique_ptr<Config> store;
    if (!store) {
        const wxString fileName = GetConfigDirectory() + wxS("lumbrel.conf");
        const wxString folder = wxFileName(fileName).GetPath();
        // The folder is made before the store, so that the write-out finds a place for the file.
        if (!wxFileName::DirExists(folder))
            wxFileName::Mkdir(folder, kSettingsFolderMode, wxPATH_MKDIR_FULL);
        store = std::make_unique<Config>(fileName);
    }
    return *store;
}

Config::Config(const wxString& fileName)
    : m_file(
        std::make_unique<wxFileConfig>(wxString(), wxString(), fileName, wxString(), wxCONFIG_USE_LOCAL_FILE))
{
    // Without this a value holding $NAME would be read back with the environment variable put in
    // its place.
    m_file->SetExpandEnvVars(false);
}

Config::~Config() = default;

bool Config::HasValue(const wxString& key) const
{
    return m_file->HasEntry(key);
}

bool Config::ReadValue(const wxString& key, wxString& value) const
{
    // For a/b/c the first pass tries the key itself, then section a/b and entry c give a/c, and
    // last section a gives plain c; with no slash left the search fails.
    wxString path = key;
    for (;;) {
        if (HasValue(path))
            return m_file->Read(path, &value);
        const size_t slash = path.rfind(wxS('/'));
        if (slash == wxString::npos)
            return false;
        const wxString section = path.substr(0, slash);
        const wxString entry = path.substr(slash + 1);
        const size_t sectionSlash = section.rfind(wxS('/'));
        path = sectionSlash == wxString::npos ? entry : section.substr(0, sectionSlash) + wxS("/") + entry;
    }
}

bool Config::WriteValue(const wxString& key, const wxString& value)
{
    const bool written = m_file->Write(key, value);
    // Flush stands first so that it runs even when Write failed.
    return m_file->Flush() && written;
}

bool Config::ReadInt(const wxString& key, int& value) const
{
    wxString text;
    if (!ReadValue(key, text))
        return false;
    long number = 0;
    // long can be wider than int, so 3000000000 may convert but is refused here rather than cut;
    // text such as 12abc fails in ToCLong.
    if (!text.ToCLong(&number) || number < INT_MIN || number > INT_MAX)
        return false;
    value = static_cast<int>(number);
    return true;
}

bool Config::ReadDouble(const wxString& key, double& value) const
{
    wxString text;
    double number = 0;
    if (!ReadValue(key, text) || !text.ToCDouble(&number))
        return false;
    value = number;
    return true;
}

bool Config::ReadBool(const wxString& key, bool& value) const
{
    wxString text;
    if (!ReadValue(key, text))
        return false;
    value = text == wxS("1");
    return true;
}

bool Config::ReadList(const wxString& key, wxArrayString& values) const
{
    values.clear();
    wxString text;
    if (!ReadValue(key, text))
        return false;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(wxS(','), start);
        // The text a,,b gives a and b, as the empty piece between the commas is dropped; an empty
        // text gives an empty list and still counts as found.
        const wxString piece = text.substr(start, comma == wxString::npos ? wxString::npos : comma - start);
        if (!piece.empty())
            values.push_back(piece);
        if (comma == wxString::npos)
            return true;
        start = comma + 1;
    }
}

bool Config::WriteInt(const wxString& key, int value)
{
    return WriteValue(key, wxString::Format(wxS("%d"), value));
}

bool Config::WriteDouble(const wxString& key, double value)
{
    // "%g" in the C locale: six significant digits, a point as the decimal
    // separator whatever the user's locale.
    char buffer[64];
    // to_chars writes no terminating zero, so the length comes from result.ptr; 1234567 is stored
    // as 1.23457e+06.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return WriteValue(key, wxString::FromAscii(buffer, static_cast<size_t>(result.ptr - buffer)));
}

bool Config::WriteBool(const wxString& key, bool value)
{
    return WriteValue(key, value ? wxS("1") : wxS("0"));
}

bool Config::WriteList(const wxString& key, const wxArrayString& values)
{
    wxString text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += wxS(',');
        text += values[i];
    }
    return WriteValue(key, text);
}

wxString Config::GetConfigDirectory()
{
    return wxStandardPaths::Get().GetUserLocalDataDir() + wxS("/");
}

wxString Config::GetDataDirectory()
{
    return wxStandardPaths::Get().GetDataDir() + wxS("/");
}

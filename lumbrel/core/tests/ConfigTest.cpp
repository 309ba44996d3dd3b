// The settings store over a real file: the section fallback, the typed
// values and their text, and the settings folder made on first use.
#include "Config.h"
#include "DbTesting.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/textfile.h>

#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Reads the raw file without going through Config, to check the stored form itself.
std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

wxArrayString List(std::initializer_list<const char*> texts)
{
    wxArrayString list;
    for (const char* text : texts)
        list.push_back(wxString::FromUTF8(text));
    return list;
}

std::vector<wxString> Elements(const wxArrayString& list)
{
    return std::vector<wxString>(list.begin(), list.end());
}

class ConfigTest : public testing::Test {
protected:
    std::string Path() const { return m_folder.File("settings.conf"); }
    // The store is opened on the first call, so a test can set the locale before that; later calls
    // return the same object.
    Config& Store()
    {
        if (!m_config)
            m_config = std::make_unique<Config>(wxString::FromUTF8(Path()));
        return *m_config;
    }

    dbtesting::TempFolder m_folder;
    // Declared after the folder and so destroyed before it: the store is gone by the time its
    // folder is.
    std::unique_ptr<Config> m_config;
};

} // namespace

TEST_F(ConfigTest, ReadFallsBackToEnclosingSections)
{
    Config& config = Store();
    ASSERT_TRUE(config.WriteValue(wxS("c"), wxS("top")));
    wxString value = wxS("unchanged");
    // Only "c" exists so far, so the search from "a/b/c" ends at the top level. The writes below
    // add "a/c" and then "a/b/c", and each time the nearest one wins. HasValue looks at the exact
    // key without this fallback.
    EXPECT_TRUE(config.ReadValue(wxS("a/b/c"), value));
    EXPECT_EQ(value, wxS("top"));
    EXPECT_FALSE(config.HasValue(wxS("a/b/c")));

    ASSERT_TRUE(config.WriteValue(wxS("a/c"), wxS("middle")));
    EXPECT_TRUE(config.ReadValue(wxS("a/b/c"), value));
    EXPECT_EQ(value, wxS("middle"));
    ASSERT_TRUE(config.WriteValue(wxS("a/b/c"), wxS("own")));
    EXPECT_TRUE(config.ReadValue(wxS("a/b/c"), value));
    EXPECT_EQ(value, wxS("own"));
    // A sibling section is no enclosing section.
    ASSERT_TRUE(config.WriteValue(wxS("x/d"), wxS("sibling")));
    // Reset so that the last check shows a failed read leaving the variable untouched.
    value = wxS("unchanged");
    EXPECT_FALSE(config.ReadValue(wxS("a/b/d"), value));
    EXPECT_FALSE(config.ReadValue(wxS("d"), value));
    EXPECT_EQ(value, wxS("unchanged"));
}

TEST_F(ConfigTest, WritesReachTheFileAtOnce)
{
    ASSERT_TRUE(Store().WriteValue(wxS("Window/Title"), wxS("Home $HOME")));
    // The store is still open here, so the text must have been written by WriteValue itself and
    // not when the store is destroyed.
    const std::string text = FileText(Path());
    EXPECT_NE(text.find("[Window]"), std::string::npos) << text;
    EXPECT_NE(text.find("Title=Home $HOME"), std::string::npos) << text;

    // Another store over the same file sees the value, unexpanded.
    Config other(wxString::FromUTF8(Path()));
    wxString value;
    EXPECT_TRUE(other.ReadValue(wxS("Window/Title"), value));
    EXPECT_EQ(value, wxS("Home $HOME"));
}

TEST_F(ConfigTest, TypedValuesAndTheirText)
{
    Config& config = Store();
    ASSERT_TRUE(config.WriteInt(wxS("n/int"), -42));
    ASSERT_TRUE(config.WriteDouble(wxS("n/pi"), 3.14159265));
    // Real numbers are stored with six significant digits: 1234567 becomes 1.23457e+06, and
    // 3.14159265 reads back as 3.14159.
    ASSERT_TRUE(config.WriteDouble(wxS("n/big"), 1234567.0));
    ASSERT_TRUE(config.WriteBool(wxS("n/yes"), true));
    ASSERT_TRUE(config.WriteBool(wxS("n/no"), false));
    // The list is joined with commas and nothing is quoted, so "y,z" comes back as two elements:
    // three go in and four come out.
    ASSERT_TRUE(config.WriteList(wxS("n/list"), List({"x", "y,z", "w"})));
    const struct {
        const char* key;
        const char* text;
    } stored[] = {{"n/int", "-42"}, {"n/pi", "3.14159"}, {"n/big", "1.23457e+06"},
                  {"n/yes", "1"},   {"n/no", "0"},       {"n/list", "x,y,z,w"}};
    for (const auto& entry : stored) {
        wxString text;
        EXPECT_TRUE(config.ReadValue(wxString::FromUTF8(entry.key), text));
        EXPECT_EQ(text, wxString::FromUTF8(entry.text)) << entry.key;
    }

    int number = 0;
    EXPECT_TRUE(config.ReadInt(wxS("n/int"), number));
    EXPECT_EQ(number, -42);
    double real = 0;
    EXPECT_TRUE(config.ReadDouble(wxS("n/pi"), real));
    EXPECT_DOUBLE_EQ(real, 3.14159);
    bool truth = false;
    EXPECT_TRUE(config.ReadBool(wxS("n/yes"), truth));
    EXPECT_TRUE(truth);
    wxArrayString list;
    EXPECT_TRUE(config.ReadList(wxS("n/list"), list));
    EXPECT_EQ(Elements(list), Elements(List({"x", "y", "z", "w"})));
}

TEST_F(ConfigTest, ConversionsOfStoredTexts)
{
    Config& config = Store();
    // Plain texts, including forms that the typed writers do not produce, to test the readers
    // alone.
    config.WriteValue(wxS("t/true"), wxS("true"));
    config.WriteValue(wxS("t/commas"), wxS(",x,,y,"));
    config.WriteValue(wxS("t/word"), wxS("12abc"));
    config.WriteValue(wxS("t/huge"), wxS("99999999999"));
    config.WriteValue(wxS("t/comma"), wxS("2,5"));

    bool truth = true;
    // The result says that the key was found, while the value is true only for the text "1". The
    // number readers below instead return false for a text they cannot convert.
    EXPECT_TRUE(config.ReadBool(wxS("t/true"), truth)) << "found, though not 1";
    EXPECT_FALSE(truth);
    wxArrayString list = List({"old"});
    EXPECT_TRUE(config.ReadList(wxS("t/commas"), list));
    // Empty elements are dropped, so ",x,,y," gives just x and y.
    EXPECT_EQ(Elements(list), Elements(List({"x", "y"})));

    int number = 7;
    EXPECT_FALSE(config.ReadInt(wxS("t/word"), number));
    // 99999999999 is above 2147483647, the largest 32-bit int, and is refused rather than cut
    // down.
    EXPECT_FALSE(config.ReadInt(wxS("t/huge"), number));
    EXPECT_FALSE(config.ReadInt(wxS("t/missing"), number));
    EXPECT_EQ(number, 7);
    double real = 7;
    // A decimal comma is not accepted, and 2 is not taken from the front of the text.
    EXPECT_FALSE(config.ReadDouble(wxS("t/comma"), real));
    EXPECT_FALSE(config.ReadDouble(wxS("t/word"), real));
    EXPECT_EQ(real, 7);
    // Unlike the number readers, which keep the old value, a list read that finds nothing empties
    // the list.
    EXPECT_FALSE(config.ReadList(wxS("t/missing"), list));
    EXPECT_TRUE(list.empty());
}

// The numbers of the file do not follow the user's locale.
TEST_F(ConfigTest, RealNumbersUseAPointUnderACommaLocale)
{
    // Copied because the next setlocale call may overwrite the returned text.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
    Config& config = Store();
    EXPECT_TRUE(config.WriteDouble(wxS("r"), 2.5));
    double real = 0;
    EXPECT_TRUE(config.ReadDouble(wxS("r"), real));
    // The locale belongs to the whole process, so it is put back as soon as the write and the read
    // under the comma locale are done.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(real, 2.5);
    wxString text;
    config.ReadValue(wxS("r"), text);
    EXPECT_EQ(text, wxS("2.5"));
}

// The process's store lives in the user's local data folder, made on first
// use; run in a child process, where the store does not exist yet.
namespace {

// In the child, 0 when the process's store made its folder and file as it
// should, another number naming the check that failed.
int CheckFirstUse(const std::string& home)
{
    ::setenv("HOME", home.c_str(), 1);
    // HOME is set first so that the folder name is formed below the given home.
    const wxString folder = Config::GetConfigDirectory();
    if (!folder.StartsWith(wxString::FromUTF8(home + "/.")) || !folder.EndsWith(wxS("/")))
        return 2;
    // Asking for the folder's name must not create it; the first Config::Get does.
    if (wxFileName::DirExists(folder))
        return 3;
    Config& config = Config::Get();
    // Each call must return the same object, since the process has one store.
    if (&config != &Config::Get())
        return 4;
    struct stat status;
    // The mask keeps the permission bits; 0700 gives access to the owner alone.
    if (::stat(folder.utf8_str(), &status) != 0 || (status.st_mode & 0777) != 0700)
        return 5;
    if (!config.WriteInt(wxS("a/b"), 5))
        return 6;
    return wxFileName::FileExists(folder + wxS("lumbrel.conf")) ? 0 : 7;
}

} // namespace

TEST(ConfigStore, MakesTheSettingsFolderOnFirstUse)
{
    // The child runs this body too, with a folder of its own that it removes
    // itself, since it leaves without running destructors.
    dbtesting::TempFolder home;
    // In the "threadsafe" style the child runs the program again up to EXPECT_EXIT, so its folder
    // is not the parent's.
    const std::string homePath = home.Path();
    EXPECT_EXIT(
        {
            const int result = CheckFirstUse(homePath);
            std::filesystem::remove_all(homePath);
            std::_Exit(result);
        },
        testing::ExitedWithCode(0), "");
}

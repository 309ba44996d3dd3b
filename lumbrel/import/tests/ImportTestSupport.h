// Test doubles and helpers of the import tests: prompts that answer from a
// script and record what was shown, a progress dialog that checks its range,
// small pictures as JPEG, and executable scripts written at test time.
#pragma once

#include <gtest/gtest.h>

#include "ImportPrompts.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// Plays the user for code that asks through ImportPrompts, and makes the files and pictures such
// code works on. A test first fills the answer queues and the abort position of ScriptedPrompts,
// then runs the import and reads the public records of what was shown. Each question is recorded
// before it is answered, so an unexpected one is in the records too. The progress and busy objects
// handed out keep references to members of the prompts object, which must therefore outlive them.
struct ShownMessage {
    wxString text;
    wxString caption;
    long style = 0;
    wxWindow* parent = nullptr;
};

struct ProgressUpdate {
    int value = 0;
    wxString message;
};

// Records the updates and answers "abort" at a chosen update (1-based).
class RecordingProgress : public ImportProgress {
public:
    RecordingProgress(int range, std::vector<ProgressUpdate>& updates, int abortAt, bool& hidden)
        : m_range(range), m_updates(updates), m_abortAt(abortAt), m_hidden(hidden)
    {
    }

    bool Update(int value, const wxString& message) override
    {
        // Both checks are non-fatal, so a value out of range fails the test but is still recorded.
        // The range itself is allowed: with range 10, the values 0 to 10 pass.
        EXPECT_GE(value, 0);
        EXPECT_LE(value, m_range) << "progress value beyond the range";
        m_updates.push_back({value, message});
        // Counted after the push, so the first update is 1 and an abortAt of 0 never matches. Just
        // that one update answers false; a caller that carries on regardless leaves further
        // entries in updates.
        return int(m_updates.size()) != m_abortAt;
    }

    void Hide() override { m_hidden = true; }

private:
    int m_range;
    std::vector<ProgressUpdate>& m_updates;
    int m_abortAt;
    bool& m_hidden;
};

class ScriptedPrompts : public ImportPrompts {
public:
    explicit ScriptedPrompts(wxWindow* parent = nullptr) : ImportPrompts(parent) {}

    // Answers of Yes/No boxes by caption, in order; a caption without
    // answers left gets defaultAnswer.  Boxes with only OK answer wxOK.
    std::map<wxString, std::deque<int>> answers;
    int defaultAnswer = wxYES;
    std::deque<wxString> files;       // answers of ChooseFile, "" cancels
    std::deque<wxString> directories; // answers of ChooseDirectory

    // Boxes and reported exceptions share this list, in the order they came.
    std::vector<ShownMessage> messages;
    std::vector<wxString> fileChooserMessages;
    std::vector<wxString> fileChooserWildcards;
    std::vector<wxString> directoryChooserMessages;
    std::vector<wxString> browsed;
    std::vector<wxString> busyTexts;
    // Busy notices alive now; 0 again once all those handed out are destroyed.
    int busyShowing = 0;

    // Title, message and range are those of the latest dialog, and -1 means none was started.
    int progressRange = -1;
    wxString progressTitle;
    wxString progressMessage;
    std::vector<ProgressUpdate> updates;
    // Copied when a dialog starts, so set it before the import. StartProgress does not clear
    // updates, so the count runs across dialogs: after one with 4 updates, 6 aborts the second
    // update of the next.
    int abortAtUpdate = 0;
    bool progressHidden = false;

    int Message(const wxString& text, const wxString& caption, long style, wxWindow* parent) override
    {
        messages.push_back({text, caption, style, parent});
        if (!(style & wxYES_NO))
            return wxOK;
        // Looked up with find because operator[] would add an empty queue to answers for an
        // unknown caption.
        auto found = answers.find(caption);
        if (found == answers.end() || found->second.empty())
            return defaultAnswer;
        const int answer = found->second.front();
        found->second.pop_front();
        return answer;
    }

    wxString ChooseFile(const wxString& message, const wxString& wildcard, int) override
    {
        fileChooserMessages.push_back(message);
        fileChooserWildcards.push_back(wildcard);
        // An unplanned chooser fails the test without throwing, and the caller then gets the same
        // empty path as after a cancel. A planned cancel therefore needs its own empty entry in
        // the queue.
        if (files.empty()) {
            ADD_FAILURE() << "unexpected file chooser: " << message;
            return wxString();
        }
        const wxString path = files.front();
        files.pop_front();
        return path;
    }

    wxString ChooseDirectory(const wxString& message) override
    {
        directoryChooserMessages.push_back(message);
        if (directories.empty()) {
            ADD_FAILURE() << "unexpected folder chooser: " << message;
            return wxString();
        }
        const wxString path = directories.front();
        directories.pop_front();
        return path;
    }

    void OpenBrowser(const wxString& url) override { browsed.push_back(url); }

    std::unique_ptr<ImportBusyNotice> ShowBusy(const wxString& text) override
    {
        busyTexts.push_back(text);
        return std::make_unique<Busy>(busyShowing);
    }

    std::unique_ptr<ImportProgress> StartProgress(const wxString& title, const wxString& message,
                                                  int range) override
    {
        progressTitle = title;
        progressMessage = message;
        progressRange = range;
        return std::make_unique<RecordingProgress>(range, updates, abortAtUpdate, progressHidden);
    }

    void ReportError(const std::exception& error) override
    {
        messages.push_back({wxString::FromUTF8(error.what()), wxS("<exception>"), 0, nullptr});
    }

    // The captions of the boxes shown so far.
    std::vector<wxString> Captions() const
    {
        std::vector<wxString> captions;
        for (const ShownMessage& message : messages)
            captions.push_back(message.caption);
        return captions;
    }

    // The boxes with the given caption.
    std::vector<ShownMessage> WithCaption(const wxString& caption) const
    {
        std::vector<ShownMessage> found;
        for (const ShownMessage& message : messages) {
            if (message.caption == caption)
                found.push_back(message);
        }
        return found;
    }

private:
    class Busy : public ImportBusyNotice {
    public:
        // The count follows the lifetime of the notice, so two nested notices give 2 and leaving a
        // scope by an exception still counts down.
        explicit Busy(int& showing) : m_showing(showing) { ++m_showing; }
        ~Busy() override { --m_showing; }

    private:
        int& m_showing;
    };
};

// A picture of the given size as JPEG bytes.
inline std::string JpegBytes(int width, int height, unsigned char red = 200)
{
    wxImage picture(width, height);
    picture.SetRGB(wxRect(0, 0, width, height), red, 60, 30);
    wxMemoryOutputStream out;
    // Needs the JPEG handler registered with wxImage beforehand. JPEG is lossy, so the decoded
    // colours may differ slightly from those set, while the size stays exact.
    EXPECT_TRUE(picture.SaveFile(out, wxBITMAP_TYPE_JPEG));
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

inline wxString HexText(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    wxString hex;
    // The bytes must be unsigned: where char is signed, 0xD8 would be negative and index before
    // digits. Here it gives 13 and 8, so "D8".
    for (unsigned char byte : bytes) {
        hex << wxUniChar(digits[byte >> 4]) << wxUniChar(digits[byte & 15]);
    }
    return hex;
}

inline void WriteTextFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A failed ASSERT returns from this function alone; the calling test goes on.
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadTextFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a shell script and makes it executable.
inline void WriteScript(const std::string& path, const std::string& text)
{
    WriteTextFile(path, "#!/bin/sh\n" + text);
    // Replaces the whole mode, giving 0750 whatever the umask left.
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                                     | std::filesystem::perms::group_exec);
}

// Splits a text at LF.
inline std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // A final LF adds no empty line, but empty lines between others are kept: "a\n\nb\n" gives
        // "a", "" and "b". A CR before the LF stays in the line.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

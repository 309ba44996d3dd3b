// Helpers for tests that drive the program's windows: running pending
// events until something happened, answering every modal dialog (message
// boxes and the program's own dialogs) through wx's modal-dialog hook, and
// making picture files.
#pragma once

#include "MessageBoxRecorder.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// Tests that press real keys or click through the X server run only where
// the display is theirs alone: a run of their own, serial, sets
// LUMBREL_EXCLUSIVE_DISPLAY.
inline bool HasExclusiveDisplay()
{
    const char* value = std::getenv("LUMBREL_EXCLUSIVE_DISPLAY");
    return value && *value;
}
#define REQUIRE_EXCLUSIVE_DISPLAY()                                                                          \
    if (!HasExclusiveDisplay())                                                                              \
    GTEST_SKIP() << "needs the display alone: runs in the serial display test"

// Registers every image handler once, as the program does at start.
inline void EnsureImageHandlers()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
}

// Runs pending events until the condition holds; returns the condition.  The
// minute is only a bound for a condition that never comes: a loaded machine
// may take seconds for what an idle one does at once.
inline bool YieldUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    return true;
}

// Runs pending events a few times.
inline void YieldFor(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
}

// Answers every modal dialog shown while it lives, without showing it.
// Message boxes are recorded and answered from `boxAnswers` in order
// (`defaultBoxAnswer` when none is left).  Any other dialog is handed to the
// next function of `dialogs`, which may fill or inspect it and returns the
// result of its modal run; a dialog that no function expects fails the test
// and is cancelled.
class DialogScript : public wxModalDialogHook {
public:
    DialogScript() { Register(); }
    ~DialogScript() override { Unregister(); }
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    std::vector<RecordedBox> boxes;
    std::deque<int> boxAnswers;
    int defaultBoxAnswer = wxID_OK;

    std::deque<std::function<int(wxDialog*)>> dialogs;
    std::vector<wxString> dialogTitles; // of the dialogs other than message boxes

    // Expects one more dialog of that class, handled by the function.
    template <class Dialog> void Expect(std::function<int(Dialog&)> handler)
    {
        dialogs.push_back([handler](wxDialog* dialog) {
            auto* expected = dynamic_cast<Dialog*>(dialog);
            if (!expected) {
                ADD_FAILURE() << "unexpected dialog " << dialog->GetTitle();
                return int(wxID_CANCEL);
            }
            return handler(*expected);
        });
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            boxes.push_back({box->GetCaption(), box->GetMessage(), box->GetMessageDialogStyle()});
            if (boxAnswers.empty())
                return defaultBoxAnswer;
            const int answer = boxAnswers.front();
            boxAnswers.pop_front();
            return answer;
        }
        dialogTitles.push_back(dialog->GetTitle());
        if (dialogs.empty()) {
            ADD_FAILURE() << "no answer for the dialog " << dialog->GetTitle();
            return wxID_CANCEL;
        }
        auto handler = std::move(dialogs.front());
        dialogs.pop_front();
        return handler(dialog);
    }

    void Exit(wxDialog*) override {}
};

// Types the text into the field as key presses would: each character goes
// to the field's key handlers as a character event, and when they let it
// pass it is inserted at the cursor, as the toolkit would do.  Returns the
// number of characters that got in.
inline size_t TypeText(wxTextCtrl* text, const wxString& typed)
{
    size_t inserted = 0;
    for (const wxUniChar character : typed) {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_uniChar = character.GetValue();
        event.m_keyCode = character.GetValue() < 128 ? int(character.GetValue()) : WXK_NONE;
        event.SetEventObject(text);
        event.SetId(text->GetId());
        if (text->ProcessWindowEvent(event) && !event.GetSkipped())
            continue;
        // The toolkit turns Return into a line break.
        text->WriteText(character == wxS('\r') ? wxString(wxS("\n")) : wxString(character));
        ++inserted;
    }
    return inserted;
}

// A picture of four solid quadrants: red top left, green top right, blue
// bottom left, yellow bottom right (the right and lower halves take the odd
// pixel).
inline wxImage QuadrantImage(int width, int height)
{
    wxImage image(width, height);
    const int halfX = width / 2;
    const int halfY = height / 2;
    image.SetRGB(wxRect(0, 0, halfX, halfY), 255, 0, 0);
    image.SetRGB(wxRect(halfX, 0, width - halfX, halfY), 0, 255, 0);
    image.SetRGB(wxRect(0, halfY, halfX, height - halfY), 0, 0, 255);
    image.SetRGB(wxRect(halfX, halfY, width - halfX, height - halfY), 255, 255, 0);
    return image;
}

// A picture of one colour.
inline wxImage SolidImage(int width, int height, unsigned char red, unsigned char green, unsigned char blue)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), red, green, blue);
    return image;
}

// The colour of one pixel as "r,g,b", for readable failures.
inline std::string PixelText(const wxImage& image, int x, int y)
{
    return std::to_string(image.GetRed(x, y)) + "," + std::to_string(image.GetGreen(x, y)) + ","
        + std::to_string(image.GetBlue(x, y));
}

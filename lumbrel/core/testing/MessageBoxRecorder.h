// Answers the message boxes that the code under test shows, and records
// their caption, text and style, without showing anything.
#pragma once

#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

struct RecordedBox {
    wxString caption;
    wxString message;
    long style = 0;
};

class MessageBoxRecorder : public wxModalDialogHook {
public:
    explicit MessageBoxRecorder(int answer = wxID_OK) : m_answer(answer) { Register(); }
    ~MessageBoxRecorder() override { Unregister(); }

    std::vector<RecordedBox> boxes;
    // Called after each recorded box with the number of boxes so far.
    std::function<void(size_t)> onBox;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box) {
            ADD_FAILURE() << "unexpected modal dialog " << dialog->GetTitle();
            return wxID_CANCEL;
        }
        boxes.push_back({box->GetCaption(), box->GetMessage(), box->GetMessageDialogStyle()});
        if (onBox)
            onBox(boxes.size());
        return m_answer;
    }

private:
    int m_answer;
};

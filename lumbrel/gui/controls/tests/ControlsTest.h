// Shared set-up of the control tests: a shown frame to hold the control, the
// model settings reset around each test, and a small model to show.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include "Location.h"
#include "ModelFixture.h"

class ControlTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        m_frame = new wxFrame(nullptr, wxID_ANY, wxS("control test"), wxDefaultPosition, wxSize(600, 400));
    }

    void TearDown() override
    {
        m_frame->Destroy();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        ModelTest::TearDown();
    }

    // A location appended under the parent as the loader does (children in
    // the order they are added here).
    static Location* AddLocation(Location& parent, const char* name, int type = 2, int id = 0)
    {
        auto* location = new Location(type, wxString::FromUTF8(name), id, &parent);
        parent.GetChildren().push_back(location);
        return location;
    }

    wxFrame* m_frame = nullptr;
};

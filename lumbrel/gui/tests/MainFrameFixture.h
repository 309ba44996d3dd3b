// Shared set-up of the main window tests: a copy of the shipped database
// with a small inventory stored through the program's own routines, the
// model settings reset, and the window's controls found by their ids.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/splitter.h>

#include "DatabaseConnection.h"
#include "ItemList.h"
#include "LocationTree.h"
#include "MainFrame.h"
#include "MainFrameIds.h"
#include "MessageBoxRecorder.h"
#include "ModelFixture.h"
#include "TestDatabase.h"
#include "ThumbGridCtrl.h"

// The splitter windows below the window, in creation order (the main
// splitter first).
std::vector<wxSplitterWindow*> Splitters(wxWindow* window);

class MainFrameTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        m_db = std::make_unique<TestDatabase>();
    }

    void TearDown() override
    {
        CloseFrame();
        GetDatabaseConnection().database = DBC::Database();
        m_db.reset();
        ModelTest::TearDown();
    }

    // Stores the fixture inventory: a house with a kitchen (two items, one of
    // them with two photos) and a cellar with a box (one item), a garage
    // (one item), and one item in the recycle bin.
    void StoreInventory();

    // Runs SQL on the detached file.
    void Sql(const std::string& script) { m_db->Run(script); }

    // Builds the main window, answering its message boxes.
    void Start()
    {
        m_boxes = std::make_unique<MessageBoxRecorder>();
        m_frame = new MainFrame(nullptr, wxID_ANY);
    }

    // Closes the window the way its close box does.
    void CloseFrame()
    {
        if (!m_frame)
            return;
        m_frame->Close(false);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        m_frame = nullptr;
    }

    LocationTree* Tree() const { return Find<LocationTree>(ID_LOCATION_TREE); }
    ItemList* List() const { return Find<ItemList>(ID_ITEM_LIST); }
    ThumbGridCtrl* Grid() const { return Find<ThumbGridCtrl>(ID_THUMBNAILS); }

    template <class T> T* Find(int id) const
    {
        return dynamic_cast<T*>(wxWindow::FindWindowById(id, m_frame));
    }

    // The enabled state the frame gives a command now.
    bool Enabled(int id)
    {
        wxUpdateUIEvent event(id);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
        return event.GetSetEnabled() ? event.GetEnabled() : true;
    }

    // Whether the frame left the enabled state of a command alone.
    bool Untouched(int id)
    {
        wxUpdateUIEvent event(id);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
        return !event.GetSetEnabled();
    }

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    MainFrame* m_frame = nullptr;
};

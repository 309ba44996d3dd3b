// The main window as the browsing, moving and editing tests drive it: its
// popup menus are recorded instead of shown (a real popup holds the pointer
// until somebody closes it), its handlers are callable, and every modal
// dialog it shows is answered by a DialogScript.
#pragma once

#include <string>
#include <vector>

#include <wx/menu.h>

#include "ConnectionSettings.h"
#include "DialogTesting.h"
#include "ImagePanel.h"
#include "Item.h"
#include "MainFrameFixture.h"
#include "ThumbGridEvent.h"

// An isql-fb script that makes every update and delete of the table fail
// with "injected failure", or only those of the rows the condition (on
// `old`) picks.
inline std::string FailingTrigger(const std::string& table, const std::string& condition = "1 = 1")
{
    return "create exception e_test 'injected failure';\n"
           "set term ^ ;\n"
           "create trigger t_fail_"
        + table + " for " + table + " before update or delete as begin if (" + condition
        + ") then exception e_test; end ^\n"
          "set term ; ^\n"
          "commit;\n";
}

// One entry of a recorded popup menu.
struct MenuEntry {
    int id;
    wxString label;
    wxString help;
    bool hasBitmap;
};

class BrowsingFrame : public MainFrame {
public:
    using MainFrame::EditItem;
    using MainFrame::MainFrame;
    using MainFrame::MoveSelection;
    using MainFrame::ShowItemMenu;

    // The entries of each popup shown, in order.
    std::vector<std::vector<MenuEntry>> popups;

protected:
    bool DoPopupMenu(wxMenu* menu, int, int) override
    {
        std::vector<MenuEntry> entries;
        for (const wxMenuItem* item : menu->GetMenuItems())
            entries.push_back(
                {item->GetId(), item->GetItemLabel(), item->GetHelp(), item->GetBitmap().IsOk()});
        popups.push_back(entries);
        return true;
    }
};

class BrowsingTest : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        EnsureImageHandlers();
        StoreInventory();
    }

    void TearDown() override
    {
        CloseFrame();
        m_script.reset();
        MainFrameTest::TearDown();
    }

    // Builds the window with every modal dialog answered by the script.
    void StartBrowsing()
    {
        m_script = std::make_unique<DialogScript>();
        m_frame = m_browsing = new BrowsingFrame(nullptr, wxID_ANY);
        ASSERT_TRUE(m_script->boxes.empty());
    }

    // The location of the tree node labelled so.
    Location* Named(const wxString& name)
    {
        for (wxTreeItemId node = Tree()->GetRootItem(); node.IsOk(); node = Tree()->GetNext(node))
            if (Tree()->GetItemText(node) == name)
                return Tree()->GetLocation(node);
        return nullptr;
    }

    // The listed item named so, null when the list does not show it.
    Item* Listed(const wxString& name)
    {
        for (int row = 0; row < List()->GetItemCount(); ++row)
            if (Item* item = List()->GetItemAt(row); item && item->GetProperty(wxS("Name")) == name)
                return item;
        return nullptr;
    }

    // The names of the rows, in order.
    std::vector<wxString> Rows()
    {
        std::vector<wxString> names;
        for (int row = 0; row < List()->GetItemCount(); ++row)
            names.push_back(List()->GetItemText(row, 0));
        return names;
    }

    // Selects the named item in the list, the list having the focus.
    void SelectItem(const wxString& name)
    {
        TreeFocus(false);
        Item* item = Listed(name);
        ASSERT_NE(item, nullptr) << name;
        List()->SelectItem(item);
    }

    // Runs the statement on a connection of its own, as another program
    // on the same database would, and commits it.
    static void RunAsOtherUser(const std::string& sql)
    {
        DBC::Database other = DBC::DatabaseFactory("", GetDatabaseFileName(), GetDatabaseUserName(),
                                                   GetDatabasePassword(), "", "UTF8", "");
        other->Connect();
        DBC::Transaction transaction = DBC::TransactionFactory(other);
        transaction->Start();
        DBC::Statement statement = DBC::StatementFactory(other, transaction);
        statement->Prepare(sql);
        statement->Execute();
        transaction->Commit();
        other->Disconnect();
    }

    wxString SelectedName()
    {
        Item* item = List()->GetSelectedItem();
        return item ? item->GetProperty(wxS("Name")) : wxString(wxS("<none>"));
    }

    std::vector<int> GridSelection()
    {
        const wxArrayInt& selected = Grid()->GetSelections();
        return std::vector<int>(selected.begin(), selected.end());
    }

    wxString Status() { return m_frame->GetStatusBar()->GetStatusText(0); }

    ImagePanel* PhotoPane() { return FindChild<ImagePanel>(m_frame); }

    // The size of the photo in the photo pane; 0 x 0 when it is empty.
    wxSize ShownPhoto()
    {
        const wxImage& image = PhotoPane()->GetImage();
        return image.IsOk() ? image.GetSize() : wxSize(0, 0);
    }

    // Tells the tree it gained or lost the keyboard focus.
    void TreeFocus(bool focused)
    {
        wxFocusEvent event(focused ? wxEVT_SET_FOCUS : wxEVT_KILL_FOCUS, ID_LOCATION_TREE);
        event.SetEventObject(Tree());
        Tree()->GetEventHandler()->ProcessEvent(event);
    }

    // Sends a command of the frame as its menu would.
    bool Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        return m_frame->ProcessWindowEvent(event);
    }

    // Sends a thumbnail grid event for the index as the grid does.
    void GridEvent(wxEventType type, int index)
    {
        ThumbGridEvent event(type, ID_THUMBNAILS);
        event.SetEventObject(Grid());
        event.SetIndex(index);
        Grid()->GetEventHandler()->ProcessEvent(event);
    }

    // Sends a list event for the row (or column) as the list does.
    void ListEvent(wxEventType type, long row, int column = -1)
    {
        wxListEvent event(type, ID_ITEM_LIST);
        event.SetEventObject(List());
        event.m_itemIndex = row;
        event.m_col = column;
        List()->GetEventHandler()->ProcessEvent(event);
    }

    template <class T> static T* FindChild(wxWindow* window)
    {
        if (auto* found = dynamic_cast<T*>(window))
            return found;
        for (wxWindow* child : window->GetChildren())
            if (T* found = FindChild<T>(child))
                return found;
        return nullptr;
    }

    // The message boxes shown so far, each as "caption|message".
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const RecordedBox& box : m_script->boxes)
            texts.push_back((box.caption + wxS("|") + box.message).ToStdString(wxConvUTF8));
        return texts;
    }

    // The first value of the query, read with isql-fb after the window has
    // closed (the program must not be attached).
    std::string Stored(const std::string& query)
    {
        CloseFrame();
        return m_db->Value(query);
    }

    // The SQL condition that picks the item stored with that name.
    static std::string ItemNamed(const std::string& name)
    {
        return "(select item_id from item_property where property_name = 'Name' and property_value = '" + name
            + "')";
    }

    std::unique_ptr<DialogScript> m_script;
    BrowsingFrame* m_browsing = nullptr;
};

/*
 * Fills the test database with a small tree of locations, items and photos, and finds the splitter
 * windows below a window. The model objects are built from the top down and saved through the
 * program's own routines as they are made. StoreInventory opens the shared connection for this and
 * drops it again, so it has to run before the main window is started.
 */
#include "MainFrameFixture.h"

#include "InventoryStore.h"
#include "Item.h"
#include "Location.h"
#include "PhotoEntry.h"

namespace {

Location* NewLocation(Location& parent, int type, const char* name)
{
    auto* location = new Location(type, wxString::FromUTF8(name), 0, &parent);
    // Saved before it joins the parent's children, whereas NewItem adds the item first and then
    // saves it.
    SaveLocation(GetDatabaseConnection().database, location);
    parent.AddChild(location);
    return location;
}

Item* NewItem(Location& location, std::initializer_list<std::pair<const char*, const char*>> properties)
{
    auto* item = new Item(0, &location);
    for (const auto& [name, value] : properties)
        item->SetProperty(wxString::FromUTF8(name), wxString::FromUTF8(value));
    location.AddItem(item);
    SaveItem(GetDatabaseConnection().database, item);
    return item;
}

wxImage Picture(int width, int height, unsigned char red, unsigned char green, unsigned char blue)
{
    // The pixels are left uninitialised because SetRGB fills the whole rectangle next.
    wxImage picture(width, height, false);
    picture.SetRGB(wxRect(0, 0, width, height), red, green, blue);
    return picture;
}

} // namespace

void MainFrameTest::StoreInventory()
{
    DatabaseConnection& connection = GetDatabaseConnection();
    OpenDatabase(connection);
    {
        // The root, like the bin below, is built with its fixed id and not saved here. The block
        // ends before the disconnect, so both are destroyed while the database is still open.
        Location root(0, wxS("My Locations"), 0, nullptr);
        Location* house = NewLocation(root, 1, "House");
        Location* kitchen = NewLocation(*house, 2, "Kitchen");
        Location* cellar = NewLocation(*house, 2, "Cellar");
        Location* box = NewLocation(*cellar, 3, "Box of tools");
        Location* garage = NewLocation(root, 4, "Garage");
        Item* kettle = NewItem(*kitchen,
                               {{"Name", "Kettle"},
                                {"Category", "Other"},
                                {"Quantity", "1"},
                                {"Value", "25.00"},
                                {"Comment", "Electric\nblue handle"},
                                {"Year", "2019"}});
        kettle->SavePhoto(Picture(300, 200, 30, 90, 200), MakeThumbnail(Picture(300, 200, 30, 90, 200)));
        kettle->SavePhoto(Picture(120, 240, 220, 160, 20), MakeThumbnail(Picture(120, 240, 220, 160, 20)));
        NewItem(*kitchen,
                {{"Name", "Toaster"}, {"Category", "Other"}, {"Quantity", "1"}, {"Value", "30.00"}});
        NewItem(*box, {{"Name", "Hammer"}, {"Quantity", "2"}, {"Value", "9.50"}, {"Serial", "H-100"}});
        NewItem(*garage, {{"Name", "Bicycle"}, {"Value", "410.00"}, {"Color", "Red"}, {"Insured", "Acme"}});
        // The recycle bin of the shipped file has id 1.
        Location bin(5, wxS("Recycle bin"), 1, nullptr);
        NewItem(bin, {{"Name", "Broken lamp"}});
    }
    DisconnectDatabase(connection);
    // The handle is emptied as well, so the shared connection keeps no hold on the file when Sql
    // or Start comes next.
    connection.database = DBC::Database();
}

std::vector<wxSplitterWindow*> Splitters(wxWindow* window)
{
    std::vector<wxSplitterWindow*> found;
    if (auto* splitter = dynamic_cast<wxSplitterWindow*>(window))
        found.push_back(splitter);
    // A splitter is added before its children are searched, so an outer one comes before those
    // nested in it.
    for (wxWindow* child : window->GetChildren())
        for (wxSplitterWindow* below : Splitters(child))
            found.push_back(below);
    return found;
}

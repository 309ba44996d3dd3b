#include "ReportFixture.h"

#include "Application.h"
#include "InventoryStore.h"
#include "PhotoStore.h"

#include <wx/button.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/prntbase.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

// The application object names the program's main window; these tests never
// start the program, so they have none.  Weak, so that a test binary which
// links the real main window keeps it.
__attribute__((weak)) wxFrame* CreateMainFrame()
{
    return nullptr;
}

namespace {

// Every test of this binary needs the image handlers (JPEG for photos) that
// the program registers at start.  Printing goes through wxWidgets' own
// PostScript printing, which can write to a file without a print server,
// except in the run of the GTK print tests (LUMBREL_GTK_PRINTING set), which
// keep the program's own print path (the switch cannot be undone).
class ReportsEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        EnsureImageHandlers();
        if (!GtkPrinting())
            wxPrintFactory::SetPrintFactory(new wxNativePrintFactory);
        // It finds no font metric files and says so at every text.
        wxLog::SetLogLevel(wxLOG_Info);
    }
};

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new ReportsEnvironment);

const char* const LampComment = "Brass & \"old\"\nshade  ";

} // namespace

bool GtkPrinting()
{
    const char* value = std::getenv("LUMBREL_GTK_PRINTING");
    return value && *value;
}

Location* FindLocation(Location* root, const wxString& name)
{
    if (root->GetName() == name)
        return root;
    for (Location* child : root->GetChildren())
        if (Location* found = FindLocation(child, name))
            return found;
    return nullptr;
}

Item* FindItem(Location* root, int id)
{
    return root->FindItem(id);
}

void MemoryInventoryTest::SetUp()
{
    ModelTest::SetUp();
    m_root = std::make_unique<Location>(0, wxS("My Locations"), 0, nullptr);
    auto* house = new Location(1, wxS("House"), 1, nullptr);
    auto* kitchen = new Location(2, wxS("Kitchen"), 2, nullptr);
    auto* garage = new Location(2, wxS("Garage"), 3, nullptr);
    auto* bin = new Location(5, wxS("Recycle bin"), 9, nullptr);
    m_root->AddChild(bin);
    m_root->AddChild(house);
    house->AddChild(kitchen);
    house->AddChild(garage);
    AddItem(*kitchen,
            {{"Name", "Lamp"},
             {"Category", "Lighting"},
             {"Comment", LampComment},
             {"Quantity", "1"},
             {"Value", "12.50"}},
            7);
    Item* drill = AddItem(
        *garage, {{"Name", "Drill"}, {"Category", "Tools"}, {"Serial", "SN-1"}, {"Value", "45"}}, 12);
    drill->GetNotes().push_back(ItemNote {wxS("Bought"), wxDateTime(4, wxDateTime::May, 2010), wxS("12.50")});
    drill->GetNotes().push_back(
        ItemNote {wxS("Battery\r\nreplaced"), wxDateTime(2, wxDateTime::Jan, 2011), wxS("3.00")});
    AddItem(*garage, {{"Name", "crate"}, {"Color", "red"}}, 5);
    AddItem(*bin, {{"Name", "Broken cup"}}, 30);
}

void MemoryInventoryTest::TearDown()
{
    m_root.reset();
    ModelTest::TearDown();
}

void InventoryTest::SetUp()
{
    StoreTest::SetUp();
    Exec("update location set id = 9 where id = 1");
    Exec("insert into location (id, type_id, name, parent_id) values (1, 1, 'House', 0)");
    Exec("insert into location (id, type_id, name, parent_id) values (2, 2, 'Kitchen', 1)");
    Exec("insert into location (id, type_id, name, parent_id) values (3, 2, 'Garage', 1)");
    for (const char* item : {"7, 2", "12, 3", "5, 3", "30, 9"})
        Exec(std::string("insert into item (id, location_id) values (") + item + ")");
    for (const char* property :
         {"7, 'Name', 'Lamp'", "7, 'Category', 'Lighting'",
          "7, 'Comment', 'Brass & \"old\"' || ascii_char(10) || 'shade'", "7, 'Quantity', '1'",
          "7, 'Value', '12.50'", "12, 'Name', 'Drill'", "12, 'Category', 'Tools'", "12, 'Serial', 'SN-1'",
          "12, 'Value', '45'", "5, 'Name', 'crate'", "5, 'Color', 'red'", "30, 'Name', 'Broken cup'"})
        Exec(std::string("insert into item_property values (") + property + ")");
    Exec("insert into item_note values (12, '2010-05-04', 'Bought', '12.50')");
    Exec("insert into item_note values (12, '2011-01-02', 'Battery' || ascii_char(13) || ascii_char(10) || "
         "'replaced', '3.00')");
    Exec("set generator gen_item_image_id to 20");
    AddPhoto(12, 40, 30, 255, 0, 0);
    AddPhoto(12, 48, 36, 0, 255, 0);
    AddPhoto(12, 32, 32, 0, 0, 255);

    m_root = std::make_unique<Location>(0, wxS("My Locations"), 0, nullptr);
    LoadLocations(Db(), m_root.get());
    // The loader trims values; the export writes what the model holds.
    FindItem(7)->SetProperty(wxS("Comment"), wxString::FromUTF8(LampComment));
}

void InventoryTest::TearDown()
{
    m_root.reset();
    StoreTest::TearDown();
}

int InventoryTest::AddPhoto(int itemId, int width, int height, unsigned char red, unsigned char green,
                            unsigned char blue)
{
    const wxImage picture = SolidImage(width, height, red, green, blue);
    const wxImage thumbnail = picture.Scale(width / 2, height / 2);
    return StorePhoto(GetDatabaseConnection(), itemId, picture, thumbnail, false);
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ClickButton(wxWindow* window, int id)
{
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(window->FindWindow(id));
    window->ProcessWindowEvent(click);
}

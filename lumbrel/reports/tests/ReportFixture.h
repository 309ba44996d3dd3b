// The inventory that the report and export tests share, built in a copy of
// the shipped database and loaded into the model, or, for tests that need
// no photos, in the model alone:
//   My Locations (0) > House (1) > Kitchen (2), Garage (3); Recycle bin (9)
//   Lamp (7, Kitchen): Category Lighting, Comment "Brass & \"old\"\nshade  ",
//     Quantity 1, Value 12.50
//   Drill (12, Garage): Category Tools, Serial SN-1, Value 45, two notes,
//     photos 21 (40x30 red), 22 (48x36 green), 23 (32x32 blue)
//   crate (5, Garage): Color red
//   Broken cup (30, Recycle bin)
// and the helpers that the dialogs' tests need around it.
#pragma once

#include "StoreFixture.h"

#include "DbTesting.h"
#include "DialogTesting.h"
#include "Item.h"
#include "Location.h"

#include <memory>
#include <string>
#include <vector>

Item* FindItem(Location* root, int id);

// Whether this run prints through the program's own GTK print path rather
// than wxWidgets' PostScript printing (a run of its own).
bool GtkPrinting();
Location* FindLocation(Location* root, const wxString& name);

// The inventory in the model only: no database, no photos.
class MemoryInventoryTest : public ModelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    Item* FindItem(int id) const { return ::FindItem(m_root.get(), id); }
    Location* FindLocation(const wxString& name) const { return ::FindLocation(m_root.get(), name); }

    std::unique_ptr<Location> m_root;
};

// The inventory stored in the database, with Drill's photos.
class InventoryTest : public StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    Item* FindItem(int id) const { return ::FindItem(m_root.get(), id); }
    Location* FindLocation(const wxString& name) const { return ::FindLocation(m_root.get(), name); }

    // Stores a solid-coloured photo for the item; returns its number.
    static int AddPhoto(int itemId, int width, int height, unsigned char red, unsigned char green,
                        unsigned char blue);

    std::unique_ptr<Location> m_root;
};

// The bytes of a file; empty when it cannot be read.
std::string ReadBytes(const std::string& path);

// A path in a new folder of the test's own.
class OutputFolder : public dbtesting::TempFolder {
public:
    wxString Path(const std::string& name) const { return wxString::FromUTF8(File(name)); }
    wxString Root() const { return wxString::FromUTF8(TempFolder::Path()); }
};

// Sends a button click through the window's own event handling, as a click
// on the button with that id would.
void ClickButton(wxWindow* window, int id);

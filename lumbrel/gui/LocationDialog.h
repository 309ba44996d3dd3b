// LocationDialog: the modal dialog that edits one location: its name, its
// description, its type (a small tree of type icons) and, through a
// photos-only item dialog, its photos.  Nothing reaches the location or the
// database before Save, which the caller runs after OK.
//
// Calls the core's SaveLocation, the main window's SetLocationIcons and the
// item dialog.
#pragma once

#include "LocationDialogGUI.h"

class ItemDialog;
class Location;

class LocationDialog : public LocationDialogGUI {
public:
    // The location must outlive the dialog; a new one has its parent set
    // but is not yet among the parent's children.
    LocationDialog(wxWindow* parent, Location* location);
    ~LocationDialog() override;

    // Writes the name, the description and the chosen type into the
    // location, stores it (a new location receives its id), then applies
    // the photo changes confirmed in the photo dialog.  Lets every failure
    // through; when the location could not be stored it gets its earlier
    // name, description and type back.
    void Save();

    // OK: refuses, with a message, a name or description that its column
    // cannot hold; the dialog stays open.
    bool Validate() override;

    // The photo dialog kept since the last confirmed "&Photos", or null.
    ItemDialog* GetPhotoDialog() const { return m_photoDialog; }

    // Handler, public so that tests can call it directly.
    void OnPhotos(wxCommandEvent& event) override;

private:
    Location* m_location;
    ItemDialog* m_photoDialog; // a child window: destroyed with this dialog
};

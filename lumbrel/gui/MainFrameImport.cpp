// The import command of the main window: hands the import of an old
// home-inventory database what it needs of the window (the window itself,
// the selected location, the location chooser and the way to close) and
// runs it.  The import reports its own failures; after the user has stored
// the imported records it closes the program, which starts again on them.
#include "MainFrame.h"

#include "ImportCommand.h"
#include "LocationTree.h"

void MainFrame::OnImportQhi(wxCommandEvent&)
{
    ImportHost host;
    host.parent = this;
    host.selectedLocation = [this] { return m_locationTree->GetSelectedLocation(); };
    host.chooseLocation
        = [this](Location* preselected, const wxString& title) { return ChooseLocation(preselected, title); };
    host.closeProgram = [this] { Close(false); };
    RunQhiImport(host);
}

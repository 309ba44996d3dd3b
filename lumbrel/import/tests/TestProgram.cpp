// What the program's start-up does before the import can run: the entry hook
// that the application object names (the tests never start the program's
// own window) and the image handlers.
#include "Application.h"

#include <gtest/gtest.h>
#include <wx/image.h>

wxFrame* CreateMainFrame()
{
    return nullptr;
}

namespace {

class ImageHandlers : public testing::Environment {
public:
    void SetUp() override
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
            wxInitAllImageHandlers();
    }
};

[[maybe_unused]] testing::Environment* const g_imageHandlers
    = testing::AddGlobalTestEnvironment(new ImageHandlers);

} // namespace

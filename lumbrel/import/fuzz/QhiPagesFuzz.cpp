// libFuzzer target: any bytes as a paged old inventory file, loaded and
// written as import lines.  Nothing may read outside the bytes, loop for
// ever or allocate without bound.
#include "ImportPrompts.h"
#include "QhiPages.h"

#include <wx/init.h>
#include <wx/msgdlg.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class SilentPrompts : public ImportPrompts {
public:
    int Message(const wxString&, const wxString&, long style, wxWindow*) override
    {
        return (style & wxYES_NO) ? wxYES : wxOK;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer initializer;
    SilentPrompts prompts;
    QhiImporter importer(prompts);
    // The first 1024 bytes of a file are never read: put the input after
    // them so that every input byte is a page byte.
    importer.LoadBytes(std::string(1024, '\0') + std::string(reinterpret_cast<const char*>(data), size));
    wxArrayString lines;
    int nextId = -1;
    importer.Import(lines, nextId, 7);
    return 0;
}

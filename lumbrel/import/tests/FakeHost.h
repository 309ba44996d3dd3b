// The main window's part of the import command, recorded: the selected
// location, the location chooser's calls and answer, and closing the
// program.
#pragma once

#include "ImportCommand.h"
#include "Location.h"

#include <utility>
#include <vector>

struct FakeHost {
    Location root {0, wxS(""), 0, nullptr};
    Location* selected = nullptr;
    Location* chosen = nullptr;
    std::vector<std::pair<Location*, wxString>> chooserCalls;
    int closed = 0;

    FakeHost() { chosen = &root; }

    ImportHost Host()
    {
        ImportHost host;
        host.parent = nullptr;
        host.selectedLocation = [this] { return selected; };
        host.chooseLocation = [this](Location* preselected, const wxString& title) {
            chooserCalls.emplace_back(preselected, title);
            return chosen;
        };
        host.closeProgram = [this] { ++closed; };
        return host;
    }
};

// Finds a table's rules in a rendered page by its pixels: a rule is a run of
// pixels that, with their neighbour across the rule, hold at least 0.9 of a
// pixel of black all along.  Gaps between filled cells that a renderer draws
// thinner than a pixel hold less and are not found; text never makes a run
// across a table.
#pragma once

#include <string>
#include <vector>

class wxImage;

// A grey page: 0 is black, 255 white, row after row.
struct GreyPage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

GreyPage GreyFromImage(const wxImage& image);
// A binary PGM file as pdftoppm -gray writes it; empty if unreadable.
GreyPage ReadPgm(const std::string& path);

struct TableRules {
    // The rows of the horizontal rules that run the table's whole width, and
    // the columns of the vertical rules that run its whole height, in order.
    std::vector<int> horizontal;
    std::vector<int> vertical;
    // Horizontal rules cut short (a run of at least half the page's width
    // that does not reach both of the table's sides).
    int broken = 0;
};

TableRules FindTableRules(const GreyPage& page);

/*
 * Reduces a rendered page to grey bytes, from a wxImage or a PGM file, and looks for a table's
 * lines in them. Horizontal lines are found first, from the longest dark run in each pixel row;
 * their outermost ends and their first and last rows then bound the search for vertical lines. A
 * page without horizontal lines therefore yields no vertical ones either.
 */
#include "RuleScan.h"

#include <wx/image.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// Runs from 0 for white to 1 for black. Outside the page counts as white, so Ruled may ask for the
// neighbour past the last row or column.
double Dark(const GreyPage& page, int x, int y)
{
    if (x < 0 || y < 0 || x >= page.width || y >= page.height)
        return 0;
    return (255 - page.pixels[size_t(y) * page.width + x]) / 255.0;
}

// Whether the pixel and the next one across a rule hold a rule's black.
bool Ruled(const GreyPage& page, int x, int y, bool vertical)
{
    // A one-pixel line lying between two pixel rows leaves about half its black in each: two greys
    // of 128 add up to 0.996 and pass, one alone does not.
    return Dark(page, x, y) + (vertical ? Dark(page, x + 1, y) : Dark(page, x, y + 1)) >= 0.9;
}

struct Run {
    int from = 0;
    int to = -1; // inclusive
    int Length() const { return to - from + 1; }
};

Run LongestRun(const GreyPage& page, int y)
{
    Run best, current;
    for (int x = 0; x < page.width; ++x) {
        if (!Ruled(page, x, y, false)) {
            // An empty run starting at the next pixel: its length is x - (x + 1) + 1 = 0.
            current = Run {x + 1, x};
            continue;
        }
        current.to = x;
        if (current.Length() > best.Length())
            best = current;
    }
    return best;
}

} // namespace

GreyPage GreyFromImage(const wxImage& image)
{
    GreyPage page;
    page.width = image.GetWidth();
    page.height = image.GetHeight();
    page.pixels.resize(size_t(page.width) * page.height);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            page.pixels[size_t(y) * page.width + x] = static_cast<unsigned char>(
                (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / 3);
    return page;
}

GreyPage ReadPgm(const std::string& path)
{
    GreyPage page;
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    file >> magic >> page.width >> page.height >> maximum;
    // Skips the single whitespace byte after the maximum; left in, it would shift the pixels by
    // one.
    file.get();
    if (!file || magic != "P5" || maximum != 255 || page.width <= 0 || page.height <= 0)
        return {};
    page.pixels.resize(size_t(page.width) * page.height);
    file.read(reinterpret_cast<char*>(page.pixels.data()), std::streamsize(page.pixels.size()));
    // A file shorter than its header promises fails the read and gives an empty page.
    return file ? page : GreyPage {};
}

TableRules FindTableRules(const GreyPage& page)
{
    TableRules rules;
    // Horizontal rules: rows with a run over half the page, neighbouring
    // rows (a rule between two pixel rows) taken as one.
    std::vector<std::pair<int, Run>> rows;
    for (int y = 0; y < page.height; ++y) {
        const Run run = LongestRun(page, y);
        if (run.Length() < page.width / 2)
            continue;
        if (!rows.empty() && y - rows.back().first == 1) {
            Run& kept = rows.back().second;
            kept.from = std::min(kept.from, run.from);
            kept.to = std::max(kept.to, run.to);
            // Keeping the latest row lets a thick line go on merging: rows 10, 11 and 12 become
            // one entry at 12.
            rows.back().first = y;
            continue;
        }
        rows.push_back({y, run});
    }
    if (rows.empty())
        return rules;
    int left = page.width, right = 0;
    for (const auto& [y, run] : rows) {
        left = std::min(left, run.from);
        right = std::max(right, run.to);
    }
    for (const auto& [y, run] : rows) {
        if (run.from <= left + 1 && run.to >= right - 1)
            rules.horizontal.push_back(y);
        else
            ++rules.broken;
    }
    // Vertical rules: columns ruled from the first horizontal rule to the
    // last.
    const int top = rows.front().first, bottom = rows.back().first;
    // Ruled also looks at x + 1, so a line in column left can already match at left - 1; the merge
    // below makes one entry of both.
    for (int x = std::max(0, left - 1); x <= std::min(page.width - 1, right + 1); ++x) {
        bool whole = true;
        for (int y = top; y <= bottom && whole; ++y)
            whole = Ruled(page, x, y, true);
        if (!whole)
            continue;
        if (rules.vertical.empty() || x - rules.vertical.back() > 1)
            rules.vertical.push_back(x);
        else
            rules.vertical.back() = x;
    }
    return rules;
}

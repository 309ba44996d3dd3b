// The table form's rules drawn as lines on the page, at every scale the
// preview draws it at: rendered on a bitmap as the preview renders a page and
// found again by their pixels.
#include "ReportFixture.h"

#include "HtmlReport.h"
#include "ReportPrinting.h"
#include "ReportRules.h"
#include "RuleScan.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

namespace {

// Five columns, so the tests expect std::size(Titles) + 1 = 6 vertical rules; a title added here
// moves that number with it.
const wxString Titles[]
    = {wxS("Item name"), wxS("Location"), wxS("Serial number"), wxS("Bar code"), wxS("Comment, description")};

wxString TableReport(Location* location)
{
    ReportOptions options;
    options.grouping = ReportOptions::NoGrouping;
    for (const wxString& title : Titles)
        options.titles.Add(title);
    wxArrayString images;
    HtmlReport report(options, images);
    return report.Build(location->GetItems());
}

// The page as the preview draws it: an A4 page of a printer of the
// resolution given, scaled onto a bitmap of the width given.
wxImage RenderPage(const wxString& html, int ppi, int bitmapWidth, int page = 1)
{
    // At 600 ppi this gives 4960 x 7015 printer pixels, and a bitmap 400 wide is then 565 high.
    // The product is taken before the division, since the integer ratio alone would be cut to 1.
    const int pageWidth = int(210 / 25.4 * ppi), pageHeight = int(297 / 25.4 * ppi);
    wxBitmap bitmap(bitmapWidth, bitmapWidth * pageHeight / pageWidth);
    {
        // The inner scope ends the DC before the bitmap is converted, because a bitmap still
        // selected into a wxMemoryDC should not be read.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        ReportPrintout printout(wxS("Rules"));
        printout.SetReportText(html);
        printout.SetDC(&dc);
        printout.SetPageSizePixels(pageWidth, pageHeight);
        printout.SetPageSizeMM(210, 297);
        printout.SetPPIPrinter(ppi, ppi);
        printout.SetPPIScreen(96, 96);
        // The text, DC, page size and resolutions are set before this call so that the layout can
        // be measured with them; drawing the page comes last.
        printout.OnPreparePrinting();
        EXPECT_TRUE(printout.OnPrintPage(page));
    }
    return bitmap.ConvertToImage();
}

// Case matters, and "<TR" does not match a closing "</TR", so a table row counts once.
size_t Count(const wxString& text, const wxString& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != wxString::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class ReportRulesTest : public MemoryInventoryTest {};

} // namespace

TEST_F(ReportRulesTest, EveryRuleIsALineAcrossTheWholeTable)
{
    const wxString html = TableReport(m_root.get());
    const size_t rows = Count(html, wxS("<TR"));
    ASSERT_GE(rows, 3u);
    struct Case {
        int ppi;
        int bitmapWidth; // the cell spacing is ppi / 96 printer pixels
    } const cases[] = {
        {600, 400},  // spacing: 0.5 of a pixel
        {600, 1240}, // 1.5 pixels
        {1200, 500}, // 0.3 of a pixel
        {300, 2480}, // 3 pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ppi << " ppi on " << c.bitmapWidth << " pixels");
        const TableRules rules = FindTableRules(GreyFromImage(RenderPage(html, c.ppi, c.bitmapWidth)));
        // N stacked rows have N + 1 lines, counting those above the first and below the last; the
        // same holds for columns.
        EXPECT_EQ(rules.horizontal.size(), rows + 1);
        EXPECT_EQ(rules.vertical.size(), std::size(Titles) + 1);
        EXPECT_EQ(rules.broken, 0);
    }
}

TEST_F(ReportRulesTest, ATableGoingOnOnTheNextPageIsClosedAndOpenedByRules)
{
    Location* garage = FindLocation(wxS("Garage"));
    // Enough two-line rows to run past the first page; the ids 100 to 219 stay clear of the
    // fixture's 5, 7, 12 and 30.
    for (int number = 0; number < 120; ++number)
        AddItem(*garage, {{"Name", "Box"}, {"Comment", "books\nand papers"}}, 100 + number);
    const wxString html = TableReport(m_root.get());
    for (const int page : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "page " << page);
        const TableRules rules = FindTableRules(GreyFromImage(RenderPage(html, 600, 400, page)));
        // How many rows fit on a page depends on the fonts, so only a lower bound is checked,
        // while the column count stays exact.
        EXPECT_GT(rules.horizontal.size(), 10u);
        EXPECT_EQ(rules.vertical.size(), std::size(Titles) + 1);
        EXPECT_EQ(rules.broken, 0);
    }
}

TEST_F(ReportRulesTest, OnlyThePrintedTableIsMarkedAndTheReportKeepsItsText)
{
    const wxString table = TableReport(m_root.get());
    const wxString ruled = RuleReportTable(table, 5);
    EXPECT_EQ(Count(ruled, wxS("<LUMBRELRULES WIDTH=\"5\">")), 1u);
    // Taking both marks out again must give the input back, which shows that marking inserts text
    // and changes none.
    wxString unmarked = ruled;
    unmarked.Replace(wxS("<LUMBRELRULES WIDTH=\"5\">"), wxString());
    unmarked.Replace(wxS("</LUMBRELRULES>"), wxString());
    EXPECT_EQ(unmarked, table);
    EXPECT_TRUE(ruled.StartsWith(table.Left(table.find(kReportTableOpening))));

    // The block form has no report table to mark, so its text must come back unchanged.
    ReportOptions blocks;
    blocks.tableForm = false;
    blocks.photos = ReportOptions::NoPhotos;
    blocks.titles.Add(Titles[0]);
    wxArrayString images;
    HtmlReport report(blocks, images);
    const wxString itemBlocks = report.Build(m_root->GetItems());
    EXPECT_EQ(RuleReportTable(itemBlocks, 5), itemBlocks);
}

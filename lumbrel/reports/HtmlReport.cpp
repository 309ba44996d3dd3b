/*
 * Turns an item list into one HTML page held in a string. BuildInventoryReport checks the
 * location, hands the image list to ReleaseReportImages and lets an HtmlReport append header,
 * items and footer in turn. The table form gives each item a row and can put group rows between
 * them; the other form writes one block per item. The header and the footer test the same option,
 * so the table opened by one is closed by the other.
 */
#include "HtmlReport.h"

#include "EscapeHtml.h"
#include "Item.h"
#include "Location.h"
#include "ReportImages.h"
#include "ReportTitles.h"
#include "TextTrim.h"

#include <wx/intl.h>
#include <wx/utils.h>

#include <algorithm>
#include <vector>

HtmlReport::HtmlReport(const ReportOptions& options, wxArrayString& imageFiles)
    : m_options(options), m_imageFiles(imageFiles)
{
}

wxString HtmlReport::Build(const ItemPtrList& items)
{
    wxString html;
    WriteHeader(html);

    // A copy: the list is the item list's own and keeps its order.  Items
    // equal by key and name keep the list's order (a stable sort).
    std::vector<Item*> sorted(items.begin(), items.end());
    // Grouping applies to the table form alone; item blocks keep the list's order whatever the
    // grouping option says.
    const bool grouped = m_options.tableForm && m_options.grouping != ReportOptions::NoGrouping;
    if (grouped)
        std::stable_sort(sorted.begin(), sorted.end(),
                         m_options.grouping == ReportOptions::ByCategory ? LessByCategory : LessByLocation);

    // Holds the key of the latest group row. Only neighbouring items are compared, so the sort
    // above is what brings a group together: Books, Books, Tools gives a group row before the
    // first and the third item.
    wxString group;
    bool first = true;
    for (Item* item : sorted) {
        if (m_options.tableForm) {
            if (grouped) {
                const wxString key = m_options.grouping == ReportOptions::ByCategory
                    ? item->GetProperty(wxS("Category"))
                    : (item->GetLocation() ? item->GetLocation()->GetName() : wxString());
                // A new group at every change of the exact text.
                if (key != group) {
                    WriteGroupRow(html, key);
                    group = key;
                }
            }
            WriteTableRow(html, *item);
        } else {
            // Separators go between blocks, not before the first, so three items get two and a
            // printout does not begin with an empty page.
            if (!first)
                html += m_options.separatePages ? wxS("<div style=\"page-break-before:always\"></div>")
                                                : wxS("<BR><BR>");
            WriteItemBlock(html, *item);
        }
        first = false;
    }

    WriteFooter(html);
    return html;
}

void HtmlReport::WriteHeader(wxString& html) const
{
    html += wxS("<HTML><HEAD><TITLE>Inventory list</TITLE><META http-equiv=\"Content-Type\" "
                "content=\"text/html;charset=utf-8\"></HEAD><BODY BGCOLOR=\"white\">");
    if (!m_options.tableForm)
        return;
    html += kReportTableOpening;
    html += wxS("<TR BGCOLOR=\"#CCCCCC\">");
    for (const wxString& title : m_options.titles)
        html += wxS("<TD align=\"center\">") + title + wxS("</TD>");
    html += wxS("</TR>");
}

void HtmlReport::WriteFooter(wxString& html) const
{
    if (m_options.tableForm)
        html += kReportTableClosing;
    html += wxS("</BODY></HTML>");
}

void HtmlReport::WriteGroupRow(wxString& html, const wxString& key) const
{
    // The key is inventory text like any cell value and is escaped as one.
    html += wxString::Format(wxS("<TR BGCOLOR=\"white\"><TD COLSPAN=\"%d\"><B>%s</B></TD></TR>"),
                             static_cast<int>(m_options.titles.size()), EscapeHtml(key, true));
}

void HtmlReport::WriteTableRow(wxString& html, const Item& item) const
{
    html += wxS("<TR BGCOLOR=\"white\">");
    // Cells follow the order of the titles, the same list that made the header row, so values stay
    // under their headings.
    for (const wxString& title : m_options.titles) {
        const wxString value = ReportCellValue(item, title);
        html
            += wxS("<TD valign=top align=\"") + GetColumnAlignment(title) + wxS("\">") + value + wxS("</TD>");
    }
    html += wxS("</TR>");
}

wxString ReportCellValue(const Item& item, const wxString& title)
{
    // The title is first mapped to its property name. Trimming comes before escaping, so it works
    // on the raw text and not on markup.
    return EscapeHtml(TrimTrailingWhitespace(item.GetProperty(GetPropertyForTitle(title))), true);
}

wxString BuildInventoryReport(Location* location, const ReportOptions& options, wxArrayString& imageFiles)
{
    // The error text is returned in place of the page, and the image list is left as it was.
    if (!location)
        return _("ERROR: location not set.");
    wxBusyCursor busy;
    ReleaseReportImages(imageFiles);
    HtmlReport report(options, imageFiles);
    return report.Build(location->GetItems());
}

// The item-block form of the report: one item's heading, photos, property
// table and notes.
#include "HtmlReport.h"

#include "DatabaseConnection.h"
#include "EscapeHtml.h"
#include "Item.h"
#include "NoteDateText.h"
#include "PhotoStore.h"
#include "ReportImages.h"

void HtmlReport::WriteItemBlock(wxString& html, Item& item)
{
    html += wxS("<B><FONT SIZE=\"+1\">") + EscapeHtml(item.GetProperty(wxS("Name")), true)
        + wxS("</B></FONT><BR>");
    WritePhotos(html, item);
    WritePropertyTable(html, item);
    WriteNotes(html, item);
}

// Each photo is stored under its image number and the document refers to it only by name, so the
// stored files must remain until the document has been rendered.
void HtmlReport::WritePhotos(wxString& html, Item& item)
{
    if (m_options.photos == ReportOptions::NoPhotos)
        return;
    for (int index = 0; index < item.GetPhotoCount(); ++index) {
        // A photo whose thumbnail cannot be had has no number to show it by;
        // it is left out.
        if (const ThumbnailEntry* entry = item.GetThumbnail(index)) {
            // The thumbnail is already in the entry, while a full-size photo is read from the
            // database; if that throws, the names stored so far stay in the list for the next
            // release.
            const wxImage picture = m_options.photos == ReportOptions::Thumbnails
                ? entry->thumbnail.ConvertToImage()
                : LoadPhoto(GetDatabaseConnection(), entry->imageNumber);
            const wxString name = StoreReportImage(entry->imageNumber, picture, m_imageFiles);
            html += wxS("<IMG SRC=\"memory:") + name + wxS("\"> &nbsp; ");
        }
        // Ends after index 0, even when that photo was left out.
        if (m_options.photos == ReportOptions::OneLargePhoto)
            break;
    }
    if (item.GetPhotoCount() > 0)
        html += wxS("<br>");
}

// Puts two pairs of title and value side by side, counting from 1: odd numbers open a row, even
// ones close it. With three titles, 1 and 2 share the first row and 3 opens a second, which ends
// with the table.
void HtmlReport::WritePropertyTable(wxString& html, const Item& item) const
{
    html += wxS("<TABLE WIDTH=\"100%\" BORDER=0 CELLSPACING=3 CELLPADDING=3>");
    size_t number = 0;
    for (const wxString& title : m_options.titles) {
        const wxString value = ReportCellValue(item, title);
        ++number;
        if (number % 2 == 1)
            html += wxS("<TR BGCOLOR=\"white\">");
        html += wxS("<TD valign=top BGCOLOR=\"#CCCCCC\">") + title + wxS("</TD><TD valign=top>") + value
            + wxS("</TD>");
        if (number % 2 == 0)
            html += wxS("</TR>");
    }
    html += wxS("</TABLE>");
}

void HtmlReport::WriteNotes(wxString& html, const Item& item) const
{
    // Without notes the heading row is left out too.
    if (!m_options.notes || item.GetNotes().empty())
        return;
    html += wxS("<BR><BR><TABLE WIDTH=\"100%\" BORDER=0 CELLSPACING=3 CELLPADDING=3><TR BGCOLOR=\"#CCCCCC\">"
                "<TD>Date</TD><TD>Notes, changes</TD><TD>Cost</TD></TR>");
    for (const ItemNote& note : item.GetNotes()) {
        // An undated note keeps its row, with an empty date cell.
        html += wxS("<TR BGCOLOR=\"white\"><TD valign=\"top\">") + FormatNoteDate(note.date)
            + wxS("</TD><TD valign=\"top\">") + EscapeHtml(note.description, true)
            + wxS("</TD><TD align=\"right\" valign=\"top\">") + EscapeHtml(note.cost, true)
            + wxS("</TD></TR>");
    }
    html += wxS("</TABLE>");
}

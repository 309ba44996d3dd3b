#include "ReportRules.h"

#include "HtmlReport.h"

#include <wx/dc.h>
#include <wx/html/htmlcell.h>
#include <wx/html/winpars.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const wxString kRulesTag = wxS("LUMBRELRULES");

// A container that draws what it holds and then, over it, the rules of each
// table in it whose filled cells show the table's colour between them.
class RuledContainer : public wxHtmlContainerCell {
public:
    RuledContainer(wxHtmlContainerCell* parent, int minimumWidth)
        : wxHtmlContainerCell(parent), m_minimumWidth(minimumWidth)
    {
    }

    void Draw(wxDC& dc, int x, int y, int viewTop, int viewBottom, wxHtmlRenderingInfo& info) override
    {
        wxHtmlContainerCell::Draw(dc, x, y, viewTop, viewBottom, info);
        DrawRules(dc, this, x + GetPosX(), y + GetPosY(), viewTop, viewBottom);
    }

private:
    // The table's origin is at x, y; the page shows viewTop to viewBottom.
    void DrawRules(wxDC& dc, wxHtmlContainerCell* table, int x, int y, int viewTop, int viewBottom) const;

    int m_minimumWidth;
};

void RuledContainer::DrawRules(wxDC& dc, wxHtmlContainerCell* table, int x, int y, int viewTop,
                               int viewBottom) const
{
    // A table's cells are its child containers; the spacing between them is
    // where the first of them starts.
    const wxColour rule = table->GetBackgroundColour();
    std::vector<wxHtmlCell*> cells;
    int spacing = INT_MAX;
    for (wxHtmlCell* child = table->GetFirstChild(); child; child = child->GetNext()) {
        auto* container = dynamic_cast<wxHtmlContainerCell*>(child);
        if (!container)
            continue;
        DrawRules(dc, container, x + child->GetPosX(), y + child->GetPosY(), viewTop, viewBottom);
        const wxColour fill = container->GetBackgroundColour();
        if (rule.IsOk() && fill.IsOk() && fill != rule) {
            cells.push_back(child);
            spacing = std::min({spacing, child->GetPosX(), child->GetPosY()});
        }
    }
    if (cells.empty() || spacing <= 0)
        return;

    // At least one pixel of the device drawn on (the preview draws the page
    // scaled down).
    double userX = 1, userY = 1, logicalX = 1, logicalY = 1;
    dc.GetUserScale(&userX, &userY);
    dc.GetLogicalScale(&logicalX, &logicalY);
    const double scale = std::min(userX * logicalX, userY * logicalY);
    const double devicePixel = scale > 0 ? 1.0 / scale : 1.0;
    const int width = int(std::ceil(std::max({double(spacing), double(m_minimumWidth), devicePixel})));

    wxPen pen(rule, width);
    pen.SetCap(wxCAP_PROJECTING);
    pen.SetJoin(wxJOIN_MITER);
    dc.SetPen(pen);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (const wxHtmlCell* cell : cells) {
        const int top = y + cell->GetPosY();
        const int bottom = top + cell->GetHeight();
        if (bottom <= viewTop || top >= viewBottom)
            continue;
        // Along the middle of the gaps around the cell; a cell cut by the
        // page's edge is closed by a rule along that edge.
        const int left = x + cell->GetPosX() - spacing / 2;
        const int right = x + cell->GetPosX() + cell->GetWidth() + spacing - spacing / 2;
        const int upper = top >= viewTop ? top - spacing / 2 : viewTop + width / 2;
        const int lower = bottom <= viewBottom ? bottom + spacing - spacing / 2 : viewBottom - width / 2;
        const wxPoint corners[]
            = {{left, upper}, {right, upper}, {right, lower}, {left, lower}, {left, upper}};
        dc.DrawLines(5, corners);
    }
}

// <LUMBRELRULES WIDTH=n>: what the tag holds goes into a ruled container.
class RulesTagHandler : public wxHtmlWinTagHandler {
public:
    wxString GetSupportedTags() override { return kRulesTag; }

    bool HandleTag(const wxHtmlTag& tag) override
    {
        int minimumWidth = 0;
        tag.GetParamAsInt(wxS("WIDTH"), &minimumWidth);
        auto* ruled = new RuledContainer(m_WParser->GetContainer(), minimumWidth);
        ruled->SetAlignHor(m_WParser->GetAlign());
        m_WParser->SetContainer(ruled);
        ParseInner(tag);
        m_WParser->SetContainer(ruled);
        m_WParser->CloseContainer();
        return true;
    }
};

class RulesModule : public wxHtmlTagsModule {
public:
    void FillHandlersTable(wxHtmlWinParser* parser) override { parser->AddTagHandler(new RulesTagHandler); }
};

} // namespace

wxString RuleReportTable(const wxString& html, int minimumWidth)
{
    const size_t start = html.find(kReportTableOpening);
    const size_t end = html.rfind(kReportTableClosing);
    if (start == wxString::npos || end == wxString::npos || end < start)
        return html;
    const size_t after = end + std::strlen(kReportTableClosing);
    return html.substr(0, start) + wxString::Format(wxS("<%s WIDTH=\"%d\">"), kRulesTag, minimumWidth)
        + html.substr(start, after - start) + wxS("</") + kRulesTag + wxS(">") + html.substr(after);
}

void RegisterReportRules()
{
    static RulesModule module;
    static const bool registered = (wxHtmlWinParser::AddModule(&module), true);
    (void)registered;
}

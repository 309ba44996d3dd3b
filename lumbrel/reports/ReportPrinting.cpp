#include "ReportPrinting.h"

#include "PrintMeasuringDC.h"
#include "ReportRules.h"

#include <wx/dcgraph.h>
#include <wx/dcprint.h>

#include <cmath>
#include <memory>

namespace {

// wxHtmlPrintout's own constants: the font size of its pages and the screen
// resolution its pixel sizes refer to.
constexpr int kPrintFontSize = 12;
constexpr double kTypicalScreenDpi = 96.0;
// The narrowest table rule on paper, in points.
constexpr double kMinimumRulePoints = 0.5;

// The title, once the rules' tag is known to the parsers the printout makes.
const wxString& WithReportRules(const wxString& title)
{
    RegisterReportRules();
    return title;
}

} // namespace

ReportPrinting::ReportPrinting(const wxString& name, wxWindow* parent) : wxHtmlEasyPrinting(name, parent) {}

void ReportPrinting::SetPageFooter(const wxString& footer)
{
    m_footer = footer;
    SetFooter(footer, wxPAGE_ALL);
}

wxHtmlPrintout* ReportPrinting::MakePrintout(const wxString& html)
{
    auto* printout = new ReportPrintout(GetName());
    printout->SetStandardFonts(kPrintFontSize);
    printout->SetFooter(m_footer, wxPAGE_ALL);
    printout->SetReportMargins(*GetPageSetupData());
    printout->SetReportText(html);
    return printout;
}

bool ReportPrinting::PrintReport(const wxString& html)
{
    std::unique_ptr<wxHtmlPrintout> printout(MakePrintout(html));
    return DoPrint(printout.get());
}

bool ReportPrinting::PreviewReport(const wxString& html)
{
    // The preview owns both.
    return DoPreview(MakePrintout(html), MakePrintout(html));
}

ReportPrintout::ReportPrintout(const wxString& title) : wxHtmlPrintout(WithReportRules(title)) {}

void ReportPrintout::SetReportMargins(const wxPageSetupDialogData& setup)
{
    SetMargins(setup);
    m_marginLeft = float(setup.GetMarginTopLeft().x);
    m_marginRight = float(setup.GetMarginBottomRight().x);
}

void ReportPrintout::SetReportText(const wxString& html)
{
    m_html = html;
    SetHtmlText(html);
}

template <class Step> auto ReportPrintout::OnDC(wxDC& dc, Step step)
{
    wxDC* own = GetDC();
    SetDC(&dc);
    struct Restore {
        ReportPrintout* printout;
        wxDC* dc;
        ~Restore() { printout->SetDC(dc); }
    } restore {this, own};
    return step();
}

template <class Step> auto ReportPrintout::OnDrawingDC(Step step)
{
    auto* printer = dynamic_cast<wxPrinterDC*>(GetDC());
    if (!printer)
        return step();
    wxGCDC graphics(*printer);
    return OnDC(graphics, step);
}

void ReportPrintout::MeasureWidth(int ppiPrinterY, int& reportWidth, int& printableWidth)
{
    int pageWidth = 0, pageHeight = 0, mmWidth = 0, mmHeight = 0, ppiScreenX = 0, ppiScreenY = 0;
    GetPageSizePixels(&pageWidth, &pageHeight);
    GetPageSizeMM(&mmWidth, &mmHeight);
    GetPPIScreen(&ppiScreenX, &ppiScreenY);
    wxDC* dc = GetDC();
    int dcWidth = 0, dcHeight = 0;
    dc->GetSize(&dcWidth, &dcHeight);
    dc->SetUserScale(double(dcWidth) / pageWidth, double(dcHeight) / pageHeight);
    const double pixelsPerMm = double(pageWidth) / mmWidth;
    printableWidth = int(pixelsPerMm * (mmWidth - m_marginLeft - m_marginRight));
    wxHtmlDCRenderer renderer;
    renderer.SetDC(dc, ppiPrinterY / kTypicalScreenDpi, double(ppiPrinterY) / (ppiScreenY > 0 ? ppiScreenY : 96));
    renderer.SetStandardFonts(kPrintFontSize);
    renderer.SetSize(printableWidth, pageHeight);
    renderer.SetHtmlText(m_html);
    reportWidth = renderer.GetTotalWidth();
}

void ReportPrintout::OnPreparePrinting()
{
    // The resolution the printer gave, kept over a second preparation.
    int ppiX = 0, ppiY = 0;
    GetPPIPrinter(&ppiX, &ppiY);
    if (m_ppiY == 0 || ppiY != int(std::floor(m_ppiY * m_scale))) {
        m_ppiX = ppiX;
        m_ppiY = ppiY;
    }
    m_scale = 1.0;
    SetPPIPrinter(m_ppiX, m_ppiY);
    // Printing and the preview lay the pages out alike, whatever they draw
    // on.
    int pageWidth = 0, pageHeight = 0;
    GetPageSizePixels(&pageWidth, &pageHeight);
    PrintMeasuringDC layout(wxSize(pageWidth, pageHeight),
                            wxSize(m_ppiX > 0 ? m_ppiX : 72, m_ppiY > 0 ? m_ppiY : 72));
    OnDC(layout, [this] {
        // A report wider than the paper is drawn at a lower resolution, so
        // that it is laid out on a wider page and shrinks to the paper's
        // width; a table's narrowest form does not shrink in proportion, so
        // the width is measured again.
        if (!m_html.empty() && m_ppiY > 0) {
            for (int round = 0; round < 4; ++round) {
                const int ppi = int(std::floor(m_ppiY * m_scale));
                int reportWidth = 0, printableWidth = 0;
                MeasureWidth(ppi, reportWidth, printableWidth);
                if (reportWidth <= printableWidth || reportWidth <= 0)
                    break;
                m_scale *= double(printableWidth) / reportWidth * 0.99;
            }
            SetPPIPrinter(int(std::floor(m_ppiX * m_scale)), int(std::floor(m_ppiY * m_scale)));
        }
        // The page is laid out in the printer's pixels, whatever the scale.
        SetHtmlText(RuleReportTable(m_html, int(std::ceil(m_ppiY * kMinimumRulePoints / 72.0))));
        wxHtmlPrintout::OnPreparePrinting();
    });
}

bool ReportPrintout::OnPrintPage(int page)
{
    return OnDrawingDC([this, page] { return wxHtmlPrintout::OnPrintPage(page); });
}

void ReportPrintout::GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo)
{
    wxHtmlPrintout::GetPageInfo(minPage, maxPage, selPageFrom, selPageTo);
    // Not counted yet: no range chosen, all pages.
    if (*selPageTo < *selPageFrom) {
        *selPageFrom = 0;
        *selPageTo = 0;
    }
}

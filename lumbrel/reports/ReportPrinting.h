// Printing and previewing the report through wxWidgets' HTML printing, with
// what the toolkit's own print path needs on top of it:
// - the report is drawn through a graphics context on the printer's cairo
//   surface: the GTK printer DC paints a cell's background colour over the
//   whole page with an operator that PDF and PostScript cannot carry, so the
//   page became one picture without text (cells empty, the lower half
//   black);
// - a report wider than the printable width is scaled down to it, on every
//   paper, instead of being cut at the right edge;
// - the table form's rules are drawn as lines (ReportRules.h);
// - printing and the preview lay the pages out alike, on a DC that measures
//   text as the printer does (PrintMeasuringDC.h), so that the preview
//   counts the pages that are printed;
// - the print dialog offers all pages: before the pages are counted the
//   printout asks for none in particular (wxHtmlPrintout asked for page 1
//   to -1, which the GTK dialog takes as "Pages: 1").
// Calls wxWidgets only.
#pragma once

#include <wx/html/htmprint.h>

class ReportPrinting : public wxHtmlEasyPrinting {
public:
    ReportPrinting(const wxString& name, wxWindow* parent);

    // The footer of every page (the page number texts of wxHtmlPrintout).
    void SetPageFooter(const wxString& footer);

    // As PrintText and PreviewText of wxHtmlEasyPrinting, with the report's
    // printouts.
    bool PrintReport(const wxString& html);
    bool PreviewReport(const wxString& html);

private:
    // A printout as wxHtmlEasyPrinting makes them, with the report's fonts
    // (the standard ones), footer and margins.
    wxHtmlPrintout* MakePrintout(const wxString& html);

    wxString m_footer;
};

// One printout of the report; public for tests that print it on a DC.
class ReportPrintout : public wxHtmlPrintout {
public:
    explicit ReportPrintout(const wxString& title);

    void SetReportMargins(const wxPageSetupDialogData& setup);
    void SetReportText(const wxString& html);

    void OnPreparePrinting() override;
    bool OnPrintPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) override;

    // The factor the report was scaled by to fit the width (1: it fitted).
    double GetFitScale() const { return m_scale; }

private:
    // Runs the step with the printout drawing on the DC given.
    template <class Step> auto OnDC(wxDC& dc, Step step);
    // Runs the step on a graphics context over the printer's surface when
    // printing to a printer DC, else on the DC as it is (preview, PostScript).
    template <class Step> auto OnDrawingDC(Step step);
    // The report's width and the printable width, in the units wxHtmlPrintout
    // lays the page out in, at the printer resolution given.
    void MeasureWidth(int ppiPrinterY, int& reportWidth, int& printableWidth);

    wxString m_html;
    float m_marginLeft = 25.2f;
    float m_marginRight = 25.2f;
    int m_ppiX = 0;
    int m_ppiY = 0;
    double m_scale = 1.0;
};

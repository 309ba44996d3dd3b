// Printing through the toolkit's own print path (GTK and cairo), into a PDF
// file as the print dialog's "Print to File" writes it, read back with
// pdftotext: the printed pages carry the report's text, every page is
// printed unless the user chose fewer, and the table fits the paper's width.
#include "ReportFixture.h"

#include "PrintDialog.h"
#include "ReportImages.h"
#include "RuleScan.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/gtk/print.h>
#include <wx/modalhook.h>
#include <wx/prntbase.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cctype>

namespace {

class PrintProbe : public PrintDialog {
public:
    using PrintDialog::m_imageFiles;
    using PrintDialog::m_printing;
    using PrintDialog::PrintDialog;
    static constexpr int kPreviewButton = ID_PREVIEW_BUTTON;
    using PrintDialogGUI::m_groupRadioBox;
    using PrintDialogGUI::m_itemsRadio;
    using PrintDialogGUI::m_notesCheck;
    using PrintDialogGUI::m_propertyList;
    using PrintDialogGUI::m_tableRadio;
};

// The text of a PDF file without white space (the layout's spaces and line
// breaks say nothing here), and its number of pages.
struct PdfText {
    std::string text;
    int pages = 0;
};

// Whether the file is a PDF file written to its end.
bool PdfComplete(const std::string& path)
{
    const std::string bytes = ReadBytes(path);
    return bytes.size() > 8 && bytes.find("%%EOF", bytes.size() - 8) != std::string::npos;
}

PdfText ReadPdf(const std::string& path)
{
    PdfText result;
    int code = 0;
    result.text = dbtesting::RunProgram({"pdftotext", "-layout", path, "-"}, &code);
    EXPECT_EQ(code, 0) << result.text;
    std::erase_if(result.text, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    const std::string info = dbtesting::RunProgram({"pdfinfo", path}, &code);
    const size_t pages = info.find("Pages:");
    if (pages != std::string::npos)
        result.pages = std::stoi(info.substr(pages + 6));
    return result;
}

// Records the message boxes, answering Cancel, and lets every other dialog
// run: the toolkit's print dialog passes the modal hook also when it is not
// shown.
class BoxRecorder : public wxModalDialogHook {
public:
    BoxRecorder() { Register(); }
    ~BoxRecorder() override { Unregister(); }
    std::vector<wxString> boxes;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box)
            return wxID_NONE;
        boxes.push_back(box->GetMessage());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

} // namespace

class GtkPrintTest : public InventoryTest {
protected:
    void SetUp() override
    {
        if (!GtkPrinting())
            GTEST_SKIP() << "runs in the GTK print test of its own";
        InventoryTest::SetUp();
        // Only the toolkit's file printer: no print server is asked.
        g_object_set(gtk_settings_get_default(), "gtk-print-backends", "file", nullptr);
        m_dialog = std::make_unique<PrintProbe>(nullptr);
        m_dialog->SetLocation(m_root.get());
    }

    void TearDown() override
    {
        if (!m_dialog)
            return;
        ReleaseReportImages(m_dialog->m_imageFiles);
        m_dialog.reset();
        InventoryTest::TearDown();
    }

    // Prints as Print does when the user takes the print dialog's
    // "Print to File" (PDF) on the paper and presses Print; the boxes shown
    // meanwhile are recorded.
    PdfText PrintToPdf(wxPaperSize paper)
    {
        const std::string path = m_folder.File("report.pdf");
        wxPrintData* data = m_dialog->m_printing.GetPrintData();
        data->SetPrinterName(wxS("Print to File"));
        data->SetPaperId(paper);
        auto* native = static_cast<wxGtkPrintNativeData*>(data->GetNativeData());
        GtkPrintSettings* settings = native->GetPrintConfig();
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, ("file://" + path).c_str());
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        std::filesystem::remove(path);
        // The user presses Print once the dialog has found the printer.
        int answered = 0;
        int ticks = 0;
        wxTimer user;
        user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // A dialog that never finds the printer is cancelled after a
            // minute: the test fails instead of waiting for ever.
            const bool giveUp = ++ticks > 1200;
            GList* windows = gtk_window_list_toplevels();
            for (GList* node = windows; node; node = node->next) {
                GtkWidget* window = GTK_WIDGET(node->data);
                if (!GTK_IS_DIALOG(window) || !gtk_widget_get_visible(window))
                    continue;
                GtkWidget* print = gtk_dialog_get_widget_for_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
                if (giveUp) {
                    gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
                    break;
                }
                if (print && gtk_widget_is_sensitive(print)) {
                    ++answered;
                    gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
                    break;
                }
            }
            g_list_free(windows);
        });
        user.Start(50);
        ClickButton(m_dialog.get(), wxID_PRINT);
        user.Stop();
        EXPECT_EQ(answered, 1);
        // The toolkit's file printer writes the job out from the event loop,
        // after printing returned.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!PdfComplete(path) && std::chrono::steady_clock::now() < deadline) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
        return ReadPdf(path);
    }

    // Opens the preview as Preview does; returns the number of pages it
    // counts and closes it.
    int PreviewPages()
    {
        ClickButton(m_dialog.get(), PrintProbe::kPreviewButton);
        for (wxWindow* window : wxTopLevelWindows) {
            auto* frame = dynamic_cast<wxPreviewFrame*>(window);
            if (!frame || frame->IsBeingDeleted())
                continue;
            // The page count the preview shows once it has drawn its first
            // page, as its first painting does.
            wxPrintPreviewBase* preview = frame->GetControlBar()->GetPrintPreview();
            EXPECT_TRUE(preview->RenderPage(1));
            const int pages = preview->GetMaxPage();
            frame->Destroy();
            wxTheApp->ProcessIdle();
            return pages;
        }
        ADD_FAILURE() << "no preview";
        return 0;
    }

    void ItemBlocks()
    {
        m_dialog->m_itemsRadio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, m_dialog->m_itemsRadio->GetId());
        event.SetEventObject(m_dialog->m_itemsRadio);
        m_dialog->ProcessWindowEvent(event);
    }

    static void ExpectAll(const PdfText& pdf, std::initializer_list<const char*> wanted)
    {
        for (const char* text : wanted)
            EXPECT_NE(pdf.text.find(text), std::string::npos) << text << " not in " << pdf.text;
    }

    OutputFolder m_folder;
    std::unique_ptr<PrintProbe> m_dialog;
};

TEST_F(GtkPrintTest, ItemBlocksPrintEveryPageWithTheirPropertiesAndNotes)
{
    ItemBlocks();
    m_dialog->m_notesCheck->SetValue(true);
    BoxRecorder boxes;
    const PdfText pdf = PrintToPdf(wxPAPER_A4);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(pdf.pages, 3);
    ExpectAll(pdf, {"Page1of3", "Page2of3", "Page3of3", "crate", "Garage", "Drill", "SN-1", "Lamp", "Kitchen",
                    "Brass&\"old\"", "shade", "Itemname", "Serialnumber", "Comment,description", "Bought",
                    "Battery", "replaced", "12.50", "3.00", "05/04/10", "01/02/11"});
}

TEST_F(GtkPrintTest, TheTableFitsTheWidthOfA4AndLetter)
{
    m_dialog->m_propertyList->Check(9); // "Value": six columns
    // A serial number without a break point makes the table wider than the
    // paper.
    const std::string serial = "SERIAL-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    FindItem(5)->SetProperty(wxS("Serial"), wxString::FromUTF8(serial));
    for (const wxPaperSize paper : {wxPAPER_A4, wxPAPER_LETTER}) {
        BoxRecorder boxes;
        const PdfText pdf = PrintToPdf(paper);
        // No question whether to print it cut.
        EXPECT_TRUE(boxes.boxes.empty()) << (boxes.boxes.empty() ? wxString() : boxes.boxes[0]);
        EXPECT_EQ(pdf.pages, 1);
        // (Narrow columns wrap their titles and texts into lines of words.)
        ExpectAll(pdf, {"Page1of1", "Item", "name", "Location", "Serial", "number", "Bar", "code", "Comment,",
                        "description", "Value", "crate", "Garage", "Lighting", "Lamp", "Kitchen", "Brass&",
                        "\"old\"", "shade",
                        "Tools", "Drill", "SN-1", "45", "12.50", serial.c_str()});
    }
}

TEST_F(GtkPrintTest, TheTablesRulesAreLinesThatAViewerShowsWhole)
{
    m_dialog->m_groupRadioBox->SetSelection(2); // no group rows across the columns
    const wxString html = m_dialog->BuildHtml();
    size_t rows = 0;
    for (size_t at = html.find(wxS("<TR")); at != wxString::npos; at = html.find(wxS("<TR"), at + 1))
        ++rows;
    ASSERT_GE(rows, 2u);
    const PdfText pdf = PrintToPdf(wxPAPER_A4);
    ASSERT_EQ(pdf.pages, 1);
    // As a viewer shows the page at about half its size on screen: the
    // cell spacing is then half a pixel wide.
    for (const int dpi : {50, 72}) {
        SCOPED_TRACE(testing::Message() << dpi << " dpi");
        int code = 0;
        const std::string prefix = m_folder.File("page-" + std::to_string(dpi));
        const std::string output = dbtesting::RunProgram(
            {"pdftoppm", "-gray", "-r", std::to_string(dpi), "-singlefile", m_folder.File("report.pdf"), prefix},
            &code);
        ASSERT_EQ(code, 0) << output;
        const TableRules rules = FindTableRules(ReadPgm(prefix + ".pgm"));
        EXPECT_EQ(rules.horizontal.size(), rows + 1);
        EXPECT_EQ(rules.vertical.size(), 6u); // the five checked properties
        EXPECT_EQ(rules.broken, 0);
    }
}

TEST_F(GtkPrintTest, ThePreviewCountsThePagesThatArePrinted)
{
    // Texts the report's fonts may lack or cannot break: emoji, CJK,
    // combining marks, a long word; many items and long notes.
    const char* const texts[] = {
        "\xF0\x9F\x93\xA6 box \xF0\x9F\x94\xA7\xF0\x9F\x94\xA8 tools \xE2\x9C\x82\xEF\xB8\x8F",
        "\xE5\x8F\x8E\xE7\xB4\x8D\xE7\xAE\xB1 \xE5\xB7\xA5\xE5\x85\xB7\xE7\xAE\xB1 \xED\x95\x9C\xEA\xB8\x80",
        "Cafe\xCC\x81 n\xCC\x83o\xCC\x88 a\xCC\x8A\xCC\x81\xCC\x83 Z\xCD\x91\xCD\x8B\xCD\x92",
        "Supercalifragilisticexpialidocious-Donaudampfschifffahrtsgesellschaftskapitaenswitwe-0123456789",
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
    };
    Location* garage = FindLocation(wxS("Garage"));
    for (int number = 0; number < 60; ++number) {
        const wxString text = wxString::FromUTF8(texts[number % std::size(texts)]);
        const std::string name = (text + wxString::Format(wxS(" %d"), number)).utf8_string();
        const std::string comment = (text + wxS(" ") + text + wxS(" ") + text).utf8_string();
        Item* item = AddItem(*garage, {{"Name", name.c_str()}, {"Comment", comment.c_str()}}, 1000 + number);
        for (int note = 0; note < number % 4; ++note)
            item->GetNotes().push_back(ItemNote {text + wxS(" ") + text, wxDateTime(1, wxDateTime::Feb, 2012),
                                                 wxS("1.00")});
    }
    for (const bool table : {true, false}) {
        if (!table) {
            ItemBlocks();
            m_dialog->m_notesCheck->SetValue(true);
        }
        SCOPED_TRACE(table ? "table" : "item blocks");
        const PdfText pdf = PrintToPdf(wxPAPER_A4);
        EXPECT_GT(pdf.pages, 1);
        EXPECT_EQ(PreviewPages(), pdf.pages);
    }
}

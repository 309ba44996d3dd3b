/*
 * Runs the decoder over a table of texts. It replaces "0x" and two hex digits by the character
 * with that code, in place and from left to right. At the first bad sequence it stops, returns
 * false, shows one box and fills the failure text, while the replacements made before that point
 * remain.
 */
#include <gtest/gtest.h>

#include "HexSequences.h"
#include "MessageBoxRecorder.h"

TEST(DecodeHexSequences, DecodesAndRefusesSequences)
{
    struct Case {
        wxString text;
        bool ok;
        wxString result;  // the text afterwards
        wxString caption; // of the one box shown, empty for none
        wxString boxMessage;
    };
    // In "0x41 0xZZ 0x42" the first sequence is decoded, the second stops the work and the third
    // stays as it is, giving "A 0xZZ 0x42". The box names just the bad sequence, but for one cut
    // short by the end of the text it shows the whole text as changed so far. Signs and blanks,
    // which number parsers often accept, do not count as digits.
    const Case cases[] = {
        {wxS("plain text"), true, wxS("plain text"), {}, {}},
        {wxS("O0x27Brien"), true, wxS("O'Brien"), {}, {}},
        {wxS("0x410x42"), true, wxS("AB"), {}, {}},
        {wxS("0xe90xFF"), true, wxString(wxUniChar(0xE9)) + wxUniChar(0xFF), {}, {}},
        // A replacement that forms "0x" with its neighbour is not decoded again.
        {wxS("0x30x41"), true, wxS("0x41"), {}, {}},
        {wxS("0x41 abc0x4"), false, wxS("A abc0x4"), wxS("Invalid hex sequence"), wxS("A abc0x4")},
        {wxS("end 0x"), false, wxS("end 0x"), wxS("Invalid hex sequence"), wxS("end 0x")},
        {wxS("0x41 0xZZ 0x42"), false, wxS("A 0xZZ 0x42"), wxS("Cannot convert hex sequence"), wxS("0xZZ")},
        {wxS("0x-1"), false, wxS("0x-1"), wxS("Cannot convert hex sequence"), wxS("0x-1")},
        {wxS("0x+f"), false, wxS("0x+f"), wxS("Cannot convert hex sequence"), wxS("0x+f")},
        {wxS("0x f"), false, wxS("0x f"), wxS("Cannot convert hex sequence"), wxS("0x f")},
        {wxS("a0x00b"), false, wxS("a0x00b"), wxS("Cannot convert hex sequence"), wxS("0x00")},
        {wxS("0X41"), true, wxS("0X41"), {}, {}},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so that the count of boxes below belongs to this text
        // alone.
        MessageBoxRecorder recorder;
        wxString text = c.text;
        wxString failure;
        EXPECT_EQ(DecodeHexSequences(text, &failure), c.ok) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
        if (c.caption.empty()) {
            EXPECT_TRUE(recorder.boxes.empty()) << c.text;
            EXPECT_TRUE(failure.empty()) << c.text;
        } else {
            ASSERT_EQ(recorder.boxes.size(), 1u) << c.text;
            EXPECT_EQ(recorder.boxes[0].caption, c.caption) << c.text;
            EXPECT_EQ(recorder.boxes[0].message, c.boxMessage) << c.text;
            // The failure text has to begin with the caption; what follows it is left open here.
            EXPECT_TRUE(failure.StartsWith(c.caption)) << failure;
        }
    }
}

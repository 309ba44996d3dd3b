// The program's pictures: each has the size, colour count and characters
// per pixel its use asks for, a transparent first colour, loads as a
// bitmap, and no two are the same.
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <wx/bitmap.h>

#include "Images.h"

namespace {

struct Picture {
    const char* name;
    const char* const* data;
    int width, height, colours, charsPerPixel;
};

const Picture pictures[] = {
    {"star16", star16_xpm, 16, 16, 15, 1},
    {"page16", page16_xpm, 16, 16, 110, 2},
    {"pages24", pages24_xpm, 22, 24, 231, 2},
    {"cross16", cross16_xpm, 16, 16, 37, 1},
    {"cross24", cross24_xpm, 24, 24, 54, 1},
    {"download16", download16_xpm, 16, 16, 147, 2},
    {"power16", power16_xpm, 16, 16, 134, 2},
    {"magnifier16", magnifier16_xpm, 16, 16, 60, 1},
    {"helppage16", helppage16_xpm, 16, 16, 134, 2},
    {"house16", house16_xpm, 16, 16, 104, 2},
    {"houseadd24", houseadd24_xpm, 24, 24, 245, 2},
    {"checklist24", checklist24_xpm, 24, 24, 256, 2},
    {"housemove16", housemove16_xpm, 16, 16, 123, 2},
    {"housemove24", housemove24_xpm, 24, 24, 229, 2},
    {"blankpage14", blankpage14_xpm, 14, 16, 97, 2},
    {"pageadd24", pageadd24_xpm, 24, 24, 230, 2},
    {"printer16", printer16_xpm, 16, 16, 102, 2},
    {"printer24", printer24_xpm, 24, 24, 237, 2},
    {"pencil14", pencil14_xpm, 14, 16, 104, 2},
    {"pencil24", pencil24_xpm, 24, 24, 225, 2},
    {"cycle16", cycle16_xpm, 16, 16, 49, 1},
    {"floppy16", floppy16_xpm, 16, 16, 137, 2},
    {"stop16", stop16_xpm, 16, 16, 104, 2},
    {"picture24", picture24_xpm, 24, 24, 167, 2},
    {"cubes16", cubes16_xpm, 16, 16, 80, 1},
    {"sheet16", sheet16_xpm, 16, 16, 32, 1},
    {"box16", box16_xpm, 16, 16, 117, 2},
    {"brick16", brick16_xpm, 16, 16, 72, 1},
    {"bin16", bin16_xpm, 16, 16, 142, 2},
    {"cubes32", cubes32_xpm, 32, 32, 10, 1},
};

// The whole picture as one text: header, colours and pixel rows.
std::string Whole(const Picture& picture)
{
    // The line count comes from the table, not from the data: star16 has 1 + 15 + 16 = 32 lines. A
    // wrong colour count or height in the table would make the loop stop early or read past the
    // end.
    std::string text;
    for (int line = 0; line < 1 + picture.colours + picture.height; ++line)
        text += std::string(picture.data[line]) + "\n";
    return text;
}

} // namespace

TEST(Images, EachHasItsHeaderAndLoads)
{
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const std::string header = std::to_string(picture.width) + " " + std::to_string(picture.height) + " "
            + std::to_string(picture.colours) + " " + std::to_string(picture.charsPerPixel);
        // The std::string operand makes this a comparison of text, not of pointers.
        EXPECT_EQ(picture.data[0], header);
        const std::string first = picture.data[1];
        // A colour line starts with its key, charsPerPixel characters long, so cutting off that
        // many leaves the definition, which must be the transparent one.
        EXPECT_EQ(first.substr(picture.charsPerPixel), " c None");
        for (int row = 0; row < picture.height; ++row)
            EXPECT_EQ(std::strlen(picture.data[1 + picture.colours + row]),
                      static_cast<size_t>(picture.width * picture.charsPerPixel));
        const wxBitmap bitmap(picture.data);
        // Stops at the first picture that does not load, because the size check below needs a
        // valid bitmap.
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetSize(), wxSize(picture.width, picture.height));
    }
}

TEST(Images, NoTwoAreTheSame)
{
    std::set<std::string> seen;
    // Inserting a text that is already in the set gives false, so the name reported is that of the
    // later picture of an equal pair.
    for (const Picture& picture : pictures)
        EXPECT_TRUE(seen.insert(Whole(picture)).second) << picture.name;
}

TEST(Images, TheBrickIsDrawnInGreysOnly)
{
    for (int line = 2; line <= 72; ++line) {
        const std::string colour = brick16_xpm[line];
        // Keeps the six hex digits after the last '#'. A grey has equal red, green and blue pairs,
        // as in 5A5A5A.
        const std::string rgb = colour.substr(colour.rfind('#') + 1);
        EXPECT_EQ(rgb.substr(0, 2), rgb.substr(2, 2)) << colour;
        EXPECT_EQ(rgb.substr(2, 2), rgb.substr(4, 2)) << colour;
    }
}

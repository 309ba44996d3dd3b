/*
 * Builds the tag bitmap from XPM data compiled into the program, so no picture file is needed at
 * run time.
 */
#include "ThumbGridTagImage.h"

namespace {
// 10 by 10, black on transparent.
const char* const tagTickXpm[] = {
    "10 10 2 1",  ". c Gray0",  "  c None",   "          ", "        ..", "       ...", "      ... ",
    "..   ...  ", "... ...   ", " .....    ", "  ...     ", "   .      ", "          ",
};
} // namespace

wxBitmap MakeThumbGridTagBitmap()
{
    return wxBitmap(tagTickXpm);
}

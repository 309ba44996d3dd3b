#pragma once
// Style bits, drawing states and modifier flags of the thumbnail grid.

// Window style bits of ThumbGridCtrl.
enum {
    // Ctrl and Shift extend the selection; without it every click selects one item.
    THUMBGRID_MULTIPLE_SELECTION = 0x10,
    // The file name is drawn under the picture.
    THUMBGRID_SHOW_LABELS = 0x20,
    // Accepted for compatibility; it has no effect.
    THUMBGRID_UNUSED_STYLE = 0x40,
    // The upper-cased extension is drawn above the picture.
    THUMBGRID_SHOW_EXTENSIONS = 0x80
};

// Drawing state handed to ThumbGridItem::Draw and ThumbGridItem::DrawBackground.
enum {
    THUMBGRID_DRAW_SELECTED = 1,
    THUMBGRID_DRAW_TAGGED = 2,
    THUMBGRID_DRAW_CTRL_FOCUSED = 4,
    THUMBGRID_DRAW_FOCUS_ITEM = 8
};

// Modifier keys held during a click or key press, carried by ThumbGridEvent.
enum { THUMBGRID_FLAG_SHIFT = 1, THUMBGRID_FLAG_CTRL = 2, THUMBGRID_FLAG_ALT = 4 };

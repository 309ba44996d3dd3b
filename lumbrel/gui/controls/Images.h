// The program's pictures: XPM data compiled into the program, drawn by
// images/draw_images.py.  Menus, tools, the location tree's type icons and
// the window icons build their bitmaps from these arrays.
#pragma once

extern const char* const bin16_xpm[];
extern const char* const blankpage14_xpm[];
extern const char* const box16_xpm[];
extern const char* const brick16_xpm[];
extern const char* const checklist24_xpm[];
extern const char* const cross16_xpm[];
extern const char* const cross24_xpm[];
extern const char* const cubes16_xpm[];
extern const char* const cubes32_xpm[];
extern const char* const cycle16_xpm[];
extern const char* const download16_xpm[];
extern const char* const floppy16_xpm[];
extern const char* const helppage16_xpm[];
extern const char* const house16_xpm[];
extern const char* const houseadd24_xpm[];
extern const char* const housemove16_xpm[];
extern const char* const housemove24_xpm[];
extern const char* const magnifier16_xpm[];
extern const char* const page16_xpm[];
extern const char* const pageadd24_xpm[];
extern const char* const pages24_xpm[];
extern const char* const pencil14_xpm[];
extern const char* const pencil24_xpm[];
extern const char* const picture24_xpm[];
extern const char* const power16_xpm[];
extern const char* const printer16_xpm[];
extern const char* const printer24_xpm[];
extern const char* const sheet16_xpm[];
extern const char* const star16_xpm[];
extern const char* const stop16_xpm[];

// The nine tables of an old single-file inventory as the exchange tool
// exports them (packets made by the engine's own writer, served by the spy
// tool), with the rows that matter: O'Brien, Windows-1252 letters, a memo
// with CR LF, quotes and markup in values, a wanted column out of the usual
// order and unwanted blob columns, an item placed twice, an unplaced item, a
// second row of one item, a policy without its company, image paths with
// ":" and "0x" - and the lines they give.
#pragma once

#include "EnginePacket.h"
#include "OldDatabaseFile.h"
#include "SpyTool.h"

#include <wx/string.h>

#include <string>
#include <vector>

inline std::vector<OldTable> OldTableSet()
{
    const auto column = [](const char* name, int32_t type, int32_t size) {
        return EngineColumn {name, type, size};
    };
    const std::vector<EngineColumn> link = {column("leftID", ftLongInt, 4), column("rightID", ftLongInt, 4)};
    return {
        {"Category.dat",
         {column("CategoryID", ftLongInt, 4), column("CategoryName", ftString, 40)},
         {{u"1", u"O'Brien"}, {u"2", u"K\u00FCche & Bad"}, {u"3", u"Tools"}}},
        // The name before the id.
        {"Location.dat",
         {column("LocationName", ftString, 40), column("LocationID", ftLongInt, 4)},
         {{u"Attic \"top\"", u"4"}, {u"Garage <main>", u"9"}}},
        {"ItemLocation.dat", link, {{u"20", u"4"}, {u"21", u"9"}, {u"20", u"9"}, {u"22", u""}}},
        {"Item.dat",
         {column("ItemID", ftLongInt, 4), column("ItemName", ftString, 40), column("Model", ftString, 40),
          column("Notes", ftMemo, 4), column("SerialNumber", ftString, 40), column("PurchaseDate", ftDate, 4),
          column("PurchasePrice", ftLongInt, 4), column("ReplacementPrice", ftLongInt, 4),
          column("PurchaseLocation", ftString, 40), column("Photo", ftBlob, 4)},
         {
             {u"20", u"Lamp \" Next=\"x", u"X100", u"bought used\r\nat the fair", u"SN \" />", u"07.03.2005",
              u"1250", u"", u"O'Brien's", u""},
             {u"23", u"Radio", u"", u"", u"", u"", u"", u"0", u"", u""},
             {u"21", u"Caf\u00E9 \u00FC", u"", u"", u"", u"", u"", u"99900", u"Shop", u""},
             {u"22", u"Chair  ", u"", u"", u"", u"", u"", u"", u"", u""},
             {u"20", u"second row", u"", u"", u"", u"", u"", u"", u"", u""},
         }},
        {"CategoryItem.dat", link, {{u"1", u"20"}, {u"2", u"20"}, {u"3", u"23"}, {u"9", u"21"}}},
        {"Policy.dat",
         {column("PolicyID", ftLongInt, 4), column("CompanyName", ftString, 40),
          column("PolicyName", ftString, 40), column("PolicyNumber", ftString, 40)},
         {{u"5", u"", u"Home & Garden", u"P-1"}, {u"6", u"Acme  ", u"x", u""}}},
        {"ItemPolicy.dat", link, {{u"20", u"5"}, {u"23", u"6"}}},
        {"Image.dat",
         {column("ImageID", ftLongInt, 4), column("ImagePathName", ftString, 255),
          column("Thumbnail", ftBlob, 4)},
         {{u"7", u"C:\\Photos\\0x1.jpg", u""}, {u"8", u"   ", u""}}},
        {"ImageItem.dat", link, {{u"7", u"20"}, {u"7", u"21"}, {u"8", u"22"}}},
    };
}

// The spy tool serves the tables as the engine's writer writes them.
inline void PrepareOldTables(SpyTool& spy)
{
    for (const OldTable& table : OldTableSet())
        spy.SetPacket(table.name, EnginePacket(table.columns, table.rows));
}

// The lines of the tables above for the first id and the target location.
inline std::vector<wxString> OldTableLines(int first, int target)
{
    const auto n = [](int value) { return wxString::Format(wxS("%d"), value); };
    const wxString p1 = wxS("*** SQL: insert into category(name) select '");
    const wxString p2 = wxS("*** SQL: insert into location(id,type_id,name,parent_id) values (");
    const wxString p3 = wxS("*** SQL: insert into item(id,location_id) values (");
    const wxString p4
        = wxS("*** SQL: insert into item_property(item_id,property_name,property_value) values (");
    const wxString p5 = wxS("*** SQL: insert into item_note(item_id,description,cost,datum) values (");
    const auto category = [&](const wxString& name) {
        return p1 + name + wxS("' from rdb$database where not exists (select 1 from category where name = '")
            + name + wxS("');");
    };
    const int attic = first, garage = first - 1;
    const int lamp = first - 2, cafe = first - 3, chair = first - 5, radio = first - 6;
    return {
        category(wxS("O''Brien")),
        category(wxString::FromUTF8("K\xC3\xBC"
                                    "che & Bad")),
        category(wxS("Tools")),
        p2 + n(attic) + wxS(", 2, 'Attic \"top\"', ") + n(target) + wxS(")"),
        p2 + n(garage) + wxS(", 2, 'Garage <main>', ") + n(target) + wxS(")"),
        p3 + n(lamp) + wxS(", ") + n(attic) + wxS(")"),
        p3 + n(cafe) + wxS(", ") + n(garage) + wxS(")"),
        p3 + n(first - 4) + wxS(", ") + n(garage) + wxS(")"), // the lamp placed a second time
        p3 + n(chair) + wxS(", ") + n(target) + wxS(")"),
        p4 + n(lamp) + wxS(", 'Value', 12.50)"),
        p4 + n(lamp) + wxS(", 'Name', 'Lamp \" Next=\"x')"),
        p4 + n(lamp) + wxS(", 'Comment', 'X100\r\n\r\nbought used\r\nat the fair')"),
        p4 + n(lamp) + wxS(", 'Serial', 'SN \" />')"),
        p5 + n(lamp) + wxS(",'O''Brien''s', 12.50, '2005-03-07')"),
        p3 + n(radio) + wxS(", ") + n(target) + wxS(")"),
        p4 + n(radio) + wxS(", 'Name', 'Radio')"),
        p4 + n(cafe) + wxS(", 'Value', 999.00)"),
        p4 + n(cafe) + wxString::FromUTF8(", 'Name', 'Caf\xC3\xA9 \xC3\xBC')"),
        p5 + n(cafe) + wxS(",'Shop', NULL, NULL)"),
        p4 + n(chair) + wxS(", 'Name', 'Chair')"),
        p4 + n(lamp) + wxS(", 'Category', 'O''Brien')"),
        p4 + n(lamp)
            + wxString::FromUTF8(", 'Category', 'K\xC3\xBC"
                                 "che & Bad')"),
        p4 + n(radio) + wxS(", 'Category', 'Tools')"),
        p4 + n(lamp) + wxS(", 'Insured', 'Home & Garden')"),
        p4 + n(lamp) + wxS(", 'Policy', 'P-1')"),
        p4 + n(radio) + wxS(", 'Insured', 'Acme')"),
        wxS("*** IMG:") + n(lamp) + wxS(":C0x3A\\Photos\\00x781.jpg:"),
        wxS("*** IMG:") + n(cafe) + wxS(":C0x3A\\Photos\\00x781.jpg:"),
    };
}

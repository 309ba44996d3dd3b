// The XML data packet of the fixture, written by hand from the packet's
// layout (never by the writer): the columns Name String(20), Qty Int16,
// Price Float, Ok Boolean, Born Date, At Time, Stamp DateTime, Note Memo,
// Pic Blob, Ref Link, Rel Relation, Id RecordId, Big Int64, Kind Enum and G
// (a GUID declared as String 38), a filled row and a row of nulls. Shared by
// the writer's tests and the export's.
#pragma once

#include <string>

namespace exttest {

// Written by hand from the layout; every line ends with CR LF.
inline const char* const kGoldenLines[] = {
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)",
    R"(<DATAPACKET Version="2.0">)",
    R"(  <METADATA>)",
    R"(    <FIELDS>)",
    R"(      <FIELD attrname="Name" fieldtype="string" WIDTH="20" />)",
    R"(      <FIELD attrname="Qty" fieldtype="i2" />)",
    R"(      <FIELD attrname="Price" fieldtype="r8" />)",
    R"(      <FIELD attrname="Ok" fieldtype="boolean" />)",
    R"(      <FIELD attrname="Born" fieldtype="date" />)",
    R"(      <FIELD attrname="At" fieldtype="time" />)",
    R"(      <FIELD attrname="Stamp" fieldtype="dateTime" />)",
    R"(      <FIELD attrname="Note" fieldtype="bin.hex" SUBTYPE="Text" />)",
    R"(      <FIELD attrname="Pic" fieldtype="bin.hex" SUBTYPE="Binary" />)",
    R"(      <FIELD attrname="Ref" fieldtype="i4" />)",
    R"(      <FIELD attrname="Rel" fieldtype="" />)",
    R"(      <FIELD attrname="Id" fieldtype="i4" />)",
    R"(      <FIELD attrname="Big" fieldtype="i8" />)",
    R"(      <FIELD attrname="Kind" fieldtype="string" WIDTH="40" />)",
    R"(      <FIELD attrname="G" fieldtype="string" WIDTH="38" />)",
    R"(    </FIELDS>)",
    R"(  </METADATA>)",
    R"(  <ROWDATA>)",
    R"(    <ROW RowState="4" Name="A &quot;q&quot; &amp; &lt;b&gt;" Qty="5" Price="3.5" Ok="TRUE" Born="20240131" At="14:05:09007" Stamp="20240131T14:05:09007" Note="l1&#13;&#10;l2" Pic="" Ref="" Rel="" Id="1" Big="-9000000000" Kind="Red" G="{0F8FAD5B-D9CB-469F-A165-70867728950E}" />)",
    R"(    <ROW RowState="4" Name="" Qty="" Price="" Ok="" Born="" At="" Stamp="" Note="" Pic="" Ref="" Rel="" Id="2" Big="" Kind="" G="" />)",
    R"(  </ROWDATA>)",
    R"(</DATAPACKET>)",
};

inline std::string Golden(bool withRows = true)
{
    std::string text;
    for (const char* line : kGoldenLines) {
        const std::string l(line);
        if (!withRows && l.rfind("    <ROW ", 0) == 0)
            continue;
        text += l + "\r\n";
    }
    return text;
}

} // namespace exttest

// HTML as the word scanner reads it: entity names and the characters they
// stand for, the letters that words are made of when one record is indexed,
// and the removal of tags and entities from a text for the engine language.
//
// Uses nothing but the standard library.
#pragma once

#include <cstdint>
#include <string>

namespace VlxHtmlWords {

// The character code of an entity name (without "&" and ";"), compared
// without case: "#" and decimal digits give that code (above 255: "?"),
// "Auml" 196, "eacute" 233, "szlig" 223, "amp" 38, "nbsp" a blank, ...;
// an unknown name gives "?" (63).
int32_t DecodeEntity(const std::string& name);

// A..Z, a..z and the Windows-1252 letters 138, 140, 154, 156, 159, 181,
// 192..214, 216..246 and 248..255.
bool IsWordLetter(char c);

// Removes every tag ("<" up to and including the next ">") and replaces
// every entity ("&" not followed by a blank, a name, ";") by its character
// (a Windows-1252 code, as wide character); an entity whose name decodes to
// "?" (or to nothing) stays as written. An "<" without ">" removes the rest
// of the text.
void StripHtml(std::u16string& text);

} // namespace VlxHtmlWords

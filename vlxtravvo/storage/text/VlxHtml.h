// HTML encoding of Latin-1 text for the engine's CGI output.
#pragma once

#include <string>

// "&name;" for the characters with an entity name, "&#code;" for any other
// code from 128, the character itself below 128.
std::string CharToHtmlEntity(char c);
// Every character that does not occur in keep is replaced by its HTML form;
// wide characters from 256 stay as they are.
void HtmlEncodeWide(std::u16string& text, const std::u16string& keep);
void HtmlEncodeStr(std::string& text, const std::string& keep);

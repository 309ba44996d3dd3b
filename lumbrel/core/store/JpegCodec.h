// Photos and thumbnails are kept in the database as JPEG.
#pragma once

#include <wx/image.h>

#include <string>

// Encodes the picture as JPEG with the library's default quality. Answers
// false, leaving `bytes` empty, when the picture cannot be encoded.
bool EncodeJpeg(const wxImage& picture, std::string& bytes);

// Decodes JPEG bytes; the result is not valid when they do not decode.
wxImage DecodeJpeg(const std::string& bytes);

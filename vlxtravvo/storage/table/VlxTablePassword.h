// The password check field of table headers at levels 1 to 4: a Short[10]
// stored through the check-text transform, holding nothing (no protection),
// a mode tag (enciphered tables) or the check text of the password modes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "VlxCrypt.h"

namespace VlxDataFile {

constexpr size_t PasswordCheckFieldChars = 10;

// The check text a new header stores for a mode: mode 1 empty; mode 2 the
// password; mode 3 the part before the last ";" (at level 4 the tag of mode
// 4); modes 4 to 6 their tags. Upper-cased below level 4, cut to ten
// characters. False when a mode-3 password below level 4 has no ";".
bool PasswordCheckText(uint8_t mode, int32_t level, const std::u16string& password, std::string& text);

// The 11 bytes of the field: a length byte and ten characters; only the
// characters inside the length go through the transform.
std::string EncodeCheckField(const std::string& text);
// The text of a field (11 bytes from `field`); a length above ten reads as
// at most ten characters.
std::string DecodeCheckField(const std::string& field);

// Checks a decoded check field against the password and answers the mode it
// stands for and its cipher. False for a wrong password.
bool CheckPassword(const std::string& checkText, int32_t level, const std::u16string& password, uint8_t& mode,
                   std::unique_ptr<TVlxEncryption>& encryption);

} // namespace VlxDataFile

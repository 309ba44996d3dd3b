/*
 * Derives the check text that a mode and password give, packs it into the header's check field and
 * unpacks it, and turns a decoded text back into a mode and a cipher. Writing runs
 * PasswordCheckText and then EncodeCheckField; reading runs DecodeCheckField and then
 * CheckPassword. Both directions share the tag table and CheckTextOf, so a change to either also
 * changes which stored headers match.
 */
#include "VlxTablePassword.h"

#include <algorithm>

#include "SysText.h"
#include "SysUnicode.h"

namespace VlxDataFile {

namespace {

struct TModeTag {
    uint8_t Mode;
    const char* Tag;
};
constexpr TModeTag kModeTags[] = {{temFast, "_en:vx_"}, {temBlowfish, "_en:bf_"}, {temRijndael, "_en:rj_"}};

const char* TagOf(uint8_t mode)
{
    for (const auto& tag : kModeTags)
        if (tag.Mode == mode)
            return tag.Tag;
    return nullptr;
}

std::string CheckTextOf(const std::u16string& text, int32_t level)
{
    std::string ansi = WideToAnsi(text);
    // Case is folded below level 4 only: there "Secret" and "SECRET" give the same text, at level
    // 4 they differ.
    if (level < 4)
        ansi = AnsiUpperCase(ansi);
    return ansi.substr(0, PasswordCheckFieldChars);
}

} // namespace

bool PasswordCheckText(uint8_t mode, int32_t level, const std::u16string& password, std::string& text)
{
    text.clear();
    switch (mode) {
    case temNone:
        return true;
    case temProtection:
        text = CheckTextOf(password, level);
        return true;
    case temClassic: {
        // Stored under the tag of temFast, so CheckPassword answers temFast for such a header and
        // not temClassic.
        if (level >= 4) {
            text = TagOf(temFast);
            return true;
        }
        std::u16string access, code;
        if (!VlxCrypt::SplitClassicPassword(password, access, code))
            return false;
        text = CheckTextOf(access, level);
        return true;
    }
    default:
        if (const char* tag = TagOf(mode)) {
            text = tag;
            return true;
        }
        return false;
    }
}

std::string EncodeCheckField(const std::string& text)
{
    std::string chars = text.substr(0, PasswordCheckFieldChars);
    // Scrambled before it is placed in the field, so the bytes after the text stay zero.
    VlxCrypt::ScrambleText(chars);
    std::string field(1 + PasswordCheckFieldChars, '\0');
    field[0] = static_cast<char>(chars.size());
    field.replace(1, chars.size(), chars);
    return field;
}

std::string DecodeCheckField(const std::string& field)
{
    if (field.empty())
        return std::string();
    const size_t length = std::min<size_t>(static_cast<uint8_t>(field[0]), PasswordCheckFieldChars);
    std::string chars = field.substr(1, length);
    VlxCrypt::ScrambleText(chars);
    return chars;
}

bool CheckPassword(const std::string& checkText, int32_t level, const std::u16string& password, uint8_t& mode,
                   std::unique_ptr<TVlxEncryption>& encryption)
{
    if (checkText.empty()) {
        mode = temNone;
        encryption = VlxCrypt::CreateEncryption(temNone, password);
        return true;
    }
    for (const auto& tag : kModeTags) {
        if (checkText != tag.Tag)
            continue;
        // The cipher is held locally until it is known to exist; on failure the caller's mode and
        // encryption stay unchanged.
        auto cipher = VlxCrypt::CreateEncryption(tag.Mode, password);
        if (!cipher)
            return false;
        mode = tag.Mode;
        encryption = std::move(cipher);
        return true;
    }
    uint8_t found = temProtection;
    std::u16string access = password, code;
    // Below level 4 a password that splits counts as temClassic and only its access part is
    // compared: "Access;1234" must match "ACCESS".
    if (level < 4 && VlxCrypt::SplitClassicPassword(password, access, code))
        found = temClassic;
    if (password.empty() || checkText != CheckTextOf(access, level))
        return false;
    auto cipher = VlxCrypt::CreateEncryption(found, password);
    if (!cipher)
        return false;
    mode = found;
    encryption = std::move(cipher);
    return true;
}

} // namespace VlxDataFile

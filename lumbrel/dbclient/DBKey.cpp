// Row keys and their text form.
#include "Exceptions.h"

#include <cstdio>
#include <cstring>

using dbc_internals::LogicExceptionImpl;

namespace DBC {

// Keeps a row key as raw bytes with a text form built on demand, and copies and resets user
// records. Clear and SetKey drop the cached text whenever the bytes change, and GetString builds
// it again. An empty byte string means that no key is assigned.
void DBKey::Clear()
{
    keyBytes.clear();
    keyText.clear();
}

void DBKey::SetKey(const void* key, int size)
{
    if (key == nullptr)
        throw LogicExceptionImpl("DBC::DBKey::SetKey", "Null DBKey reference detected.");
    if (size <= 0 || size % 8 != 0)
        throw LogicExceptionImpl("DBC::DBKey::SetKey", "Invalid DBKey size.");
    // Copying first and swapping after leaves the old key in place if the allocation fails.
    std::string copy(static_cast<const char*>(key), static_cast<size_t>(size));
    keyBytes.swap(copy);
    keyText.clear();
}

void DBKey::GetKey(void* buffer, int size) const
{
    if (keyBytes.empty())
        throw LogicExceptionImpl("DBC::DBKey::GetKey", "DBKey not assigned.");
    if (buffer == nullptr)
        throw LogicExceptionImpl("DBC::DBKey::GetKey", "Null DBKey reference detected.");
    if (size != static_cast<int>(keyBytes.size()))
        throw LogicExceptionImpl("DBC::DBKey::GetKey", "Incompatible DBKey size detected.");
    std::memcpy(buffer, keyBytes.data(), keyBytes.size());
}

const char* DBKey::GetString() const
{
    if (keyBytes.empty())
        throw LogicExceptionImpl("DBC::DBKey::GetString", "DBKey not assigned.");
    // The returned pointer leads into this cache, so it is good only until the key is next set or
    // cleared.
    if (!keyText.empty())
        return keyText.c_str();
    std::string text;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(keyBytes.data());
    // Each 8-byte block gives two numbers, read lowest byte first on any machine. The bytes 1A 00
    // 00 00 05 00 00 00 give 1A and 5 in hex, padded with spaces to 4 and 8 places and joined by a
    // colon. Later blocks follow after a dash.
    for (size_t block = 0; block + 8 <= keyBytes.size(); block += 8) {
        uint32_t first = 0, second = 0;
        for (int i = 3; i >= 0; --i) {
            first = (first << 8) | bytes[block + i];
            second = (second << 8) | bytes[block + 4 + i];
        }
        char part[32];
        std::snprintf(part, sizeof part, "%s%4X:%8X", block == 0 ? "" : "-", first, second);
        text += part;
    }
    keyText = text;
    return keyText.c_str();
}

void UserRecord::copy(const UserRecord& other)
{
    userName = other.userName;
    password = other.password;
    firstName = other.firstName;
    middleName = other.middleName;
    lastName = other.lastName;
    userId = other.userId;
    groupId = other.groupId;
}

void UserRecord::clear()
{
    userName.clear();
    password.clear();
    firstName.clear();
    middleName.clear();
    lastName.clear();
    groupId = 0;
    userId = 0;
}

} // namespace DBC

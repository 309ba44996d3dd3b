/*
 * Cuts a database name once, at the colon that ends its server part.
 */
#include "DatabaseAddress.h"

DatabaseAddress SplitDatabaseName(const std::string& name)
{
    size_t searchFrom = 0;
    // In "[::1]/3050:/data/a.fdb" the search starts at the "]", so the colons inside the brackets
    // are passed over.
    if (!name.empty() && name[0] == '[') {
        const size_t close = name.find(']');
        if (close != std::string::npos)
            searchFrom = close;
    }
    const size_t colon = name.find(':', searchFrom);
    if (colon == std::string::npos || colon == 0)
        return {std::string(), name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

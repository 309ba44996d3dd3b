// The status vector of client-library calls and the error text made from it.
#include "Exceptions.h"
#include "Loader.h"

#include <cstring>
#include <locale>
#include <sstream>

namespace dbc_internals {

StatusVector::StatusVector(const StatusVector& other)
{
    std::memcpy(words, other.words, sizeof words);
}

void StatusVector::Clear()
{
    std::memset(words, 0, sizeof words);
    text.clear();
}

int StatusVector::SqlCode() const
{
    return gds.Call()->isc_sqlcode(words);
}

// One more line of the engine's message into buffer; false when there is none.
static bool InterpretNext(char (&buffer)[1024], const ISC_STATUS** pointer)
{
    GDS* library = gds.Call();
    if (library->fb_interpret != nullptr)
        return library->fb_interpret(buffer, sizeof buffer, pointer) != 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The older call has no size argument; 1024 bytes is what the library documents.
    ISC_STATUS* mutablePointer = const_cast<ISC_STATUS*>(*pointer);
    bool more = library->isc_interprete(buffer, &mutablePointer) != 0;
    *pointer = mutablePointer;
    return more;
#pragma GCC diagnostic pop
}

const char* StatusVector::ErrorMessage()
{
    if (!text.empty())
        return text.c_str();

    std::ostringstream out;
    out.imbue(std::locale::classic());
    char buffer[1024];

    int code = gds.Call()->isc_sqlcode(words);
    if (code != -999) {
        buffer[0] = '\0';
        gds.Call()->isc_sql_interprete(static_cast<short>(code), buffer, sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        out << "SQL Message : " << code << "\n" << buffer << "\n\n";
    }
    out << "Engine Code    : " << EngineCode() << "\n";

    const ISC_STATUS* pointer = words;
    try {
        buffer[0] = '\0';
        InterpretNext(buffer, &pointer);
        buffer[sizeof buffer - 1] = '\0';
    } catch (...) {
        buffer[0] = '\0';
    }
    out << "Engine Message :\n" << buffer;
    try {
        while (InterpretNext(buffer, &pointer)) {
            buffer[sizeof buffer - 1] = '\0';
            out << "\n" << buffer;
        }
    } catch (...) {
    }
    out << "\n";
    text = out.str();
    return text.c_str();
}

} // namespace dbc_internals

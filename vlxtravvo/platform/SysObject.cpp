// Class names from the C++ type information, and the assignment protocol of
// TPersistent.
#include "SysObject.h"

#include "SysExceptions.h"
#include "SysFormat.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

std::string TObject::ClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the holder must release it with free,
    // not delete.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // Drop namespaces (and "(anonymous namespace)::"), keep template arguments.
    const size_t angle = name.find('<');
    // The search starts at the first "<", so a "::" inside template arguments is ignored:
    // "a::B<c::D>" becomes "B<c::D>".
    const size_t colon = name.rfind("::", angle);
    if (colon != std::string::npos)
        name.erase(0, colon + 2);
    return name;
}

void TPersistent::Assign(TPersistent* source)
{
    if (source)
        source->AssignTo(this);
    else
        AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest)
{
    // Reached when the source's class does not override this. The destination raises the error, so
    // its own class ends up as the target in the message.
    dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const
{
    const std::string sourceName = source ? source->ClassName() : "nil";
    throw EConvertError(Format("Cannot assign a %s to a %s", {sourceName, ClassName()}));
}

/*
 * Throws EDatabaseError, with the component's name in front if it has one; the formatting variant
 * builds its text and passes it on.
 */
#include "DBErrors.h"

#include "TComponent.h"

void DatabaseError(const std::string& message, const TComponent* component)
{
    if (component && !component->Name().empty())
        throw EDatabaseError(component->Name() + ": " + message);
    throw EDatabaseError(message);
}

void DatabaseErrorFmt(const std::string& pattern, std::initializer_list<FormatArg> args,
                      const TComponent* component)
{
    DatabaseError(Format(pattern, args), component);
}

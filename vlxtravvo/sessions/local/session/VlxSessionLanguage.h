// The engine language as the local session sets it up for an open
// database, in one place: the language objects of the session's services
// object when the database opens, and their release when it closes.
//
// The compiler and the interpreter join the services object, and the
// variable store gets its predefined variables and "Error".
#pragma once

class TVlxServices;

namespace VlxSessionLanguage {

void CreateLanguageObjects(TVlxServices& services);
// Resets the variable store and frees its variables, the interpreter and
// the compiler.
void ReleaseLanguageObjects(TVlxServices& services);

} // namespace VlxSessionLanguage

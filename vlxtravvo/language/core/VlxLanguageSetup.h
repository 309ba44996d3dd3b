// What a session does for the language when it opens its database: the
// compiler and the interpreter in the services object, the interpreter's
// nested evaluation as the variable store's evaluation callback, the nine
// system variables and "Error" holding an "Exception" object; and, once for
// the process, the language's calculations and conditions as factory 0 of
// the relation base's registries.  Used by the
// local session, the developer's tool and the tests.
#pragma once

class TVlxServices;

namespace VlxLanguageSetup {

// Makes and installs the coder and the solver (replacing earlier ones) and
// creates the system variables.
void Install(TVlxServices& services);

} // namespace VlxLanguageSetup

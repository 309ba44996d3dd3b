// Process-wide start-up of the language: the class registry, the built-in
// attribute list and the "Exception" class.  Initialize may be called any
// number of times (every services object calls it); Finalize unregisters
// the "Exception" class again.
#pragma once

namespace VlxLanguage {

void Initialize();
void Finalize();

} // namespace VlxLanguage

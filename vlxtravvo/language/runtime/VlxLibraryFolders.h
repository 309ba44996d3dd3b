// Where the engine loads native code from: language drivers and the
// libraries of outside functions.  Only a plain file name is accepted (no
// folder part, no drive, no "..") and it is looked up in one folder: the
// configured driver folder, or the program's own folder when none is
// configured.  Never the database's folder, never a search: a table or a
// language text cannot make the engine load a library planted elsewhere.
#pragma once

#include <string>

namespace VlxLibraryFolders {

// Sets the driver folder for the process (a Linux path; empty returns to
// the program's folder).
void SetDriverFolder(const std::string& folder);
// The folder libraries are loaded from, with a trailing "/".
std::string DriverFolder();
// Not empty, at most 255 characters, without "/", "\", ":" or a zero byte,
// and neither "." nor "..".
bool IsPlainLibraryName(const std::string& name);
// The absolute path of a plain name in the driver folder; empty for any
// other name.
std::string LibraryPath(const std::string& name);

} // namespace VlxLibraryFolders

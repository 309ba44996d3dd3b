// File-name routines of the engine.  Inside the engine the backslash is the
// path separator; "/" and a drive colon end a directory part as well, so
// that names given in Linux form split the same way.
#pragma once

#include <cstdint>
#include <string>

// Directory (with its trailing separator, empty when there is none), name
// without extension, and extension from the last "." of the name (with the
// point, at most 16 characters).
void SplitPath(const std::string& path, std::string& directory, std::string& name, std::string& extension);
// The name of a path without directory and extension.
std::string ExtractBaseName(const std::string& path);
// The name of a path with its extension, without the directory.
std::string FileNameOfPath(const std::string& path);
// The directory with a trailing backslash (unless empty or already ending
// in a separator), the base name of name, and the extension (a missing
// leading point is added).
std::string ComposeFileName(const std::string& directory, const std::string& name,
                            const std::string& extension);

// Deletes the file (whatever its attributes); the I/O result: 0, or the
// Windows error (2 no such file, 32 held open by another handle, 5 refused).
int32_t EraseFile(const std::string& name);
// The name exists and is not a directory.
bool IsExistingFile(const std::string& name);
// The full path of a file name.
std::string ExpandShortFileName(const std::string& name);

// Blob type by the upper-cased extension: .BMP/.DIB 1, .PCX 2, .WAV 3,
// .WMF/.EMF 4, .GIF 5, .JPG/.JPEG 6, anything else 0.
int32_t BlobTypeFromFileName(const std::string& name);

// The running program's own file, split once: its directory (with a
// trailing "/"), base name and extension.
const std::string& ProgramDirectory();
const std::string& ProgramBaseName();
const std::string& ProgramExtension();

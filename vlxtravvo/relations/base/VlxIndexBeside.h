// An index made anew over a file that is there (one that cannot be read, or
// a link index whose key changes) is built beside it, in a file of the same
// name with ".new" added, and put in its place once it is whole and on the
// disk: a stop leaves the old file or the new one under the index's name,
// never one cut short, and perhaps the file beside, which the next open of
// the table settles.
#pragma once

#include <string>
#include <vector>

class TkxFileSystem;

namespace VlxIndexBeside {

std::string NameBeside(const std::string& fileName);

// Puts the file built beside in place of the index file: the file beside
// made durable, the old file deleted, the new one renamed to its name and
// its folder synced. False when a step fails (the old file still held open
// by another process, a failed sync); the file beside is then deleted while
// the old file is there, else left for the next open to put in place.
bool PutInPlace(TkxFileSystem& fileSystem, const std::string& fileName);

// The index files (all in one folder) that have a file beside them, by one
// look at the folder.
std::vector<std::string> Left(TkxFileSystem& fileSystem, const std::vector<std::string>& fileNames);

// What a stop left beside the index file, under the table's write lock:
// deleted while the index file is there; put in its place when the stop
// came between the old file's deletion and the rename (the file beside was
// whole on the disk before the deletion).
void Settle(TkxFileSystem& fileSystem, const std::string& fileName);

} // namespace VlxIndexBeside

// The file an export writes, as the user named it.  Before anything is
// written the target is checked (its folder exists, it is no folder, it may
// be written), and a failed check raises ETable saying what is wrong.  The
// export then writes a new file beside the target, under a name of its own
// with the target's extension, and only a completed export moves it over
// the target: a refused or failed run leaves an existing file exactly as it
// was and no new file behind.  Where the folder takes no new file but the
// target itself may be written, the export writes the target in place.
#pragma once

#include <string>
#include <vector>

class TExportTarget {
public:
    // name: the path the file is written to; shownName: the name as the
    // user gave it, for messages.  Raises ETable (error 3 in its number)
    // when the target cannot be written.
    TExportTarget(const std::string& name, const std::string& shownName);
    // Deletes what was written unless Commit moved it over the target.
    ~TExportTarget();
    TExportTarget(const TExportTarget&) = delete;
    TExportTarget& operator=(const TExportTarget&) = delete;

    // The path to write the file to (a Linux path unless the target is
    // written in place).
    const std::string& WritePath() const { return writePath_; }
    // The path to write a companion file to (a dBase memo file) whose final
    // name is the target's with the extension given; moved with the file.
    std::string CompanionPath(const std::string& extension);
    // Moves the written files over the target (companions first); raises
    // ETable when a move fails.
    void Commit();
    // Deletes what was written (nothing when the target is written in place).
    void Discard();

private:
    struct TMove {
        std::string From;
        std::string To;
    };
    std::string name_;
    std::string shownName_;
    // The file replaced: the target's Linux path, a link's file for a link.
    std::string target_;
    std::string writePath_;
    std::vector<TMove> companions_;
    bool inPlace_ = false;
    bool done_ = false;
};

/*
 * Splits, joins and tests file names, and tells where the running program lies. NameStart finds
 * where the name begins; SplitPath builds on it, and ExtractBaseName, ComposeFileName,
 * BlobTypeFromFileName and ProgramPath take their parts from SplitPath. EraseFile and
 * IsExistingFile go to the disk through Windows-style calls.
 */
#include "VlxFileNames.h"

#include "WinError.h"
#include "WinFiles.h"
#include "WinPaths.h"

#include <algorithm>
#include <climits>
#include <unistd.h>

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// Index just behind the last separator, or 0 without one: "C:x.txt" gives 2.
size_t NameStart(const std::string& path)
{
    for (size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1]))
            return i;
    return 0;
}

std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return text;
}

struct ProgramPath {
    std::string directory;
    std::string name;
    std::string extension;

    ProgramPath()
    {
        std::string path(PATH_MAX, '\0');
        const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        // readlink adds no terminator and returns the length, so the text is cut to it; on failure
        // (-1) it becomes empty, and so do all three parts.
        path.resize(n > 0 ? static_cast<size_t>(n) : 0);
        SplitPath(path, directory, name, extension);
    }
};

const ProgramPath& Program()
{
    static const ProgramPath program;
    return program;
}

} // namespace

void SplitPath(const std::string& path, std::string& directory, std::string& name, std::string& extension)
{
    const size_t start = NameStart(path);
    // Written while path is still needed, so directory must not be the same string as path.
    directory = path.substr(0, start);
    const std::string file = path.substr(start);
    // Searched in the name alone, so a dot in a directory is not taken; ".ini" gives an empty name
    // and the extension ".ini".
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos) {
        name = file;
        extension.clear();
    } else {
        name = file.substr(0, dot);
        extension = file.substr(dot, 16);
    }
}

std::string FileNameOfPath(const std::string& path)
{
    return path.substr(NameStart(path));
}

std::string ExtractBaseName(const std::string& path)
{
    std::string directory, name, extension;
    SplitPath(path, directory, name, extension);
    return name;
}

std::string ComposeFileName(const std::string& directory, const std::string& name,
                            const std::string& extension)
{
    std::string result = directory;
    if (!result.empty() && !IsSeparator(result.back()))
        result += '\\';
    // Drops any directory and extension that name brings: "C:\DATA", "old\cust.bak" and "dat" give
    // "C:\DATA\cust.dat".
    result += ExtractBaseName(name);
    if (!extension.empty() && extension[0] != '.')
        result += '.';
    return result + extension;
}

int32_t EraseFile(const std::string& name)
{
    // The read-only attribute does not keep a file from being deleted here.
    if (DeleteFileA(name))
        return 0;
    const int32_t error = static_cast<int32_t>(GetLastError());
    // A failure without an error code becomes 5, because 0 would tell the caller that the file is
    // gone.
    return error != 0 ? error : 5;
}

bool IsExistingFile(const std::string& name)
{
    const uint32_t attributes = GetFileAttributesA(name);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ExpandShortFileName(const std::string& name)
{
    return ExpandFileName(name);
}

int32_t BlobTypeFromFileName(const std::string& name)
{
    std::string directory, base, extension;
    SplitPath(name, directory, base, extension);
    const std::string ext = UpperAscii(extension);
    if (ext == ".BMP" || ext == ".DIB")
        return 1;
    if (ext == ".PCX")
        return 2;
    if (ext == ".WAV")
        return 3;
    if (ext == ".WMF" || ext == ".EMF")
        return 4;
    if (ext == ".GIF")
        return 5;
    if (ext == ".JPG" || ext == ".JPEG")
        return 6;
    return 0;
}

const std::string& ProgramDirectory()
{
    return Program().directory;
}
const std::string& ProgramBaseName()
{
    return Program().name;
}
const std::string& ProgramExtension()
{
    return Program().extension;
}

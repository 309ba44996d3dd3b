/*
 * Wraps one POSIX file descriptor for writing, where -1 means closed. Opening, emptying and
 * writing are separate steps, so a caller can open several files before it changes the contents of
 * one. The record of whether Open created the file outlives Close, because Discard needs it after
 * closing.
 */
#include "ExportFile.h"

#include <wx/strconv.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text as UTF-8; false when a character cannot be represented.
bool ToUtf8(const wxString& text, std::string& bytes)
{
    bytes.clear();
    if (text.empty())
        return true;
    const wxWCharBuffer wide = text.wc_str();
    // Checked here: the converter asserts on some of them and would write
    // others (lone surrogates) as bytes that are not UTF-8.
    for (size_t index = 0; index < wide.length(); ++index) {
        const auto code = static_cast<unsigned long>(wide.data()[index]);
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    // The first call only measures and the second fills the buffer. The length is passed
    // explicitly, so no terminator is counted: a single é gives a size of 2.
    const size_t size = wxConvUTF8.FromWChar(nullptr, 0, wide.data(), wide.length());
    if (size == wxCONV_FAILED)
        return false;
    bytes.resize(size);
    return wxConvUTF8.FromWChar(bytes.data(), size, wide.data(), wide.length()) == size;
}

} // namespace

ExportFile::~ExportFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ExportFile::Open(const wxString& path)
{
    Close();
    m_path = path;
    const wxCharBuffer name = path.fn_str();
    if (!name.data() || !*name.data())
        return false;
    constexpr mode_t mode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
    // O_EXCL makes this call succeed only for a new file, which is how m_created is known. An
    // existing file is then opened without O_CREAT and keeps its contents.
    m_fd = ::open(name.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    m_created = m_fd >= 0;
    if (m_fd < 0 && errno == EEXIST)
        m_fd = ::open(name.data(), O_WRONLY | O_CLOEXEC);
    return m_fd >= 0;
}

bool ExportFile::IsSameFile(const ExportFile& other) const
{
    struct stat mine {};
    struct stat theirs {};
    if (m_fd < 0 || other.m_fd < 0 || ::fstat(m_fd, &mine) != 0 || ::fstat(other.m_fd, &theirs) != 0)
        return false;
    return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

bool ExportFile::Truncate()
{
    struct stat status {};
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode))
        return true;
    // Shortening a file does not move the write offset, so it is set back to the start separately.
    return ::ftruncate(m_fd, 0) == 0 && ::lseek(m_fd, 0, SEEK_SET) == 0;
}

bool ExportFile::Write(const wxString& text)
{
    std::string bytes;
    return ToUtf8(text, bytes) && Write(bytes);
}

bool ExportFile::Write(const std::string& bytes)
{
    if (m_fd < 0)
        return false;
    size_t done = 0;
    // write may take only part of the data: if 4096 of 10000 bytes go out, the next call starts at
    // offset 4096. A result of 0 counts as failure, which keeps the loop from spinning.
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

bool ExportFile::Close()
{
    if (m_fd < 0)
        return true;
    const int result = ::close(m_fd);
    // Reset even when close failed, so that the destructor cannot close a descriptor number that
    // may by then belong to another file.
    m_fd = -1;
    return result == 0;
}

void ExportFile::Discard()
{
    Close();
    if (m_created)
        ::unlink(m_path.fn_str());
    m_created = false;
}

/*
 * Checks how the log numbers, prunes and rotates its files and lays out its lines. The log is
 * given the name engine.log, while the files on disk carry a four-digit number before the
 * extension. Tests plant old files, set the limits and let OpenNext or Write choose the next file,
 * then compare the directory listing or the bytes.
 */
#include "PageManagerSupport.h"
#include "SysExceptions.h"
#include "kxLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class LogFiles : public testing::Test {
protected:
    // Declared before log, so the log is destroyed first and the directory second.
    PageTempDir dir;
    TkxLog log;

    LogFiles() { log.FileName = dir / "engine.log"; }

    void Touch(const std::string& name) { std::ofstream(dir / name) << "old"; }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Contents(const std::string& name)
    {
        // Binary mode keeps the carriage returns that the line comparisons expect.
        std::ifstream in(dir / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

TEST_F(LogFiles, KeepsTheNewestFilesAndContinuesTheNumbering)
{
    for (int i = 1; i <= 7; ++i)
        Touch("engine000" + std::to_string(i) + ".log");
    Touch("engine0000.log"); // number 0 and other names are not the log's
    Touch("engineABCD.log");
    Touch("engine0003.txt");
    // The new file counts among the five, so of 1 to 7 only 4 to 7 stay beside 8.
    log.FilesKept = 5;
    log.OpenNext();
    EXPECT_EQ(
        Names(),
        (std::vector<std::string> {"engine0000.log", "engine0003.txt", "engine0004.log", "engine0005.log",
                                   "engine0006.log", "engine0007.log", "engine0008.log", "engineABCD.log"}));
    EXPECT_EQ(Contents("engine0008.log"), "");
    // The open file refuses other writers.
    EXPECT_EQ(FileOpen(dir / "engine0008.log", fmOpenReadWrite | fmShareDenyNone), INVALID_HANDLE_VALUE);
}

TEST_F(LogFiles, RenumbersAfter9999)
{
    Touch("engine9998.log");
    Touch("engine9999.log");
    // The lowest number is the one dropped, which also frees the name that 9999 takes.
    Touch("engine0002.log");
    log.FilesKept = 3;
    log.OpenNext(); // keeps 9998 and 9999, renamed to 1 and 2
    EXPECT_EQ(Names(), (std::vector<std::string> {"engine0001.log", "engine0002.log", "engine0003.log"}));
    log.Write(0, "Test", "after");
    log.Close();
    EXPECT_NE(Contents("engine0003.log").find("after"), std::string::npos);
}

TEST_F(LogFiles, LineFormatsLevelsAndRotation)
{
    log.Level = 2;
    // No OpenNext came before, so this first Write opens engine0001.log itself.
    log.Write(1, "Page Manager", "Storage \"%s\" opened.", {"t.dat"});
    log.Write(2, "Page Manager", "There are %d open storages", {3});
    log.Write(3, "Page Manager", "dropped");
    log.LineFormat = 1;
    log.Write(0, "Page Manager", "plain");
    log.Close();
    const std::string text = Contents("engine0001.log");
    // Every digit shown as 9.
    std::string shape = text;
    // Makes the time stamps comparable: digit counts and separators are tested, not values, so the
    // 3 open storages also become 9.
    std::replace_if(
        shape.begin(), shape.end(), [](char c) { return c >= '0' && c <= '9'; }, '9');
    EXPECT_EQ(shape,
              "ERR 9999-99-99 99:99:99.999 Storage \"t.dat\" opened.\r\n"
              "War 9999-99-99 99:99:99.999 There are 9 open storages\r\n"
              "9999-99-99 99:99:99;9;Page Manager;plain\r\n");
    log.LineFormat = 0;
    EXPECT_EQ(log.FormatLine(0, "x", "y").substr(0, 4), "    ");
    EXPECT_EQ(log.FormatLine(4, "x", "y").substr(0, 4), "    ");

    // A full file is followed by the next number before a line is written.
    log.SizeLimit = 60;
    log.LineFormat = 0;
    log.OpenNext();
    // The size is tested before a line goes out, so this 100-byte line (28 of prefix, 70 of text,
    // 2 of line end) lands whole in file 2. That is past 60, so the next line opens file 3.
    log.Write(0, "c", "%s", {std::string(70, 'x')});
    log.Write(0, "c", "second");
    log.Write(0, "c", "third");
    log.Close();
    EXPECT_NE(Contents("engine0002.log").find(std::string(70, 'x')), std::string::npos);
    EXPECT_NE(Contents("engine0003.log").find("second"), std::string::npos);
    EXPECT_NE(Contents("engine0003.log").find("third"), std::string::npos); // 36 bytes: room left
    EXPECT_FALSE(fs::exists(dir / "engine0004.log"));
}

TEST_F(LogFiles, AFileThatCannotBeCreatedIsAnError)
{
    log.FileName = dir / "missing/engine.log";
    try {
        log.OpenNext();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create log file \"" + (dir / "missing/engine0001.log") + "\"");
    }
    // FAIL leaves the test, so this runs only after the error: a failed open must not leave a
    // handle behind.
    EXPECT_EQ(log.Handle, -1);
}

} // namespace

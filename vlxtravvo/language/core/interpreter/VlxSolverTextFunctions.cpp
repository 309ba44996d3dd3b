// The built-ins of one text argument (group 201): texts, files and
// folders, the environment, the keyboard, host hooks, CGI output, and text
// evaluated as an expression.  What acts on files, folders, the environment
// or the output acts only while the solver is executing.
#include "VlxCoreSolver.h"

#include <cerrno>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "SysUnicode.h"
#include "VlxCgi.h"
#include "VlxCharTables.h"
#include "VlxCoder.h"
#include "VlxDbContext.h"
#include "VlxLatin1.h"
#include "VlxLanguageTypes.h"
#include "VlxParse.h"
#include "VlxRamText.h"
#include "VlxServices.h"
#include "VlxSolverFiles.h"
#include "VlxStrRoutines.h"
#include "WinError.h"
#include "WinFiles.h"

namespace {

// File names handed to the file system: UTF-8, at most 255 characters.
std::string FileName(const std::u16string& text)
{
    // The cut comes before the conversion, so the limit counts UTF-16 units and not bytes: a name
    // of 300 units keeps its first 255, and their UTF-8 form may be longer than 255 bytes.
    return WideToUtf8(text.substr(0, 255));
}

// The run-time I/O result of a failed file operation.
int32_t IoResult()
{
    // Reads the thread's last error, so it must run directly after the failed operation, before
    // another call can overwrite that code. Codes without a case of their own go back unchanged as
    // numbers.
    switch (GetLastError()) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
        return 2;
    case ERROR_PATH_NOT_FOUND:
        return 3;
    case ERROR_ACCESS_DENIED:
        return 5;
    case ERROR_SHARING_VIOLATION:
        return 32;
    default:
        return static_cast<int32_t>(GetLastError());
    }
}

} // namespace

namespace VlxSolverFiles {

// The answer numbers belong to this function alone and must not be mixed with those of its two
// neighbours: access denied is 3 here but 2 in ChDirAnswer. Errors without a case give 2.
int32_t MakeDirAnswer(uint32_t error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_ALREADY_EXISTS:
        return 1;
    case ERROR_ACCESS_DENIED:
        return 3;
    default:
        return 2;
    }
}

// A missing file and a missing path both count as a missing folder, 1. CallTextFunction feeds this
// with codes it has translated from errno, not with GetLastError.
int32_t ChDirAnswer(uint32_t error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return 1;
    case ERROR_ACCESS_DENIED:
        return 2;
    default:
        return 3;
    }
}

// A folder that still has entries gets its own answer, 1, so that a program can tell it from a
// missing one, 2. Unlisted errors give 4.
int32_t RemDirAnswer(uint32_t error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_DIR_NOT_EMPTY:
        return 1;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return 2;
    case ERROR_ACCESS_DENIED:
        return 3;
    default:
        return 4;
    }
}

} // namespace VlxSolverFiles

// Gives the working folder with a closing slash, so a file name can be appended directly. If
// getcwd fails, for instance because the path does not fit the buffer, the answer is an empty text
// without a slash.
std::string TVlxCoreSolver::CurrentFolder()
{
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr)
        return {};
    std::string folder = buffer;
    // "/tmp" becomes "/tmp/", while the root "/" already ends in a slash and must not become "//".
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Linux keeps the arguments in this file one after another, each ended by a zero byte, so getline
// splits on '\0'. Index 0 is the name the program was started with; a negative index or one past
// the end matches no round and gives an empty text.
std::string TVlxCoreSolver::ProgramArgument(int64_t index)
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string argument;
    for (int64_t i = 0; std::getline(in, argument, '\0'); ++i) {
        if (i == index)
            return argument;
    }
    return {};
}

// Reads the one argument and the closing parenthesis before looking at the number, so the position
// in the code moves on alike for every function, executing or not. The switch then puts the result
// into value; failures of evaluated text go to the error state through SetError.
void TVlxCoreSolver::CallTextFunction(uint8_t number, TVlxVariant& value)
{
    const std::u16string text = ReadStringArgument(40, u"", false);
    ExpectCloseParen();
    if (!Ok())
        return;
    // Cases that depend on this flag first store a neutral result such as 0 or an empty text and
    // replace it only when executing, so a pass that does not execute still gets a value of the
    // function's usual type.
    const bool executing = IsExecuting();
    auto setText = [&value](const std::u16string& result) { VlxVariant::SetString(value, result, false); };
    auto setInt = [&value](int64_t n) { VlxVariant::SetInteger(value, false, n); };
    switch (number) {
    case 1: // Soundex
        // The detour through the 8-bit form means that Soundex sees only characters which that
        // form can hold.
        setText(Soundex(AnsiToWide(WideToAnsi(text))));
        return;
    case 3: // Upper
        setText(FnUpper(text));
        return;
    case 4: // DelFile
        setInt(0);
        // Success is 0; a failure gives the I/O result, for example 2 for a file that is not
        // there.
        if (executing)
            setInt(DeleteFileA(FileName(text)) ? 0 : IoResult());
        return;
    case 5: // Length
        setInt(FnLength(text));
        return;
    case 6: { // Swap
        std::u16string swapped = text;
        SwapCaretPartsWide(swapped);
        setText(swapped);
        return;
    }
    case 9: // Asc
        setInt(FnAsc(text));
        return;
    case 11: // GetEnv
        setText(u"");
        if (executing)
            setText(Utf8ToWide(VlxCgi::GetVariable(WideToUtf8(text))));
        return;
    case 15: { // IsFile
        setInt(0);
        if (executing) {
            // Only a name that exists and is not a folder gives 1; a folder gives 0 just like a
            // missing name.
            const uint32_t attributes = GetFileAttributesA(FileName(text));
            setInt(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1
                                                                                                         : 0);
        }
        return;
    }
    case 17: // MakeDir
        setInt(0);
        if (executing)
            setInt(VlxSolverFiles::MakeDirAnswer(CreateDirectoryA(FileName(text)) ? 0 : GetLastError()));
        return;
    case 18: // ChDir
        setInt(0);
        if (executing) {
            // The working folder belongs to the whole process: after a success, relative names in
            // the other file functions and the answer of CurrentFolder follow the new folder.
            const bool changed = chdir(FileName(text).c_str()) == 0;
            uint32_t error = 0;
            // chdir reports through errno, while ChDirAnswer expects Windows codes, so the reason
            // is translated first. ENOENT becomes ERROR_PATH_NOT_FOUND and ends as 1, EACCES ends
            // as 2, and anything else, such as ELOOP, ends as 3.
            if (!changed)
                error = errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                    : errno == EACCES || errno == EPERM     ? ERROR_ACCESS_DENIED
                                                            : ERROR_GEN_FAILURE;
            setInt(VlxSolverFiles::ChDirAnswer(error));
        }
        return;
    case 19: // RemDir
        setInt(0);
        if (executing)
            setInt(VlxSolverFiles::RemDirAnswer(RemoveDirectoryA(FileName(text)) ? 0 : GetLastError()));
        return;
    case 21: // SetPara: no host hook is installed
    case 24: // Compile
    case 25: // GetPara
    case 35: // InitFont
        setInt(0);
        return;
    case 22:   // Val
    case 23: { // ValStr
        // This default, 0.0 for Val and an empty text for ValStr, stays the result when nothing is
        // executed, the text is empty, there is no coder, or compiling or evaluating fails.
        if (number == 22)
            VlxVariant::SetFloat(value, false, vtFloat, 0);
        else
            setText(u"");
        if (!executing || text.empty())
            return;
        TVlxCoder* coder = services_.Coder();
        if (coder == nullptr)
            return;
        const TVlxDbContext* context = Context();
        TVlxTableSet tables {};
        std::string code;
        // The text is compiled against the current relation of the context, or 0 without a
        // context. A negative return means that there is no code to run, so the coder's error is
        // handed on and the evaluation is skipped.
        if (coder->CompileInSession(0, context ? context->GetCurrentRelation() : 0, text, tables, code) < 0) {
            SetError(-services_.ErrorNumber(), services_.ErrorText());
            return;
        }
        TVlxVariant result;
        uint16_t level = 0;
        int32_t position = 1;
        // The inner expression starts with a cleared flag, and the outer one gets its own back
        // straight after the evaluation, before the state is looked at, so the error path restores
        // it too.
        const uint8_t flag = ConditionFlag;
        ConditionFlag = 0;
        const int16_t state
            = static_cast<int16_t>(Evaluate(currentObject_, code, level, result, emRun, position));
        ConditionFlag = flag;
        // The outer expression's level may only rise: it becomes at least the level that the inner
        // evaluation reported.
        level_ = std::max(level_, level);
        // Only a positive state stops here as an error; with zero or a negative one the result is
        // taken over.
        if (state > 0) {
            SetError(state, services_.ErrorText());
            return;
        }
        // The evaluated variant replaces the default as a whole, so its own type decides what the
        // caller sees.
        value = result;
        return;
    }
    case 26: { // OemToAnsi
        std::u16string converted = text;
        OemToAnsiWide(converted);
        setText(converted);
        return;
    }
    case 27: { // AnsiToOem
        std::u16string converted = text;
        AnsiToOemWide(converted);
        setText(converted);
        return;
    }
    case 30: // TestKeys: a console program's thread gets no keyboard messages
        setText(u"");
        return;
    case 37: { // TestLn
        std::u16string line = text;
        TrimLeftCharWide(line, u' ');
        TrimRightCharWide(line, u' ');
        // "  ab " becomes "ab" plus a line end, but a line of blanks only stays empty and gets no
        // line end.
        setText(line.empty() ? line : line + u"\r\n");
        return;
    }
    case 38: { // GetSize
        const std::string name = FileName(text);
        // Names of the in-memory text are answered from memory and must be caught before stat
        // would look for them on disk.
        if (IsRamTextName(name)) {
            setInt(RamTextLength());
            return;
        }
        struct stat status {};
        // -1 stands for a missing name, a folder or another non-regular file, which keeps it apart
        // from 0, the size of an empty file.
        setInt(stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode)
                   ? static_cast<int64_t>(status.st_size)
                   : -1);
        return;
    }
    case 40: // CgiGetParam: nothing fills the parameters
        return;
    case 41: // CgiWrite
    case 42: // CgiWriteLn
    case 44: // CgiWriteHtm
    {
        setInt(0);
        if (!executing)
            return;
        const std::string line = WideToAnsi(text.substr(0, 255));
        const int32_t result = number == 41 ? VlxCgi::Write(line)
            : number == 42                  ? VlxCgi::WriteLn(line)
                                            : VlxCgi::WriteHtml(line);
        // The output result is reduced to three answers: 0 stays 0, 5 becomes 1, and all others
        // become 2.
        setInt(result == 0 ? 0 : result == 5 ? 1 : 2);
        return;
    }
    case 46: // Lower
        setText(FnLower(text));
        return;
    case 47: // RealVal
        FnRealVal(text, value);
        // A null left by the conversion is turned into 0.0, so the caller always gets a value
        // here.
        if (VlxVariant::IsNull(value))
            VlxVariant::SetFloat(value, false, vtFloat, 0);
        return;
    default:
        // A number that is not in the table sets no value.
        return;
    }
}

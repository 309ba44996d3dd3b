// vlxeval: a developer's tool that compiles a text of the engine language
// and runs it, so that a person can try the language.  Not shipped.
//
//   vlxeval code <text>                  the code bytes in hex
//   vlxeval eval [options] <text>        the code, the value and its type
//   vlxeval cond [options] <text>        the code and whether the condition passes
//
// Options: -m <mode> evaluation mode 0..3 (default 3), -x the run flag
// (code acts: assignments, output), -s strict typing, -t the error trap.
// The text is UTF-8.  Errors print their number and message.  Exit status:
// 0 ok, 1 the text failed to compile or run, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "SysUnicode.h"
#include "VlxCoreCoder.h"
#include "VlxCoreSolver.h"
#include "VlxLanguageSetup.h"
#include "VlxLanguageTypes.h"
#include "VlxMessages.h"
#include "VlxServices.h"

namespace {

int Usage()
{
    std::cerr << "usage: vlxeval code <text>\n"
                 "       vlxeval eval [-m mode] [-x] [-s] [-t] <text>\n"
                 "       vlxeval cond [-m mode] [-x] [-s] [-t] <text>\n";
    return 2;
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (i != 0)
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

void PrintError(TVlxServices& services)
{
    const int32_t number = -services.ErrorNumber();
    std::cout << "error: " << number << " " << services.GetErrorMessage() << "\n";
    if (!services.SourceText().empty())
        std::cout << "at: " << services.SourcePosition() << " in " << services.SourceText() << "\n";
}

std::string ValueText(TVlxCoreSolver& solver, const TVlxVariant& value)
{
    if (value.Tag == vtEmpty)
        return "(empty)";
    if (value.Tag == vtNull)
        return "NULL";
    TVlxVariant text;
    if (solver.Convert(text, value, false, ltString) != 0 || text.Tag != vtString)
        return "?";
    return WideToUtf8(text.Text);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    int mode = 3;
    bool run = false;
    bool strict = false;
    bool trap = false;
    int at = 2;
    for (; at < argc - 1; ++at) {
        const std::string option = argv[at];
        if (option == "-m" && at + 1 < argc - 1)
            mode = std::atoi(argv[++at]);
        else if (option == "-x")
            run = true;
        else if (option == "-s")
            strict = true;
        else if (option == "-t")
            trap = true;
        else
            return Usage();
    }
    if (at != argc - 1 || mode < 0 || mode > 3
        || (command != "code" && command != "eval" && command != "cond"))
        return Usage();
    const std::u16string text = Utf8ToWide(argv[at]);

    TVlxServices services(1);
    VlxLanguageSetup::Install(services);
    auto& coder = static_cast<TVlxCoreCoder&>(*services.Coder());
    auto& solver = static_cast<TVlxCoreSolver&>(*services.Solver());
    solver.StrictTypes = strict ? 1 : 0;
    solver.RunFlag = run ? 1 : 0;
    solver.ErrorTrap = trap ? 1 : 0;
    solver.OutputHook = [](const std::string& line, TVlxDbContext*) -> int16_t {
        std::cout << "print: " << line << "\n";
        return 0;
    };

    TVlxTableSet tables {};
    std::string code;
    if (coder.CompileInSession(0, 0, text, tables, code) < 0) {
        std::cout << "code: " << Hex(code) << "\n";
        PrintError(services);
        return 1;
    }
    std::cout << "code: " << Hex(code) << "\n";
    if (command == "code")
        return 0;
    services.ClearError();
    if (command == "cond") {
        uint16_t level = 0;
        int16_t error = 0;
        const bool passes = solver.EvaluateCondition(0, code, level, error, static_cast<uint8_t>(mode));
        if (error > 0) {
            PrintError(services);
            return 1;
        }
        std::cout << "passes: " << (passes ? "yes" : "no") << "\n";
        return 0;
    }
    TVlxVariant value;
    uint16_t level = 0;
    int32_t position = 1;
    const int16_t state
        = static_cast<int16_t>(solver.Evaluate(0, code, level, value, static_cast<uint8_t>(mode), position));
    if (state > 0) {
        PrintError(services);
        return 1;
    }
    std::cout << "value: " << ValueText(solver, value) << "\n";
    std::cout << "type: " << Vlx02::EasyTypeToName(value.Tag) << "\n";
    if (state < 0)
        std::cout << "warning: " << state << "\n";
    if (position <= static_cast<int32_t>(code.size()))
        std::cout << "stopped at: " << position << " of " << code.size() << "\n";
    return 0;
}

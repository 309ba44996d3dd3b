// The exchange tool's command-line parser.
#include "TravvoSettings.h"

#include "SysFormat.h"
#include "SysText.h"

namespace TravvoMain {
namespace {

// The character at index i of the argument, 0 when the argument is shorter.
char CharAt(const std::string& arg, size_t i)
{
    // A missing character reads as 0, so ParseOption can look at positions 1 and 2 of a short
    // argument such as "-" or "-q" without a length check of its own.
    return i < arg.size() ? arg[i] : '\0';
}

// A character as the messages show it: nothing for character 0.
std::string CharText(char c)
{
    return c == '\0' ? std::string() : std::string(1, c);
}

char LowerChar(char c)
{
    // Folds only A to Z; the bytes of a multibyte UTF-8 character pass through unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

TVlxTableFormat ParseFormat(const std::string& value)
{
    const std::string lower = LowerCase(value);
    if (lower == "sdf")
        return tffSDF;
    if (lower == "dbase")
        return tffDBase;
    if (lower == "vlx")
        return tffVlx;
    if (lower == "mybase")
        return tffMyBase;
    throw ECmdLineParser(Format("Unknown table format %s", {lower}));
}

void ParseOption(const std::string& arg, TTravvoSettings& settings)
{
    const char letter = CharAt(arg, 1);
    // -dinv.qhi gives inv.qhi; a bare -d gives an empty string, which replaces the value of an
    // earlier -d.
    const std::string value = arg.size() > 2 ? arg.substr(2) : std::string();
    const char first = CharAt(arg, 2);
    switch (LowerChar(letter)) {
    case 'a':
        settings.fieldAssignments = value;
        break;
    case 'c':
        settings.filterCondition = value;
        break;
    case 'd':
        settings.databaseFile = value;
        break;
    case 'f':
        settings.tableFormat = ParseFormat(value);
        settings.formatGiven = true;
        break;
    case 'h':
        // Only the first character after the letter counts: -h2 gives 2, while -h, -h1 and -hx
        // give 1.
        settings.helpLevel = LowerChar(first) == '2' ? 2 : 1;
        break;
    case 'm':
        if (LowerChar(first) == 'a')
            settings.mode = TTransferMode::Append;
        else if (LowerChar(first) == 'c')
            settings.mode = TTransferMode::Create;
        else
            throw ECmdLineParser(Format("Unknown transfer mode %s.", {CharText(LowerChar(first))}));
        break;
    case 'q':
        // d and s stand for the two quote marks in lower case only, so -qD gives D. A bare -q
        // gives 0 and so takes back an earlier -qd.
        settings.quote = first == 'd' ? '"' : first == 's' ? '\'' : first;
        break;
    case 'r':
        settings.columnNames = true;
        break;
    case 'n':
        settings.renewIds = true;
        break;
    case 's':
        settings.separator = first;
        break;
    default:
        // The letter is shown as typed, so -X1 reports X; a lone "-" has no letter and reports
        // none.
        throw ECmdLineParser(Format("Invalid option %s.", {CharText(letter)}));
    }
}

} // namespace

TTravvoSettings ParseCommandLine(const std::vector<std::string>& args)
{
    TTravvoSettings settings;
    for (const std::string& arg : args) {
        // Empty arguments are skipped before the name slots are tried; without that, one given
        // after both names would raise as a third name.
        if (!arg.empty() && arg[0] == '-')
            ParseOption(arg, settings);
        else if (arg.empty())
            continue;
        else if (settings.sourceName.empty())
            settings.sourceName = arg;
        else if (settings.targetName.empty())
            settings.targetName = arg;
        else
            throw ECmdLineParser("Options must be preceeded by '-'.");
    }
    return settings;
}

std::string UserFilePath(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string UserFileName(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool IsEngineTableName(const std::string& name)
{
    const std::string file = UserFileName(name);
    // The search covers the file part only, so the dot in x.dat/y does not count; of a.dat.txt the
    // last extension, .txt, decides.
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = LowerCase(file.substr(dot));
    return extension == ".dat" || extension == ".rel";
}

} // namespace TravvoMain

// The exchange tool's command line: whole console outputs byte for byte with
// their exit codes, the option rules, and the case each pair of names picks.
#include "TravvoRun.h"
#include "TravvoTexts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace TravvoMain;

namespace {

// The expected banner is spelled out instead of built with BannerLine, so a change in the version
// constants or the digit arithmetic shows as a mismatch. The 7.0.7 belongs to the 7017 that
// RunTool passes; the two have to change together.
const std::string kBanner = "\nMosslight Vellox Database Data Exchange Version 2.0.0 (VLX 7.0.7)\n\n";

// Literals without \n at their end run on into the next one, so the syntax line and the <Database>
// line are each one output line over several source lines. The text repeats kOverview with kIndent
// written out as 18 spaces; editing the help means editing both.
const std::string kHelp1 = "vlxtravvo is a tool for importing and exporting records between Vellox and\n"
                           "other table formats. While importing into a Vellox table always adds new rows,\n"
                           "exporting from a Vellox table creates a new file for the exported records.\n"
                           "The syntax is:\n"
                           "vlxtravvo <SourceTable> <TargetTable> [-d<Database>] [-a<FieldAssignments>] "
                           "[-c<FilterCondition>] [-f<TableFormat>] [-s<Separator>] [-q<Quote>] "
                           "[-r<Columns>] [-m<Mode>] [-n] [-h<Level>]\n"
                           "\n"
                           "<SourceTable>     File name including extension of the table to export from\n"
                           "<TargetTable>     File name including extension of the table to import to\n"
                           "<Database>        File name of database file, if the Vellox table is in a "
                           "SingleFile database\n"
                           "                  or <DatabaseName>@<ServerName> for a database of a Vellox server\n"
                           "<FieldAssignment> Maps source fields to destination fields (import only):\n"
                           "                  <destfld8>=<srcfld1>,<destfld3>=<srcfld2>,...\n"
                           "<FilterCondition> Condition for records to be imported/exported, e.g:\n"
                           "                  Date < 10.2.1999 and Name like 'Smi*'\n"
                           "<TableFormat>     Table format of the non-Vellox table. Formats available:\n"
                           "                  dbase, sdf, vlx, mybase\n"
                           "<Separator>       Separator character in text files, e.g: ; or ,\n"
                           "<Quote>           Defines the character used to enclose strings in a text file.\n"
                           "                  NOTE: Use -qd instead of -q\" and -qs instead of -q'.\n"
                           "<Mode>            Transfer mode, Vellox to Vellox transfer only:\n"
                           "                  a=append records to target, c=create new target table\n"
                           "-n                Gives the records added to a Vellox table new record ids.\n"
                           "                  Without it they keep the ids of the source, and a record whose\n"
                           "                  id the target holds already stops the transfer.\n"
                           "<Level>           Shows help text for the given level:\n"
                           "                  1=overview, 2=extended syntax\n"
                           "Type vlxtravvo -h2 to get extended syntax help.\n";

// Repeats kExtended, each element followed by \n. The three spaces before "to sdf." are part of
// the expected bytes, unlike the two of the lines around it.
const std::string kHelp2 = "Extended Syntax Help (type vlxtravvo -h1 to see an overview):\n"
                           "<FieldAssignment> determines which field from the source table is\n"
                           "  used for a given field of the target table:\n"
                           "  <TargetField>=<SourceField>,<TargetField>=<SourceField>,...\n"
                           "  Target and source fields can be given by name or by number. Examples:\n"
                           "  Name=LastName,DateOfBirth=Birth,Town=City\n"
                           "  Name=$3,DateOfBirth=$2,Town=$1\n"
                           "<FilterCondition> vellox search-condition that restricts the records to be\n"
                           "  moved. Enclose this argument in double quotes. Examples:\n"
                           "  \"-cName like 'Smi*'\", \"-cDateOfBirth > 1.1.1900\"\n"
                           "  Dates are written day.month.year; a date compared with a number is refused.\n"
                           "<TableFormat> is the file type of the non-Vellox table:\n"
                           "  dbase      dBase file\n"
                           "  sdf        text file, values separated by <Separator> and quoted by <Quote>\n"
                           "  vlx        Vellox database file\n"
                           "  mybase     MyBase/XML file (export only)\n"
                           "Set <Separator> to properly analyze the field values in a text file to\n"
                           "  import. When exporting, Separator determines the separator character to\n"
                           "  create for the output file. Separator is needed only for text files\n"
                           "  i.e. if TableFormat is set to sdf.\n"
                           "Set <Quote> to a value different from #0 to enclose strings in the exported\n"
                           "  file. When importing, Quote is important to determine the correct values\n"
                           "  for strings from the import file. Quote only matters when TableFormat is set\n"
                           "   to sdf.\n"
                           "<Columns> this option for text files exports or imports the first row as the\n"
                           "  names of the table columns.\n"
                           "<Database> names a database of a Vellox server as <DatabaseName>@<ServerName>,\n"
                           "  e.g. -dstock@main; without -d a table can be named the same way:\n"
                           "  stock@main/people.dat. A name that is a file or folder here is always\n"
                           "  local, whatever it holds. The server runs on this machine.\n"
                           "Values the file cannot hold as they are (a number too large for its dBase\n"
                           "  field, a text cut to its field, a separator or line break in a text file\n"
                           "  without <Quote>) are still written; the run then names each such field\n"
                           "  with the count of its values and ends with exit code 1.\n";

const std::string kHint = "Type vlxtravvo -h for help\n";

// Records the transfer it is asked for; prints like the real one, and fails
// after two dots when told to.
class TRecordingExchanger : public IDataExchanger {
public:
    // The console and the log are kept by reference and must outlive the exchanger; the log lives
    // in RunTool's result, so requests can be read after the run.
    TRecordingExchanger(TTravvoConsole& console, std::vector<TTransferRequest>& log, bool fail)
        : console_(console), log_(log), fail_(fail)
    {
    }
    void SetColumnNames(bool flag) override { columnNames = flag; }
    bool Transfer(const TTransferRequest& request) override
    {
        log_.push_back(request);
        console_.WriteDot();
        console_.WriteDot();
        // The exception leaves with the line of dots still open, which lets a test see how Run
        // places the message after unfinished output.
        if (fail_)
            throw EDatabaseError("Write failed");
        console_.WriteLine();
        console_.WriteLine("Batch move has moved 0 records.");
        return true;
    }
    bool columnNames = false;

private:
    TTravvoConsole& console_;
    std::vector<TTransferRequest>& log_;
    bool fail_;
};

struct RunResult {
    std::string output;
    int exitCode;
    std::vector<TTransferRequest> transfers;
};

// Runs the whole tool in memory with a recording exchanger. failTransfer makes the transfer itself
// raise after its dots; throwOther makes the factory raise before an exchanger exists, with a type
// that is not an Exception.
RunResult RunTool(const std::vector<std::string>& args, bool failTransfer = false, bool throwOther = false)
{
    char* data = nullptr;
    size_t size = 0;
    // open_memstream grows the buffer as the stream is written and sets data and size on flush or
    // close, so neither may be read before the fclose below.
    FILE* out = open_memstream(&data, &size);
    TTravvoConsole console(out);
    RunResult result;
    result.exitCode = Run(args, console, 7017, [&](TTravvoConsole& c) -> std::unique_ptr<IDataExchanger> {
        if (throwOther)
            throw std::runtime_error("not an Exception");
        return std::make_unique<TRecordingExchanger>(c, result.transfers, failTransfer);
    });
    std::fclose(out);
    // Copied by length, so a character 0 in the output would not cut the comparison short. The
    // buffer comes from malloc and is freed by hand once the string has its copy.
    result.output.assign(data, size);
    std::free(data);
    return result;
}

} // namespace

TEST(CommandLine, WholeOutputsAndExitCodes)
{
    struct Case {
        std::vector<std::string> args;
        std::string body; // between the banner and the final empty line
        int exitCode;
    };
    // No arguments and a single name both give the overview and exit code 0, and -h2 wins over two
    // valid table names. Messages show an option letter as typed (X for -X1) but a format or mode
    // in lower case (xml for -fXML, z for -mZ). Without its -s, -fsdf is a command-line error and
    // gives 2; a.txt with b.csv is refused because neither extension is .dat or .rel.
    const std::vector<Case> cases = {
        {{}, kHelp1, 0},
        {{"-h"}, kHelp1, 0},
        {{"-H1"}, kHelp1, 0},
        {{"-hx"}, kHelp1, 0},
        {{"-h2", "a.dat", "b.dat"}, kHelp2, 0},
        {{"a.dat"}, kHelp1, 0},
        {{"-x"}, "Invalid option x.\n" + kHint, 2},
        {{"-X1"}, "Invalid option X.\n" + kHint, 2},
        {{"-"}, "Invalid option .\n" + kHint, 2},
        {{"-fxml"}, "Unknown table format xml\n" + kHint, 2},
        {{"-fXML"}, "Unknown table format xml\n" + kHint, 2},
        {{"-mz"}, "Unknown transfer mode z.\n" + kHint, 2},
        {{"-mZ"}, "Unknown transfer mode z.\n" + kHint, 2},
        {{"a.dat", "b.dat", "c.dat"}, "Options must be preceeded by '-'.\n" + kHint, 2},
        {{"a.txt", "b.csv"},
         "One of the exchanging tables must be a Vellox table. Please add the extension (.dat or .rel) "
         "to the table name.\n"
             + kHint,
         2},
        {{"a.dat", "b.txt", "-fsdf"},
         "Null-character is not allowed as a separator: give the separator of the text file with -s, e.g. "
         "-s;\n"
             + kHint,
         2},
        // A target named as an engine table is never written in another
        // format.
        {{"a.dat", "b.dat", "-ma", "-fdbase"},
         "b.dat is a Vellox table and can only be written as one. Leave out -f or use -fvlx.\n" + kHint, 2},
        // An error stops the parsing even when help was asked for.
        {{"-h2", "-q", "-x"}, "Invalid option x.\n" + kHint, 2},
    };
    for (const Case& c : cases) {
        const RunResult r = RunTool(c.args);
        std::string joined;
        for (const std::string& a : c.args)
            joined += "[" + a + "]";
        EXPECT_EQ(r.output, kBanner + c.body + "\n") << joined;
        EXPECT_EQ(r.exitCode, c.exitCode) << joined;
        EXPECT_TRUE(r.transfers.empty()) << joined;
    }
}

TEST(CommandLine, HelpLinesKeepTheirShape)
{
    for (int level : {1, 2}) {
        for (const std::string& line : HelpLines(level)) {
            // The test for an empty line comes first because back() on an empty string is
            // undefined; the overview has one such line.
            EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
            EXPECT_EQ(line.find('\t'), std::string::npos);
        }
    }
    // 27 counts the empty line and takes the three-piece syntax line as one; two literals joined
    // by a missing comma would lower the number.
    EXPECT_EQ(HelpLines(1).size(), 27u);
    EXPECT_EQ(HelpLines(2).size(), 34u);
    EXPECT_EQ(BannerLine(7017), "Mosslight Vellox Database Data Exchange Version 2.0.0 (VLX 7.0.7)");
    EXPECT_EQ(BannerLine(6123), "Mosslight Vellox Database Data Exchange Version 2.0.0 (VLX 6.1.3)");
}

TEST(CommandLine, OptionValues)
{
    struct Case {
        std::vector<std::string> args;
        char quote;
        char separator;
        TVlxTableFormat format;
    };
    // -qd then -q ends with 0, and -fsdf then -fdbase with dBase, since the later option wins. A
    // bare -s gives character 0 and parses without an error; the complaint about a missing
    // separator comes from a later step of the run, not from ParseCommandLine.
    const std::vector<Case> cases = {
        {{"-q"}, '\0', '\0', tffDBase},
        {{"-qd"}, '"', '\0', tffDBase},
        {{"-qs"}, '\'', '\0', tffDBase},
        {{"-q;"}, ';', '\0', tffDBase},
        {{"-qD"}, 'D', '\0', tffDBase}, // the quote letter is taken as typed
        {{"-qd", "-q"}, '\0', '\0', tffDBase},
        {{"-s;"}, '\0', ';', tffDBase},
        {{"-s"}, '\0', '\0', tffDBase},
        {{"-FMyBase"}, '\0', '\0', tffMyBase},
        {{"-fsdf"}, '\0', '\0', tffSDF},
        {{"-fVLX"}, '\0', '\0', tffVlx},
        {{"-fsdf", "-fdbase"}, '\0', '\0', tffDBase},
    };
    for (const Case& c : cases) {
        const TTravvoSettings s = ParseCommandLine(c.args);
        EXPECT_EQ(s.quote, c.quote) << c.args[0];
        EXPECT_EQ(s.separator, c.separator) << c.args[0];
        EXPECT_EQ(s.tableFormat, c.format) << c.args[0];
    }
    // The empty arguments before, between and after the names fill nothing, so y.txt is still the
    // target. In -ab=$1,c=$2 the letter is a and the value starts at b; the spaces in -c$A > 1
    // stay, as it is one argument. Names and options may be mixed in any order, and -Mc after -ma
    // leaves Create.
    const TTravvoSettings s = ParseCommandLine(
        {"", "x.dat", "", "-dinv.qhi", "-ab=$1,c=$2", "-c$A > 1", "-r", "-ma", "y.txt", "", "-Mc"});
    EXPECT_EQ(s.sourceName, "x.dat");
    EXPECT_EQ(s.targetName, "y.txt");
    EXPECT_EQ(s.databaseFile, "inv.qhi");
    EXPECT_EQ(s.fieldAssignments, "b=$1,c=$2");
    EXPECT_EQ(s.filterCondition, "$A > 1");
    EXPECT_TRUE(s.columnNames);
    EXPECT_EQ(s.mode, TTransferMode::Create);
}

TEST(CommandLine, EngineTableNames)
{
    for (const char* name : {"a.dat", "A.DAT", "dir/x.Dat", "b.rel", "a.b/c.REL", "my data.dat"})
        EXPECT_TRUE(IsEngineTableName(name)) << name;
    // dat has no dot; a.dat.txt ends in .txt; x.dat/y has its dot in the folder part, which is cut
    // off first; .datx only begins like .dat.
    for (const char* name : {"a.txt", "a.dat.txt", "x.dat/y", "dat", ".datx", "a.dbf", ""})
        EXPECT_FALSE(IsEngineTableName(name)) << name;
    EXPECT_EQ(UserFilePath("/srv/db/people.dat"), "/srv/db/");
    EXPECT_EQ(UserFileName("/srv/db/people.dat"), "people.dat");
    EXPECT_EQ(UserFilePath("people.dat"), "");
    EXPECT_EQ(UserFileName("a\\b.dat"), "a\\b.dat");
}

TEST(CommandLine, TheCaseEachPairOfNamesPicks)
{
    struct Case {
        std::vector<std::string> args;
        std::string engine, other;
        bool exportDirection, recreate;
    };
    // With one engine table name, that name is the engine side and its place decides the
    // direction: first means export, second import. Exports to another format expect recreate true
    // and imports false, whatever -m says. With two such names -m decides: without it the target
    // is the engine side and the source is imported; with -ma or -mc the source is the engine side
    // and is exported, and only -mc sets recreate.
    const std::vector<Case> cases = {
        {{"Item.dat", "/tmp/x/dump", "-d/tmp/x/inv.qhi", "-fmybase"}, "Item.dat", "/tmp/x/dump", true, true},
        {{"people.txt", "people.dat", "-fsdf", "-s;"}, "people.dat", "people.txt", false, false},
        {{"x.dat", "y.dat", "-fvlx"}, "y.dat", "x.dat", false, false},
        {{"x.dat", "y.dat", "-fvlx", "-mc"}, "x.dat", "y.dat", true, true},
        {{"x.dat", "y.dat", "-fvlx", "-ma"}, "x.dat", "y.dat", true, false},
        {{"x.dat", "y.dbf", "-ma"}, "x.dat", "y.dbf", true, true}, // -m ignored
        {{"y.dbf", "x.dat", "-mc"}, "x.dat", "y.dbf", false, false},
        // Between two engine table names the format follows the names.
        {{"x.dat", "y.dat", "-ma"}, "x.dat", "y.dat", true, false},
        {{"x.dat", "y.dat"}, "y.dat", "x.dat", false, false},
        {{"x.dat", "y.dat", "-fdbase"}, "y.dat", "x.dat", false, false},
    };
    for (const Case& c : cases) {
        const RunResult r = RunTool(c.args);
        // ASSERT, not EXPECT: the next line takes element 0, which must not be tried on an empty
        // list.
        ASSERT_EQ(r.transfers.size(), 1u) << c.args[0] << " " << c.args[1];
        const TTransferRequest& t = r.transfers[0];
        EXPECT_EQ(t.engineTable, c.engine);
        EXPECT_EQ(t.otherTable, c.other);
        EXPECT_EQ(t.exportDirection, c.exportDirection) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(t.recreate, c.recreate) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, kBanner + "..\nBatch move has moved 0 records.\n\n");
    }
    // Follows the option values through to the request: the semicolon from -s;, the double quote
    // from -qd, and the assignments and filter unchanged. The target out has no extension; its
    // format comes from -f alone.
    const RunResult r
        = RunTool({"Item.dat", "out", "-d/db/inv.qhi", "-fsdf", "-s;", "-qd", "-aA=$1", "-c$A>1"});
    ASSERT_EQ(r.transfers.size(), 1u);
    EXPECT_EQ(r.transfers[0].databaseFile, "/db/inv.qhi");
    EXPECT_EQ(r.transfers[0].format, tffSDF);
    EXPECT_EQ(r.transfers[0].separator, ';');
    EXPECT_EQ(r.transfers[0].quote, '"');
    EXPECT_EQ(r.transfers[0].assignments, "A=$1");
    EXPECT_EQ(r.transfers[0].filter, "$A>1");
    EXPECT_FALSE(r.transfers[0].renewIds);

    // Without -f two engine tables exchange as engine tables; -n renews ids.
    const RunResult engines = RunTool({"x.dat", "y.dat", "-ma", "-n"});
    ASSERT_EQ(engines.transfers.size(), 1u);
    EXPECT_EQ(engines.transfers[0].format, tffVlx);
    EXPECT_TRUE(engines.transfers[0].renewIds);
    // An explicit -f wins over the names: x.dat is read as a dBase file and imported into y.dat.
    // With -ma the same -f is refused, as y.dat would then be the side written as dBase.
    EXPECT_EQ(RunTool({"x.dat", "y.dat", "-fdbase"}).transfers[0].format, tffDBase);
}

TEST(CommandLine, FailedTransferContinuesTheDotsAndExitsOne)
{
    // b.txt needs no -s here: without -f the format stays dBase, and the extension .txt does not
    // change it.
    const RunResult failed = RunTool({"a.dat", "b.txt"}, true);
    EXPECT_EQ(failed.output, kBanner + "..Write failed\n" + kHint + "\n");
    EXPECT_EQ(failed.exitCode, 1);

    // The factory raises here, so no dots appear. The text of the std::runtime_error is not
    // printed; the fixed message stands in for it, and the exit code is 1 rather than the 2 of a
    // command-line error.
    const RunResult other = RunTool({"a.dat", "b.txt"}, false, true);
    EXPECT_EQ(other.output, kBanner + "Unknown exception in parsing the commands line\n" + kHint + "\n");
    EXPECT_EQ(other.exitCode, 1);
}

// The exchange tool's banner and help texts.
#include "TravvoTexts.h"

#include "SysFormat.h"

namespace TravvoMain {

// A const at namespace scope is private to its unit unless an extern declaration comes before it,
// so the include of TravvoTexts.h must stay above these definitions; without it, other units would
// fail to link against them.
const char* const kHelpHint = "Type vlxtravvo -h for help";
// The two literals join into one line, so the space after "the" has to stay.
const char* const kRefusalMessage = "One of the exchanging tables must be a Vellox table. Please add the "
                                    "extension (.dat or .rel) to the table name.";
const char* const kUnknownException = "Unknown exception in parsing the commands line";
// The last semicolon is the example separator of -s;, not the end of the sentence.
const char* const kNoSeparatorMessage
    = "Null-character is not allowed as a separator: give the separator of the text file with -s, e.g. -s;";
const char* const kEngineTargetMessage
    = "%s is a Vellox table and can only be written as one. Leave out -f or use -fvlx.";

std::string BannerLine(int engineVersion)
{
    // 7017 gives 7 (7017 / 1000), 0 (17 / 100, rounded down) and 7 (7017 % 10), shown as VLX
    // 7.0.7; 6123 gives 6.1.3. The tens digit has no place in the text, so 7007 and 7017 print the
    // same.
    return Format("Mosslight Vellox Database Data Exchange Version %d.%d.%d (VLX %d.%d.%d)",
                  {kToolVersionMajor, kToolVersionMinor, kToolVersionRelease, engineVersion / 1000,
                   (engineVersion % 1000) / 100, engineVersion % 10});
}

namespace {

// Continuation lines of the overview start under the descriptions.
const std::string kIndent(18, ' ');

// kIndent has to be defined above this list: within one unit such objects are built in order of
// definition, and the lines here copy it while they are built. Its 18 spaces match the first
// column, for example the 17 characters of <FieldAssignment> and one space. The long syntax line
// is one element joined from three pieces, the first wrapped in std::string because two plain
// literals cannot be added with +. CommandLineTest.cpp compares the printed lines byte for byte,
// so a change here needs the same change there.
const std::vector<std::string> kOverview = {
    "vlxtravvo is a tool for importing and exporting records between Vellox and",
    "other table formats. While importing into a Vellox table always adds new rows,",
    "exporting from a Vellox table creates a new file for the exported records.",
    "The syntax is:",
    std::string("vlxtravvo <SourceTable> <TargetTable> [-d<Database>] ")
        + "[-a<FieldAssignments>] [-c<FilterCondition>] "
        + "[-f<TableFormat>] [-s<Separator>] [-q<Quote>] [-r<Columns>] [-m<Mode>] [-n] [-h<Level>]",
    "",
    "<SourceTable>     File name including extension of the table to export from",
    "<TargetTable>     File name including extension of the table to import to",
    "<Database>        File name of database file, if the Vellox table is in a SingleFile database",
    kIndent + "or <DatabaseName>@<ServerName> for a database of a Vellox server",
    "<FieldAssignment> Maps source fields to destination fields (import only):",
    kIndent + "<destfld8>=<srcfld1>,<destfld3>=<srcfld2>,...",
    "<FilterCondition> Condition for records to be imported/exported, e.g:",
    kIndent + "Date < 10.2.1999 and Name like 'Smi*'",
    "<TableFormat>     Table format of the non-Vellox table. Formats available:",
    kIndent + "dbase, sdf, vlx, mybase",
    "<Separator>       Separator character in text files, e.g: ; or ,",
    "<Quote>           Defines the character used to enclose strings in a text file.",
    kIndent + "NOTE: Use -qd instead of -q\" and -qs instead of -q'.",
    "<Mode>            Transfer mode, Vellox to Vellox transfer only:",
    kIndent + "a=append records to target, c=create new target table",
    "-n                Gives the records added to a Vellox table new record ids.",
    kIndent + "Without it they keep the ids of the source, and a record whose",
    kIndent + "id the target holds already stops the transfer.",
    "<Level>           Shows help text for the given level:",
    kIndent + "1=overview, 2=extended syntax",
    "Type vlxtravvo -h2 to get extended syntax help.",
};

// Continuation lines carry their indent inside the literal, so this list does not depend on
// kIndent. A comma left out between two lines would still compile and merge them into one element.
const std::vector<std::string> kExtended = {
    "Extended Syntax Help (type vlxtravvo -h1 to see an overview):",
    "<FieldAssignment> determines which field from the source table is",
    "  used for a given field of the target table:",
    "  <TargetField>=<SourceField>,<TargetField>=<SourceField>,...",
    "  Target and source fields can be given by name or by number. Examples:",
    "  Name=LastName,DateOfBirth=Birth,Town=City",
    "  Name=$3,DateOfBirth=$2,Town=$1",
    "<FilterCondition> vellox search-condition that restricts the records to be",
    "  moved. Enclose this argument in double quotes. Examples:",
    "  \"-cName like 'Smi*'\", \"-cDateOfBirth > 1.1.1900\"",
    "  Dates are written day.month.year; a date compared with a number is refused.",
    "<TableFormat> is the file type of the non-Vellox table:",
    "  dbase      dBase file",
    "  sdf        text file, values separated by <Separator> and quoted by <Quote>",
    "  vlx        Vellox database file",
    "  mybase     MyBase/XML file (export only)",
    "Set <Separator> to properly analyze the field values in a text file to",
    "  import. When exporting, Separator determines the separator character to",
    "  create for the output file. Separator is needed only for text files",
    "  i.e. if TableFormat is set to sdf.",
    "Set <Quote> to a value different from #0 to enclose strings in the exported",
    "  file. When importing, Quote is important to determine the correct values",
    "  for strings from the import file. Quote only matters when TableFormat is set",
    "   to sdf.",
    "<Columns> this option for text files exports or imports the first row as the",
    "  names of the table columns.",
    "<Database> names a database of a Vellox server as <DatabaseName>@<ServerName>,",
    "  e.g. -dstock@main; without -d a table can be named the same way:",
    "  stock@main/people.dat. A name that is a file or folder here is always",
    "  local, whatever it holds. The server runs on this machine.",
    "Values the file cannot hold as they are (a number too large for its dBase",
    "  field, a text cut to its field, a separator or line break in a text file",
    "  without <Quote>) are still written; the run then names each such field",
    "  with the count of its values and ends with exit code 1.",
};

} // namespace

const std::vector<std::string>& HelpLines(int level)
{
    // Any level but 2 gives the overview, 0 included. The reference is to a list that lives as
    // long as the program, so a caller may keep it without copying.
    return level == 2 ? kExtended : kOverview;
}

} // namespace TravvoMain

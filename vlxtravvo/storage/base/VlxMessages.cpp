/*
 * Turns an engine message number into its text, either as stored or formatted with arguments as
 * narrow or wide text. The constant array at the top is the source; on the first request for a
 * text it is copied into a table of strings that then stays unchanged, so lookups can hand out
 * references instead of copies. Both formatting functions go through the same lookup, which
 * answers with a shared empty string for a number outside the range. The check for whether a text
 * exists reads the constant array directly and does not need the table. No setup call is required
 * before any of these functions.
 */
#include "VlxMessages.h"

namespace {

// Texts of the engine messages 1 to 188, in code order; nullptr for a code
// without a text. Most are patterns with one argument ("%s" or "%d").
const char* const kMessages[kEngineMessageCount] = {
    /*   1 */ "Cannot open file \"%s\"",
    /*   2 */ "Error while reading from file \"%s\"",
    /*   3 */ "Error while writing to file \"%s\"",
    /*   4 */ "Cannot insert into index \"%s\"",
    /*   5 */ "Cannot delete from index \"%s\"",
    /*   6 */ "Index \"%s\" not found",
    /*   7 */ "The search-condition is invalid: %s",
    /*   8 */ "Import error",
    /*   9 */ "Error in output format",
    /*  10 */ "Error while closing file \"%s\"",
    /*  11 */ "Index data too large",
    /*  12 */ "Error while opening index \"%s\"",
    /*  13 */ "Index \"%s\" does not match table",
    /*  14 */ "\"%s\" is not a data field",
    /*  15 */ nullptr,
    /*  16 */ "Cannot link tables in different databases",
    /*  17 */ nullptr,
    /*  18 */ "Invalid text file handle",
    /*  19 */ "Record not found",
    /*  20 */
    "Module \"%s\" not found. (If this is a call to ExcecMacro, please replace it with a direct call, since ExecMacro is not recommended. Read the online-help on ExecMacro)",
    /*  21 */ nullptr,
    /*  22 */ "Index file \"%s\" already exists",
    /*  23 */ "Index \"%s\" already open",
    /*  24 */ nullptr,
    /*  25 */ "Syntax error in expression \"%s\"",
    /*  26 */ "Invalid file name",
    /*  27 */ nullptr,
    /*  28 */ "Inconsistent definition for index \"%s\"",
    /*  29 */ "Wrong program file version",
    /*  30 */ "Records must be unique with respect to \"%s\"",
    /*  31 */ "Cannot open memo file \"%s\"",
    /*  32 */ "Memo and blob fields not allowed",
    /*  33 */ "Error while writing to memo file",
    /*  34 */ "Permission to perform this operation not granted",
    /*  35 */ "A table named \"%s\" is already open",
    /*  36 */ "\"%s\" is not a valid access for the table",
    /*  37 */ "File not found or access denied: \"%s\"",
    /*  38 */ "The supplied user credentials are invalid",
    /*  39 */ nullptr,
    /*  40 */ nullptr,
    /*  41 */ "Expression not complete",
    /*  42 */ "Operator not allowed for operand: %s",
    /*  43 */ "The value is outside the allowed range",
    /*  44 */ "Type mismatch: %s",
    /*  45 */ "The token \"%s\" is not allowed here",
    /*  46 */ "\"%s\" is not a valid number",
    /*  47 */ "\"%s\" does not accept NULL values",
    /*  48 */ "Logical operand missing",
    /*  49 */ "Parameter \"%s\" has an invalid value",
    /*  50 */ "Unknown identifier \"%s\"",
    /*  51 */ "Array variable expected",
    /*  52 */ "Unknown error: %s",
    /*  53 */ "Too many variables",
    /*  54 */ "'=' missing",
    /*  55 */ "Number expected",
    /*  56 */ "\"%s\" expected",
    /*  57 */ "The number of columns given does not fit",
    /*  58 */ "Invalid table name or number",
    /*  59 */ "Number of columns exceeds 1000 or total record size larger than 32 KB",
    /*  60 */ "The expression too long or contains too many nested levels",
    /*  61 */
    "Hierarchical index has too many levels (maximum is 10 and 256 for level 3 and level 4 tables respectively)",
    /*  62 */ nullptr,
    /*  63 */ nullptr,
    /*  64 */ "Table has no record id column",
    /*  65 */ "Table not found for L(NAME) or R(NAME)",
    /*  66 */ "Right for restructuring the table is missing",
    /*  67 */ "Number of indexes per table exceeds the maximum",
    /*  68 */ "Selection is empty",
    /*  69 */ "Missing formula",
    /*  70 */ "Invalid range constraint",
    /*  71 */ "Duplicate identifier \"%s\"",
    /*  72 */ "Table file \"%s\" already exists",
    /*  73 */ "Table may have up to 9 indexed link fields",
    /*  74 */ "Up to 15 digits allowed",
    /*  75 */ "Expressions and statements must must not exceed 255 characters",
    /*  76 */ "More than one auto increment field",
    /*  77 */ "Not enough place holders",
    /*  78 */ "Too many place holders",
    /*  79 */ "Not enough space on page",
    /*  80 */ "More than one standard indexes",
    /*  81 */ "The value exceeds the allowed range",
    /*  82 */ "The command \"%s\" must not be used here",
    /*  83 */ "Data field not found: %s",
    /*  84 */ "No standard index defined",
    /*  85 */ "Definition missing",
    /*  86 */
    "Report bands have to follow the sequence prologue, header, footer, group, data, epilogue and the module type (report, letter, class) must be found in the first line",
    /*  87 */ "Invalid access",
    /*  88 */ "Table \"%s\" not found",
    /*  89 */ "Variable expected",
    /*  90 */ "Error while writing to index",
    /*  91 */ "Error while reading from index \"%s\"",
    /*  92 */ "End of subreport not found",
    /*  93 */ "Keyword not allowed in current area",
    /*  94 */ "Cannot open more than 255 tables per session",
    /*  95 */ "Index \"%s\" is corrupt and must be deleted",
    /*  96 */ nullptr,
    /*  97 */ "The block \"%s\" is not terminated correctly",
    /*  98 */ "Invalid index definition \"%s\"",
    /*  99 */ "Not enough memory",
    /* 100 */ nullptr,
    /* 101 */ "Local procedures not permitted",
    /* 102 */ "\"endproc\" expected",
    /* 103 */ "Table \"%s\" is still in use by this or another another application",
    /* 104 */ "Table is locked by another session",
    /* 105 */ "Record is being edited by another user",
    /* 106 */ "Error in login",
    /* 107 */ "Invalid connection id",
    /* 108 */ "Timeout",
    /* 109 */ "Unknown network error",
    /* 110 */ "Locking error",
    /* 111 */ "Cannot open blob file \"%s\"",
    /* 112 */ "Memo file is damaged",
    /* 113 */ "Blob file is damaged",
    /* 114 */ "Operation canceled",
    /* 115 */ "No write access to file",
    /* 116 */ "Index is in use",
    /* 117 */ "The feature is not supported by tables of this level",
    /* 118 */
    "The external procedure \"%s\" has either thrown an exception or the dllproc declaration is incorrect",
    /* 119 */ "External procedure not found: %s",
    /* 120 */ "Cannot inititialize ODBC",
    /* 121 */ "Cannot open ODBC data source",
    /* 122 */ "Error in SQL query",
    /* 123 */ "Exception: %s",
    /* 124 */
    "Old version of table file. Please repair/upgrade with a current version of Vellox Viewer and try again",
    /* 125 */ "Cannot assign to constant",
    /* 126 */ "This procedures needs an object, for which it can be executed",
    /* 127 */ "Array to large (up to 16 MB allowed)",
    /* 128 */ "Full-text search condition contains an error",
    /* 129 */ "The version of the dBase file is unknown",
    /* 130 */ "The file is in use by another user",
    /* 131 */ nullptr,
    /* 132 */ "Unknown class \"%s\"",
    /* 133 */ "Invalid object reference",
    /* 134 */ "Table is of an unknown version (level > 5) or table file header is corrupt",
    /* 135 */ "%s",
    /* 136 */ "Method or property \"%s\" not found",
    /* 137 */ "\"%s\" is not a valid date",
    /* 138 */
    "Language driver \"%s\" cannot be found, is an old version or does not match the expected format",
    /* 139 */ "The argument of an aggregate must be a numeric expression",
    /* 140 */ "\"%s\" is not a valid time",
    /* 141 */ "Permission denied to create file \"%s\"",
    /* 142 */ "Permission denied to read file %s",
    /* 143 */ "Field size of field \"%s\" is zero",
    /* 144 */ "Unknown field type %s",
    /* 145 */ "Indication for AutoInc field \"%s\" undefined",
    /* 146 */ "The join \"%s\" contains an incompatible field pair",
    /* 147 */ "All tables within one session must use the same language driver",
    /* 148 */ nullptr,
    /* 149 */ "Permission denied to create an index",
    /* 150 */ "The value list contains more items the the column list",
    /* 151 */ "Equate join has exactly one table on each side of the =",
    /* 152 */ "DBase III files unable to hold this data structure",
    /* 153 */ "External table error: %s",
    /* 154 */ "Relation table for \"%s\" could not be opened",
    /* 155 */ "At least one file could not be deleted (\"%s\")",
    /* 156 */ "Memo/blob file exceeds maximum size",
    /* 157 */ "AutoInc field must not be modified",
    /* 158 */ "\"%s\" is not a valid timestamp",
    /* 159 */ "LanguageDriver \"%s\" not supported by operating system",
    /* 160 */ "Write permission for table %s is missing",
    /* 161 */ "The expression does not evaluate to a value",
    /* 162 */ "The data field \"%s\" is not of the required type",
    /* 163 */ nullptr,
    /* 164 */ "\"%s\" is not a known type for variables and parameters",
    /* 165 */ "Error in OLE function call: %s",
    /* 166 */ "Module uses indirectly itself",
    /* 167 */ "The record violates a constraint: \"%s\"",
    /* 168 */ "Blob field expected",
    /* 169 */ "Memo field expected",
    /* 170 */ "There are locks on table \"%s\"",
    /* 171 */ "The maximimum capacity for \"%s\" is reached",
    /* 172 */ "Non-aggregates in SELECT clause must correspond to GROUP BY clause, but \"%s\" does not",
    /* 173 */
    "\"%s\" is not a valid identifier (maximum length is 40 and column names for level 3 and below may not contain spaces or other special characters)",
    /* 174 */
    "The identifier \"%s\" is ambigous. Please prefix field names by the table and add a dollar sign ($) to differentiate between fields and variables or procedures",
    /* 175 */ "The table \"%s\" is still accessed by this session",
    /* 176 */
    "\"%s\" is not a valid index name. Index names must be valid Vellox identifiers and must not start with \"sys\" or \"tmpIdx\"",
    /* 177 */ "Not enough arguments given for procedure call",
    /* 178 */ "Division by zero",
    /* 179 */ "No row could be found in the parent table for integrity rule \"%s\"",
    /* 180 */ "The operation violates integrity rule \"%s\"",
    /* 181 */ "The record ist not in edit mode (call NewRec or ModfiyRec)",
    /* 182 */ "The cursor is not positioned on a valid record",
    /* 183 */ "There is already a transaction running",
    /* 184 */ "Parent table \"%s\" could not be found or opened",
    /* 185 */
    "The locking file \"%s\" is either invalid or is not compatible with this application. Delete it and try again",
    /* 186 */
    "The password is invalid (too short, too long or misses the numeric code part for classic encryption)",
    /* 187 */ "This feature is not supported",
    /* 188 */ "Items in the ORDER BY clause must refer to the columns of the result table",
};

// Each text as a string of at most 255 characters, built once. The table
// lives as long as the process: tables still open at its end are closed
// (and report what fails) while objects of static life are destroyed.
struct MessageTable {
    // Indexed by code - 1. An entry whose code has no text keeps the empty string it was
    // constructed with, so the lookup needs no null check of its own.
    std::string texts[kEngineMessageCount];
    // Runs once, from the first call of Table(). Nothing writes to the strings afterwards, which
    // is what makes it possible to return references to them.
    MessageTable()
    {
        // Index i holds the text of code i + 1, so texts[0] belongs to code 1 and texts[187] to
        // code 188. The null test has to come first, because a std::string must not be constructed
        // from a null pointer; code 15, at index 14, is skipped this way. The substr call leaves a
        // shorter text whole and would cut one of 300 characters to its first 255. The cut applies
        // to the pattern, before any argument is put in.
        for (int i = 0; i < kEngineMessageCount; ++i)
            if (kMessages[i])
                texts[i] = std::string(kMessages[i]).substr(0, 255);
    }
};

// Gives access to the one table and builds it on first use, so a text can also be requested while
// other static objects are still being constructed, whatever their order.
const MessageTable& Table()
{
    // The static is a reference to a heap object, not the object itself. A reference has no
    // destructor, so nothing destroys the strings at process end, and a destructor that runs late
    // can still fetch a message. With a plain static object, that destructor could read strings
    // already gone. The language runs the initialisation of a local static once, even when several
    // threads arrive here first at the same time. The object is deliberately not deleted.
    static const MessageTable& table = *new MessageTable;
    return table;
}

// EngineMessage returns a reference, so its answer for an out-of-range code has to be an object
// that outlives the call; a temporary string would leave the caller with a dangling reference.
const std::string& Empty()
{
    // Held through a reference to a heap object for the same reason as the message table: it must
    // still exist while static objects are being destroyed.
    static const std::string& empty = *new std::string;
    return empty;
}

} // namespace

// The reference returned stays valid until the process ends, so a caller may keep it without
// copying. An empty result does not tell a number without a text, such as 15, from one out of
// range, such as 0 or 189.
const std::string& EngineMessage(int32_t code)
{
    // The test must precede the subtraction below: code 0 would give index -1 and code 189 would
    // give index 188, one past the last entry. The code is compared as it stands, with no bits
    // masked off. A code that carries flags in its high bits, for example 65537 (message 1 plus
    // 65536), therefore counts as out of range and yields the empty string; a caller that wants
    // the text has to strip the flags first.
    if (code < 1 || code > kEngineMessageCount)
        return Empty();
    return Table().texts[code - 1];
}

// Tells whether a text is defined for the number. It returns false both for a gap in the list,
// such as 15, and for a number outside the range, such as 189.
bool HasEngineMessage(int32_t code)
{
    // The two range tests stand before the array access because && stops at the first false
    // operand; in another order a bad code would read outside the array. Looking at kMessages
    // instead of the table means this check does not cause the strings to be built.
    return code >= 1 && code <= kEngineMessageCount && kMessages[code - 1] != nullptr;
}

// Code 1 with the argument a.dat gives: Cannot open file "a.dat". Code 135 consists of the pattern
// "%s" alone, so it passes the caller's own text through as the message. Because that text is an
// argument and not the pattern, percent signs in it are not taken as placeholders.
std::string FormatEngineMessage(int32_t code, std::initializer_list<FormatArg> args)
{
    // The 255-character limit was applied to the pattern only, so the formatted result can be
    // longer when an argument is long. Code that stores it in a field of fixed size has to cut it
    // again.
    return Format(EngineMessage(code), args);
}

// The wide counterpart works from the same narrow patterns, so a text is maintained in one place
// only. It suits arguments with characters that a narrow string cannot carry.
std::u16string FormatEngineMessageW(int32_t code, std::initializer_list<FormatArg> args)
{
    // Bound as a reference so that begin() and end() below come from the same string without a
    // copy being made.
    const std::string& text = EngineMessage(code);
    // The iterator pair widens the pattern one char at a time into one UTF-16 unit each, without
    // any decoding. That is correct because the texts in the list are plain ASCII. A new text
    // containing an accented letter or a typographic quote would come out garbled here, so such
    // characters must stay out of the list or this conversion must change with them.
    return WideFormat(std::u16string(text.begin(), text.end()), args);
}

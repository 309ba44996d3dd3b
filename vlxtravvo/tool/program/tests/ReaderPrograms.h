// Readers that are not the project's, for the files the built exchange tool
// writes: the system's Python (where python3-dbfread lives) with its csv
// module, dbfread and its XML parser, each printing a file's rows as their
// values joined by "|", one line a row; and the file's bytes.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tooltest {

// Runs a Python program with the arguments; its standard output.
inline std::string Python(const std::string& program, const std::vector<std::string>& args)
{
    std::string command = "/usr/bin/python3 -c '" + program + "'";
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each row as its values joined by "|", one line a row.
inline const char* const kCsvReader = "import csv, sys\n"
                               "rows = csv.reader(open(sys.argv[1], encoding=\"cp1252\", newline=\"\"),"
                               " delimiter=sys.argv[2], quotechar=chr(34))\n"
                               "for row in rows: print(\"|\".join(row))\n";
inline const char* const kDbfReader = "import sys, dbfread\n"
                               "table = dbfread.DBF(sys.argv[1], encoding=\"cp1252\")\n"
                               "print(\"|\".join(table.field_names))\n"
                               "for r in table: print(\"|\".join(str(v) for v in r.values()))\n";
inline const char* const kPacketReader
    = "import sys, xml.etree.ElementTree as et\n"
      "root = et.parse(sys.argv[1]).getroot()\n"
      "print(\"|\".join(f.get(\"attrname\") for f in root.iter(\"FIELD\")))\n"
      "for r in root.iter(\"ROW\"):\n"
      "  print(\"|\".join(v for k, v in r.attrib.items() if k != \"RowState\"))\n";

} // namespace tooltest

// Test peer: a second process that opens a table of a database through the
// database storage and the table files and works on it as told, one command
// a line on standard input, one reply a line:
//   open <database> <table file>   -> ok | err <message>
//   setname <record> <text>        -> ok | err <message>   (writes the Name
//                                     column of the record, then flushes)
//   getname <record>               -> data <text> | err <message>
// It ends at end of input, closing the table and the database.
#include "VlxDatabaseStorage.h"
#include "VlxFields.h"
#include "VlxTableFiles.h"

#include <iostream>
#include <memory>
#include <string>

namespace {

void Reply(const std::string& line)
{
    std::cout << line << std::endl;
}

const TVlxFieldPlace& NameField(TVlxTableFiles& table)
{
    return table.Field(table.FindColumn("Name"));
}

} // namespace

int main()
{
    TVlxDatabaseStorage database;
    std::unique_ptr<TVlxTableFiles> table;
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::string command = line.substr(0, line.find(' '));
        const std::string rest
            = line.size() > command.size() ? line.substr(command.size() + 1) : std::string();
        try {
            if (command == "open") {
                const size_t space = rest.rfind(' ');
                database.Open(rest.substr(0, space));
                table = std::make_unique<TVlxTableFiles>(database, 1, rest.substr(space + 1));
                table->Open(false, false);
                Reply("ok");
            } else if (command == "setname" && table) {
                const size_t space = rest.find(' ');
                const int32_t recordNo = std::stoi(rest.substr(0, space));
                std::vector<uint8_t> record;
                table->ReadRecord(recordNo, record);
                const TVlxFieldPlace& f = NameField(*table);
                SetFieldString(record.data(), f.Offset, f.Width, false, rest.substr(space + 1),
                               table->TableLevel(), f.Option);
                table->WriteRecord(recordNo, record);
                table->Flush();
                Reply("ok");
            } else if (command == "getname" && table) {
                std::vector<uint8_t> record;
                table->Refresh();
                table->ReadRecord(std::stoi(rest), record);
                const TVlxFieldPlace& f = NameField(*table);
                std::string name;
                GetFieldString(record.data(), f.Offset, f.Width, name, table->TableLevel(), f.Option);
                Reply("data " + name);
            } else {
                Reply("err unknown command");
            }
        } catch (const std::exception& e) {
            Reply(std::string("err ") + e.what());
        }
    }
    try {
        table.reset();
        database.Close();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}

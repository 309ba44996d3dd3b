// A second process for the tests of one database shared by two processes:
// it reads commands from its standard input, one a line, runs them on a
// local session of its own and answers each with one line.
//
//   open <folder>        open the database: the result code
//   table <name>         open the table: its relation number or the failure
//   append <text>        append a record whose first column holds the text
//   names                the first column of every record, joined by ","
//   close                close the database
// End of input closes everything and ends the process.
#include "VlxFields.h"
#include "VlxLocalSession.h"
#include "VlxServices.h"
#include "VlxSession.h"
#include "VlxTable.h"
#include "SysUnicode.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

TVlxRelation* table = nullptr;

std::string Names()
{
    std::string joined;
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()) + 1, 0);
    const TVlxColumnDef* column = table->GetColumnDef(1);
    for (int32_t n = 1; n <= table->GetRecordCount(); ++n) {
        if (table->ReadRecord(n, record.data()) < 0)
            return "read failed";
        std::string text;
        GetFieldString(record.data(), column->GetOffset(), column->GetSize(), text, table->GetLevel(),
                       column->HasNullIndicator());
        joined += (n > 1 ? "," : "") + text;
    }
    return joined;
}

std::string Append(const std::string& text)
{
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()) + 1, 0);
    const int32_t initialized = table->InitRecord(record.data());
    if (initialized < 0 && initialized != -64)
        return std::to_string(initialized);
    const TVlxColumnDef* column = table->GetColumnDef(1);
    SetFieldString(record.data(), column->GetOffset(), column->GetSize(), false, text, table->GetLevel(),
                   column->HasNullIndicator());
    TVlxBlobDataList none;
    return std::to_string(table->InsertRecord(record.data(), none));
}

} // namespace

int main()
{
    auto owned = std::make_unique<TVlxLocalSession>();
    TVlxLocalSession* session = owned.get();
    std::unique_ptr<TVlxSession> base(std::move(owned));
    const int32_t number = VlxSession::GetSessionList().Add(base);
    session->Connect(static_cast<uint16_t>(number));

    std::string line;
    while (std::getline(std::cin, line)) {
        const size_t space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
        std::string reply;
        if (command == "open") {
            session->SetLocation(argument);
            reply = std::to_string(session->OpenDatabase());
        } else if (command == "table") {
            const int32_t n = session->OpenTable(Utf8ToWide(argument), u"", false, false, true, 15);
            table = n > 0 ? session->GetRelation(n) : nullptr;
            reply = std::to_string(n);
        } else if (command == "append" && table) {
            reply = Append(argument);
        } else if (command == "names" && table) {
            reply = Names();
        } else if (command == "close") {
            table = nullptr;
            reply = std::to_string(session->CloseDatabase());
        } else {
            reply = "unknown";
        }
        std::cout << reply << std::endl;
    }
    VlxSession::GetSessionList().Remove(number);
    return 0;
}

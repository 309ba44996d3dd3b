// A second process for the tests of one database shared by two processes
// through the flat interface: it reads commands from its standard input,
// one a line, runs them on a session of its own and answers each with one
// line (the interface's result).
//
//   open <folder>     create a session and open the database there
//   create <name>     create a table: Name String(20), Qty LongInt
//   exists <name>     whether the table file exists
//   table <name>      open the table: its relation handle or the failure
//   columns           a cursor on the table opened last: its column count
//   count             a cursor on the table opened last: its record count
//   sum               the same cursor walked from the first record: the sum
//                     of its Qty column
//   delete <name>     delete the table
//   untable           close the table opened last
//   close             close the database and delete the session
// End of input closes everything and ends the process.
#include "VlxEng.h"
#include "SysUnicode.h"
#include "VlxColumnDefs.h"
#include "VlxFields.h"
#include "VlxTableColumns.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

int16_t session = 0;
int16_t relation = 0;

int32_t Create(const std::string& name)
{
    TVlxTableDescriptor descriptor;
    VlxEngRecords::SetText(descriptor.Name, name);
    descriptor.Level = 5;
    descriptor.Capacity = 1000;
    std::vector<TVlxFieldSpec> columns(2);
    VlxEngRecords::SetText(columns[0].Name, "Name");
    columns[0].Type = ftString;
    columns[0].Size = 20;
    VlxEngRecords::SetText(columns[1].Name, "Qty");
    columns[1].Type = ftLongInt;
    return VlxEng::CreateTable(session, &descriptor, u"", 2, columns.data(), 0, nullptr, 0, nullptr, 0,
                               nullptr);
}

int32_t Run(const std::string& command, const std::string& argument)
{
    if (command == "open") {
        session = VlxEng::CreateSession("");
        if (session < 0)
            return session;
        return VlxEng::OpenDatabase(session, argument.c_str(), u"", u"", 0, 0);
    }
    if (command == "create")
        return Create(argument);
    if (command == "exists")
        return VlxEng::TableExists(session, argument.c_str());
    if (command == "table") {
        const int16_t opened = VlxEng::OpenRelation(session, Utf8ToWide(argument).c_str(), u"", 15, 1, 0);
        if (opened > 0)
            relation = opened;
        return opened;
    }
    if (command == "columns") {
        const int16_t cursor = VlxEng::OpenCursor(relation, "peer");
        if (cursor < 0)
            return cursor;
        const int16_t count = VlxEng::GetColumnCount(cursor);
        VlxEng::CloseCursor(cursor);
        return count;
    }
    if (command == "count" || command == "sum") {
        const int16_t cursor = VlxEng::OpenCursor(relation, "peer");
        if (cursor < 0)
            return cursor;
        int32_t answer = VlxEng::GetRecordCount(cursor);
        if (command == "sum") {
            TVlxFieldSpec qty;
            VlxEng::GetColumnSpec(cursor, VlxEng::GetColumnNo(cursor, "Qty"), &qty);
            std::vector<uint8_t> record(static_cast<size_t>(VlxEng::GetRecordSize(cursor)));
            answer = 0;
            for (int16_t moved = VlxEng::First(cursor); moved >= 0; moved = VlxEng::MoveBy(cursor, 1)) {
                VlxEng::GetRecordBuffer(cursor, record.data(), static_cast<int32_t>(record.size()));
                int32_t value = 0;
                GetFieldInteger(record.data(), qty.Offset, qty.ByteSize, value, 5,
                                (qty.Flags & cdfNullIndicator) != 0);
                answer += value;
            }
        }
        VlxEng::CloseCursor(cursor);
        return answer;
    }
    if (command == "delete")
        return VlxEng::DeleteTable(session, Utf8ToWide(argument).c_str(), u"");
    if (command == "untable")
        return VlxEng::CloseRelation(relation);
    if (command == "close") {
        const int16_t closed = VlxEng::CloseDatabase(session);
        VlxEng::DeleteSession(session);
        session = 0;
        return closed;
    }
    return -9999;
}

} // namespace

int main()
{
    VlxEng::InitializeUnit();
    std::string line;
    while (std::getline(std::cin, line)) {
        const size_t blank = line.find(' ');
        const std::string command = line.substr(0, blank);
        const std::string argument = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        std::cout << Run(command, argument) << std::endl;
    }
    if (session > 0)
        VlxEng::DeleteSession(session);
    VlxEng::FinalizeUnit();
    return 0;
}

// Support of the tests of the engine language on the tables of a local
// session: a database folder with a table of people and a table of orders
// linked to them, a second session on the same folder, and texts compiled
// and run by the session's own compiler and interpreter.
#pragma once

#include "../../session/tests/LocalSessionTestSupport.h"

#include "SysUnicode.h"
#include "VlxCoder.h"
#include "VlxCoreSolver.h"
#include "VlxLanguageTypes.h"
#include "VlxSolver.h"
#include "VlxVariables.h"

#include <string>
#include <vector>

namespace languagetest {

using namespace sessiontest;

class LanguageOnTables : public SessionTest {
protected:
    void SetUp() override
    {
        folder = Folder("db");
        session = OpenSession(folder);
        ASSERT_EQ(session->CreateTable(u"People", u"", true, nullptr, nullptr, nullptr,
                                       {Column("Name", ftString, 20), Column("Age", ftLongInt),
                                        Column("Small", ftInt16), Column("Id", ftRecordId, 1),
                                        Column("Notes", ftMemo), Column("Photo", ftBlob)},
                                       1000, 5, u"", 0),
                  0)
            << Message(session);
        ASSERT_EQ(session->CreateTable(u"Orders", u"", true, nullptr, nullptr, nullptr,
                                       {Column("Buyer", ftLink, 0, "People"),
                                        Column("Price", ftFloat, 0, "", 0), Column("Id", ftRecordId, 1)},
                                       1000, 5, u"", 0),
                  0)
            << Message(session);
        people = Open(session, u"People");
        orders = Open(session, u"Orders");
    }

    // Opened for every right (reading, writing, deleting, indexes).
    static int32_t Open(TVlxLocalSession* s, const std::u16string& name)
    {
        const int32_t n = s->OpenTable(name, u"", false, false, true, 15);
        EXPECT_GT(n, 0) << Message(s);
        return n;
    }

    // Appends a person; its record number.
    int32_t AddPerson(const std::string& name, int32_t age)
    {
        TVlxRelation* relation = session->GetRelation(people);
        std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()), 0);
        relation->InitRecord(record.data());
        relation->SetFieldText(record.data(), 1, false, name);
        relation->SetFieldText(record.data(), 2, false, std::to_string(age));
        TVlxBlobDataList none;
        return relation->InsertRecord(record.data(), none);
    }

    int32_t AddOrder(int32_t buyerId, double price)
    {
        TVlxRelation* relation = session->GetRelation(orders);
        std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()), 0);
        relation->InitRecord(record.data());
        relation->SetLink(record.data(), 1, buyerId);
        relation->SetFloat(record.data(), 2, price);
        TVlxBlobDataList none;
        return relation->InsertRecord(record.data(), none);
    }

    TVlxCoreSolver& Solver(TVlxLocalSession* s = nullptr)
    {
        return *dynamic_cast<TVlxCoreSolver*>((s ? s : session)->GetServices()->Solver());
    }

    // Compiles a text for a current table and runs it in a mode (run flag
    // set with `execute`): its value as text ("NULL", "(empty)", " (not
    // now)" after a warning -1), or "error <n> <message>".
    std::string Run(const std::u16string& text, int32_t currentTable = 0, uint8_t mode = emRun,
                    bool execute = true, TVlxLocalSession* s = nullptr)
    {
        TVlxLocalSession* on = s ? s : session;
        TVlxServices* services = on->GetServices();
        services->ClearError();
        TVlxTableSet tables {};
        std::string code;
        const int16_t compiled
            = services->Coder()->CompileInSession(0, static_cast<int16_t>(currentTable), text, tables, code);
        if (compiled < 0)
            return "error " + std::to_string(-compiled) + " " + services->GetErrorMessage();
        TVlxCoreSolver& solver = Solver(on);
        const uint8_t run = solver.RunFlag;
        solver.RunFlag = execute ? 1 : 0;
        TVlxDbContext& context = on->GetDefaultContext();
        const int16_t current = context.GetCurrentRelation();
        context.SetCurrentRelation(static_cast<int16_t>(currentTable));
        TVlxVariant value;
        uint16_t level = 0;
        int32_t position = 1;
        const int16_t state = static_cast<int16_t>(solver.Evaluate(0, code, level, value, mode, position));
        context.SetCurrentRelation(current);
        solver.RunFlag = run;
        if (state > 0)
            return "error " + std::to_string(state) + " " + services->GetErrorMessage();
        const std::string note = state < 0 ? " (not now)" : "";
        if (value.Tag == vtNull)
            return "NULL" + note;
        if (value.Tag == vtEmpty)
            return "(empty)" + note;
        TVlxVariant converted;
        solver.Convert(converted, value, false, ltString);
        return WideToUtf8(converted.Text) + note;
    }

    std::string folder;
    TVlxLocalSession* session = nullptr;
    int32_t people = 0;
    int32_t orders = 0;
};

} // namespace languagetest

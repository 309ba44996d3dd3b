/*
 * Keeps a list of numbers as table rows whose id is the position in the vector, which is how
 * loading in id order restores the sequence. Saving deletes and reinserts within one transaction,
 * so the old widths go only if the new ones are committed with them.
 */
#include "ColumnWidths.h"

#include <cstdint>

void LoadColumnWidths(DBC::Database database, std::vector<int>& widths)
{
    DBC::Transaction transaction = DBC::TransactionFactory(database);
    transaction->Start();
    DBC::Statement st = DBC::StatementFactory(database, transaction);
    st->Prepare("select width from column_widths order by id");
    st->Execute();
    while (st->Fetch()) {
        int32_t width = 0;
        st->Get(1, width);
        widths.push_back(width);
    }
    transaction->Commit();
}

void SaveColumnWidths(DBC::Database database, const std::vector<int>& widths)
{
    DBC::Transaction transaction = DBC::TransactionFactory(database);
    transaction->Start();
    DBC::Statement st = DBC::StatementFactory(database, transaction);
    st->Prepare("delete from column_widths");
    st->Execute();
    st->Prepare("insert into column_widths (id, width) values (?,?)");
    for (size_t i = 0; i < widths.size(); ++i) {
        // The widths {80, 120} become the rows (0, 80) and (1, 120).
        st->Set(1, static_cast<int32_t>(i));
        st->Set(2, static_cast<int32_t>(widths[i]));
        st->Execute();
    }
    transaction->Commit();
}

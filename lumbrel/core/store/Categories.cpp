/*
 * Reads and edits the category names and reads the colours in use, with a separate transaction for
 * each call. Both loaders pass their query to LoadTexts, while the two editing functions must
 * reach Commit for their change to last; an exception before it undoes the work.
 */
#include "Categories.h"

#include "JXError.h"
#include "TextConversion.h"
#include "TextTrim.h"

#include <wx/intl.h>

#include <cstdint>
#include <string>

namespace {

wxArrayString LoadTexts(DBC::Database database, const char* sql)
{
    wxArrayString texts;
    // Nothing is written here, so the transaction ends without a commit.
    DBC::Transaction transaction = DBC::TransactionFactory(database);
    transaction->Start();
    DBC::Statement st = DBC::StatementFactory(database, transaction);
    st->Prepare(sql);
    st->Execute();
    // The query must give its text in the first column; no rows give an empty array.
    while (st->Fetch()) {
        std::string value;
        st->Get(1, value);
        texts.Add(TrimTrailingWhitespace(ToWxString(value)));
    }
    return texts;
}

} // namespace

wxArrayString LoadCategories(DBC::Database database)
{
    return LoadTexts(database, "SELECT name FROM category ORDER BY name");
}

wxArrayString LoadColors(DBC::Database database)
{
    return LoadTexts(database,
                     "select DISTINCT ip.PROPERTY_VALUE from ITEM_PROPERTY ip         "
                     "where ip.PROPERTY_NAME = 'Color'         order by 1");
}

void AddCategory(DBC::Database database, const wxString& name)
{
    DBC::Transaction transaction = DBC::TransactionFactory(database);
    transaction->Start();
    DBC::Statement st = DBC::StatementFactory(database, transaction);
    st->Prepare("INSERT INTO category(name) VALUES (?)");
    st->Set(1, ToStdString(name));
    st->Execute();
    transaction->Commit();
}

int DeleteCategory(DBC::Database database, const wxString& name)
{
    DBC::Transaction transaction = DBC::TransactionFactory(database);
    transaction->Start();
    DBC::Statement st = DBC::StatementFactory(database, transaction);
    // The procedure is run through a SELECT and reports its result as a row, so that row has to be
    // fetched.
    st->Prepare("SELECT items_using FROM delete_category(?)");
    st->Set(1, ToStdString(name));
    st->Execute();
    if (!st->Fetch())
        throw JXError(_("Procedure delete_category failed.")); // the transaction rolls back
    int32_t itemsUsing = 0;
    st->Get(1, itemsUsing);
    // Reached whether or not the category went: an answer of 3 means three items use it and it
    // stays.
    transaction->Commit();
    return itemsUsing;
}

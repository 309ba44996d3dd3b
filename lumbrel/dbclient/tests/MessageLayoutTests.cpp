// A row keeps its values where the client library's own message layout puts
// them, so that the library reads and writes the row's buffer directly. The
// layout is checked against the library's message metadata for the same
// columns.
#include "Loader.h"
#include "Row.h"

#include <gtest/gtest.h>

#include <firebird/Interface.h>

#include <dlfcn.h>

#include <memory>
#include <vector>

namespace {

// Compares the row's computed buffer layout with the one the client library works out for the same
// columns. One list of types and lengths feeds both sides: an XSQLDA for MessageLayout and a
// metadata builder for the library. The offsets are then compared column by column, followed by
// the total length. The library's object interface is reached through the handle that the loader
// opened, so the library must load before anything else can run. A second test checks that an
// unsupported type is refused.
struct Column {
    short type; // with the NULL bit
    short length;
};

Firebird::IMaster* Master()
{
    // The tests are not linked against the client library, so the function is looked up by name in
    // the loaded one. A library without it gives null, which the caller has to check.
    void* handle = dbc_internals::gds.Call()->handle;
    auto get = reinterpret_cast<Firebird::IMaster* (*)()>(dlsym(handle, "fb_get_master_interface"));
    return get != nullptr ? get() : nullptr;
}

} // namespace

TEST(MessageLayout, PlacesValuesAndIndicatorsAsTheClientLibraryDoes)
{
    Firebird::IMaster* master = Master();
    ASSERT_NE(master, nullptr);

    // Odd text lengths before every wider type force the padding rules.
    const Column columns[] = {
        {SQL_TEXT, 3},        {SQL_INT64 + 1, 8},     {SQL_VARYING + 1, 5}, {SQL_SHORT, 2},
        {SQL_TEXT + 1, 1},    {SQL_DOUBLE, 8},        {SQL_TEXT, 1},        {SQL_LONG + 1, 4},
        {SQL_VARYING, 32000}, {SQL_TIMESTAMP + 1, 8}, {SQL_TEXT, 5},        {SQL_TYPE_DATE + 1, 4},
        {SQL_TEXT, 7},        {SQL_TYPE_TIME, 4},     {SQL_TEXT, 1},        {SQL_FLOAT + 1, 4},
        {SQL_VARYING + 1, 1}, {SQL_BLOB + 1, 8},      {SQL_TEXT, 3},        {SQL_ARRAY + 1, 8},
        {SQL_SHORT + 1, 2},   {SQL_TEXT, 1},          {SQL_VARYING, 8000},
    };
    const unsigned count = std::size(columns);

    // XSQLDA ends in an array declared with one element, so room for the other columns must be
    // allocated by hand. The vector also sets all fields to zero.
    std::vector<char> area(XSQLDA_LENGTH(count));
    auto* sqlda = reinterpret_cast<XSQLDA*>(area.data());
    sqlda->version = SQLDA_VERSION1;
    // sqln is the number of entries allocated and sqld the number in use; here they are equal.
    sqlda->sqln = sqlda->sqld = static_cast<ISC_SHORT>(count);

    // This wrapper turns a library error into an exception, so the calls below need no check of
    // their own.
    Firebird::ThrowStatusWrapper status(master->getStatus());
    Firebird::IMetadataBuilder* builder = master->getMetadataBuilder(&status, count);
    for (unsigned i = 0; i < count; ++i) {
        // Both sides get the same type, NULL bit included, and the same length, so a difference
        // can come only from the layout rules.
        sqlda->sqlvar[i].sqltype = columns[i].type;
        sqlda->sqlvar[i].sqllen = columns[i].length;
        builder->setType(&status, i, columns[i].type);
        builder->setLength(&status, i, columns[i].length);
    }
    Firebird::IMessageMetadata* metadata = builder->getMetadata(&status);

    std::vector<dbc_internals::MessagePlace> places;
    const size_t length = dbc_internals::MessageLayout(*sqlda, places);
    // Stops here on a wrong count, because the loop indexes places up to count.
    ASSERT_EQ(places.size(), count);
    for (unsigned i = 0; i < count; ++i) {
        // For example, the first column takes bytes 0 to 2, so its two-byte indicator must skip
        // byte 3 and start at 4.
        EXPECT_EQ(places[i].data, metadata->getOffset(&status, i)) << "column " << i;
        EXPECT_EQ(places[i].indicator, metadata->getNullOffset(&status, i)) << "column " << i;
    }
    // The total shows an error after the last indicator, which no offset would reveal.
    EXPECT_EQ(length, metadata->getMessageLength(&status));

    // These interfaces are not freed by going out of scope. The status goes last because the calls
    // above still use it.
    metadata->release();
    builder->release();
    status.dispose();
}

TEST(MessageLayout, RefusesTypesTheRowDoesNotHold)
{
    std::vector<char> area(XSQLDA_LENGTH(1));
    auto* sqlda = reinterpret_cast<XSQLDA*>(area.data());
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = sqlda->sqld = 1;
    // A type the library knows but the row does not hold must end in an exception, since a guessed
    // size would shift every later column.
    sqlda->sqlvar[0].sqltype = SQL_BOOLEAN;
    sqlda->sqlvar[0].sqllen = 1;
    std::vector<dbc_internals::MessagePlace> places;
    EXPECT_THROW(dbc_internals::MessageLayout(*sqlda, places), DBC::LogicException);
}

// Importing the old tables of OldTables.h into the database: the user's old
// file, which the import must leave as it was, and the rows the tables must
// give.
#pragma once

#include "ImportDbFixture.h"
#include "OldTables.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>

// Checks an old-tables import from both ends: the source file must stay as it was, and the
// database must hold the expected rows. UserFile notes the modification time when it is
// constructed, so it has to exist before the import runs, and ExpectUntouched compares against
// that afterwards. ExpectOldTablesStored works out the new ids from the first one and compares
// whole tables or single items as one joined string each, so a missing, extra or changed row shows
// in the message.
struct UserFile {
    UserFile(const std::string& path, const std::string& bytes) : path(path)
    {
        WriteTextFile(path, bytes);
        Stamp();
    }
    // A file made already.
    explicit UserFile(const std::string& path) : path(path) { Stamp(); }

    // Takes the present modification time as the one to compare with; call it again after changing
    // the file on purpose.
    void Stamp()
    {
        struct stat info {};
        ::stat(path.c_str(), &info);
        mtime = info.st_mtim;
    }

    // Read-only, as an old database on a shared or archived disk may be.
    void MakeReadOnly()
    {
        std::filesystem::permissions(path,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::group_read
                                         | std::filesystem::perms::others_read);
        // Remembered for ExpectUntouched, where 0 means the mode is not checked. Changing
        // permissions leaves the modification time alone, so no new Stamp is needed.
        mode = 0444;
    }

    // Same bytes, same modification time and mode, and nothing new beside it.
    void ExpectUntouched(const std::string& bytes) const
    {
        EXPECT_EQ(ReadTextFile(path), bytes);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mtim.tv_sec, mtime.tv_sec);
        EXPECT_EQ(info.st_mtim.tv_nsec, mtime.tv_nsec);
        if (mode) {
            EXPECT_EQ(info.st_mode & 0777, mode);
        }
        // The file must be alone in its directory, so that a lock file, journal or temporary copy
        // left beside it raises the count above 1.
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
            ++entries;
        EXPECT_EQ(entries, 1u);
    }

    std::string path;
    timespec mtime {};
    unsigned mode = 0;
};

class OldTablesImportTest : public ImportDbTest {
protected:
    // The rows of the old tables imported with first as the first new id,
    // their pictures found.
    void ExpectOldTablesStored(int first)
    {
        // New ids count down from first: two locations, then the placed items, then the unplaced
        // radio. With first = -1 the lamp is -3, the café -4 and the radio -7. The location query
        // below selects ids under 0, so first must be negative.
        const int lamp = first - 2, cafe = first - 3, radio = first - 6;
        const auto q = [](int id) { return std::to_string(id); };
        EXPECT_EQ(
            IsqlValue(
                "select cast(list(name || '@' || parent_id || '@' || type_id, '|') as varchar(200)) from "
                "(select * from location where id < 0 order by id desc);"),
            "Attic \"top\"@0@2|Garage <main>@0@2");
        // Reads the whole item table, so it must have been empty before. The lamp's second
        // placement is an item of its own, first - 4; the chair and the radio have no location and
        // go to 0.
        EXPECT_EQ(IsqlValue("select cast(list(id || '@' || location_id, '|') as varchar(200)) from "
                            "(select * from item order by id desc);"),
                  q(lamp) + "@" + q(first) + "|" + q(cafe) + "@" + q(first - 1) + "|" + q(first - 4) + "@"
                      + q(first - 1) + "|" + q(first - 5) + "@0|" + q(radio) + "@0");
        // CR LF becomes ~ to keep the joined text on one line. The lamp has two categories, hence
        // the second sort key, property_value.
        EXPECT_EQ(
            IsqlValue("select cast(list(property_name || '=' || replace(property_value, ascii_char(13) || "
                      "ascii_char(10), '~'), '|') as varchar(400)) from (select * from item_property where "
                      "item_id = "
                      + q(lamp) + " order by property_name, property_value);"),
            "Category=K\xC3\xBC"
            "che & Bad|Category=O'Brien|Comment=X100~~bought used~at the fair|"
            "Insured=Home & Garden|Name=Lamp \" Next=\"x|Policy=P-1|Serial=SN \" />|Value=12.50");
        // No Category is expected, because the café is linked to category 9, which the old table
        // lacks. The price 99900 is in hundredths and becomes 999.00.
        EXPECT_EQ(
            IsqlValue("select cast(list(property_name || '=' || property_value, '|') as varchar(400)) from "
                      "(select * from item_property where item_id = "
                      + q(cafe) + " order by property_name);"),
            "Name=Caf\xC3\xA9 \xC3\xBC|Value=999.00");
        // Without coalesce a NULL cost or date would turn the whole joined row into NULL. The café
        // has a shop but neither price nor date.
        EXPECT_EQ(IsqlValue("select cast(list(item_id || '@' || coalesce(description, '-') || '@' || "
                            "coalesce(cost, '-') || '@' || coalesce(datum, '-'), '|') as varchar(400)) from "
                            "(select * from item_note order by item_id desc);"),
                  q(lamp) + "@O'Brien's@12.50@2005-03-07|" + q(cafe) + "@Shop@-@-");
        // Other categories may exist, but each of these names must be there exactly once in total.
        // The literal is split after \xBC because the c that follows would be read as another hex
        // digit.
        EXPECT_EQ(IsqlValue("select count(*) from category where name in ('O''Brien', 'K\xC3\xBC"
                            "che & Bad', "
                            "'Tools');"),
                  "3");
        // Both items link to image 7, so each needs its own photo. The size check expects the test
        // to have supplied a 64 by 32 picture.
        for (const int item : {lamp, cafe}) {
            const auto sizes = PhotoSizes(item);
            ASSERT_EQ(sizes.size(), 1u) << item;
            EXPECT_EQ(sizes[0].first, wxSize(64, 32));
            EXPECT_EQ(sizes[0].second, wxSize(64, 32));
        }
        EXPECT_TRUE(PhotoSizes(radio).empty());
    }
};

// Sample tables of the storage road tests: every value a record holds is
// derived from its number, so a reader checks what it reads against what
// the writer wrote without keeping it.
#pragma once

#include "VlxDatabaseStorage.h"
#include "VlxDate.h"
#include "VlxFields.h"
#include "VlxTableFiles.h"

#include <string>
#include <vector>

namespace sample {

struct Row {
    std::string Name;
    std::string Note;      // memo, CR LF line ends
    std::string Picture;   // blob bytes
    std::u16string Remark; // wide memo
    int32_t Born = 0;      // packed date
    TVlxTimeStamp Stamp;
    double Price = 0;
    // Compares every member, the price exactly, so a value must come back from the table unchanged
    // to equal its Expected row.
    bool operator==(const Row&) const = default;
};

inline Row Expected(int32_t i)
{
    Row r;
    // Adding 10000 and dropping the first digit pads to four digits: 7 gives "Item 0007". Every
    // third name also ends in a byte above 127.
    r.Name = "Item " + std::to_string(10000 + i).substr(1) + (i % 3 == 0 ? " caf\xE9" : "");
    // Every tenth record has an empty note.
    if (i % 10 != 0) {
        // The length is a lower limit, as whole pieces are added: record 1 asks for 37 characters
        // and gets three pieces of 17, which is 51. Every fourth piece ends in CR LF.
        for (int32_t k = 0; int32_t(r.Note.size()) < (i * 37) % 700; ++k)
            r.Note += "line " + std::to_string(k) + " of memo " + std::to_string(i)
                + (k % 4 == 3 ? "\r\n" : " ");
    }
    if (i % 7 != 0) {
        // Lengths run from 0 to 1299; record 10 gets 1310 % 1300 = 10 bytes.
        r.Picture.resize(size_t((i * 131) % 1300));
        // Steps of 7 reach all 256 byte values, zero included, before they repeat; record 1 starts
        // 1, 8, 15.
        for (size_t k = 0; k < r.Picture.size(); ++k)
            r.Picture[k] = char((k * 7 + size_t(i)) & 0xFF);
    }
    // The omega and the euro sign lie outside Latin-1, so a narrowing on the way would show. Every
    // fifth record stays empty.
    if (i % 5 != 0)
        r.Remark = u"Bemerkung \u03A9\u20AC " + std::u16string(size_t(i % 60), u'\u00E4');
    // Days stop at 28, so each month and year gives a valid date; record 1 is 2 February 1951.
    r.Born = VlxDate::EncodeDate(1950 + i % 70, 1 + i % 12, 1 + i % 28);
    // The product is worked out in 32 bits, which holds for record numbers up to 271181.
    r.Stamp
        = TVlxTimeStamp {VlxDate::EncodeDate(2000 + i % 25, 1 + i % 12, 1 + i % 28), (i * 7919) % 86400000};
    r.Price = i * 1.25 + 0.01;
    return r;
}

// The columns, by name.
inline void AddColumns(TVlxTableFiles& t)
{
    // These names are the keys by which the functions below look up their columns, so a rename
    // must be made there too.
    t.AddColumn("Name", ftString, 40);
    t.AddColumn("Note", ftMemo, 0);
    t.AddColumn("Picture", ftBlob, 0);
    t.AddColumn("Remark", ftWideMemo, 0);
    t.AddColumn("Born", ftDate, 0);
    t.AddColumn("Stamp", ftDateTime, 0);
    t.AddColumn("Price", ftFloat, 2);
}

inline void SetName(TVlxTableFiles& t, std::vector<uint8_t>& rec, const std::string& name)
{
    // Place, width and option come from the table itself, so the helpers do not depend on the
    // record layout.
    const TVlxFieldPlace& f = t.Field(t.FindColumn("Name"));
    SetFieldString(rec.data(), f.Offset, f.Width, false, name, t.TableLevel(), f.Option);
}

inline std::string GetName(TVlxTableFiles& t, const std::vector<uint8_t>& rec)
{
    const TVlxFieldPlace& f = t.Field(t.FindColumn("Name"));
    std::string name;
    GetFieldString(rec.data(), f.Offset, f.Width, name, t.TableLevel(), f.Option);
    return name;
}

inline void Write(TVlxTableFiles& t, std::vector<uint8_t>& rec, const Row& r)
{
    const int level = t.TableLevel();
    // Fills the caller's record buffer only; the record joins the table when the caller appends
    // it.
    SetName(t, rec, r.Name);
    t.SetMemo(rec, t.FindColumn("Note"), r.Note);
    t.SetBlob(rec, t.FindColumn("Picture"), r.Picture);
    t.SetWideMemo(rec, t.FindColumn("Remark"), r.Remark);
    const TVlxFieldPlace& born = t.Field(t.FindColumn("Born"));
    SetFieldInteger(rec.data(), born.Offset, born.Width, false, r.Born, level, born.Option);
    const TVlxFieldPlace& stamp = t.Field(t.FindColumn("Stamp"));
    SetFieldTimeStamp(rec.data(), stamp.Offset, stamp.Width, false, r.Stamp, level, stamp.Option);
    const TVlxFieldPlace& price = t.Field(t.FindColumn("Price"));
    SetFieldFloat(rec.data(), price.Offset, price.Width, false, r.Price, level, price.Option);
}

inline Row Read(TVlxTableFiles& t, int32_t recordNo)
{
    const int level = t.TableLevel();
    // Starts empty; ReadRecord fills it, and the getters below then take their values from it,
    // mirroring Write field by field.
    std::vector<uint8_t> rec;
    t.ReadRecord(recordNo, rec);
    Row r;
    r.Name = GetName(t, rec);
    r.Note = t.ReadMemo(rec, t.FindColumn("Note"));
    r.Picture = t.ReadBlob(rec, t.FindColumn("Picture"));
    r.Remark = t.ReadWideMemo(rec, t.FindColumn("Remark"));
    const TVlxFieldPlace& born = t.Field(t.FindColumn("Born"));
    GetFieldInteger(rec.data(), born.Offset, born.Width, r.Born, level, born.Option);
    const TVlxFieldPlace& stamp = t.Field(t.FindColumn("Stamp"));
    GetFieldTimeStamp(rec.data(), stamp.Offset, stamp.Width, r.Stamp, level, stamp.Option);
    const TVlxFieldPlace& price = t.Field(t.FindColumn("Price"));
    GetFieldFloat(rec.data(), price.Offset, price.Width, r.Price, level, price.Option);
    return r;
}

// Creates a table of `count` sample records in an open database.
inline void MakeTable(TVlxDatabaseStorage& db, const std::string& fileName, int16_t level, int32_t count,
                      uint8_t mode = 1, const std::u16string& password = {})
{
    TVlxTableFiles t(db, 1, fileName);
    // Level, encryption, password and columns are all set before Create, which makes the table
    // from them.
    t.Level = level;
    t.EncryptionMode = mode;
    t.Password = password;
    AddColumns(t);
    t.Create();
    // Numbers start at 1, so the first record appended holds Expected(1); a count of 0 leaves the
    // table empty.
    for (int32_t i = 1; i <= count; ++i) {
        // A new buffer each time, so nothing of the previous record carries over.
        std::vector<uint8_t> rec = t.NewRecord();
        Write(t, rec, Expected(i));
        t.AppendRecord(rec);
    }
    t.Flush();
}

} // namespace sample

// The dataset table's definitions: reading the indexes, full-text indexes,
// foreign keys and checks of the open table, and creating a table from the
// field, index, check and foreign-key definitions.
#include "VlxDataSetTable.h"

#include "DBErrors.h"
#include "SysText.h"
#include "SysUnicode.h"
#include "TStringList.h"
#include "VlxConditionText.h"
#include "VlxEng.h"
#include "VlxSessionErrors.h"
#include "kxUtils.h"

#include <vector>

namespace VlxDataSet {
namespace {

// Carries table definitions both ways between the component's definition lists and the engine. The
// readers need an open relation_; they empty their list and fill it again from engine records.
// CreateTable goes the other way: it turns the lists into engine records, makes the table with its
// primary key, checks and foreign keys in one call, then opens the relation again to add the
// remaining indexes and the full-text indexes one by one. Field lists are separated by ";" in the
// definitions and by "," in the engine, so they are converted in both directions.
const char* const kDefect = "DEFECT, DELETE AND RECREATE";

std::string ReplaceAll(std::string text, char from, char to)
{
    for (char& c : text) {
        if (c == from)
            c = to;
    }
    return text;
}

// Index files the engine keeps for itself: ".id", ".inr" and ".in1" to
// ".in9", and names beginning with "sys_".
bool IsEngineIndex(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        const std::string extension = LowerCase(name.substr(dot));
        if (extension == ".id" || extension == ".inr")
            return true;
        // The fourth character must be a digit from 1 to 9, so ".in1" matches while ".ind", the
        // extension NormalizeIndexName adds, does not.
        if (extension.size() == 4 && extension.compare(0, 3, ".in") == 0 && extension[3] >= '1'
            && extension[3] <= '9')
            return true;
    }
    // A name shorter than four characters is compared whole and simply does not match.
    return LowerCase(name.substr(0, 4)) == "sys_";
}

// Hands the engine's progress to ProgressCallback; the TProgressScope around the engine call names
// the table that receives it.
const VlxEng::TVlxProgress kIndexProgress
    = [](int32_t done, int32_t total) { ProgressCallback(done, total); };

} // namespace

// Shared by CreateTable for primary keys and by CreateIndex for the other indexes, so both get
// their definition text in the same way.
std::string TVlxTable::IndexDefinitionText(const TIndexDef& def)
{
    return BuildIndexDefinition(def.Fields(), def.Options(), def.DescFields());
}

void TVlxTable::ReadIndexDefs()
{
    indexDefs_->Clear();
    // The engine is told 1023 bytes, so the last byte stays zero and the names end inside the
    // buffer.
    char names[1024] = {};
    // On failure the list stays empty and is not marked as updated.
    if (VlxEng::GetIndexNames(relation_, names, sizeof names - 1) < 0)
        return;
    TStringList list;
    kxUtils::SplitTokens(std::string(names), ',', '\0', list);
    for (int32_t i = 0; i < list.Count(); ++i) {
        const std::string name = list.Get(i);
        char text[256] = {};
        // Plain names, without key lengths: the engine shows a string key's
        // length one below the length it takes back, so a definition read
        // with lengths would make a shorter key each time a table is made
        // again from it (and a unique index refuse records that differ only
        // at the end).
        const int16_t kind = VlxEng::GetIndexDefinition(relation_, name.c_str(), text, 255, 1, 0);
        // Added before the result is looked at, so an index whose definition cannot be read still
        // appears by name, with the defect text as its expression and no options.
        TIndexDef* def = indexDefs_->AddIndexDef();
        def->SetName(name);
        if (kind < 0) {
            def->SetExpression(kDefect);
            continue;
        }
        const std::string definition = text;
        TIndexOptions options;
        // An opening parenthesis marks an expression, which is kept whole; other definitions are
        // lists of columns.
        if (!definition.empty() && definition[0] == '(') {
            def->SetExpression(definition);
            options = options + TIndexOptions {ixExpression};
        } else if (!definition.empty()) {
            TStringList items;
            std::string descending;
            int32_t position = 1;
            std::string item;
            while (kxUtils::NextTokenStr(definition, ',', '{', position, item)) {
                // A leading "-" marks a descending column. "-Date,Name" gives the fields
                // "Date;Name" and the descending fields "Date": the name goes into both lists,
                // without its sign.
                if (!item.empty() && item[0] == '-') {
                    item.erase(0, 1);
                    descending += (descending.empty() ? "" : ";") + item;
                }
                items.Add(item);
            }
            // CommaText may put quotes around a name, for instance one with a space;
            // BatchCheckIndexes takes them off again before it compares names.
            def->SetFields(ReplaceAll(items.CommaText(), ',', ';'));
            def->SetDescFields(descending);
        }
        // Kind 2 is a primary index and is marked unique as well; kind 1 is unique only.
        // CreateTable later tells the two apart by ixPrimary.
        if (kind == 2)
            options = options + TIndexOptions {ixPrimary, ixUnique};
        else if (kind == 1)
            options = options + TIndexOptions {ixUnique};
        def->SetOptions(options);
    }
    indexDefs_->SetUpdated(true);
}

void TVlxTable::ReadFulltextIndexDefs()
{
    fulltextIndexDefs_->Clear();
    const int16_t count = VlxEng::GetFulltextIndexCount(relation_);
    // The engine numbers full-text indexes from 1. An error code as the count is negative, so the
    // loop does not run and the list ends up empty.
    for (int32_t n = 1; n <= count; ++n) {
        TVlxFulltextIndexDef* def = fulltextIndexDefs_->Add();
        TVlxFulltextIndexRecord record;
        // As with plain indexes, an unreadable entry is kept and shows the defect text in place of
        // its fields.
        if (VlxEng::GetFulltextIndex(relation_, n, &record) < 0) {
            def->SetName(VlxEngRecords::Text(record.Name));
            def->Fields = kDefect;
            continue;
        }
        def->SetName(VlxEngRecords::Text(record.Name));
        def->Fields = ReplaceAll(VlxEngRecords::Text(record.FieldList), ',', ';');
        def->Dictionary = VlxEngRecords::Text(record.Dictionary);
    }
    fulltextIndexDefs_->SetUpdated(true);
}

void TVlxTable::ReadForeignKeyDefs()
{
    TVlxForeignKeyDefs& defs = ForeignKeyDefs();
    defs.Clear();
    const int16_t count = VlxEng::GetForeignKeyCount(relation_);
    for (int32_t n = 1; n <= count; ++n) {
        TVlxForeignKeyRecord record;
        // An unreadable foreign key is left out, with no placeholder as the indexes have.
        if (VlxEng::GetForeignKey(relation_, n, &record) < 0)
            continue;
        TVlxForeignKeyDef* def = defs.Add();
        def->SetName(VlxEngRecords::Text(record.Name));
        def->ParentTableName = VlxEngRecords::Text(record.ParentTable);
        def->ParentFields = ReplaceAll(VlxEngRecords::Text(record.ParentColumns), ',', ';');
        def->ChildFields = ReplaceAll(VlxEngRecords::Text(record.ChildColumns), ',', ';');
        // The casts rely on the enumerators having the engine's action numbers; CreateTable casts
        // them back the same way.
        def->UpdateAction = static_cast<TVlxForeignKeyAction>(record.UpdateAction);
        def->DeleteAction = static_cast<TVlxForeignKeyAction>(record.DeleteAction);
    }
    defs.SetUpdated(true);
}

void TVlxTable::ReadCheckConstraints()
{
    Constraints().Clear();
    const int16_t count = VlxEng::GetCheckCount(relation_);
    for (int32_t i = 0; i < count; ++i) {
        TVlxCheckRecord record;
        if (VlxEng::GetCheck(relation_, i, &record) < 0)
            continue;
        TCheckConstraint* check = Constraints().Add();
        check->SetDisplayName(VlxEngRecords::Text(record.Name));
        // The engine holds the condition as wide text, the constraint as ANSI text; CreateTable
        // converts it back with AnsiToWide.
        check->SetImportedConstraint(WideToAnsi(VlxEngRecords::Text(record.Condition)));
    }
}

namespace {

// Translates one field definition into the engine's column record. It raises for a definition the
// engine cannot take, which CreateTable relies on to fail before it calls the engine.
TVlxFieldSpec BuildFieldSpec(TVlxFieldDef& def)
{
    TVlxFieldSpec spec;
    spec.Number = static_cast<int16_t>(def.ColumnNo);
    VlxEngRecords::SetText(spec.Name, def.Name());
    const uint16_t type = EngineColumnType(def.DataTypeVlx());
    spec.Type = static_cast<int16_t>(type);
    if (!def.CalcExpression.empty()) {
        VlxEngRecords::SetText(spec.Calculation, def.CalcExpression);
        // The calculation text is stored for both kinds of calculated field; this flag is added
        // just for internal ones.
        if (def.InternalCalcField())
            spec.Flags |= 1;
    }
    // Set for fields that may stay empty. A required link or relation field lacks this flag and
    // gets 8 further down instead.
    if (!def.Required())
        spec.Flags |= 32;
    switch (type) {
    case 1:  // String
    case 18: // WideString
        spec.Size = def.Size();
        break;
    case 3:  // Float
    case 13: // Time
        // For these types the engine's size member carries the precision.
        spec.Size = def.Precision();
        break;
    case 8: // Enum
        if (def.TypeDetails.empty())
            DatabaseError("Enumeration field must specify enumeration values in Specification property.");
        VlxEngRecords::SetText(spec.TypeDetails, def.TypeDetails);
        break;
    case 9: // RecordId
        // The definition holds a list of fields here, which is turned into a key description
        // before the engine gets it.
        VlxEngRecords::SetText(spec.TypeDetails, KeyDescriptionOfFieldList(def.TypeDetails));
        spec.Size = 1;
        if (def.IsSpecial())
            spec.Flags |= 64;
        break;
    case 10: // Link
    case 12: // Relation
        if (def.TypeDetails.empty())
            DatabaseError("Link and relation fields must specify linked table in Specification property.");
        VlxEngRecords::SetText(spec.TypeDetails, def.TypeDetails);
        if (def.Required())
            spec.Flags |= 8;
        if (def.IsSpecial())
            spec.Flags |= 64;
        break;
    default:
        // Types 0, 14, 15 and those above 21 have no column in the engine's tables; the remaining
        // types need nothing beyond the members set above.
        if (type == 0 || type == 14 || type == 15 || type > 21)
            DatabaseErrorFmt("Data type of field %s is not available with Vellox tables.", {def.Name()});
        break;
    }
    return spec;
}

} // namespace

void TVlxTable::CreateTable()
{
    // The table must be closed, because relation_ is opened again below for the indexes and set to
    // 0 at the end.
    CheckInactive();
    OpenDatabase();

    // Every definition is built before the engine is asked, so a bad
    // definition leaves no table behind.
    TVlxTableDescriptor descriptor;
    VlxEngRecords::SetText(descriptor.Name, tableName_);
    descriptor.Level = static_cast<int16_t>(tableLevelSetting_);
    VlxEngRecords::SetText(descriptor.LanguageDriver, LangDriver);
    descriptor.TableType = tableType_;
    descriptor.Capacity = Capacity;

    std::vector<TVlxFieldSpec> columns;
    for (int32_t i = 0; i < FieldDefs().Count(); ++i)
        columns.push_back(BuildFieldSpec(*FieldDefsVlx().Items(i)));

    std::vector<TVlxKeySpec> keys;
    for (int32_t i = 0; i < indexDefs_->Count(); ++i) {
        TIndexDef& def = *indexDefs_->Items(i);
        // Only primary indexes go into the creating call; the others need the finished table and
        // are made through its relation below.
        if (!def.Options().Contains(ixPrimary))
            continue;
        TVlxKeySpec key;
        key.Kind = 1;
        VlxEngRecords::SetText(key.Name, def.Name());
        VlxEngRecords::SetText(key.Definition, IndexDefinitionText(def));
        keys.push_back(key);
    }

    std::vector<TVlxCheckRecord> checks;
    for (int32_t i = 0; i < Constraints().Count(); ++i) {
        TCheckConstraint& constraint = *Constraints().Items(i);
        TVlxCheckRecord check;
        VlxEngRecords::SetText(check.Name, constraint.GetDisplayName());
        VlxEngRecords::SetText(check.Condition, AnsiToWide(constraint.ImportedConstraint()));
        checks.push_back(check);
    }

    std::vector<TVlxForeignKeyRecord> rules;
    for (int32_t i = 0; i < ForeignKeyDefs().Count(); ++i) {
        TVlxForeignKeyDef& def = *ForeignKeyDefs().Items(i);
        TVlxForeignKeyRecord rule;
        VlxEngRecords::SetText(rule.Name, def.Name());
        VlxEngRecords::SetText(rule.ParentTable, def.ParentTableName);
        // Reverse of ReadForeignKeyDefs: "A;B" becomes "A,B".
        VlxEngRecords::SetText(rule.ParentColumns, ReplaceAll(def.ParentFields, ';', ','));
        VlxEngRecords::SetText(rule.ChildColumns, ReplaceAll(def.ChildFields, ';', ','));
        rule.UpdateAction = static_cast<int16_t>(def.UpdateAction);
        rule.DeleteAction = static_cast<int16_t>(def.DeleteAction);
        rules.push_back(rule);
    }

    const int32_t session = Session();
    const int16_t result = VlxEng::CreateTable(
        session, &descriptor, tableKey_.c_str(), static_cast<int32_t>(columns.size()), columns.data(),
        static_cast<int32_t>(keys.size()), keys.data(), static_cast<int32_t>(checks.size()), checks.data(),
        static_cast<int32_t>(rules.size()), rules.data());
    CheckEngineResult(result, session, "Creating table \"%s\"", {tableName_});

    // Without index definitions the work is done, and the relation is not opened at all.
    if (indexDefs_->Count() == 0 && fulltextIndexDefs_->Count() == 0)
        return;
    // CreateIndex and CreateFulltextIndex work on relation_, which this call sets.
    OpenRelation();
    const int32_t relation = relation_;
    auto closeRelation = [&] {
        VlxEng::CloseRelation(relation);
        relation_ = 0;
    };
    // If an index fails, the relation is closed before the error goes on. The new table and the
    // indexes made so far stay in the database.
    try {
        for (int32_t i = 0; i < indexDefs_->Count(); ++i) {
            TIndexDef& def = *indexDefs_->Items(i);
            // Primary indexes were made with the table, and the engine keeps its own indexes
            // itself. Both can be in the list when it was read from an existing table.
            if (def.Options().Contains(ixPrimary) || IsEngineIndex(def.Name()))
                continue;
            CreateIndex(def);
        }
        for (int32_t i = 0; i < fulltextIndexDefs_->Count(); ++i) {
            TVlxFulltextIndexDef& def = *fulltextIndexDefs_->Items(i);
            CreateFulltextIndex(def.Name(), def.Fields, def.Dictionary);
        }
    } catch (...) {
        closeRelation();
        throw;
    }
    closeRelation();
}

void TVlxTable::CreateIndex(const TIndexDef& def)
{
    const std::string& name = def.Name();
    const TIndexOptions options = def.Options();
    const std::string definition = IndexDefinitionText(def);
    // At level 3 "ByName" is created as "ByName.ind"; at level 4 "ByName.ind" is created as
    // "ByName". The error message below still shows the name as it was defined.
    const std::string indexName = NormalizeIndexName(name, tableLevelSetting_);
    int16_t result = 0;
    {
        // The scope ends with the engine call, so progress no longer goes to this table when a bad
        // result raises.
        TProgressScope progress(this);
        result = VlxEng::CreateIndex(relation_, indexName.c_str(), definition.c_str(),
                                     options.Contains(ixUnique) ? 1 : 0, Capacity, kIndexProgress);
    }
    CheckEngineResult(result, Session(), "Creating index \"%s\"", {name});
}

void TVlxTable::CreateFulltextIndex(const std::string& name, const std::string& fields,
                                    const std::string& dictionary)
{
    // The engine expects commas here too; the index name, unlike that of a plain index, is passed
    // on as it is.
    const std::string fieldList = ReplaceAll(fields, ';', ',');
    int16_t result = 0;
    {
        TProgressScope progress(this);
        result = VlxEng::CreateFulltextIndex(relation_, name.c_str(), fieldList.c_str(), dictionary.c_str(),
                                             kIndexProgress);
    }
    CheckEngineResult(result, Session(), "Creating full-text index %s", {name});
}

std::string TVlxTable::NormalizeIndexName(const std::string& name, int32_t level)
{
    const size_t dot = name.rfind('.');
    // A dot followed by a slash or backslash belongs to a directory. "data.v1/byname" therefore
    // has no extension and becomes "data.v1/byname.ind" below level 4.
    const bool hasExtension = dot != std::string::npos && name.find_first_of("/\\", dot) == std::string::npos;
    if (level >= 4) {
        if (hasExtension && LowerCase(name.substr(dot)) == ".ind")
            return name.substr(0, dot);
        return name;
    }
    // Another extension is kept, so "byname.id" stays unchanged at the lower levels, and an empty
    // name stays empty.
    if (!name.empty() && !hasExtension)
        return name + ".ind";
    return name;
}

} // namespace VlxDataSet

// The word-table scanner's reading of texts: stop-word files, the word
// splitter, column lists and the texts of their columns.
#include "VlxScannerInternal.h"

#include "TStringList.h"
#include "WinPaths.h"
#include "VlxFulltextFieldText.h"
#include "VlxHtmlWords.h"
#include "VlxLatin1.h"
#include "VlxRelation.h"
#include "VlxRelationList.h"
#include "VlxRelationServices.h"
#include "VlxTextLines.h"
#include "SysUnicode.h"
#include "kxByteOrder.h"
#include "kxOSFileSystem.h"

#include <filesystem>

namespace {

// First byte of a column list item: it tells whether the column is named directly or reached over
// a link path.
constexpr uint8_t kColumnTag = 185;
constexpr uint8_t kLinkPathTag = 254;
// Characters beyond this length are dropped, and the shortened word is still delivered.
constexpr size_t kMaxWordLength = 255;
constexpr size_t kMaxEntityLength = 32;
// Lines of "#" files are read at this width.
constexpr int32_t kFileLineWidth = 128;

} // namespace

TFullTextScanner::TFullTextScanner() = default;
TFullTextScanner::~TFullTextScanner() = default;

// ---------------------------------------------------------------- stop words

std::unique_ptr<TStringList> VlxFullTextScanner::LoadStopWords(const std::string& fileName)
{
    // Sorting is switched on before anything is added, because dupIgnore and the Find in TakeWord
    // both depend on a sorted list. A file that cannot be read gives an empty list, just like an
    // empty name.
    auto list = std::make_unique<TStringList>();
    list->SetSorted(true);
    list->Duplicates = dupIgnore;
    if (fileName.empty())
        return list;
    TTextLines lines;
    if (ReadTextLines(fileName, lines, 256) != 0)
        return list;
    for (const TTextLine& line : lines)
        if (!line.Text.empty())
            list->Add(line.Text);
    return list;
}

// ---------------------------------------------------------------- splitting words

TFullTextScanner::TSplitter::TSplitter(bool html, TLetters letters, const std::string& extraChars,
                                       const TStringList* stopWords, TSink sink)
    : html_(html), letters_(letters), extraChars_(extraChars), stopWords_(stopWords), sink_(std::move(sink))
{
}

// The extra characters widen either letter set. A zero character is kept out even if extraChars_
// contains one.
bool TFullTextScanner::TSplitter::IsWordChar(char c) const
{
    if (letters_ == TLetters::Identifier ? IsIdentChar(c) : VlxHtmlWords::IsWordLetter(c))
        return true;
    return c != 0 && extraChars_.find(c) != std::string::npos;
}

// Entity names: word characters, and "#" with digits for a character code.
bool TFullTextScanner::TSplitter::IsEntityChar(char c) const
{
    // The first character settles the form: after "#" only digits follow, otherwise word
    // characters.
    if (entity_.empty() && c == '#')
        return true;
    if (!entity_.empty() && entity_[0] == '#')
        return c >= '0' && c <= '9';
    return IsWordChar(c);
}

void TFullTextScanner::TSplitter::Append(char c)
{
    if (word_.size() < kMaxWordLength)
        word_ += c;
}

// Hands the gathered word to the sink unless it is a stop word. The swap empties word_ first, so
// the next word starts fresh in either case.
void TFullTextScanner::TSplitter::TakeWord()
{
    if (word_.empty())
        return;
    std::string word;
    word.swap(word_);
    int32_t index = 0;
    if (stopWords_ != nullptr && stopWords_->Find(word, index))
        return;
    sink_(word);
}

// A state machine whose state_, word_ and entity_ survive between calls. With last false, a word,
// tag or entity cut at the end of one piece continues in the next; with last true, the pending
// word is delivered.
void TFullTextScanner::TSplitter::Scan(const std::string& piece, bool last)
{
    for (const char c : piece) {
        switch (state_) {
        case InWord:
            if (IsWordChar(c)) {
                Append(c);
            } else if (html_ && c == '&') {
                // word_ is kept while the entity is read, so an entity can stand inside a word.
                entity_.clear();
                state_ = InEntity;
            } else {
                TakeWord();
                state_ = html_ && c == '<' ? InTag : BetweenWords;
            }
            break;
        case BetweenWords:
            if (html_ && c == '<') {
                state_ = InTag;
            } else if (html_ && c == '&') {
                entity_.clear();
                state_ = InEntity;
            } else if (IsWordChar(c)) {
                word_.clear();
                Append(c);
                state_ = InWord;
            }
            break;
        case InTag:
            if (c == '>')
                state_ = BetweenWords;
            break;
        default: // InEntity
            if (c == ';') {
                // An entity that decodes to an 8-bit letter joins the word: "a", the entity #98
                // and "c" give "abc". Any other entity ends the word like a separator.
                const int32_t code = VlxHtmlWords::DecodeEntity(entity_);
                if (code > 0 && code < 256 && VlxHtmlWords::IsWordLetter(static_cast<char>(code))) {
                    Append(static_cast<char>(code));
                    state_ = InWord;
                } else {
                    TakeWord();
                    state_ = BetweenWords;
                }
            } else if (IsEntityChar(c) && entity_.size() < kMaxEntityLength) {
                entity_ += c;
            }
            break;
        }
    }
    if (!last)
        return;
    // An entity left open at the end ends nothing but itself: its word is
    // still taken.
    if (state_ == InWord || state_ == InEntity)
        TakeWord();
    word_.clear();
    // A tag still open at the end of a text stays open, so the next text is skipped up to its
    // first ">".
    if (state_ != InTag)
        state_ = BetweenWords;
}

// Before a splitter has been set up, no character counts as a word character.
bool TFullTextScanner::IsWordChar(char c) const
{
    return splitter_ && splitter_->IsWordChar(c);
}

// ---------------------------------------------------------------- column lists

int32_t TFullTextScanner::ParseColumnList(const std::string& list, std::vector<TColumnItem>& items)
{
    // The list is a counted string: byte 0 holds the length, and the items follow, separated by
    // commas. A length of 0 is valid and gives no items, while a string without even the length
    // byte is refused. After a failure, items still holds what was read before it.
    items.clear();
    auto bad = [this] {
        if (table_ != nullptr)
            table_->ReportError(14, "");
        return -14;
    };
    if (list.empty())
        return bad();
    // The cast keeps lengths above 127 from turning negative where char is signed.
    const size_t length = static_cast<uint8_t>(list[0]);
    if (length + 1 > list.size())
        return bad();
    const auto* bytes = reinterpret_cast<const uint8_t*>(list.data()) + 1;
    size_t i = 0;
    while (i < length) {
        TColumnItem item;
        if (bytes[i] == kColumnTag) {
            // Tag, relation number and a little-endian 16-bit column make four bytes: 185, 0, 2, 0
            // is column 2 with relation number 0, which ScanColumns takes as the scanned table
            // itself.
            if (i + 4 > length)
                return bad();
            item.RelationNo = bytes[i + 1];
            item.Column = kxLE::GetI16(bytes + i + 2);
            i += 4;
        } else if (bytes[i] == kLinkPathTag) {
            if (i + 2 > length)
                return bad();
            // The path takes three bytes per step and three more. With one step that is 6, so the
            // whole item has 2 + 6 + 3 = 11 bytes, the last three being the relation number and
            // the column.
            const size_t steps = bytes[i + 1];
            const size_t pathBytes = 3 * steps + 3;
            if (i + 2 + pathBytes + 3 > length)
                return bad();
            item.ViaLink = true;
            // The stored path begins with its step count, so it is 1 + pathBytes long.
            item.LinkPath.assign(reinterpret_cast<const char*>(bytes + i + 1), 1 + pathBytes);
            item.RelationNo = bytes[i + 2 + pathBytes];
            item.Column = kxLE::GetI16(bytes + i + 3 + pathBytes);
            i += 2 + pathBytes + 3;
        } else {
            return bad();
        }
        items.push_back(std::move(item));
        if (i < length) {
            if (bytes[i] != ',')
                return bad();
            ++i;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- texts of columns

std::string TFullTextScanner::TextFilePath(const std::string& name)
{
    // Turns the name from a "#" text into the path of a file below the root folder; an empty
    // result means the name is refused. Absolute names and names with a drive letter are turned
    // down at once.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':'))
        return std::string();
    size_t start = 0;
    while (start <= name.size()) {
        // Compares whole path components, so "a/../b" is refused but "a..b" is not. Both slashes
        // separate, whatever the platform.
        const size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return std::string();
        start = end + 1;
    }
    TkxFileSystem* fileSystem = VlxRelationServices::OSFileSystem(table_->GetServices());
    // The folder of the relation's services goes first; the table's own file system is the
    // fallback when that one is not an OS folder.
    auto* folder = dynamic_cast<TkxOSFileSystem*>(fileSystem);
    if (folder == nullptr)
        folder = dynamic_cast<TkxOSFileSystem*>(table_->GetFileSystem());
    if (folder == nullptr || folder->GetRootDir().empty())
        return std::string();
    // The file must lie in the folder also after links are followed, and be
    // a plain file (a pipe would never end the read).
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(ToOsPath(folder->GetRootDir()), error);
    if (error)
        return std::string();
    const std::string path = folder->FileKey(name);
    const fs::path target = fs::weakly_canonical(path, error);
    if (error || !fs::is_regular_file(target, error))
        return std::string();
    // The added slash makes the prefix end at a component: with root "/data/txt" the file
    // "/data/txt2/a" does not pass.
    const std::string rootText = root.string() + "/";
    if (target.string().compare(0, rootText.size(), rootText) != 0)
        return std::string();
    return target.string();
}

// A file that is refused or cannot be read adds no words and raises no error.
void TFullTextScanner::ScanFile(const std::string& name)
{
    const std::string path = TextFilePath(name);
    TTextLines lines;
    if (path.empty() || ReadTextLines(path, lines, kFileLineWidth) != 0)
        return;
    for (const TTextLine& line : lines)
        splitter_->Scan(line.Text, line.Kind != 2);
    splitter_->Scan(std::string(), true);
}

void TFullTextScanner::ScanText(const std::string& text, bool hashFiles)
{
    // A leading "#" makes the rest a file name: "#notes.txt" scans notes.txt and not the text
    // itself, even when the file yields nothing.
    if (hashFiles && !text.empty() && text[0] == '#')
        ScanFile(text.substr(1));
    else
        splitter_->Scan(text, true);
}

// Feeds the text of each listed column to splitter_, so that and table_ must be set. Words go to
// the sink as they are found; when a later item fails with -58 or -14, those of earlier items have
// already been delivered.
int32_t TFullTextScanner::ScanColumns(const std::vector<TColumnItem>& items, const uint8_t* record,
                                      bool adding)
{
    const uint16_t sessionNo = VlxRelationServices::SessionNo(table_->GetServices());
    for (const TColumnItem& item : items) {
        TVlxRelation* relation = table_;
        const uint8_t* values = record;
        // The given record serves only columns of the scanned table. For another relation the
        // values come from that relation's own record buffer, which the caller or the link path
        // must have positioned.
        if (item.ViaLink || (item.RelationNo != 0 && item.RelationNo != table_->GetRelationNo())) {
            relation = VlxRelationList::GetRelationList().GetRelation(sessionNo, item.RelationNo);
            if (relation == nullptr || !relation->IsOpen()) {
                table_->ReportError(58, "#" + std::to_string(item.RelationNo));
                return -58;
            }
            values = relation->GetRecordBuffer();
            if (item.ViaLink) {
                if (!followLinkPath_) {
                    table_->ReportError(58, "#" + std::to_string(item.RelationNo));
                    return -58;
                }
                // A link path that leads to no record is not an error; the item just adds no
                // words.
                if (!followLinkPath_(*table_, record, item.LinkPath, *relation))
                    continue;
                values = relation->GetRecordBuffer();
            }
        }
        // Column numbers count from 1, and they are checked against the relation the item resolved
        // to, not against table_.
        if (item.Column < 1 || item.Column > relation->GetColumnCount() || values == nullptr) {
            table_->ReportError(14, "#" + std::to_string(item.Column));
            return -14;
        }
        const int32_t type = relation->GetColumnType(item.Column);
        if (type == ftMemo || type == ftWideMemo) {
            std::string bytes;
            std::u16string wide;
            // A large value that cannot be read is skipped, and the scan goes on with the next
            // item.
            if (VlxFulltextFieldText::ReadLargeValue(*relation, values, item.Column, bytes, wide) < 0)
                continue;
            const std::string text = type == ftMemo ? bytes : WideToAnsi(wide);
            if (!adding) {
                splitter_->Scan(text, true);
            } else {
                // When adding, the memo goes through line by line, and kind 2 lines are joined as
                // in ScanFile; otherwise it is scanned in one piece.
                for (const TTextLine& line : SplitTextLines(text))
                    splitter_->Scan(line.Text, line.Kind != 2);
                splitter_->Scan(std::string(), true);
            }
        } else if (type == ftString) {
            ScanText(VlxFulltextFieldText::GetText(*relation, values, item.Column), true);
        } else if (type == ftWideString) {
            // "#" file names in wide strings are followed only when not adding; in 8-bit strings
            // they are followed either way.
            ScanText(WideToAnsi(VlxFulltextFieldText::GetWideText(*relation, values, item.Column)), !adding);
        } else if (type != ftBlob) {
            // Other types are scanned as the text GetText makes of them, and blobs are left out.
            splitter_->Scan(VlxFulltextFieldText::GetText(*relation, values, item.Column), true);
        }
    }
    return 0;
}

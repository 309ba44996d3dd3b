/*
 * Keeps a table's data file and its optional memo and blob files open together, and moves records
 * and long values between them and the caller's buffers. Create and Open bring up the data file
 * first, because its columns decide which block files are needed and its level and encryption are
 * passed on to them; MapFields then notes where the fields lie. Reading a long value takes its
 * first block number from the record. Setting one writes the value and puts the new number into
 * the buffer, which the caller still has to write. Checked turns negative result codes into engine
 * exceptions.
 */
#include "VlxTableFiles.h"

#include "SysUnicode.h"
#include "VlxBlockFile.h"
#include "VlxCommon.h"
#include "VlxDataFile.h"
#include "VlxDatabaseStorage.h"
#include "VlxFields.h"
#include "VlxMessages.h"
#include "VlxPageMan.h"
#include "WinPaths.h"
#include "kxByteOrder.h"

// The data file reports the errors of the operations that answer a code
// (AddColumn, Flush) with the text they are about; the last one is kept.
struct TVlxTableFilesReports {
    // Positive error code, set back to 0 once Checked has raised an error.
    int32_t Code = 0;
    std::u16string Text;
};

namespace {

// Report callback given to the data file in the constructor; services is the TVlxTableFilesReports
// passed along with it. A later report overwrites an earlier one, which is why Checked compares
// codes before it uses the text.
void KeepReport(void* services, int32_t code, const std::u16string& text)
{
    auto* reported = static_cast<TVlxTableFilesReports*>(services);
    reported->Code = code;
    reported->Text = text;
}

// Engine message `code` about `subject` (messages without a place for it
// stand alone).
[[noreturn]] void RaiseAbout(int32_t code, const std::u16string& subject)
{
    const std::string& text = EngineMessage(code);
    if (text.find("%s") != std::string::npos)
        RaiseEngineError(code, FormatEngineMessageW(code, {subject}));
    if (!text.empty())
        RaiseEngineError(code, FormatEngineMessageW(code));
    // A code without any message text is raised with the bare subject, so the error still says
    // what it concerns.
    RaiseEngineError(code, subject);
}

bool IsBlockColumn(uint8_t type)
{
    return type == ftMemo || type == ftBlob || type == ftWideMemo;
}

} // namespace

TVlxTableFiles::TVlxTableFiles(TVlxDatabaseStorage& database, int32_t sessionNumber,
                               const std::string& fileName)
    : database_(&database), sessionNumber_(sessionNumber), fileName_(fileName),
      tableName_(ChangeFileExt(ExtractFileName(fileName), "")),
      reports_(std::make_unique<TVlxTableFilesReports>())
{
    // Tested before AddUser, so a refusal leaves the database's user count as it was.
    if (!database.IsOpen())
        RaiseEngineMessage(37, {fileName});
    database.AddUser();
    auto storage
        = std::make_unique<TVlxClientStorage>(database.Manager(), database.FileSystem(), sessionNumber);
    storage->FileName = fileName;
    dataFile_ = std::make_unique<TVlxDataFile1>(std::move(storage), &KeepReport, reports_.get());
}

TVlxTableFiles::~TVlxTableFiles()
{
    // Close can throw, and a destructor must not let that out. The data file is destroyed before
    // RemoveUser because its storage was built on the database's page manager and file system.
    try {
        Close();
    } catch (...) {
    }
    dataFile_.reset();
    database_->RemoveUser();
}

void TVlxTableFiles::AddColumn(const std::string& name, uint8_t type, int32_t size, uint32_t flags,
                               const std::string& linkTable, const std::u16string& defaultText)
{
    // The level is handed over again with each column, so Level has to be set before the first
    // AddColumn.
    dataFile_->Level = Level;
    Checked(dataFile_->AddColumn(name, type, size, flags, linkTable, defaultText));
}

void TVlxTableFiles::Create()
{
    readOnly_ = false;
    dataFile_->Level = Level;
    dataFile_->EncryptionMode = EncryptionMode;
    dataFile_->Password = Password;
    Checked(dataFile_->CreateFile(nullptr, nullptr));
    // Set after CreateFile has succeeded, so a failure there deletes nothing here. OpenBlockFiles
    // adds the block files in the same way, one by one as they are made.
    createdFiles_ = {fileName_};
    try {
        OpenBlockFiles(true, false, true);
    } catch (...) {
        // A table without its memo or blob file cannot be opened: nothing
        // of it stays.
        Close();
        for (const std::string& name : createdFiles_)
            database_->FileSystem()->DeleteFile(name);
        createdFiles_.clear();
        throw;
    }
    createdFiles_.clear();
    MapFields();
}

void TVlxTableFiles::Open(bool readOnly, bool exclusive, const std::u16string& password)
{
    Close();
    readOnly_ = readOnly;
    dataFile_->Password = password;
    dataFile_->Open(readOnly, exclusive, nullptr, nullptr);
    try {
        OpenBlockFiles(false, readOnly, exclusive);
    } catch (...) {
        // The data file is already open here; closing it keeps a table from staying half open
        // without its block files.
        Close();
        throw;
    }
    MapFields();
}

std::unique_ptr<TVlxClientStorage> TVlxTableFiles::NewStorage(const std::string& extension) const
{
    auto storage
        = std::make_unique<TVlxClientStorage>(database_->Manager(), database_->FileSystem(), sessionNumber_);
    storage->FileName = ChangeFileExt(fileName_, extension);
    return storage;
}

void TVlxTableFiles::OpenBlockFiles(bool create, bool readOnly, bool exclusive)
{
    auto prepare = [&](TVlxBlockedBinaryFile& file) {
        file.Level = dataFile_->Level;
        // The data file keeps ownership of the encryption object and passes a plain pointer. Close
        // therefore drops the block files before it closes the data file.
        file.SetEncryption(dataFile_->Encryption.get());
        if (create) {
            // A new file is closed again once made, so that new and existing files both go through
            // the Open calls below. It is listed before that Open can fail, which lets Create
            // delete it.
            Checked(file.CreateFile(), file.Storage().FileName);
            createdFiles_.push_back(file.Storage().FileName);
            file.Close();
        }
    };
    if (dataFile_->HasMemo) {
        memoFile_ = std::make_unique<TVlxMemoFile>(NewStorage(".mmo").release());
        prepare(*memoFile_);
        if (memoFile_->Open(readOnly, exclusive) < 0) {
            // Dropped before raising, so that MemoFile() gives null rather than a file that did
            // not open.
            memoFile_.reset();
            RaiseEngineMessage(31, {tableName_});
        }
    }
    if (dataFile_->HasBlob) {
        blobFile_ = std::make_unique<TVlxBlobFile>(NewStorage(".blb").release());
        // Has to come before prepare, which creates the file. For an existing file BlobBlockSize
        // is not used.
        if (create)
            blobFile_->SetBlockSize(BlobBlockSize);
        prepare(*blobFile_);
        if (blobFile_->Open(readOnly, exclusive) < 0) {
            blobFile_.reset();
            RaiseEngineMessage(111, {tableName_});
        }
    }
}

void TVlxTableFiles::Close()
{
    // The block files are destroyed, while the data file object stays for a later Open. With
    // fields_ empty, column numbers are refused until MapFields runs again.
    memoFile_.reset();
    blobFile_.reset();
    fields_.clear();
    if (dataFile_ && dataFile_->IsOpen())
        dataFile_->Close();
}

bool TVlxTableFiles::IsOpen() const
{
    return dataFile_->IsOpen();
}

void TVlxTableFiles::Flush()
{
    // Block files come before the data file: if one fails, the exception leaves before the flush
    // of the records that name its blocks. Page manager exceptions become engine error 3 about the
    // block file.
    for (TVlxBlockedBinaryFile* file : {static_cast<TVlxBlockedBinaryFile*>(memoFile_.get()),
                                        static_cast<TVlxBlockedBinaryFile*>(blobFile_.get())}) {
        if (!file)
            continue;
        try {
            file->Flush();
        } catch (const EVlxPageManager&) {
            RaiseAbout(3, AnsiToWide(file->Storage().FileName));
        }
    }
    Checked(dataFile_->Flush());
}

void TVlxTableFiles::Refresh()
{
    dataFile_->Refresh();
    if (memoFile_)
        Checked(memoFile_->Resync());
    if (blobFile_)
        Checked(blobFile_->Resync());
}

int32_t TVlxTableFiles::RecordCount() const
{
    return dataFile_->GetRecordCount();
}

int32_t TVlxTableFiles::RecordSize() const
{
    return dataFile_->RecordSize;
}

int32_t TVlxTableFiles::ColumnCount() const
{
    return dataFile_->GetColumnCount();
}

int32_t TVlxTableFiles::TableLevel() const
{
    return dataFile_->Level;
}

const TColumnDefinition& TVlxTableFiles::Column(int32_t column) const
{
    // The range test goes by fields_, not by the data file's columns, so columns just added with
    // AddColumn are refused until Create has mapped them.
    CheckColumn(column);
    return dataFile_->Columns()[size_t(column - 1)];
}

const TVlxFieldPlace& TVlxTableFiles::Field(int32_t column) const
{
    CheckColumn(column);
    return fields_[size_t(column - 1)];
}

int32_t TVlxTableFiles::FindColumn(const std::string& name) const
{
    return dataFile_->FindColumn(name);
}

void TVlxTableFiles::MapFields()
{
    fields_.clear();
    const int32_t count = dataFile_->GetColumnCount();
    for (int32_t n = 1; n <= count; ++n) {
        const TColumnDefinition& column = dataFile_->Columns()[size_t(n - 1)];
        TVlxFieldPlace place;
        place.Offset = dataFile_->ColumnOffset(n);
        // Column.Width is the width minus one, so a Memo column with Width 3 gets 4 bytes here. A
        // Relation column gets width 0 whatever its Width says.
        place.Width = column.Type == ftRelation ? 0 : column.Width + 1;
        place.Option = (column.Flags & cfFlagByte) != 0;
        fields_.push_back(place);
    }
}

std::vector<uint8_t> TVlxTableFiles::NewRecord() const
{
    return std::vector<uint8_t>(RecordSize(), 0);
}

void TVlxTableFiles::ReadRecord(int32_t recordNo, std::vector<uint8_t>& record)
{
    record.assign(RecordSize(), 0);
    Checked(dataFile_->ReadRecord(recordNo, record.data()));
}

void TVlxTableFiles::WriteRecord(int32_t recordNo, const std::vector<uint8_t>& record)
{
    CheckWritable();
    // The copy is padded with zeros or cut to the record size, so the data file gets a full record
    // even from a short buffer, and the caller's vector stays unchanged.
    std::vector<uint8_t> copy(record);
    copy.resize(RecordSize(), 0);
    Checked(dataFile_->WriteRecord(recordNo, copy.data()));
}

int32_t TVlxTableFiles::AppendRecord(const std::vector<uint8_t>& record)
{
    CheckWritable();
    std::vector<uint8_t> copy(record);
    copy.resize(RecordSize(), 0);
    return Checked(dataFile_->AppendRecord(copy.data()));
}

void TVlxTableFiles::CheckWritable() const
{
    if (readOnly_)
        RaiseEngineMessage(115);
}

void TVlxTableFiles::CheckColumn(int32_t column) const
{
    if (column < 1 || column > int32_t(fields_.size()))
        RaiseEngineMessage(14, {Format("%d", {column})});
}

TVlxBlobFile& TVlxTableFiles::BlobFileOf(int32_t column) const
{
    const uint8_t type = Column(column).Type;
    if ((type != ftBlob && type != ftWideMemo) || !blobFile_)
        RaiseEngineMessage(14, {Column(column).Name});
    return *blobFile_;
}

int32_t TVlxTableFiles::ValueBlock(const std::vector<uint8_t>& record, int32_t column) const
{
    const TVlxFieldPlace& place = Field(column);
    if (!IsBlockColumn(Column(column).Type))
        RaiseEngineMessage(14, {Column(column).Name});
    // Refuses a buffer too short for the field before any byte is read. The sum is taken in 64
    // bits so that it cannot overflow.
    if (int64_t(place.Offset) + place.Width > int64_t(record.size()))
        RaiseEngineMessage(2, {fileName_});
    int32_t block = 0;
    // A field without a value counts as block 0, which the readers turn into an empty value
    // without touching the block file.
    if (!GetFieldInteger(record.data(), place.Offset, place.Width, block, TableLevel(), place.Option))
        return 0;
    return block;
}

std::string TVlxTableFiles::ReadMemo(const std::vector<uint8_t>& record, int32_t column)
{
    if (Column(column).Type != ftMemo || !memoFile_)
        RaiseEngineMessage(14, {Column(column).Name});
    const int32_t block = ValueBlock(record, column);
    std::string text;
    if (block != 0)
        Checked(memoFile_->ReadText(block, text, false, -1));
    return text;
}

std::string TVlxTableFiles::ReadBlob(const std::vector<uint8_t>& record, int32_t column)
{
    TVlxBlobFile& file = BlobFileOf(column);
    const int32_t block = ValueBlock(record, column);
    std::string bytes;
    if (block != 0)
        Checked(file.ReadString(block, bytes));
    return bytes;
}

std::u16string TVlxTableFiles::ReadWideMemo(const std::vector<uint8_t>& record, int32_t column)
{
    const std::string bytes = ReadBlob(record, column);
    // An odd last byte is dropped: 5 bytes give 2 characters.
    return kxLE::GetUtf16(bytes.data(), bytes.size() / 2);
}

void TVlxTableFiles::SetMemo(std::vector<uint8_t>& record, int32_t column, const std::string& text)
{
    CheckWritable();
    if (Column(column).Type != ftMemo || !memoFile_)
        RaiseEngineMessage(14, {Column(column).Name});
    // Besides finding the old chain, this checks that the buffer covers the field; StoreBlock
    // relies on that and does not test it again.
    const int32_t old = ValueBlock(record, column);
    StoreBlock(record, column, Checked(memoFile_->WriteString(old, text)));
}

void TVlxTableFiles::SetBlob(std::vector<uint8_t>& record, int32_t column, const std::string& bytes)
{
    CheckWritable();
    TVlxBlobFile& file = BlobFileOf(column);
    const int32_t old = ValueBlock(record, column);
    // Checked raises before StoreBlock runs, so after a failed write the record still names the
    // old block. After a successful one the caller must write the record, or the stored one goes
    // on naming the old chain.
    StoreBlock(record, column, Checked(file.WriteData(old, bytes.data(), int32_t(bytes.size()))));
}

void TVlxTableFiles::SetWideMemo(std::vector<uint8_t>& record, int32_t column, const std::u16string& text)
{
    std::string bytes(text.size() * 2, '\0');
    kxLE::PutUtf16(bytes.data(), text);
    SetBlob(record, column, bytes);
}

void TVlxTableFiles::StoreBlock(std::vector<uint8_t>& record, int32_t column, int32_t block)
{
    CheckWritable();
    const TVlxFieldPlace& place = Field(column);
    // Block 0 is stored as a field without a value, the counterpart of what ValueBlock reads as 0.
    SetFieldInteger(record.data(), place.Offset, place.Width, block == 0, block, TableLevel(), place.Option);
}

int32_t TVlxTableFiles::Checked(int32_t result, const std::string& fileName) const
{
    if (result >= 0)
        return result;
    const int32_t code = -result;
    std::u16string subject = AnsiToWide(fileName.empty() ? fileName_ : fileName);
    // The reported text is used when its code matches the result; a result of -3 takes the text
    // reported with code 3, otherwise the file name stands. The report is then cleared, so that a
    // later error with the same code does not pick up old text.
    if (reports_->Code == code && !reports_->Text.empty())
        subject = reports_->Text;
    reports_->Code = 0;
    reports_->Text.clear();
    RaiseAbout(code, subject);
}

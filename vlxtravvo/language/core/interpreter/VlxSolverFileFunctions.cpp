// The built-ins that reach files and large column values: the text files
// behind language file handles (group 204: "Reset", "Rewrite", "TAppend",
// "Write", "Writeln", "Read", "ReadLn", "EoT", "Close"), and of group 207
// the memo and blob columns with their files ("ReadMemo", "CopyMemo",
// "MemoStr", "MemoLen", "CopyBlob", "ClearBlob", "LinkBlob", "EmbedBlob",
// "BlobSize", "GetLinkedFile", "PlaySound"), the in-memory text and the
// clipboard ("Subst", "Text2Clip", "Clip2Text", "NHandles").
//
// Engine errors of the file layer become the solver's error.  File names
// go to the system as UTF-8.
#include "VlxCoreSolver.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SysUnicode.h"
#include "VlxCodeFormat.h"
#include "VlxCommon.h"
#include "VlxEasyFile.h"
#include "VlxFileNames.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxRamText.h"
#include "VlxTextLines.h"
#include "VlxRelation.h"
#include "VlxServices.h"
#include "VlxSolverValues.h"
#include "VlxSoundPlayer.h"
#include "VlxTableColumns.h"
#include "kxByteOrder.h"

using namespace VlxCode;

namespace {

using namespace VlxSolverValues;

// Runs the script calls on text files, memo and blob columns, the in-memory text and the
// clipboard. In outline both entry points work alike: they read the arguments, give the value a
// neutral result of the right type, stop there if the code is merely being checked, and then call
// VlxEasyFile or the table's accessor. A blob starts with a 16-bit little-endian type word, odd
// for a link to a file and even for embedded data. LinkBlob and EmbedBlob write this layout, and
// the functions that read blobs depend on it. Failures reach the script as a solver error or as a
// special result value.
enum : uint8_t {
    ffReset = 1,
    ffRewrite = 2,
    ffWrite = 3,
    ffWriteln = 4,
    ffRead = 5,
    ffReadLn = 6,
    ffEoT = 7,
    ffClose = 8,
    ffAppend = 9,
};

// These numbers select the cases of CallLargeValueFunction. A new function on a blob column must
// also be named in the "blob" condition there, or its column is checked as a memo.
enum : uint8_t {
    lvReadMemo = 3,
    lvCopyMemo = 5,
    lvCopyBlob = 6,
    lvClearBlob = 7,
    lvPlaySound = 37,
    lvLinkBlob = 38,
    lvNHandles = 56,
    lvMemoStr = 57,
    lvText2Clip = 61,
    lvClip2Text = 62,
    lvMemoLen = 63,
    lvEmbedBlob = 66,
    lvBlobSize = 67,
    lvSubst = 74,
    lvGetLinkedFile = 80,
};

// The kind PlaySound accepts, after decoding the type word: 5 for a linked file and 6 for embedded
// data both give 3.
constexpr int32_t kWavKind = 3;

// The "%s" of an engine message: what its quotes enclose, else nothing.
std::u16string MessageArgument(const std::u16string& message)
{
    // Searching from both ends keeps quotes inside the argument. A single quote gives first ==
    // last and so an empty result.
    const size_t first = message.find(u'"');
    const size_t last = message.rfind(u'"');
    return first != std::u16string::npos && last > first ? message.substr(first + 1, last - first - 1)
                                                         : std::u16string();
}

// A whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& name, std::string& bytes)
{
    // The error_code overload reports a failed lookup through its result instead of throwing; a
    // folder is refused here too.
    std::error_code error;
    if (!std::filesystem::is_regular_file(name, error))
        return false;
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteWholeFile(const std::string& name, const std::string& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the buffer, so an error that shows up only then, such as a
    // full disk, still makes the result false. The destructor would hide it.
    out.close();
    return !out.fail();
}

// A linked blob's file name: from byte 4 on (after the type word and the
// 16-bit length), bounded by the length and the blob.
bool LinkedName(const std::string& blob, std::string& name)
{
    if (blob.size() < 4)
        return false;
    const auto length = kxLE::GetU16(reinterpret_cast<const uint8_t*>(blob.data()) + 2);
    // The length comes from the stored data, so it is checked against the real size: a length of 5
    // needs at least 9 bytes. Bytes after the name are ignored, and a length of 0 gives an empty
    // name and true.
    if (static_cast<size_t>(length) + 4 > blob.size())
        return false;
    name = blob.substr(4, length);
    return true;
}

// Makes a stored file name relative to the table's folder: "/data/db" and "../img/a.wav" give
// "/data/img/a.wav". An absolute name, an empty name or an empty folder leaves the name as it is.
// The path is normalised as text, without looking at the disk.
std::string ResolveIn(const std::string& folder, const std::string& name)
{
    if (name.empty() || name[0] == '/' || folder.empty())
        return name;
    return (std::filesystem::path(folder) / name).lexically_normal().string();
}

} // namespace

// Keeps the engine's error code but takes just the quoted part of its description, since the
// solver's own message supplies the words around it.
void TVlxCoreSolver::SetEngineError(const EVlxEngine& failure)
{
    SetError(failure.ErrorCode(), MessageArgument(failure.Description()));
}

// The arguments are read even when nothing will be executed, because reading them is what moves
// the solver past the call. The file layer reports failure by exception; the handler at the end
// turns it into a solver error, so the value then keeps its neutral result.
void TVlxCoreSolver::CallTextFileFunction(uint8_t number, TVlxVariant& value)
{
    std::u16string name;
    int64_t handle = 0;
    std::u16string text;
    int64_t count = 1;
    if (number == ffReset || number == ffRewrite || number == ffAppend) {
        name = ReadStringArgument(40, u"", false);
    } else {
        handle = ReadIntegerArgument(40, 0, false);
        if (number == ffWrite || number == ffWriteln)
            text = ReadStringArgument(44, u"", false);
        else if (number == ffRead)
            count = ReadIntegerArgument(44, 1, true);
    }
    ExpectCloseParen();
    if (!Ok())
        return;
    // The result type must be right during checking too, because the surrounding expression is
    // checked against it: text for the reading and writing functions, a number for the rest.
    if (number == ffWrite || number == ffWriteln || number == ffRead || number == ffReadLn)
        SetText(value, u"");
    else
        SetInt(value, 0);
    if (!IsExecuting())
        return;
    // Clamping stops a large number from wrapping onto another handle: 4294967297 would become 1,
    // but here it becomes INT32_MAX.
    const auto h = static_cast<int32_t>(std::clamp<int64_t>(handle, INT32_MIN, INT32_MAX));
    try {
        switch (number) {
        case ffReset:
        case ffRewrite:
        case ffAppend:
            // The new handle is the result. The last argument of Open selects the mode: 1 for
            // Reset, 0 for Rewrite, 2 for TAppend.
            SetInt(value,
                   VlxEasyFile::Open(WideToUtf8(name), 0,
                                     number == ffReset         ? 1
                                         : number == ffRewrite ? 0
                                                               : 2));
            return;
        case ffWrite:
            VlxEasyFile::Write(h, text);
            // The written text is the value of the call, set after the write so that a failed
            // write leaves an empty text.
            SetText(value, text);
            return;
        case ffWriteln:
            VlxEasyFile::WriteLn(h, text);
            SetText(value, text);
            return;
        case ffRead:
            // A negative count becomes 0, the same count ReadMemo passes to load a file's text.
            SetText(value,
                    VlxEasyFile::Read(h, static_cast<int32_t>(std::clamp<int64_t>(count, 0, INT32_MAX))));
            return;
        case ffReadLn:
            SetText(value, VlxEasyFile::ReadLine(h));
            return;
        case ffEoT:
            SetInt(value, VlxEasyFile::Eof(h) ? 1 : 0);
            return;
        case ffClose:
            VlxEasyFile::Close(h);
            return;
        default:
            UnknownBuiltin(204, number);
            return;
        }
    } catch (const EVlxEngine& failure) {
        SetEngineError(failure);
    }
}

// Reads the opening of the call and the column path, filling table and column. It runs during
// checking as well, so a column of the wrong type is reported before execution: error 168 where a
// blob is needed, 169 where a memo is needed.
bool TVlxCoreSolver::ReadLargeColumn(bool blob, int32_t& table, int32_t& column)
{
    Expect(40);
    if (!Ok())
        return false;
    const int32_t type = PathColumnType(true, table, column);
    const bool fits = blob ? type == ftBlob : (type == ftMemo || type == ftWideMemo);
    if (!fits) {
        SetError(blob ? 168 : 169);
        return false;
    }
    return true;
}

// Reads a memo as wide text, whichever of the two memo types the column has. A false result
// carries a solver error when the read itself failed, but none when the table has no accessor or
// relation, so callers test for those first.
bool TVlxCoreSolver::ReadMemoText(int32_t table, int32_t column, std::u16string& text)
{
    IVlxAccessor* accessor = GetAccessor(table);
    TVlxRelation* relation = GetRelation(table);
    text.clear();
    if (accessor == nullptr || relation == nullptr)
        return false;
    int32_t read = 0;
    if (relation->GetColumnType(column) == ftWideMemo) {
        read = accessor->GetWideMemoString(column, text, -1);
    } else {
        std::string ansi;
        read = accessor->GetMemoString(column, ansi, -1);
        text = AnsiToWide(ansi);
    }
    // The accessor returns error codes as negative numbers; the solver wants them positive.
    if (read < 0) {
        SetError(-read, services_.ErrorText());
        return false;
    }
    return true;
}

// Works in two stages. Functions without a column are finished in the first switch; the others
// read a column and their own arguments, pass the checks in between, and act in the second switch.
void TVlxCoreSolver::CallLargeValueFunction(uint8_t number, TVlxVariant& value)
{
    const bool executing = IsExecuting();
    // Functions without a column.
    switch (number) {
    case lvNHandles:
        if (Accept(40))
            ExpectCloseParen();
        // The count of free handles is answered during checking as well, since asking for it
        // changes nothing.
        if (Ok())
            SetInt(value, VlxEasyFile::FreeHandles());
        return;
    case lvText2Clip:
    case lvClip2Text:
        if (Accept(40))
            ExpectCloseParen();
        if (!Ok())
            return;
        SetInt(value, 0);
        // The clipboard is left alone while the code is merely checked.
        if (executing) {
            if (number == lvText2Clip)
                RamTextToClipboard();
            else
                RamTextFromClipboard();
        }
        return;
    case lvSubst: {
        const std::u16string oldText = ReadStringArgument(40, u"", false);
        std::u16string newText;
        int64_t mode = 0;
        int32_t table = 0;
        int32_t column = 0;
        bool fromColumn = false;
        // Either a new text and a mode, or a table and a column.
        if (Ok() && Accept(44)) {
            // The second argument has to be evaluated before the form is known. An integer
            // followed by a further argument is a table number, so (old, 5, 2) means table 5,
            // column 2, whereas (old, 5) uses the number as the new text.
            TVlxVariant second;
            EvaluateExpressionOnly(second);
            if (Ok() && Peek(44) && second.Tag == vtInteger) {
                const int64_t maybeColumn = ReadIntegerArgument(44, 0, false);
                table = static_cast<int32_t>(second.Int);
                column = static_cast<int32_t>(maybeColumn);
                fromColumn = true;
            } else if (Ok()) {
                TVlxVariant converted;
                Convert(converted, second, false, ltString);
                newText = converted.Text;
                if (Peek(44))
                    mode = ReadIntegerArgument(44, 0, false);
            }
        } else if (Ok()) {
            SetError(177);
        }
        ExpectCloseParen();
        if (!Ok())
            return;
        SetInt(value, 0);
        if (!executing)
            return;
        if (fromColumn) {
            IVlxAccessor* accessor = GetAccessor(table);
            TVlxRelation* relation = GetRelation(table);
            if (accessor == nullptr || relation == nullptr) {
                // A missing table (-2) or a column outside 1 to the column count (-3) is answered
                // as a value, so the script goes on without a solver error.
                SetInt(value, -2);
                return;
            }
            if (column < 1 || column > relation->GetColumnCount()) {
                SetInt(value, -3);
                return;
            }
            const int32_t type = relation->GetColumnType(column);
            if (type == ftMemo || type == ftWideMemo) {
                if (!ReadMemoText(table, column, newText))
                    return;
            } else {
                // Other columns go through the general conversion to text; a value that does not
                // become a string replaces with nothing.
                TVlxVariant field;
                accessor->GetFieldValue(emRun, column, field);
                TVlxVariant converted;
                Convert(converted, field, false, ltString);
                newText = converted.Tag == vtString ? converted.Text : u"";
            }
        }
        SetInt(value, RamTextReplace(oldText, newText, mode != 0));
        return;
    }
    default:
        break;
    }

    // Functions of a memo or blob column.
    const bool blob = number == lvCopyBlob || number == lvClearBlob || number == lvPlaySound
        || number == lvLinkBlob || number == lvEmbedBlob || number == lvBlobSize || number == lvGetLinkedFile;
    int32_t table = 0;
    int32_t column = 0;
    if (!ReadLargeColumn(blob, table, column))
        return;
    std::u16string fileName;
    int64_t n = 0;
    switch (number) {
    case lvReadMemo:
    case lvLinkBlob:
    case lvEmbedBlob:
        // The three share their arguments but not the meaning of n. For ReadMemo it is the mode,
        // and 0 appends; for the blob functions it is the kind, and 0 takes it from the file name.
        fileName = ReadStringArgument(44, u"", false);
        n = ReadIntegerArgument(44, 0, true);
        break;
    case lvCopyMemo:
        fileName = ReadStringArgument(44, u"", false);
        ReadIntegerArgument(44, 0, true); // the character set has no effect
        break;
    case lvCopyBlob:
        fileName = ReadStringArgument(44, u"", false);
        break;
    case lvMemoStr:
        // Without a length MemoStr returns at most 255 characters; a length of 0 or less gives the
        // whole memo.
        n = ReadIntegerArgument(44, 255, true);
        break;
    default:
        break;
    }
    ExpectCloseParen();
    if (!Ok())
        return;
    if (number == lvMemoStr || number == lvGetLinkedFile)
        SetText(value, u"");
    else
        SetInt(value, 0);
    // The four functions that just read also work in emRun when IsExecuting() is false. Those that
    // change a record, write a file or play a sound need IsExecuting().
    const bool reads = mode_ == emRun;
    const bool acts = executing
        || (reads
            && (number == lvMemoStr || number == lvMemoLen || number == lvBlobSize
                || number == lvGetLinkedFile));
    if (!acts)
        return;
    IVlxAccessor* accessor = GetAccessor(table);
    TVlxRelation* relation = GetRelation(table);
    IVlxSessionHost* host = Host();
    if (accessor == nullptr || relation == nullptr) {
        SetError(58, "#" + std::to_string(table));
        return;
    }
    // Turns a negative accessor result into a solver error and says whether it did. Some cases
    // ignore the answer because nothing follows.
    auto failed = [this](int64_t result) {
        if (result < 0) {
            SetError(static_cast<int32_t>(-result), services_.ErrorText());
            return true;
        }
        return false;
    };
    const std::string file = WideToUtf8(fileName);
    // The folder stays empty without a host or for a table that is not the engine's. GetLinkedFile
    // then answers an empty text and CopyBlob of a linked blob answers -2.
    const std::string folder
        = host != nullptr && host->IsEngineTable(table) ? host->GetTableFolder(table) : "";

    switch (number) {
    case lvMemoStr: {
        std::u16string text;
        if (!ReadMemoText(table, column, text))
            return;
        // The length counts UTF-16 units, so a character outside the basic plane takes two.
        if (n > 0 && static_cast<size_t>(n) < text.size())
            text.resize(static_cast<size_t>(n));
        SetText(value, text);
        return;
    }
    case lvMemoLen: {
        std::u16string text;
        if (ReadMemoText(table, column, text))
            SetInt(value, static_cast<int64_t>(text.size()));
        return;
    }
    case lvReadMemo: {
        // 1. The accessor stands on a record, edited unless it is new.
        const uint8_t before = accessor->GetEditState();
        const int32_t recordNo = accessor->GetRecordNo();
        if (recordNo < 0) {
            SetError(19);
            return;
        }
        // An edit is opened here only if none was under way. Step 5 and the error path look at
        // "before" to end just this edit and not one the script began.
        if (before == esNone && recordNo > 0 && failed(accessor->Edit()))
            return;
        // 2. The file's text.
        std::u16string text;
        // Without a file name the text stays empty: mode 0 then keeps the memo's content, another
        // mode empties it.
        if (!file.empty()) {
            try {
                const int32_t handle = VlxEasyFile::Open(file, 0, 1);
                text = VlxEasyFile::Read(handle, 0);
                VlxEasyFile::Close(handle);
            } catch (const EVlxEngine& failure) {
                // The code is given both as the result and as the solver error.
                SetInt(value, failure.ErrorCode());
                SetEngineError(failure);
                if (before == esNone && recordNo > 0)
                    accessor->Cancel();
                return;
            }
        }
        // 3. Mode 0 appends the file to the memo.
        if (n == 0) {
            std::u16string current;
            if (!ReadMemoText(table, column, current))
                return;
            // The old content comes first: memo "ab" and file "cd" give "abcd".
            text = current + text;
        }
        // 4. The memo becomes the text.
        const int32_t set = relation->GetColumnType(column) == ftWideMemo
            ? accessor->SetWideMemoString(column, text)
            : accessor->SetMemoString(column, WideToAnsi(text));
        if (failed(set))
            return;
        // 5. Written as the accessor stood.
        int32_t written = 0;
        // A new record is written with WriteRecord, and the edit opened in step 1 is completed
        // with Post. If the script was already editing, nothing is written and the change stays
        // pending in its edit.
        if (before == esInserting || (recordNo == 0 && before == esNone))
            written = accessor->WriteRecord(recordNo);
        else if (before != esEditing)
            written = accessor->Post();
        if (!failed(written))
            SetInt(value, 0);
        return;
    }
    case lvCopyMemo: {
        std::u16string text;
        if (!ReadMemoText(table, column, text))
            return;
        // A wide memo is converted to ANSI too, and the result of WriteTextFile is passed on
        // unchanged.
        const int16_t written = WriteTextFile(file, WideToAnsi(text));
        SetInt(value, written);
        return;
    }
    case lvClearBlob:
        // An empty string clears the value the accessor holds; unlike LinkBlob, this case does not
        // write the record.
        failed(accessor->SetBlobString(column, std::string()));
        return;
    case lvBlobSize: {
        // The value the accessor holds, a pending one included.
        std::string bytes;
        if (!failed(accessor->GetBlobString(column, bytes, -1)))
            SetInt(value, std::max<int64_t>(static_cast<int64_t>(bytes.size()) - 2, 0));
        return;
    }
    case lvGetLinkedFile:
    case lvCopyBlob:
    case lvPlaySound: {
        std::string bytes;
        if (failed(accessor->GetBlobString(column, bytes, -1))) {
            if (number == lvPlaySound) {
                // A sound that cannot be read must not stop the script, so the error set by
                // failed() is withdrawn and 255 answered.
                error_ = 0;
                SetInt(value, 255);
            }
            return;
        }
        // The type word is little-endian, so its lowest bit, which marks a link, is in the first
        // byte.
        const bool linked = bytes.size() >= 2 && (bytes[0] & 1) != 0;
        std::string linkedFile;
        if (linked && !LinkedName(bytes, linkedFile)) {
            if (number == lvPlaySound) {
                SetInt(value, 255);
                return;
            }
            SetError(113);
            return;
        }
        if (number == lvGetLinkedFile) {
            // Embedded data has no file, so the result stays empty.
            if (linked && !folder.empty())
                SetText(value, Utf8ToWide(ResolveIn(folder, linkedFile)));
            return;
        }
        if (number == lvPlaySound) {
            const uint16_t word
                = bytes.size() >= 2 ? kxLE::GetU16(reinterpret_cast<const uint8_t*>(bytes.data())) : 0;
            // Reverses the coding of LinkBlob (2 * kind - 1) and EmbedBlob (2 * kind). An empty
            // blob gives kind 0, which plays nothing and answers 0.
            const int32_t kind = linked ? (word + 1) / 2 : word / 2;
            if (kind != kWavKind)
                return;
            const bool played = linked ? VlxSoundPlayer::PlayFile(ResolveIn(folder, linkedFile))
                                       : VlxSoundPlayer::PlayData(bytes.substr(2));
            SetInt(value, played ? 0 : 254);
            return;
        }
        // CopyBlob
        if (bytes.size() <= 1)
            return;
        std::string content;
        if (linked) {
            if (folder.empty() || !ReadWholeFile(ResolveIn(folder, linkedFile), content)) {
                // The answers tell the two sides apart: -2 when the linked file cannot be read, -3
                // when the target cannot be written.
                SetInt(value, -2);
                return;
            }
        } else {
            content = bytes.substr(2);
        }
        SetInt(value, WriteWholeFile(file, content) ? 0 : -3);
        return;
    }
    case lvLinkBlob: {
        const int32_t recordNo = accessor->GetRecordNo();
        // The record is written back under its number at the end, so it must already exist.
        if (recordNo < 1 || recordNo > relation->GetRecordCount()) {
            SetError(105);
            return;
        }
        const int32_t kind = n != 0 ? static_cast<int32_t>(n) : BlobTypeFromFileName(file);
        // The limit keeps the type word within 16 bits: the largest kind, 32767, gives 65533 for a
        // link and 65534 for embedded data.
        if (kind <= 0 || kind > 0x7FFF) {
            SetError(111, fileName);
            return;
        }
        // The name's length is stored in 16 bits.
        if (file.size() > 0xFFFF) {
            SetError(111, fileName);
            return;
        }
        // Builds what LinkedName takes apart: type word, length, name. Kind 3 with "a.wav" gives
        // the words 5 and 5 and then the five letters, 9 bytes in total. The name is stored as
        // given and resolved against the table's folder when it is used.
        std::string bytes(4, '\0');
        kxLE::PutU16(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint16_t>(2 * kind - 1));
        kxLE::PutU16(reinterpret_cast<uint8_t*>(bytes.data()) + 2, static_cast<uint16_t>(file.size()));
        bytes += file;
        if (failed(accessor->SetBlobString(column, bytes)))
            return;
        failed(accessor->WriteRecord(recordNo));
        return;
    }
    case lvEmbedBlob: {
        // An empty file name clears the column, as ClearBlob does, and answers 0.
        if (file.empty()) {
            failed(accessor->SetBlobString(column, std::string()));
            return;
        }
        const int32_t kind = n != 0 ? static_cast<int32_t>(n) : BlobTypeFromFileName(file);
        std::string content;
        // The kind is tested first, so a file of unknown kind is not read at all.
        if (kind <= 0 || kind > 0x7FFF || !ReadWholeFile(file, content)) {
            SetError(111, fileName);
            return;
        }
        std::string bytes(2, '\0');
        kxLE::PutU16(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint16_t>(2 * kind));
        bytes += content;
        const int32_t set = accessor->SetBlobString(column, bytes);
        // The answer is the number of bytes embedded, without the type word. A refused value
        // answers 0 and sets no solver error. The record itself is not written here.
        SetInt(value, set < 0 ? 0 : static_cast<int64_t>(content.size()));
        return;
    }
    default:
        UnknownBuiltin(207, number);
        return;
    }
}

// The engine language's built-ins that reach files and large values on a
// local session's tables: text files behind handles, the in-memory text
// and the clipboard, memo and blob columns with their files, the sound
// player, and automation objects, which this system cannot create.
#include "LanguageOnTablesSupport.h"

#include "VlxEasyFile.h"
#include "VlxRamText.h"
#include "VlxSoundPlayer.h"

#include <fstream>

using namespace languagetest;

namespace {

// Runs short engine-language expressions against a session with one person and compares the texts
// they return; a failure comes back as "error", a number and a message. The files lie in the
// session's folder, so what an expression wrote can be read back directly and what it reads can be
// prepared with Write. Columns are found in the current record of the session's accessor, which
// SetUp places on record 1. Handles and the sound player are reached through static calls, so they
// have to be closed or put back by the tests.
class FileBuiltins : public LanguageOnTables {
protected:
    void SetUp() override
    {
        LanguageOnTables::SetUp();
        AddPerson("Smith", 41);
        // The expressions assign their file handle to h, so the variable must exist before the
        // first of them runs.
        ASSERT_GT(session->GetServices()->Variables().CreateSingle("h", false, ltInteger), 0);
        ASSERT_EQ(session->GetAccessor(people)->SetRecordNo(1), 0);
    }
    // A test that stops between opening and closing a file would otherwise leave its handle taken.
    void TearDown() override { VlxEasyFile::CloseAll(); }

    std::string Path(const std::string& name) { return folder + "/" + name; }
    std::u16string Quoted(const std::string& name) { return u"'" + Utf8ToWide(Path(name)) + u"'"; }

    void Write(const std::string& name, const std::string& bytes)
    {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before an expression opens it. Binary mode keeps them unchanged.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    std::string Blob()
    {
        // Reads the whole value with its type word, which BlobSize and CopyBlob leave out.
        std::string bytes;
        EXPECT_GE(session->GetAccessor(people)->GetBlobString(6, bytes, -1), 0);
        return bytes;
    }
};

} // namespace

TEST_F(FileBuiltins, TextFilesRoundTrip)
{
    // The number of free handles is compared with its earlier value, so the test does not depend
    // on the total.
    const std::string before = Run(u"NHandles");
    EXPECT_EQ(Run(u"h := Rewrite(" + Quoted("t.txt") + u")"), "1");
    EXPECT_EQ(Run(u"NHandles"), std::to_string(std::stoi(before) - 1));
    // Both functions return the text they wrote, without the line end that Writeln adds to the
    // file.
    EXPECT_EQ(Run(u"Writeln(h, 'first') + Write(h, 'second')"), "firstsecond");
    EXPECT_EQ(Run(u"Close(h)"), "0");
    // The handle was given up by the first Close, so a second one is an error.
    EXPECT_EQ(Run(u"Close(h)"), "error 37 File not found or access denied: \"\"");
    EXPECT_EQ(ReadFile(Path("t.txt")), "first\r\nsecond");
    Run(u"h := TAppend(" + Quoted("t.txt") + u")");
    Run(u"Writeln(h, '!')");
    Run(u"Close(h)");
    Run(u"h := Reset(" + Quoted("t.txt") + u")");
    EXPECT_EQ(Run(u"ReadLn(h)"), "first");
    EXPECT_EQ(Run(u"EoT(h)"), "0");
    EXPECT_EQ(Run(u"Read(h, 3)"), "sec");
    // Read took "sec" from the line "second!", the first ReadLn gives the rest and the second, at
    // the end of the file, an empty text.
    EXPECT_EQ(Run(u"ReadLn(h) + ReadLn(h)"), "ond!");
    EXPECT_EQ(Run(u"EoT(h)"), "1");
    Run(u"Close(h)");
    // The blank after the number keeps error 1 apart from numbers such as 111.
    EXPECT_EQ(Run(u"Reset(" + Quoted("missing.txt") + u")").substr(0, 8), "error 1 ");
    EXPECT_EQ(Run(u"Rewrite(" + Quoted("no.txt") + u")", 0, emRun, false), "0")
        << "nothing while not executing";
    EXPECT_FALSE(Exists(Path("no.txt")));

    // Handle 255 is the in-memory text; it goes to the clipboard and back.
    EXPECT_EQ(Run(u"Rewrite('RAMTEXT')"), "255");
    Run(u"Writeln(255, 'clip me')");
    EXPECT_EQ(Run(u"Text2Clip"), "0");
    // Empties the in-memory text, so that what is read below can only have come from the
    // clipboard.
    Run(u"Rewrite('RAMTEXT')");
    // The left operand runs first: "clip me" is fetched, then "me" is replaced. Each gives 0, and
    // so does the sum.
    EXPECT_EQ(Run(u"Clip2Text + Subst('me', 'you')"), "0");
    EXPECT_EQ(Run(u"ReadLn(255)"), "clip you");
}

TEST_F(FileBuiltins, MemosReadAndWriteFiles)
{
    Write("m.txt", "file text");
    // Mode 1 replaces the memo's content.
    EXPECT_EQ(Run(u"ReadMemo(Notes, " + Quoted("m.txt") + u", 1)", people), "0");
    EXPECT_EQ(Run(u"MemoStr(Notes)", people), "file text");
    EXPECT_EQ(Run(u"ReadMemo(Notes, " + Quoted("m.txt") + u")", people), "0") << "mode 0 appends";
    // The limit 12 takes the nine characters of the first copy and three of the second; the full
    // length is 9 + 9 = 18.
    EXPECT_EQ(Run(u"MemoStr(Notes, 12)", people), "file textfil");
    EXPECT_EQ(Run(u"MemoLen(Notes)", people), "18");
    EXPECT_EQ(Run(u"MemoLen(Notes)", people, emTrial), "0");
    EXPECT_EQ(Run(u"CopyMemo(Notes, " + Quoted("copy.txt") + u")", people), "0");
    EXPECT_EQ(ReadFile(Path("copy.txt")), "file textfile text");
    EXPECT_EQ(Run(u"MemoStr(Name)", people), "error 169 Memo field expected");
    EXPECT_EQ(Run(u"ReadMemo(Notes, " + Quoted("none.txt") + u")", people).substr(0, 8), "error 1 ");

    // A second session reads the memo that was written.
    TVlxLocalSession* second = OpenSession(folder);
    const int32_t theirs = Open(second, u"People");
    ASSERT_EQ(second->GetAccessor(theirs)->SetRecordNo(1), 0);
    EXPECT_EQ(Run(u"MemoStr(Notes)", theirs, emRun, true, second), "file textfile text");
}

TEST_F(FileBuiltins, BlobsEmbedLinkCopyAndPlay)
{
    // Four letters, four size bytes and four letters make 12; the length is given because of the
    // zero bytes.
    const std::string wav = std::string("RIFF\x04\0\0\0WAVE", 12);
    Write("s.WAV", wav);
    // The extension is recognised in capitals. The result is the size of the file, while the
    // stored value is two bytes longer.
    EXPECT_EQ(Run(u"EmbedBlob(Photo, " + Quoted("s.WAV") + u")", people), "12");
    EXPECT_EQ(Blob(), std::string("\x06\0", 2) + wav);
    EXPECT_EQ(Run(u"BlobSize(Photo)", people), "12");
    EXPECT_EQ(Run(u"CopyBlob(Photo, " + Quoted("out.wav") + u")", people), "0");
    EXPECT_EQ(ReadFile(Path("out.wav")), wav);

    std::vector<std::string> played;
    // The player is given the bytes of an embedded sound or the name of a linked file. The
    // previous one is put back because the lambda refers to the local list.
    VlxSoundPlayer::TPlayer previous
        = VlxSoundPlayer::SetPlayer([&](const std::string& data, const std::string& file) {
              played.push_back(data.empty() ? "file " + file : "data " + std::to_string(data.size()));
              return true;
          });
    EXPECT_EQ(Run(u"PlaySound(Photo)", people), "0");
    VlxSoundPlayer::SetPlayer(previous);
    EXPECT_EQ(Run(u"PlaySound(Photo)", people), "254") << "no sound device";

    EXPECT_EQ(Run(u"LinkBlob(Photo, 's.WAV')", people), "0");
    // The value is 2 + 2 + 5 = 9 bytes: the type word 5, a word equal to the length of the name,
    // and the name without a folder.
    EXPECT_EQ(Blob(), std::string("\x05\0\x05\0s.WAV", 9));
    EXPECT_EQ(Run(u"GetLinkedFile(Photo)", people), Path("s.WAV"));
    // Copying a linked blob copies the content of the file it names, not the nine stored bytes.
    EXPECT_EQ(Run(u"CopyBlob(Photo, " + Quoted("linked.wav") + u")", people), "0");
    EXPECT_EQ(ReadFile(Path("linked.wav")), wav);
    VlxSoundPlayer::SetPlayer([&](const std::string& data, const std::string& file) {
        played.push_back(data.empty() ? "file " + file : "data " + std::to_string(data.size()));
        return true;
    });
    EXPECT_EQ(Run(u"PlaySound(Photo)", people), "0");
    VlxSoundPlayer::SetPlayer(previous);
    EXPECT_EQ(played, (std::vector<std::string> {"data 12", "file " + Path("s.WAV")}));

    EXPECT_EQ(Run(u"EmbedBlob(Photo, '')", people), "0");
    EXPECT_EQ(Run(u"BlobSize(Photo)", people), "0");
    // This file does not exist either, yet the error is not the 1 of a missing file.
    EXPECT_EQ(Run(u"EmbedBlob(Photo, " + Quoted("x.unknown") + u")", people).substr(0, 10), "error 111 ");
    EXPECT_EQ(Run(u"BlobSize(Name)", people), "error 168 Blob field expected");
    EXPECT_EQ(Run(u"EmbedBlob(Photo, " + Quoted("s.WAV") + u")", people, emRun, false), "0");
    EXPECT_EQ(Run(u"BlobSize(Photo)", people), "0") << "nothing embedded while not executing";
}

TEST_F(FileBuiltins, AutomationObjectsCannotBeCreated)
{
    EXPECT_EQ(Run(u"CreateOleObject('Some.Class')"), "error 132 Unknown class \"Some.Class\"");
    EXPECT_EQ(Run(u"CreateOleObject('Some.Class')", 0, emRun, false), "") << "a nil object";
    EXPECT_EQ(Run(u"CreateObject('Nosuch')"), "error 132 Unknown class \"Nosuch\"");
    // CreateObject makes objects of the language's own classes, so a known class name succeeds.
    EXPECT_EQ(Run(u"CreateObject('Exception')").substr(0, 6), "Object") << "a language object is made";
}

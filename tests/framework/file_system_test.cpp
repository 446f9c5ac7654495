/*
 * Exercises the file layer on real files: reserving temporary names, sharing between handles,
 * deletion, renaming, resolving shortcuts and reading by position. UFileSys functions return
 * result codes, while CRkFile and CRkFileRef work on paths and open files as objects and throw, so
 * CodeOf is used to compare their errors with the same codes. Each test works in a CTestFolder of
 * its own, so names such as 00000001 are free at the start. Where deletion is tested, files
 * outside the target are read back to show that they survived.
 */
#include "framework/files/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/errors.h"
#include "framework/files/file.h"
#include "framework/core/interned_string.h"
#include "framework/files/result_codes.h"
#include "framework/code_of.h"
#include "framework/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using UFileSys::kPathCapacity;

// The Macintosh codes 'ttxt' and 'TEXT'.
constexpr uint32_t kCreatorTtxt = 0x74747874;
constexpr uint32_t kTypeText = 0x54455854;

TEST(FileTempNames, CountUpFromOneAndReserveEachName) {
    CTestFolder folder;
    const std::u16string path = Wide(folder.Path().string());
    char16_t name[kPathCapacity];
    // Making a name also creates an empty file, which is why the same call next time gets number
    // 2.
    ASSERT_EQ(UFileSys::MakeTempName(path.c_str(), u".JPG", name, kPathCapacity), kResultOk);
    EXPECT_EQ(std::u16string(name), path + u"/00000001.JPG");
    EXPECT_TRUE(fs::exists(folder.Child("00000001.JPG")));
    ASSERT_EQ(UFileSys::MakeTempName(path.c_str(), u".JPG", name, kPathCapacity), kResultOk);
    EXPECT_EQ(std::u16string(name), path + u"/00000002.JPG");
    // A name is free or taken as a whole, suffix included: 00000001.JPG does not block a plain
    // 00000001.
    ASSERT_EQ(UFileSys::MakeTempName(path.c_str(), nullptr, name, kPathCapacity), kResultOk);
    EXPECT_EQ(std::u16string(name), path + u"/00000001");
}

TEST(FileTempNames, APlantedLinkIsSkippedNotFollowed) {
    CTestFolder folder;
    const std::string outside = folder.Child("victim");
    // The link's target does not exist. Creating through the link would bring "victim" into being,
    // so its absence at the end shows that the link was seen as a taken name.
    ASSERT_EQ(symlink(outside.c_str(), folder.Child("00000001.tmp").c_str()), 0);
    const std::u16string path = Wide(folder.Path().string());
    char16_t name[kPathCapacity];
    ASSERT_EQ(UFileSys::MakeTempName(path.c_str(), u".tmp", name, kPathCapacity), kResultOk);
    EXPECT_EQ(std::u16string(name), path + u"/00000002.tmp");
    EXPECT_FALSE(fs::exists(outside));
}

TEST(FileTempNames, TemporaryFolderComesFromTmpdir) {
    CTestFolder folder;
    const char* saved = std::getenv("TMPDIR");
    // Copied now, because setenv may invalidate the pointer from getenv; afterwards the pointer
    // serves just to tell whether the variable was set.
    const std::string savedValue = saved ? saved : "";
    setenv("TMPDIR", folder.Path().c_str(), 1);
    // Without a folder argument the system's temporary folder is used.
    TRkPtr<CRkFile> file = CRkFile::CreateTemp(nullptr, CRkString::FromText(u".JPG").Get());
    // Restored before the checks, and removed if it was not set before, so that later tests see
    // the environment as it was.
    if (saved)
        setenv("TMPDIR", savedValue.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(file->GetPath()->View(), Wide(folder.Child("00000001.JPG")));
    EXPECT_TRUE(file->Exists());
}

// A temporary name is reserved by creating the file. One left empty when its
// object goes, or when the object takes another path, was abandoned and is
// removed; one the caller wrote into stays.
TEST(FileTempNames, AbandonedReservationsAreRemoved) {
    CTestFolder folder;
    const TRkPtr<CRkFile> place = CRkFile::CreateFromPath(Wide(folder.Path().string()).c_str());
    {
        TRkPtr<CRkFile> unused = CRkFile::CreateTemp(place.Get(), nullptr);
        // The file exists from the moment the object is created, before anything is opened or
        // written.
        EXPECT_TRUE(fs::exists(folder.Child("00000001")));
    }
    EXPECT_FALSE(fs::exists(folder.Child("00000001"))) << "dropped unused";

    TRkPtr<CRkFile> moved = CRkFile::CreateTemp(place.Get(), nullptr);
    // Numbering starts at 1 again because "00000001.b" is free. Taking the new name gives up the
    // old reservation, whose empty file goes at once and not when the object is destroyed.
    moved->SetToTempFile(place.Get(), CRkString::FromText(u".b").Get());
    EXPECT_FALSE(fs::exists(folder.Child("00000001"))) << "replaced by another name";
    EXPECT_TRUE(fs::exists(folder.Child("00000001.b")));
    moved->SetPathSpec(Wide(folder.Child("elsewhere")).c_str(), false);
    EXPECT_FALSE(fs::exists(folder.Child("00000001.b"))) << "replaced by a plain path";

    {
        TRkPtr<CRkFile> written = CRkFile::CreateTemp(place.Get(), nullptr);
        TRkPtr<CRkFileRef> ref = written->Open(true, 0);
        // Four bytes make the file non-empty, so it is no longer an abandoned reservation when the
        // object goes out of scope.
        ref->Write("kept", 4);
        ref->Close();
    }
    EXPECT_EQ(ReadWholeFile(folder.Child("00000001")), "kept");
}

// A reservation deleted by name is over: when the object goes, an empty
// file another process has since reserved under the same name stays.
TEST(FileTempNames, DeletedReservationsLeaveTheNameAlone) {
    CTestFolder folder;
    const TRkPtr<CRkFile> place = CRkFile::CreateFromPath(Wide(folder.Path().string()).c_str());
    // Both ways of deleting must end the reservation, so each takes a turn.
    for (const bool fileOnly : {true, false}) {
        {
            TRkPtr<CRkFile> reserved = CRkFile::CreateTemp(place.Get(), nullptr);
            if (fileOnly)
                reserved->DeleteFileIfExists();
            else
                reserved->DeleteIfExists();
            EXPECT_FALSE(fs::exists(folder.Child("00000001")));
            // Stands in for the other process. An object that still believed the name was its own
            // would find an empty file here and delete it on destruction.
            folder.WriteFile("00000001", "");
        }
        EXPECT_TRUE(fs::exists(folder.Child("00000001"))) << fileOnly;
        // Frees the name for the second round, where CreateTemp would otherwise give 00000002.
        fs::remove(folder.Child("00000001"));
    }
}

TEST(FileCreateNew, RefusesAnExistingFileAndLeavesIt) {
    CTestFolder folder;
    const std::string path = folder.WriteFile("keep.txt", "original");
    TRkPtr<CRkFile> file = CRkFile::CreateFromPath(Wide(path).c_str());
    // The refusal must come without truncating the file, which the text read back below confirms.
    EXPECT_EQ(CodeOf([&] { file->CreateNew(kCreatorTtxt, kTypeText); }), kResultFileExists);
    EXPECT_EQ(ReadWholeFile(path), "original");
    TRkPtr<CRkFile> fresh = CRkFile::CreateFromPath(Wide(folder.Child("new.txt")).c_str());
    EXPECT_FALSE(fresh->Exists());
    fresh->CreateNew(kCreatorTtxt, kTypeText);
    EXPECT_TRUE(fresh->Exists());
    EXPECT_EQ(fs::file_size(folder.Child("new.txt")), 0u);
}

TEST(FileSharing, RefusalsCarryTheSharingCode) {
    CTestFolder folder;
    const std::u16string path = Wide(folder.WriteFile("f.bin", "0123456789"));
    // Sharing follows the usual rule: a writer excludes other handles, readers may be open
    // together, and a reader keeps a writer out. The refusal holds even between handles of the
    // same process.
    UFileSys::FileHandle writer = 0, reader = 0, second = 0;
    ASSERT_EQ(UFileSys::OpenFile(path.c_str(), true, &writer), kResultOk);
    EXPECT_EQ(UFileSys::OpenFile(path.c_str(), false, &reader), kResultSharingViolation);
    EXPECT_EQ(reader, 0u);
    ASSERT_EQ(UFileSys::CloseFile(writer), kResultOk);
    ASSERT_EQ(UFileSys::OpenFile(path.c_str(), false, &reader), kResultOk);
    EXPECT_EQ(UFileSys::OpenFile(path.c_str(), false, &second), kResultOk);
    EXPECT_EQ(UFileSys::OpenFile(path.c_str(), true, &writer), kResultSharingViolation);
    EXPECT_EQ(UFileSys::CloseFile(second), kResultOk);
    EXPECT_EQ(UFileSys::CloseFile(reader), kResultOk);
    // A closed handle is recognised as such: closing it again returns an error code and does
    // nothing else.
    EXPECT_EQ(UFileSys::CloseFile(reader), kResultBadParam);
    // Starts at a nonzero value so the check below proves that a failed open resets the handle to
    // 0.
    UFileSys::FileHandle missing = 7;
    EXPECT_EQ(UFileSys::OpenFile(Wide(folder.Child("none")).c_str(), false, &missing), kResultNotFound);
    EXPECT_EQ(missing, 0u);
}

TEST(FileReadOnly, NeitherOpenedForWritingNorDeleted) {
    CTestFolder folder;
    const std::string path = folder.WriteFile("ro.txt", "keep");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    UFileSys::FileHandle handle = 0;
    EXPECT_EQ(UFileSys::OpenFile(Wide(path).c_str(), true, &handle), kResultAccessDenied);
    // POSIX lets a file be removed whenever its folder is writable, whatever the file's own mode.
    // The refusal therefore has to come from a check in the file layer, not from unlink.
    EXPECT_EQ(UFileSys::DeleteFile(Wide(path).c_str()), kResultReadOnly);
    EXPECT_EQ(ReadWholeFile(path), "keep");
}

TEST(FileDeleteTree, StopsAtAReadOnlyFileAndNeverFollowsLinks) {
    CTestFolder folder;
    // Outside the tree: must survive whatever the tree's links point at.
    fs::create_directory(folder.Child("outside"));
    folder.WriteFile("outside/precious", "stay");
    fs::create_directories(folder.Child("tree/sub/deeper"));
    folder.WriteFile("tree/sub/deeper/a", "a");
    folder.WriteFile("tree/b", "b");
    const std::string locked = folder.WriteFile("tree/sub/locked", "ro");
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    // One link to a folder and one to a file. Descending into the first or acting on the target of
    // the second would destroy "precious".
    ASSERT_EQ(symlink(folder.Child("outside").c_str(), folder.Child("tree/linked").c_str()), 0);
    ASSERT_EQ(symlink(folder.Child("outside/precious").c_str(), folder.Child("tree/sub/filelink").c_str()), 0);

    TRkPtr<CRkFile> tree = CRkFile::CreateFromPath(Wide(folder.Child("tree")).c_str());
    // Deletion gives up at the locked file. What else in the tree is already gone by then is not
    // checked, so callers should not expect a failed deletion to leave the tree whole.
    EXPECT_EQ(CodeOf([&] { tree->DeleteIfExists(); }), kResultReadOnly);
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_EQ(ReadWholeFile(folder.Child("outside/precious")), "stay");

    ASSERT_EQ(chmod(locked.c_str(), 0644), 0);
    tree->DeleteIfExists();
    // symlink_status looks at the entry itself; a plain exists follows links and would report a
    // leftover dangling link as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.Child("tree"))));
    EXPECT_EQ(ReadWholeFile(folder.Child("outside/precious")), "stay");
    // A missing path is nothing to do.
    tree->DeleteIfExists();
}

TEST(FileDeleteTree, ALinkNamedAsTheTreeIsRemovedAlone) {
    CTestFolder folder;
    fs::create_directory(folder.Child("real"));
    folder.WriteFile("real/x", "x");
    ASSERT_EQ(symlink(folder.Child("real").c_str(), folder.Child("alias").c_str()), 0);
    // Even when the starting path is itself a link to a folder, the link goes and the folder
    // behind it stays.
    EXPECT_EQ(UFileSys::DeletePath(Wide(folder.Child("alias")).c_str()), kResultOk);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.Child("alias"))));
    EXPECT_EQ(ReadWholeFile(folder.Child("real/x")), "x");
    EXPECT_NE(UFileSys::DeleteFolder(Wide(folder.Child("missing")).c_str()), kResultOk);
    EXPECT_EQ(UFileSys::DeletePath(Wide(folder.Child("missing")).c_str()), kResultNotFound);
}

// A trailing separator makes the system resolve a link in the last component;
// deletion must still treat "alias/" as the link, never as its target.
TEST(FileDeleteTree, ATrailingSeparatorDoesNotEnterALink) {
    // The two folder operations refuse a link with 267 and leave it in place, while the two
    // general ones remove the link. In all five cases the file behind the link must survive.
    constexpr struct {
        const char* suffix;
        int operation;  // 0 DeletePath, 1 DeleteFolder, 2 DeleteTreeContents, 3 CRkFile::DeleteIfExists
        uint32_t want;
        bool linkRemains;
        const char* why;
    } kCases[] = {
        {"/", 0, kResultOk, false, "the link alone is removed"},
        {"//", 0, kResultOk, false, "several separators"},
        {"/", 1, 267, true, "a link is no folder"},
        {"/", 2, 267, true, "a link's contents are not the tree's"},
        {"//", 3, kResultOk, false, "through the path object, which keeps one separator"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // A fresh folder for each case, because some of them use up the link.
        CTestFolder folder;
        fs::create_directory(folder.Child("real"));
        folder.WriteFile("real/x", "x");
        ASSERT_EQ(symlink(folder.Child("real").c_str(), folder.Child("alias").c_str()), 0);
        const std::u16string path = Wide(folder.Child("alias") + c.suffix);
        uint32_t result = 0;
        switch (c.operation) {
            case 0: result = UFileSys::DeletePath(path.c_str()); break;
            case 1: result = UFileSys::DeleteFolder(path.c_str()); break;
            case 2: result = UFileSys::DeleteTreeContents(path.c_str()); break;
            // CRkFile throws where the other three return a code; CodeOf brings both to one value,
            // kResultOk when nothing is thrown.
            default: result = CodeOf([&] { CRkFile::CreateFromPath(path.c_str())->DeleteIfExists(); }); break;
        }
        EXPECT_EQ(result, c.want);
        // Asks about the link itself; following it would answer for "real", which exists in each
        // case.
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(folder.Child("alias"))), c.linkRemains);
        EXPECT_EQ(ReadWholeFile(folder.Child("real/x")), "x");
    }
    // A real folder named with a trailing separator is still deleted whole.
    CTestFolder folder;
    fs::create_directories(folder.Child("dir/sub"));
    folder.WriteFile("dir/sub/y", "y");
    // The care taken with links must not turn a real folder away just because its path ends in a
    // separator.
    EXPECT_EQ(UFileSys::DeleteFolder(Wide(folder.Child("dir") + "/").c_str()), kResultOk);
    EXPECT_FALSE(fs::exists(folder.Child("dir")));
}

TEST(FileDeleteTree, ReplacingAFileNeverDeletesAFolder) {
    CTestFolder folder;
    fs::create_directory(folder.Child("prefs.plist"));
    folder.WriteFile("prefs.plist/inside", "1");
    TRkPtr<CRkFile> named = CRkFile::CreateFromPath(Wide(folder.Child("prefs.plist")).c_str());
    // A folder found where a file is expected is an error. DeleteIfExists would remove it with its
    // contents, so code that replaces a file should call DeleteFileIfExists.
    EXPECT_EQ(CodeOf([&] { named->DeleteFileIfExists(); }), kResultAccessDenied);
    EXPECT_TRUE(fs::exists(folder.Child("prefs.plist/inside")));
    const std::string plain = folder.WriteFile("plain", "1");
    TRkPtr<CRkFile> file = CRkFile::CreateFromPath(Wide(plain).c_str());
    file->DeleteFileIfExists();
    EXPECT_FALSE(fs::exists(plain));
    // The file is already gone, and deleting it again must not throw.
    file->DeleteFileIfExists();
}

TEST(FileRename, ReplacesTheTargetOrReportsTheFileLayerCode) {
    CTestFolder folder;
    const std::string source = folder.WriteFile("00000001.tmp", "new");
    const std::string target = folder.WriteFile("prefs.plist", "old");
    // An existing target is replaced, which lets a caller write a temporary file first and then
    // move it over the old one.
    EXPECT_EQ(UFileSys::RenameFile(Wide(source).c_str(), Wide(target).c_str()), kResultOk);
    EXPECT_EQ(ReadWholeFile(target), "new");
    EXPECT_FALSE(fs::exists(source));
    // The source has just been moved away. The failed rename must leave the target as it is, since
    // it now holds the sole copy.
    EXPECT_EQ(UFileSys::RenameFile(Wide(source).c_str(), Wide(target).c_str()), kResultNotFound);
    EXPECT_EQ(ReadWholeFile(target), "new");
    EXPECT_EQ(UFileSys::RenameFile(nullptr, Wide(target).c_str()), kResultBadParam);
}

TEST(FileShortcuts, OnlyLinksNamedLnkResolve) {
    CTestFolder folder;
    const std::string target = folder.WriteFile("target.png", "png");
    // A shortcut must satisfy two conditions: an extension of .lnk in either letter case, and
    // being a symbolic link. "plain.lnk" lacks the second and "other" the first.
    ASSERT_EQ(symlink(target.c_str(), folder.Child("photo.LNK").c_str()), 0);
    folder.WriteFile("plain.lnk", "not a link");
    ASSERT_EQ(symlink(target.c_str(), folder.Child("other").c_str()), 0);
    // Resolved in full because the test folder's own path may contain links, which the resolved
    // shortcut no longer shows.
    const std::u16string canonical = Wide(fs::canonical(target).string());

    EXPECT_TRUE(UFileSys::IsShortcutPath(Wide(folder.Child("photo.LNK")).c_str()));
    EXPECT_FALSE(UFileSys::IsShortcutPath(Wide(folder.Child("plain.lnk")).c_str()));
    EXPECT_FALSE(UFileSys::IsShortcutPath(Wide(folder.Child("other")).c_str()));

    TRkPtr<CRkFile> resolved = CRkFile::CreateFromPathEx(Wide(folder.Child("photo.LNK")).c_str(), true);
    EXPECT_EQ(resolved->GetPath()->View(), canonical);
    // With false the shortcut's own path is kept, so the object names the link and not its target.
    TRkPtr<CRkFile> kept = CRkFile::CreateFromPathEx(Wide(folder.Child("photo.LNK")).c_str(), false);
    EXPECT_EQ(kept->GetPath()->View(), Wide(folder.Child("photo.LNK")));

    char16_t out[kPathCapacity];
    // Starts as true, so a false afterwards shows that the call filled it in.
    bool isFolder = true;
    uint64_t written = 0;
    ASSERT_EQ(UFileSys::ResolveShortcut(Wide(folder.Child("photo.LNK")).c_str(), out, kPathCapacity, &isFolder,
                                        &written),
              kResultOk);
    EXPECT_FALSE(isFolder);
    // FILETIME counts steps of 100 nanoseconds from 1601, and this number is the start of 1970. A
    // time left in Unix seconds would be far below it.
    EXPECT_GT(written, 116444736000000000ull);  // after 1970 in FILETIME units

    ASSERT_EQ(symlink(folder.Child("gone").c_str(), folder.Child("dangling.lnk").c_str()), 0);
    // Both extra results are optional and may be null.
    const uint32_t failure = UFileSys::ResolveShortcut(Wide(folder.Child("dangling.lnk")).c_str(), out,
                                                       kPathCapacity, nullptr, nullptr);
    // The HRESULT form of Win32 error 2: the low 16 bits hold the number. Callers that resolve
    // shortcuts have to expect this form as well as the file layer's own codes.
    EXPECT_EQ(failure, 0x80070002u);
    // The buffer still held the path from the previous call, so a failure must empty it to keep a
    // stale result from being used.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(CodeOf([&] { CRkFile::CreateFromPathEx(Wide(folder.Child("dangling.lnk")).c_str(), true); }),
              0x80070002u);
}

TEST(FileRef, ReadsShortThenReportsTheEnd) {
    CTestFolder folder;
    const std::string path = folder.WriteFile("forty", std::string(40, 'z'));
    TRkPtr<CRkFile> file = CRkFile::CreateFromPath(Wide(path).c_str());
    TRkPtr<CRkFileRef> ref = file->Open(false, 7);
    // The second argument of Open is a number kept with the open file for the caller.
    EXPECT_EQ(ref->GetUserValue(), 7u);
    char buffer[100];
    // Fewer bytes than asked for is not an error; the return value says how many arrived.
    EXPECT_EQ(ref->Read(buffer, 100), 40);
    // The end is reported as -1, so it cannot be mistaken for the 0 that an empty request returns,
    // even at the end of the file.
    EXPECT_EQ(ref->Read(buffer, 100), -1);
    EXPECT_EQ(ref->Read(buffer, 0), 0);
    EXPECT_EQ(CodeOf([&] { ref->Read(buffer, -1); }), kResultBadParam);
    ref->Close();
    // After Close, reading throws, yet closing a second time is harmless.
    EXPECT_EQ(CodeOf([&] { ref->Read(buffer, 1); }), kResultBadParam);
    ref->Close();
}

TEST(FileLayer, ShortReadsWithoutACountAreEndOfData) {
    CTestFolder folder;
    const std::u16string path = Wide(folder.WriteFile("ten", "0123456789"));
    UFileSys::FileHandle handle = 0;
    ASSERT_EQ(UFileSys::OpenFile(path.c_str(), false, &handle), kResultOk);
    char buffer[16];
    uint32_t count = 0;
    EXPECT_EQ(UFileSys::ReadFile(handle, buffer, 4, nullptr), kResultOk);
    // 6 bytes are left and 16 are wanted. Without a count the caller could not learn that the
    // buffer is only partly filled, so the short read is reported as end of data.
    EXPECT_EQ(UFileSys::ReadFile(handle, buffer, 16, nullptr), kResultEndOfData);
    // The failed read has moved the position on, so it is set again before the next one.
    ASSERT_EQ(UFileSys::SetPosition(handle, 8), kResultOk);
    // The same kind of short read succeeds when a count is passed: from position 8 of 10, two
    // bytes arrive. End of data then means that nothing at all was read.
    EXPECT_EQ(UFileSys::ReadFile(handle, buffer, 16, &count), kResultOk);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(UFileSys::ReadFile(handle, buffer, 16, &count), kResultEndOfData);
    EXPECT_EQ(count, 0u);
    uint64_t size = 0, position = 0;
    EXPECT_EQ(UFileSys::GetSize(handle, &size), kResultOk);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(UFileSys::GetPosition(handle, &position), kResultOk);
    EXPECT_EQ(position, 10u);
    EXPECT_EQ(UFileSys::FlushFile(handle), kResultOk);
    EXPECT_EQ(UFileSys::CloseFile(handle), kResultOk);
    // Flushing and reading check the handle too and refuse one that has been closed.
    EXPECT_EQ(UFileSys::FlushFile(handle), kResultBadParam);
    EXPECT_EQ(UFileSys::ReadFile(handle, buffer, 1, &count), kResultBadParam);
}

TEST(FileLayer, OffsetsPastFourGigabytes) {
    CTestFolder folder;
    const std::string path = folder.WriteFile("sparse", "");
    // 5 GiB and 3 bytes, which is 5368709123. Cut down to 32 bits it would be 1073741827, so an
    // offset truncated on the way would show in the size below. The cast comes before the shift,
    // which would overflow an int.
    constexpr uint64_t kFar = (uint64_t(5) << 30) + 3;
    UFileSys::FileHandle handle = 0;
    ASSERT_EQ(UFileSys::OpenFile(Wide(path).c_str(), true, &handle), kResultOk);
    ASSERT_EQ(UFileSys::SetPosition(handle, kFar), kResultOk);
    // Writing beyond the end makes the file grow to that point; where the file system supports
    // sparse files, the gap takes up almost no space.
    ASSERT_EQ(UFileSys::WriteFile(handle, "!", 1), kResultOk);
    uint64_t size = 0;
    EXPECT_EQ(UFileSys::GetSize(handle, &size), kResultOk);
    EXPECT_EQ(size, kFar + 1);
    // The write left the position after the byte, so it must be set back to read it.
    ASSERT_EQ(UFileSys::SetPosition(handle, kFar), kResultOk);
    char byte = 0;
    EXPECT_EQ(UFileSys::ReadFile(handle, &byte, 1, nullptr), kResultOk);
    EXPECT_EQ(byte, '!');
    EXPECT_EQ(UFileSys::CloseFile(handle), kResultOk);
}

TEST(FileLayer, ExistenceAndFolderTests) {
    CTestFolder folder;
    const std::u16string file = Wide(folder.WriteFile("f", "1"));
    const std::u16string dir = Wide(folder.Path().string());
    EXPECT_EQ(UFileSys::CheckExists(file.c_str()), kResultOk);
    EXPECT_EQ(UFileSys::CheckExists((dir + u"/none").c_str()), kResultNotFound);
    EXPECT_EQ(UFileSys::CheckIsFolder(dir.c_str()), kResultOk);
    // A file that exists but is no folder gives the same code as a path that does not exist;
    // CheckExists is needed to tell them apart.
    EXPECT_EQ(UFileSys::CheckIsFolder(file.c_str()), kResultNotFound);
    EXPECT_EQ(UFileSys::CheckIsFolder((dir + u"/none").c_str()), kResultNotFound);
    // Starts at 1, so the 0 below was written by the call.
    uint32_t type = 1;
    EXPECT_EQ(UFileSys::GetFileType(file.c_str(), &type), kResultOk);
    EXPECT_EQ(type, 0u);
    // 1500 units exceed the path capacity, and that is reported as its own error, not as a path
    // that was not found.
    const std::u16string tooLong(1500, u'a');
    EXPECT_EQ(UFileSys::CheckIsFolder(tooLong.c_str()), kResultPathTooLong);
}

}  // namespace

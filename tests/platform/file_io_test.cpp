/*
 * Runs the file, folder and global memory calls for real and checks each failure by its result and
 * its Win32 error number. The file tests work in a CTestFolder of their own, where they build the
 * links, FIFOs and permission bits that a case needs. The last error is read straight after the
 * failing call, before another platform call can replace it. The memory tests follow a block
 * through allocating, locking, growing and freeing.
 */
#include "platform/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "framework/temp_folder.h"
#include "platform/global_memory.h"
#include "platform/last_error.h"

namespace {

using platform::FileHandle;
using platform::kNoFile;

TEST(FileShareModes, SecondOpenFollowsWin32Sharing) {
    // The flags say whether each open asks for write access; secondOpens is the expected outcome
    // while the first handle is still held.
    constexpr struct {
        bool firstWrites, secondWrites, secondOpens;
        const char* why;
    } kCases[] = {
        {false, false, true, "two readers share"},
        {false, true, false, "a writer cannot join a reader"},
        {true, false, false, "a writer shares with nobody"},
        {true, true, false, "two writers"},
    };
    CTestFolder folder;
    const std::string path = folder.WriteFile("shared.bin", "data");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const FileHandle first = platform::OpenExistingFile(path.c_str(), c.firstWrites);
        ASSERT_NE(first, kNoFile);
        const FileHandle second = platform::OpenExistingFile(path.c_str(), c.secondWrites);
        EXPECT_EQ(second != kNoFile, c.secondOpens);
        // A refused second open leaves nothing to close. A granted one must be closed as well,
        // because a reader left behind would make the reopening for writing below fail, as in the
        // second row.
        if (second == kNoFile)
            EXPECT_EQ(platform::GetLastError(), platform::kErrorSharingViolation);
        else
            EXPECT_TRUE(platform::CloseFile(second));
        EXPECT_TRUE(platform::CloseFile(first));
        // Once closed the file is free again.
        const FileHandle again = platform::OpenExistingFile(path.c_str(), true);
        EXPECT_NE(again, kNoFile);
        EXPECT_TRUE(platform::CloseFile(again));
    }
}

// A hard link gives one file two names, so sharing has to be tracked by the file's identity.
// Comparing path text would treat b.bin as unrelated to a.bin and let the reader in beside the
// writer.
TEST(FileShareModes, SameFileThroughAHardLinkIsTheSameFile) {
    CTestFolder folder;
    const std::string path = folder.WriteFile("a.bin", "x");
    const std::string alias = folder.Child("b.bin");
    ASSERT_EQ(link(path.c_str(), alias.c_str()), 0);
    const FileHandle writer = platform::OpenExistingFile(path.c_str(), true);
    ASSERT_NE(writer, kNoFile);
    EXPECT_EQ(platform::OpenExistingFile(alias.c_str(), false), kNoFile);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorSharingViolation);
    EXPECT_TRUE(platform::CloseFile(writer));
}

// The kernel lets root open a file for writing whatever its mode bits say, so relying on open
// alone would make this test fail when run as root. Mode 0444 has no write bit for owner, group or
// others.
TEST(FileReadOnly, WriteBitsAreCheckedEvenForRoot) {
    CTestFolder folder;
    const std::string path = folder.WriteFile("locked.bin", "keep");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    platform::FileAttributes attributes;
    ASSERT_TRUE(platform::GetFileAttributes(path.c_str(), false, &attributes));
    EXPECT_TRUE(attributes.isReadOnly);
    EXPECT_EQ(platform::OpenExistingFile(path.c_str(), true), kNoFile);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    const FileHandle reader = platform::OpenExistingFile(path.c_str(), false);
    EXPECT_NE(reader, kNoFile);
    EXPECT_TRUE(platform::CloseFile(reader));
}

TEST(FileOpen, OnlyRegularFilesOpen) {
    CTestFolder folder;
    const std::string fifo = folder.Child("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    constexpr bool kWrites[] = {false, true};
    for (const bool writes : kWrites) {
        SCOPED_TRACE(writes ? "for writing" : "for reading");
        // POSIX lets a folder be opened read-only, so the reading case is refused only if the file
        // type is checked. Both directions must give the same error.
        EXPECT_EQ(platform::OpenExistingFile(folder.Path().c_str(), writes), kNoFile);
        EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
        // A FIFO would block a reader forever; it is refused at once.
        if (!writes) {
            EXPECT_EQ(platform::OpenExistingFile(fifo.c_str(), writes), kNoFile);
            EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
        }
    }
    // A name that does not exist is told apart from one that exists but is the wrong type.
    EXPECT_EQ(platform::OpenExistingFile(folder.Child("missing").c_str(), false), kNoFile);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
}

TEST(FileOpen, StaleHandlesAreInvalid) {
    CTestFolder folder;
    const std::string path = folder.WriteFile("f.bin", "abc");
    const FileHandle file = platform::OpenExistingFile(path.c_str(), false);
    ASSERT_NE(file, kNoFile);
    ASSERT_TRUE(platform::CloseFile(file));
    char buffer[4];
    // Starts at 99 so that the 0 below proves a failed read still resets the count.
    uint32_t done = 99;
    EXPECT_FALSE(platform::ReadFile(file, buffer, 3, &done));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidHandle);
    EXPECT_EQ(done, 0u);
    // The handle value is unchanged in the caller, but closing it a second time has to fail like
    // the read did.
    EXPECT_FALSE(platform::CloseFile(file));
    EXPECT_FALSE(platform::IsOpenFile(kNoFile));
}

TEST(FileCreate, ExclusiveCreationNeverFollowsALink) {
    CTestFolder folder;
    const std::string target = folder.Child("target");
    const std::string link = folder.Child("link");
    // The link dangles: its name is taken although its target does not exist. A creation that
    // followed it would succeed and make the target file instead.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(platform::CreateNewFile(link.c_str(), 0600));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileExists);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(FileRename, ReplacesALinkAtTheTargetWithoutFollowingIt) {
    CTestFolder folder;
    const std::string source = folder.WriteFile("new.plist", "new");
    const std::string kept = folder.WriteFile("kept.plist", "kept");
    const std::string link = folder.Child("prefs.plist");
    ASSERT_EQ(symlink(kept.c_str(), link.c_str()), 0);
    // Rename acts on the name itself. Afterwards prefs.plist is a regular file holding "new",
    // while the file the link used to point at keeps its own content.
    ASSERT_TRUE(platform::RenameFile(source.c_str(), link.c_str()));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(link), "new");
    EXPECT_EQ(ReadWholeFile(kept), "kept");
    EXPECT_FALSE(std::filesystem::exists(source));
}

TEST(FileRename, FailuresCarryWin32Numbers) {
    CTestFolder folder;
    const std::string file = folder.WriteFile("file", "1");
    std::filesystem::create_directory(folder.Child("folder"));
    EXPECT_FALSE(platform::RenameFile(folder.Child("missing").c_str(), file.c_str()));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
    // EISDIR: a file cannot replace a folder.
    EXPECT_FALSE(platform::RenameFile(file.c_str(), folder.Child("folder").c_str()));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    // The file was the target of the first failed rename and the source of the second; neither may
    // have touched it.
    EXPECT_EQ(ReadWholeFile(file), "1");
    EXPECT_FALSE(platform::RenameFile(nullptr, file.c_str()));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
}

TEST(FolderReader, RefusesALinkToAFolder) {
    CTestFolder folder;
    std::filesystem::create_directory(folder.Child("real"));
    ASSERT_EQ(symlink(folder.Child("real").c_str(), folder.Child("alias").c_str()), 0);
    platform::CFolderReader reader;
    EXPECT_FALSE(reader.Open(folder.Child("alias").c_str()));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorDirectory);
    // The same reader is used again, so a failed Open must leave it able to open another folder.
    EXPECT_TRUE(reader.Open(folder.Child("real").c_str()));
}

TEST(FolderReader, ReportsEntriesWithoutFollowingLinks) {
    CTestFolder folder;
    folder.WriteFile("file", "1");
    std::filesystem::create_directory(folder.Child("sub"));
    ASSERT_EQ(symlink(folder.Child("sub").c_str(), folder.Child("link").c_str()), 0);
    platform::CFolderReader reader;
    ASSERT_TRUE(reader.Open(folder.Path().c_str()));
    int files = 0, folders = 0, links = 0;
    platform::CFolderReader::Entry entry{};
    while (reader.Next(&entry)) {
        // The bools add 0 or 1. "file" counts under files, "sub" under folders and "link" under
        // links; following the link would have reported a second folder. The total of one folder
        // also shows that "." and ".." are not handed out.
        files += !entry.attributes.isFolder && !entry.attributes.isSymlink;
        folders += entry.attributes.isFolder;
        links += entry.attributes.isSymlink;
    }
    // Tells a listing that reached its end from one that stopped on an error.
    EXPECT_EQ(platform::GetLastError(), platform::kErrorSuccess);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(links, 1);
}

TEST(GlobalMemory, NewBytesAreZeroAndLockedBlocksStay) {
    platform::GlobalHandle block = platform::GlobalAlloc(platform::kGlobalMovable, 16);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<unsigned char*>(platform::GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0);
    // Marks the last byte of the old size, to show later that growing keeps the content.
    bytes[15] = 0xAB;
    // Locked: growing would move the bytes under the holder of the address.
    EXPECT_EQ(platform::GlobalReAlloc(block, 64), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorNotEnoughMemory);
    // The single lock is released here, so the next call finds none left and returns false.
    EXPECT_TRUE(platform::GlobalUnlock(block));
    EXPECT_FALSE(platform::GlobalUnlock(block));
    // Growing may move the bytes but keeps the handle, so the address is fetched again with a new
    // lock before it is used.
    ASSERT_EQ(platform::GlobalReAlloc(block, 64), block);
    EXPECT_EQ(platform::GlobalSize(block), 64u);
    bytes = static_cast<unsigned char*>(platform::GlobalLock(block));
    EXPECT_EQ(bytes[15], 0xAB);
    // Bytes 16 to 63 are the added part and must be zero like a fresh block.
    for (int i = 16; i < 64; ++i)
        EXPECT_EQ(bytes[i], 0);
    platform::GlobalFree(block);
}

TEST(GlobalMemory, FixedBlocksLeadBackToTheirHandle) {
    platform::GlobalHandle block = platform::GlobalAlloc(platform::kGlobalFixed, 100);
    ASSERT_NE(block, nullptr);
    void* address = platform::GlobalLock(block);
    // The address alone is enough to find the handle again.
    EXPECT_EQ(platform::GlobalHandleOf(address), block);
    EXPECT_EQ(platform::GlobalLockCount(block), 1);
    platform::GlobalFree(block);
    // 2^33 bytes is 8 GiB. Cut to 32 bits the size would become 0, so it must be refused at full
    // width.
    EXPECT_EQ(platform::GlobalAlloc(platform::kGlobalMovable, size_t(1) << 33), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::kErrorNotEnoughMemory);
}

}  // namespace

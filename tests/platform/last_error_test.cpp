/*
 * Checks how errno values become Win32 error numbers, how the setter stores and returns the
 * converted number, and that the last error belongs to one thread. The mapping test needs no
 * stored state, while the others set the last error themselves before relying on it.
 */
#include "platform/last_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

using platform::ExistsMeaning;

// Win32 numbers as winerror.h documents them for the POSIX failures.
TEST(LastErrorMapping, ErrnoToWin32) {
    constexpr struct {
        int errnoValue;
        uint32_t win32;
        const char* why;
    } kCases[] = {
        {0, 0, "success"},
        {ENOENT, 2, "file not found"},
        {ENOTDIR, 3, "path not found"},
        {EMFILE, 4, "too many open files"},
        {EACCES, 5, "access denied"},
        {EPERM, 5, "not permitted is access denied"},
        {ENOMEM, 8, "not enough memory"},
        {EBUSY, 32, "busy is a sharing violation"},
        {ETXTBSY, 32, "text busy is a sharing violation"},
        {EEXIST, 80, "file exists"},
        {ENOSPC, 112, "disk full"},
        {EINVAL, 87, "invalid parameter"},
        {ENAMETOOLONG, 206, "name too long"},
        {ENOTEMPTY, 145, "folder not empty"},
        {EPROTO, 31, "unknown values are a general failure, never success"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(platform::Win32ErrorFromErrno(c.errnoValue), c.win32);
    }
    // EEXIST has two Win32 counterparts: 80 by default, and 183 when the caller asks for the
    // "already exists" meaning.
    EXPECT_EQ(platform::Win32ErrorFromErrno(EEXIST, ExistsMeaning::kAlreadyExists), 183u);
}

TEST(LastErrorMapping, SetFromErrnoSetsAndReturns) {
    // Starts from success so that the 2 read back cannot be a leftover.
    platform::SetLastError(0);
    EXPECT_EQ(platform::SetLastErrorFromErrno(ENOENT), 2u);
    EXPECT_EQ(platform::GetLastError(), 2u);
    EXPECT_EQ(platform::SetLastErrorFromErrno(EEXIST, ExistsMeaning::kAlreadyExists), 183u);
    EXPECT_EQ(platform::GetLastError(), 183u);
}

TEST(LastErrorThreads, EachThreadHasItsOwn) {
    platform::SetLastError(5);
    // 99 is never set as an error here, so it would reveal a lambda that did not run.
    uint32_t seenAtStart = 99, seenAfterSet = 99;
    std::thread other([&] {
        seenAtStart = platform::GetLastError();
        platform::SetLastError(122);
        seenAfterSet = platform::GetLastError();
    });
    // The captured variables may be read only after the join; earlier reads would race with the
    // thread.
    other.join();
    EXPECT_EQ(seenAtStart, 0u);
    EXPECT_EQ(seenAfterSet, 122u);
    EXPECT_EQ(platform::GetLastError(), 5u);
}

}  // namespace

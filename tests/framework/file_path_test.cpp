/*
 * Checks the text side of the file layer: copying and joining paths, finding the last component or
 * extension, building file URLs and converting to and from system bytes. The functions write into
 * a caller's buffer and return a result code, and capacities count the terminator, so many cases
 * sit exactly on that edge. Paths written with backslashes and with slashes are both accepted.
 * CRkFile is tested here for the URL and the extension it derives from its path.
 */
#include "framework/files/file_path.h"

#include <string>

#include <gtest/gtest.h>

#include "framework/files/file.h"
#include "framework/files/file_system.h"
#include "framework/core/interned_string.h"
#include "framework/files/result_codes.h"

namespace {

using UFileSys::kPathCapacity;

TEST(PathCopy, DropsOneTrailingSeparatorExceptAtRoots) {
    // One separator is dropped, not all of them: "/tmp//" becomes "/tmp/". At "D:\", "\" and "/"
    // it is kept, since without it the path would no longer name the root.
    constexpr struct {
        const char16_t* in;
        const char16_t* want;
    } kCases[] = {
        {u"D:\\", u"D:\\"},           {u"D:\\dir\\", u"D:\\dir"}, {u"\\", u"\\"},
        {u"D:\\dir", u"D:\\dir"},      {u"/", u"/"},               {u"/tmp/dir/", u"/tmp/dir"},
        {u"/tmp//", u"/tmp/"},         {u"", u""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.in, c.in + std::char_traits<char16_t>::length(c.in)));
        char16_t out[kPathCapacity];
        ASSERT_EQ(UFileSys::CopyPath(kPathCapacity, c.in, out), kResultOk);
        EXPECT_EQ(std::u16string(out), c.want);
    }
}

TEST(PathCopy, LengthLimitIsTheBufferWithItsTerminator) {
    char16_t out[kPathCapacity];
    // 1023 units and the terminator fill the 1024 places; one more unit is refused.
    const std::u16string fits(1023, u'a');
    const std::u16string tooLong(1024, u'a');
    EXPECT_EQ(UFileSys::CopyPath(kPathCapacity, fits.c_str(), out), kResultOk);
    EXPECT_EQ(std::u16string(out), fits);
    EXPECT_EQ(UFileSys::CopyPath(kPathCapacity, tooLong.c_str(), out), kResultPathTooLong);
    EXPECT_EQ(UFileSys::CopyPath(kPathCapacity, nullptr, out), kResultBadParam);
}

TEST(PathJoin, InsertsOneSeparatorInThePathsOwnStyle) {
    // The separator follows the style already in the buffer. An empty buffer gets none, so a
    // relative name stays relative, and a separator at the end of the component is dropped.
    constexpr struct {
        const char16_t* buffer;
        const char16_t* component;
        const char16_t* want;
    } kCases[] = {
        {u"D:\\dir", u"a.png", u"D:\\dir\\a.png"},
        {u"D:\\dir\\", u"a.png", u"D:\\dir\\a.png"},
        {u"/tmp/dir", u"a.png", u"/tmp/dir/a.png"},
        {u"", u"a.png", u"a.png"},
        {u"/tmp", u"sub/", u"/tmp/sub"},
    };
    for (const auto& c : kCases) {
        char16_t buffer[kPathCapacity];
        // The extra unit copies the terminator, which JoinPath needs to find the end of the text.
        std::char_traits<char16_t>::copy(buffer, c.buffer, std::char_traits<char16_t>::length(c.buffer) + 1);
        ASSERT_EQ(UFileSys::JoinPath(buffer, c.component, kPathCapacity), kResultOk);
        EXPECT_EQ(std::u16string(buffer), c.want);
    }
}

TEST(PathJoin, TooLongLeavesTheBufferUnchanged) {
    char16_t buffer[16] = u"/tmp/abc";
    // 8 units, a separator, 7 more and the terminator need 17 places. The length has to be checked
    // before the first write, or the refused call would leave a separator behind.
    EXPECT_EQ(UFileSys::JoinPath(buffer, u"1234567", 16), kResultPathTooLong);
    EXPECT_EQ(std::u16string(buffer), u"/tmp/abc");
    // "/tmp/abc/123456" is 15 units and its terminator fills the 16.
    EXPECT_EQ(UFileSys::JoinPath(buffer, u"123456", 16), kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"/tmp/abc/123456");
}

TEST(PathFileNamePart, FindsTheLastComponent) {
    // A separator at the end counts as part of the last component, so "D:\dir\" gives "dir\" and
    // not an empty name. A bare root gives an empty part.
    constexpr struct {
        const char16_t* path;
        const char16_t* want;
    } kCases[] = {
        {u"D:\\dir\\file.png", u"file.png"}, {u"file.png", u"file.png"}, {u"D:\\", u""},
        {u"D:\\dir\\", u"dir\\"},             {u"/tmp/a.png", u"a.png"},  {u"/tmp/sub/", u"sub/"},
    };
    for (const auto& c : kCases) {
        const char16_t* part = UFileSys::GetFileNamePart(c.path);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(std::u16string(part), c.want);
    }
    // An empty path gives null, unlike the root "D:\", which gives a pointer to an empty text.
    EXPECT_EQ(UFileSys::GetFileNamePart(u""), nullptr);
    char16_t out[kPathCapacity];
    EXPECT_EQ(UFileSys::GetFileName(u"", kPathCapacity, out), kResultPathTooLong);
    // GetFileName drops the final separator that GetFileNamePart leaves in place.
    EXPECT_EQ(UFileSys::GetFileName(u"D:\\dir\\", kPathCapacity, out), kResultOk);
    EXPECT_EQ(std::u16string(out), u"dir");
}

TEST(PathEscape, MatchesHandEscapedUrls) {
    // The colon after the drive turns into "|" and a backslash into "/". A slash already in the
    // path is escaped as %2F, so it cannot be confused with one that came from a backslash. Other
    // characters are escaped byte by byte in their UTF-8 form.
    constexpr struct {
        const char16_t* path;
        const char16_t* want;
    } kCases[] = {
        {u"D:\\My Files\\a%b.png", u"D|/My%20Files/a%25b.png"},
        {u"a/b", u"a%2Fb"},
        // U+00E9 is C3 A9 in UTF-8.
        {u"caf\u00E9", u"caf%C3%A9"},
        // U+1F600 is F0 9F 98 80.
        {u"\U0001F600", u"%F0%9F%98%80"},
        {u"tab\there", u"tab%09here"},
    };
    for (const auto& c : kCases) {
        char16_t out[kPathCapacity];
        int32_t length = 0;
        ASSERT_EQ(UFileURL::EscapePath(c.path, out, kPathCapacity, &length), kResultOk);
        EXPECT_EQ(std::u16string(out), c.want);
        // The reported length leaves out the terminator.
        EXPECT_EQ(size_t(length), std::u16string(c.want).size());
    }
    char16_t small[6];
    // "a%20b" is 5 units and fits 6 with its terminator; a second space makes 8 units, which do
    // not fit.
    EXPECT_EQ(UFileURL::EscapePath(u"a b", small, 6, nullptr), kResultOk);
    EXPECT_EQ(UFileURL::EscapePath(u"a  b", small, 6, nullptr), kResultUrlTooSmall);
}

TEST(PathUrl, FileUrlsWithoutTrailingSeparator) {
    constexpr struct {
        const char16_t* path;
        const char16_t* want;
    } kCases[] = {
        {u"D:\\dir\\", u"file:///D|/dir"},
        {u"D:\\dir\\a b.png", u"file:///D|/dir/a%20b.png"},
        {u"D:\\", u"file:///D|"},
    };
    for (const auto& c : kCases) {
        TRkPtr<CRkFile> file = CRkFile::Create();
        file->SetPath(CRkString::FromText(c.path));
        EXPECT_EQ(file->GetURL()->View(), c.want);
        EXPECT_EQ(file->AsString()->View(), c.want);
    }
    char16_t out[13];
    EXPECT_EQ(UFileURL::FromPathSpec(u"D:\\ab", 13, out), kResultUrlTooSmall);
    EXPECT_EQ(UFileURL::FromPathSpec(u"D:\\a", 13, out), kResultOk);
    EXPECT_EQ(std::u16string(out), u"file:///D|/a");
}

TEST(PathExtension, ShortExtensionsOnly) {
    // ".longe", the dot and five letters, still counts as an extension, while ".longext" gives an
    // empty string. The dot in the folder "dir.d" is not taken for one, because just the last
    // component is searched.
    constexpr struct {
        const char16_t* path;
        const char16_t* want;
    } kCases[] = {
        {u"D:\\dir\\photo.jpeg", u".jpeg"},
        {u"D:\\a.longext", u""},
        {u"D:\\a.longe", u".longe"},
        {u"D:\\noext", u""},
        {u"D:\\dir.d\\noext", u""},
        {u"", u""},
    };
    for (const auto& c : kCases) {
        TRkPtr<CRkFile> file = CRkFile::Create();
        file->SetPath(CRkString::FromText(c.path));
        EXPECT_EQ(file->GetExtension()->View(), c.want);
    }
}

TEST(PathErrors, Win32NumbersMapToFileCodes) {
    // A number without a mapping passes through unchanged, as 183 and 112 do, so callers can
    // receive raw Win32 numbers as well as file codes.
    constexpr struct {
        uint32_t win32, want;
    } kCases[] = {
        {2, kResultNotFound},      {3, kResultNotFound},   {4, kResultTooManyOpenFiles},
        {5, kResultAccessDenied},  {12, kResultAccessDenied}, {8, kResultOutOfMemory},
        {32, kResultSharingViolation}, {183, 183},          {112, 112},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(UFileSys::MapWin32Error(c.win32), c.want) << c.win32;
}

TEST(PathSystemBytes, RoundTripsWithoutAlteringNames) {
    // An unpaired surrogate keeps its three-byte form (ED A0 80) both ways.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    char bytes[UFileSys::kSystemPathCapacity];
    ASSERT_EQ(UFileSys::ToSystemPath(lone, bytes, UFileSys::kSystemPathCapacity), kResultOk);
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(std::string(bytes), "a\xED\xA0\x80" "b");
    char16_t back[kPathCapacity];
    ASSERT_EQ(UFileSys::FromSystemPath(bytes, back, kPathCapacity), kResultOk);
    EXPECT_EQ(std::u16string(back), std::u16string(lone));
    // A byte that starts no sequence, a sequence cut short, an overlong form of "/", and a
    // surrogate pair written as two three-byte forms. Accepting the last two would break the round
    // trip: they would be written back as 2F and as F0 90 80 80, which name other files.
    constexpr const char* kBad[] = {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80\xED\xB0\x80"};
    for (const char* bad : kBad) {
        EXPECT_EQ(UFileSys::FromSystemPath(bad, back, kPathCapacity), 1113u);
        // Counting does not fail on bytes that the conversion refuses.
        EXPECT_EQ(UFileSys::CountPathUnits(bad) > 0, true);
    }
    // The four-byte character takes two units, "x" one and the stray byte one.
    EXPECT_EQ(UFileSys::CountPathUnits("\xF0\x9F\x98\x80x\xFF"), 4);
}

}  // namespace

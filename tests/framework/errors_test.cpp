/*
 * Checks the exception family built on EZelErr: which class is thrown, which code it carries and
 * how its message is held. ThrowIfError turns a nonzero code into a plain EZelErr, while the named
 * classes bring a fixed code of their own. ELastError instead takes its code from the platform's
 * last-error value, which must therefore be set from errno before it is constructed.
 */
#include "framework/core/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>

#include "framework/core/interned_string.h"
#include "platform/last_error.h"

namespace {

TEST(ThrowIfError, ZeroReturns) { EXPECT_NO_THROW(ThrowIfError(0)); }

TEST(ThrowIfError, ThrowsAPlainErrorThatOnlyTheBaseCatches) {
    bool caughtAsInternal = false;
    uint32_t caughtCode = 0;
    try {
        try {
            // This is the code of EInternalError, yet the thrown object is a plain EZelErr. The
            // inner handler chooses by type and lets it pass to the outer one, so code that must
            // react to a number has to test GetCode().
            ThrowIfError(0x80040014);
        } catch (const EInternalError&) {
            caughtAsInternal = true;
        }
    } catch (const EZelErr& error) {
        caughtCode = error.GetCode();
    }
    EXPECT_FALSE(caughtAsInternal);
    EXPECT_EQ(caughtCode, 0x80040014u);
}

TEST(ErrorFamily, EachClassCarriesItsCodeAndIsCaughtAsTheBase) {
    // Returns the code of what the callable throws, or 0 if it throws nothing. Catching by base
    // reference also proves that each class derives from EZelErr.
    auto codeOf = [](auto thrower) -> uint32_t {
        try {
            thrower();
        } catch (const EZelErr& error) {
            // An error built without a text has a null message, not an empty one.
            EXPECT_FALSE(error.GetInfo());
            return error.GetCode();
        }
        return 0;
    };
    EXPECT_EQ(codeOf([] { ThrowOutOfMemory(); }), 0x80040002u);
    EXPECT_EQ(codeOf([] { throw EBadParam(); }), 0x80040001u);
    EXPECT_EQ(codeOf([] { throw EInternalError(); }), 0x80040014u);
    EXPECT_EQ(codeOf([] { throw EArrayIndexOutOfBounds(); }), 0x80041410u);
    EXPECT_EQ(codeOf([] { throw EDatabaseError(); }), 0x80041412u);
    EXPECT_EQ(codeOf([] { throw ENoSuchElement(); }), 0x80041414u);
    EXPECT_EQ(codeOf([] { throw EResourceNotFound(); }), 0x80041415u);
    EXPECT_EQ(codeOf([] { throw ENotMyType(); }), 0x80041419u);
    EXPECT_EQ(codeOf([] { throw ECharConversionFailed(); }), 0x80041424u);
    EXPECT_EQ(codeOf([] { throw EUserInterrupted(); }), 0x80041425u);
    EXPECT_EQ(codeOf([] { throw EBadParamType(); }), 0x80041429u);
    EXPECT_EQ(codeOf([] { throw EOutOfBounds(); }), 0x80041431u);
    EXPECT_EQ(codeOf([] { throw EUserCanceled(); }), 0x80045208u);
}

TEST(ErrorFamily, OutOfMemoryIsCaughtByItsOwnClass) {
    EXPECT_THROW(ThrowOutOfMemory(), EOutOfMem);
}

TEST(ErrorFamily, LastErrorCarriesTheWin32NumberOfAFailedOpen) {
    ASSERT_LT(::open("/tmp/missing-file-for-larkspire-test.png", O_RDONLY), 0);
    // errno is read straight after the failed open, before another call can change it.
    platform::SetLastErrorFromErrno(errno);
    EXPECT_EQ(ELastError().GetCode(), 2u);
    // A file used as a folder: ERROR_PATH_NOT_FOUND.
    ASSERT_LT(::open("/etc/passwd/missing.png", O_RDONLY), 0);
    platform::SetLastErrorFromErrno(errno);
    EXPECT_EQ(ELastError().GetCode(), 3u);
}

TEST(ErrorFamily, CopyingAnErrorSharesItsMessage) {
    const EBadParam original("bad width");
    TRkPtr<CRkString> message = original.GetInfo();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->View(), u"bad width");
    // Taken while the error and the local pointer both hold the string, so the changes below come
    // from the copy alone.
    const uint32_t before = message->GetRefCount();
    {
        const EBadParam copy = original;
        // One more reference and the same pointer: the text itself is not duplicated, and the copy
        // gives its reference back when the block ends.
        EXPECT_EQ(message->GetRefCount(), before + 1);
        EXPECT_EQ(copy.GetInfo(), message);
        EXPECT_EQ(copy.GetCode(), EBadParam::kCode);
    }
    EXPECT_EQ(message->GetRefCount(), before);
}

}  // namespace

/*
 * Checks that TBuiltOnce lets a constructor's exception reach the caller, constructs again on the
 * next Get, and after the first success keeps handing back that one object without another
 * construction.
 */
#include <gtest/gtest.h>

#include "host/built_once.h"

namespace {

// Fails its first two constructions.
struct CFlaky {
    static int attempts;
    int built;
    CFlaky() : built(++attempts) {
        if (built <= 2)
            throw built;
    }
};
int CFlaky::attempts = 0;

}  // namespace

TEST(BuiltOnce, AFailedConstructionIsTriedAgainAndASuccessKept) {
    TBuiltOnce<CFlaky> object;
    EXPECT_THROW(object.Get(), int);
    EXPECT_THROW(object.Get(), int);
    CFlaky& first = object.Get();
    EXPECT_EQ(first.built, 3);
    EXPECT_EQ(&object.Get(), &first);
    EXPECT_EQ(CFlaky::attempts, 3);
}

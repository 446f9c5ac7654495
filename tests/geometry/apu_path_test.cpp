/*
 * Checks who disposes an engine path once a ref-counted holder owns it. Releasing the holder, or
 * giving it a different path, must take the old path off the engine's live list, and a holder
 * whose path has already gone must still release without error.
 */
#include "geometry/apu_path.h"

#include <gtest/gtest.h>

#include "geometry/path_engine.h"
#include "geometry/path_test_support.h"

using namespace UPathEngine;

namespace {

using ApuPathOwnership = PathEngineTest;

bool IsLive(EnginePath* path) {
    // Only addresses are compared and path is never dereferenced, so a handle that has already
    // been disposed can be passed in.
    for (EnginePath* live = GetLivePaths(); live != nullptr; live = live->next)
        if (live == path)
            return true;
    return false;
}

TEST_F(ApuPathOwnership, ReleasingTheHolderDisposesThePath) {
    EnginePath* path = NewPath();
    TRkPtr<CApuPath> holder = CApuPath::Create(path);
    EXPECT_EQ(holder->GetPath(), path);
    holder.Reset();
    EXPECT_FALSE(IsLive(path));
    EXPECT_EQ(CodeOf([&] { MoveTo(path, 0, 0); }), kErrBadPath);
}

TEST_F(ApuPathOwnership, SetPathDisposesTheOldPathOnly) {
    EnginePath* first = NewPath();
    EnginePath* second = NewPath();
    TRkPtr<CApuPath> holder = CApuPath::Create(first);
    holder->SetPath(second);
    EXPECT_FALSE(IsLive(first));
    EXPECT_TRUE(IsLive(second));
    holder->SetPath(second);  // the path it owns: nothing happens
    EXPECT_TRUE(IsLive(second));
    holder->SetPath(nullptr);
    EXPECT_FALSE(IsLive(second));
    EXPECT_EQ(holder->GetPath(), nullptr);
}

TEST_F(ApuPathOwnership, HolderOutlivingDisposeAllGoesQuietly) {
    TRkPtr<CApuPath> holder = CApuPath::Create(NewPath());
    DisposeAll();
    holder.Reset();  // the dead handle is refused, not freed twice
    EXPECT_EQ(GetLivePaths(), nullptr);
}

}  // namespace

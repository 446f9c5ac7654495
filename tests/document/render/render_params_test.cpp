#include "document/render/render_params.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/element_fakes.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"
#include "document/bitmap/image.h"

namespace {

// The cel's drawing loop: for each element in drawing order, poll, ask,
// draw and record. Answers the indices drawn.
std::vector<int> DrawPass(CRenderParams& params, const std::vector<TRkPtr<CBareElement>>& elements) {
    std::vector<int> drawn;
    for (size_t i = 0; i < elements.size(); ++i) {
        params.CheckCancel();
        if (params.ShouldRenderElement(elements[i].Get())) {
            drawn.push_back(int(i));
            params.RecordRenderedElement(elements[i].Get());
        }
    }
    return drawn;
}

std::vector<TRkPtr<CBareElement>> MakeElements(int count) {
    std::vector<TRkPtr<CBareElement>> elements;
    for (int i = 0; i < count; ++i)
        elements.push_back(CBareElement::Create());
    return elements;
}

CRenderParams MakeParams(TRkPtr<CDbElement> resume, CProgressIndicator* progress = nullptr) {
    return CRenderParams(IRect{0, 0, 4, 4}, CDbImage::Create({0, 0, 4, 4}, 0), nullptr, nullptr, progress, 0,
                         std::move(resume), 0, 0);
}

// marker: index into the pass's elements, -1 for none, 99 for an element
// that is not in the pass. last: index of the element GetLastRenderedElement
// answers after the pass (99 the outside marker, -1 none).
constexpr struct {
    int marker;
    std::vector<int> (*drawn)();
    int last;
    bool pendingAfter;
    const char* why;
} kResumeCases[] = {
    {-1, [] { return std::vector<int>{0, 1, 2, 3}; }, 3, false, "no marker: every element, the last recorded"},
    {1, [] { return std::vector<int>{2, 3}; }, 3, false, "the marker and those before it are skipped"},
    {0, [] { return std::vector<int>{1, 2, 3}; }, 3, false, "a marker at the start skips only itself"},
    {3, [] { return std::vector<int>{}; }, 3, false, "a marker at the end draws nothing and stays last"},
    {99, [] { return std::vector<int>{}; }, 99, true, "an unmatched marker skips everything"},
};

TEST(RenderResume, SkipsUpToTheMarker) {
    for (const auto& c : kResumeCases) {
        SCOPED_TRACE(c.why);
        std::vector<TRkPtr<CBareElement>> elements = MakeElements(4);
        TRkPtr<CBareElement> outsider = CBareElement::Create();
        TRkPtr<CDbElement> marker = c.marker < 0 ? nullptr : c.marker == 99 ? outsider : elements[size_t(c.marker)];
        CRenderParams params = MakeParams(marker);
        EXPECT_EQ(params.IsResumePending(), marker != nullptr);
        EXPECT_EQ(params.GetLastRenderedElement().Get(), marker.Get());
        EXPECT_EQ(DrawPass(params, elements), c.drawn());
        const CDbElement* last = c.last == 99 ? outsider.Get() : elements[size_t(c.last)].Get();
        EXPECT_EQ(params.GetLastRenderedElement().Get(), last);
        EXPECT_EQ(params.IsResumePending(), c.pendingAfter);
    }
}

TEST(RenderResume, MarkerStaysLastUntilAnotherIsRecorded) {
    std::vector<TRkPtr<CBareElement>> elements = MakeElements(3);
    CRenderParams params = MakeParams(elements[1]);
    EXPECT_FALSE(params.ShouldRenderElement(elements[0].Get()));
    EXPECT_FALSE(params.ShouldRenderElement(nullptr));
    EXPECT_TRUE(params.IsResumePending());
    // A record while pending changes nothing.
    params.RecordRenderedElement(elements[0].Get());
    EXPECT_EQ(params.GetLastRenderedElement().Get(), elements[1].Get());
    EXPECT_FALSE(params.ShouldRenderElement(elements[1].Get()));
    EXPECT_EQ(params.GetLastRenderedElement().Get(), elements[1].Get());
    EXPECT_TRUE(params.ShouldRenderElement(elements[1].Get()));
    params.RecordRenderedElement(elements[2].Get());
    EXPECT_EQ(params.GetLastRenderedElement().Get(), elements[2].Get());
}

// The onion-skin and frame copies all see one resume state.
TEST(RenderResume, CopiesShareTheResumeState) {
    std::vector<TRkPtr<CBareElement>> elements = MakeElements(4);
    CRenderParams original = MakeParams(elements[2]);
    CRenderParams before(original);
    // The first frame's copy meets the marker; the second frame's copy,
    // made from the original afterwards, draws everything.
    EXPECT_EQ(DrawPass(before, {elements[0], elements[1], elements[2]}), std::vector<int>{});
    EXPECT_FALSE(original.IsResumePending());
    CRenderParams after(original);
    EXPECT_EQ(DrawPass(after, elements), (std::vector<int>{0, 1, 2, 3}));
    // An element recorded through a copy of a copy is the original's last.
    CRenderParams inner(after);
    inner.RecordRenderedElement(elements[1].Get());
    EXPECT_EQ(original.GetLastRenderedElement().Get(), elements[1].Get());
    EXPECT_EQ(before.GetLastRenderedElement().Get(), elements[1].Get());
    // Assignment shares too.
    CRenderParams assigned = MakeParams(nullptr);
    assigned = original;
    assigned.RecordRenderedElement(elements[3].Get());
    EXPECT_EQ(original.GetLastRenderedElement().Get(), elements[3].Get());
}

// The state lives as long as the last record sharing it, and holds one
// reference to its element between them.
TEST(RenderResume, StateOutlivesTheRecordItCameFrom) {
    TRkPtr<CBareElement> marker = CBareElement::Create();
    auto original = std::make_unique<CRenderParams>(MakeParams(marker));
    EXPECT_EQ(marker->GetRefCount(), 2u);
    CRenderParams copy(*original);
    EXPECT_EQ(marker->GetRefCount(), 2u);
    original.reset();
    EXPECT_TRUE(copy.IsResumePending());
    EXPECT_EQ(copy.GetLastRenderedElement().Get(), marker.Get());
    EXPECT_FALSE(copy.ShouldRenderElement(marker.Get()));
    EXPECT_TRUE(copy.ShouldRenderElement(marker.Get()));
}

class CThrowingProgress final : public CProgressIndicator {
public:
    CThrowingProgress() : CProgressIndicator(false, 0, 0, 0) {}
    void CheckCancel() override {
        ++calls;
        if (calls == interruptAt)
            throw EUserInterrupted();
    }
    int calls = 0;
    int interruptAt = 0;
};

// An interrupted pass records what it drew; a new pass given that element
// draws exactly the rest.
TEST(RenderResume, InterruptedPassResumesAfterTheLastDrawn) {
    std::vector<TRkPtr<CBareElement>> elements = MakeElements(5);
    CThrowingProgress progress;
    progress.interruptAt = 3;
    CRenderParams first = MakeParams(nullptr, &progress);
    EXPECT_THROW(DrawPass(first, elements), EUserInterrupted);
    EXPECT_EQ(first.GetLastRenderedElement().Get(), elements[1].Get());
    progress.interruptAt = 0;
    CRenderParams second = MakeParams(first.GetLastRenderedElement(), &progress);
    EXPECT_EQ(DrawPass(second, elements), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(progress.calls, 3 + 5);
}

TEST(RenderParamsFields, ConstructionAndOverride) {
    TRkPtr<CDbImage> target = CDbImage::Create({0, 0, 2, 2}, 0);
    CRenderParams params(IRect{1, 2, 3, 4}, target, nullptr, nullptr, nullptr, 1, nullptr, 0, 77);
    EXPECT_EQ(params.frameIndex, 0);
    EXPECT_EQ(params.sharedLayer, 0);
    EXPECT_EQ(params.useOwnImage, 0);
    EXPECT_EQ(params.forceNormalBlend, 1);
    EXPECT_EQ(params.opacityOverrideSet, 0);
    EXPECT_FALSE(params.IsResumePending());
    EXPECT_EQ(params.GetLastRenderedElement(), nullptr);
    params.CheckCancel();
    params.SetOpacityOverride(0);
    EXPECT_EQ(params.opacityOverride, 0);
    EXPECT_EQ(params.opacityOverrideSet, 1);
}

}  // namespace

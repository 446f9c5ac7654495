/*
 * Renders a small document through CDbRenderer and checks which elements were drawn, in what order
 * and opacity, and which pixels reached the caller's block. The spy elements sit in the cels of
 * the fixture's root and append to one shared log, so a test sets up elements, onion range, hooks
 * or a progress indicator, renders, then reads the log, the block and the renderer's state. Blend
 * tables must be built before drawing, and string resources must be in scope while the root is
 * created. The fixture also installs process-wide state (error collector, preferences, interface
 * hooks) and puts it back or clears it after a test.
 */
#include "document/render/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "document/render_fakes.h"
#include "document/root_fakes.h"
#include "framework/prefs/prefs.h"
#include "framework/streams/error_report.h"
#include "platform/events.h"
#include "raster/blend_pixel_evaluator.h"
#include "raster/compositing_tables.h"
#include "document/bitmap/image.h"
#include "document/render/renderer_fakes.h"

namespace {

// 8 by 6 gives the 48 pixels and the 32-byte rows that RenderAll relies on; changing this size
// means changing those numbers too.
constexpr FRect kCanvas = {0, 0, 8, 6};
constexpr uint32_t kCanvasColour = 0xFF808080;
// Filler for the block before a render. It differs from the canvas and element colours used here,
// so a pixel still holding it was not written.
constexpr uint32_t kUntouched = 0xDEADBEEF;

// What one element draw was: the element, the frame of the pass and the
// opacity it composited with.
struct Draw {
    // Compared by address, so an expected record names one particular element and not merely one
    // of equal colour.
    const CDbElement* element;
    int32_t frame;
    uint8_t opacity;
    bool operator==(const Draw& other) const {
        return element == other.element && frame == other.frame && opacity == other.opacity;
    }
};

// A solid element that logs its draws; before drawing it runs the hook,
// which may throw.
class CSpyElement final : public CSolidElement {
public:
    // The log is borrowed, not owned: the vector must outlive any render of the element.
    static TRkPtr<CSpyElement> Create(const IRect& rect, uint32_t colour, std::vector<Draw>* log) {
        return RkAdopt(new (std::nothrow) CSpyElement(rect, colour, log));
    }
    void Render(CRenderParams& params) override {
        // The hook runs before the base draw and before the log entry, so a draw that throws here
        // leaves no trace in the log. Tests count on that when they compare log sizes after a
        // failure.
        if (beforeDraw)
            beforeDraw();
        // The count taken before the base draw tells whether that draw composited at all. If
        // nothing was added, the opacity is logged as 0 instead of a stale value from an earlier
        // draw.
        const size_t composited = composites.size();
        CSolidElement::Render(params);
        const uint8_t opacity = composites.size() > composited ? composites.back().first : 0;
        m_log->push_back({this, params.GetFrameIndex(), opacity});
    }
    // Empty means no hook; a test can assign or clear it between renders.
    std::function<void()> beforeDraw;

private:
    CSpyElement(const IRect& rect, uint32_t colour, std::vector<Draw>* log)
        : CSolidElement(rect, colour), m_log(log) {}
    std::vector<Draw>* m_log;
};

// Answers EUserInterrupted on the poll numbered interruptAt (from 0), and
// on no other.
class CInterruptingProgress final : public CProgressIndicator {
public:
    explicit CInterruptingProgress(int32_t at) : CProgressIndicator(true, 0, 0, 0), interruptAt(at) {}
    void CheckCancel() override {
        // The count moves on even when the poll throws. With interruptAt 1, poll 0 passes, poll 1
        // throws and leaves polls at 2, so the same indicator lets a resumed render run to its
        // end.
        if (polls++ == interruptAt)
            throw EUserInterrupted();
    }
    int32_t interruptAt;
    int32_t polls = 0;
};

// Answers that Escape is waiting to each key-down query and no to other kinds. It keeps no state,
// so the key stays pending until the hooks are replaced.
bool EscapePending(platform::PendingEventKind kind, uint32_t* keyCode, void*) {
    if (kind != platform::PendingEventKind::kKeyDown)
        return false;
    // The caller may ask merely whether a key is pending and pass no place for its code.
    if (keyCode)
        *keyCode = platform::kVirtualKeyEscape;
    return true;
}

class Renderer : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, since the tables serve all its tests alike.
    static void SetUpTestSuite() { UCompositing::InitTables(); }
    void SetUp() override {
        m_strings.AddString(CDbRootElem::kNormalLayerNameId, u"Layer 1");
        m_strings.AddString(CDbRootElem::kWebLayerNameId, u"Web Layer");
        m_strings.AddString(CDbRootElem::kSoftwareNameId, u"Test Editor 1.0");
        // These two texts come back as the detail of reported errors in
        // FailedFullRendersStopAndAreReported: this one for EBadParam, the next for a standard
        // exception.
        m_strings.AddString(3058, u"Drawing the document");
        m_strings.AddString(3022, u"Something unexpected");
        {
            // The strings are in scope just while the root is created; RenderAll opens its own
            // scope for the render.
            CRkResourceModuleScope scope(m_strings);
            const DbResolution resolution{72.0f, 0};
            m_root = CDbRootElem::Create(&kCanvas, &resolution, nullptr, kCanvasColour);
        }
        m_root->SetFrameCount(3);
        // With no frames before or after, a test that sets no range draws the current frame alone.
        m_root->SetOnionSkinRange(0, 0);
        m_collector = CRkErrorCollector::Create();
        // The earlier collector is kept so that TearDown can reinstall it.
        m_previousCollector = URkError::InstallCollector(m_collector);
        // 40 and 20 percent become the bytes 102 and 51, which the expected draws below contain.
        SetOnionPrefs(40, 20);
    }
    // Collector, preferences and hooks outlive the fixture object, so a test that left them in
    // place would change the outcome of the next.
    void TearDown() override {
        URkError::InstallCollector(m_previousCollector);
        UPrefs::SetLivePrefs(nullptr);
        platform::SetUiHooks(platform::UiHooks());
    }

    static void SetOnionPrefs(int32_t before, int32_t after) {
        // Publishes a new preference object instead of editing the live one, so no key from an
        // earlier test remains.
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetLongByName(u"OnionSkin_BeforeOpacity", before);
        prefs->SetLongByName(u"OnionSkin_AfterOpacity", after);
        UPrefs::SetLivePrefs(prefs);
    }
    // Layer 0 is the normal layer and layer 1 the web layer. The element is returned so that a
    // test can recognise it in the log or set its hook.
    TRkPtr<CSpyElement> Put(int32_t frame, const IRect& rect, uint32_t colour, int32_t layer = 0) {
        TRkPtr<CSpyElement> element = CSpyElement::Create(rect, colour, &m_log);
        ::Put(*CelOf(*m_root, layer, frame), element);
        return element;
    }
    TRkPtr<CDbRenderer> MakeRenderer() { return CDbRenderer::Create(m_root, nullptr); }
    // A full-canvas render at zoom 1 into m_block.
    bool RenderAll(CDbRenderer& renderer, int32_t frame, bool full = true) {
        CRkResourceModuleScope scope(m_strings);
        // Refilled before each render, so whatever a test reads afterwards was written by that
        // render and not by an earlier one.
        m_block.assign(48, kUntouched);
        // The row stride is in bytes: 8 pixels of 4 bytes make 32.
        return renderer.Render(frame, {0, 0, 8, 6}, 1.0, m_block.data(), 32, full);
    }

    CRkResourceModule m_strings;
    TRkPtr<CDbRootElem> m_root;
    TRkPtr<CRkErrorCollector> m_collector;
    TRkPtr<CRkErrorCollector> m_previousCollector;
    // Grows across renders until a test clears it, so several tests below count the draws of two
    // or more renders together.
    std::vector<Draw> m_log;
    std::vector<uint32_t> m_block;
};

TEST(OnionSkinOpacity, PercentsBecomeBytesByFloor) {
    // floor(clamp(p, 0, 100) * 255 / 100), worked by hand.
    constexpr struct {
        // The rows for 1 and 50 tell floor from rounding: 2.55 must give 2 and 127.5 must give
        // 127. The rows for -5 and 250 check both ends of the clamp.
        int32_t percent;
        uint8_t byte;
    } kCases[] = {{-5, 0}, {0, 0}, {1, 2}, {20, 51}, {40, 102}, {50, 127}, {99, 252}, {100, 255}, {250, 255}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.percent);
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetLongByName(u"OnionSkin_BeforeOpacity", c.percent);
        prefs->SetLongByName(u"OnionSkin_AfterOpacity", c.percent);
        UPrefs::SetLivePrefs(prefs);
        // 7 is not among the expected bytes, so an output left unwritten fails the comparison.
        uint8_t before = 7;
        uint8_t after = 7;
        UOnionSkin::GetOpacities(&before, &after);
        EXPECT_EQ(before, c.byte);
        EXPECT_EQ(after, c.byte);
    }
    UPrefs::SetLivePrefs(CRkPrefs::Create());
    uint8_t before = 7;
    // Passing null for the second output is allowed when just one opacity is wanted.
    UOnionSkin::GetOpacities(&before, nullptr);
    EXPECT_EQ(before, 0) << "a missing preference reads 0";
    UPrefs::SetLivePrefs(nullptr);
}

// Three frames of one solid rectangle each, frame 2 drawn with two
// before-frames at 40% (byte 102) and shown at zoom 2: every destination
// pixel is the canvas colour composited, in normal mode, with frame 2 at
// 255, then frames 1 and 0 at 102 where their rectangles lie, evaluated by
// the one-pixel model of the blend rules.
class RendererComposite : public Renderer, public ::testing::WithParamInterface<bool> {};

// The parameter picks the element type: true puts CDbImage bitmaps in the cels, false puts spy
// elements. Both must give the same pixels.
TEST_P(RendererComposite, OnionSkinnedFrameAtZoomTwoMatchesTheModel) {
    struct Layer {
        IRect rect;
        uint32_t colour;
    };
    // The rectangles overlap in part, so the canvas has pixels under none, one, two or three of
    // them: (7, 5) lies in none and (2, 1) in all three. The colour of frame 1 has alpha 0x80,
    // which brings source alpha together with frame opacity.
    const Layer frames[3] = {{{0, 0, 5, 6}, 0xFF0000FF}, {{2, 0, 8, 3}, 0x8000FF00}, {{1, 1, 4, 4}, 0xFFFF0000}};
    for (int32_t f = 0; f < 3; ++f) {
        // A solid bitmap element, or a recording solid element.
        if (GetParam())
            ::Put(*CelOf(*m_root, 0, f), CDbImage::Create(frames[f].rect, frames[f].colour));
        else
            Put(f, frames[f].rect, frames[f].colour);
    }
    m_root->SetOnionSkinRange(2, 0);
    TRkPtr<CDbRenderer> renderer = MakeRenderer();

    // At zoom 2 the canvas of 8 by 6 becomes 16 by 12, with rows of 16 * 4 = 64 bytes.
    std::vector<uint32_t> block(16 * 12, kUntouched);
    ASSERT_TRUE(renderer->Render(2, {0, 0, 16, 12}, 2.0, block.data(), 16 * 4, true));

    // The order matters because the result of one blend is the destination of the next; another
    // order would give other colours where rectangles overlap.
    constexpr int32_t kOrder[3] = {2, 1, 0};
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // Integer division maps a two by two block of destination pixels to one canvas pixel:
            // (4, 2) to (5, 3) all read (2, 1).
            const int32_t cx = x / 2;
            const int32_t cy = y / 2;
            uint32_t want = kCanvasColour;
            for (const int32_t f : kOrder) {
                const IRect& r = frames[f].rect;
                // Right and bottom edges are exclusive, so frame 0 with right 5 covers columns 0
                // to 4.
                if (cx < r.left || cx >= r.right || cy < r.top || cy >= r.bottom)
                    continue;
                UBlendModel::PixelCase c;
                c.mode = 0;
                c.source = frames[f].colour;
                c.destination = want;
                // The current frame is drawn in full; 102 is floor(40 * 255 / 100).
                c.opacity = f == 2 ? 255 : 102;
                want = UBlendModel::Evaluate(c);
            }
            EXPECT_EQ(block[size_t(y) * 16 + size_t(x)], want) << "at (" << x << ", " << y << ")";
        }
}

INSTANTIATE_TEST_SUITE_P(Elements, RendererComposite, ::testing::Bool());

TEST_F(Renderer, FramesAreDrawnFarthestAfterFirstAndTheTopFlagGoesLast) {
    TRkPtr<CSpyElement> e[3];
    for (int32_t f = 0; f < 3; ++f)
        e[f] = Put(f, {0, 0, 2, 2}, 0xFF000000u | uint32_t(f));
    // The web layer (layer 1, one cel) is drawn only in the frame that
    // carries the top flag.
    TRkPtr<CSpyElement> web = Put(0, {0, 0, 1, 1}, 0xFFFFFFFF, 1);
    struct Case {
        const char* why;
        int32_t frame, before, after;
        std::vector<Draw> want;
    };
    // The expected lists are in draw order: the after-frame at 51, the current frame at 255, then
    // before-frames from the nearest backwards at 102. The web element comes last and takes the
    // opacity of the frame that carries the flag. For frame 1 with counts of 5, just frames 2 and
    // 0 exist, which gives 2, 1, 0 and then web.
    const Case cases[] = {
        {"frame 0 of 3, 2 before and 1 after: no before-frame exists", 0, 2, 1,
         {{e[1].Get(), 1, 51}, {e[0].Get(), 0, 255}, {web.Get(), 0, 255}}},
        {"frame 2 of 3, 2 before: the top flag on frame 0", 2, 2, 0,
         {{e[2].Get(), 2, 255}, {e[1].Get(), 1, 102}, {e[0].Get(), 0, 102}, {web.Get(), 0, 102}}},
        {"counts beyond the frames are cut to them", 1, 5, 5,
         {{e[2].Get(), 2, 51}, {e[1].Get(), 1, 255}, {e[0].Get(), 0, 102}, {web.Get(), 0, 102}}},
        {"no onion skin: the current frame alone with the top flag", 1, 0, 0,
         {{e[1].Get(), 1, 255}, {web.Get(), 1, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        m_root->SetOnionSkinRange(c.before, c.after);
        // A new renderer starts with its whole canvas out of date, so a case draws everything
        // without an invalidation.
        TRkPtr<CDbRenderer> renderer = MakeRenderer();
        m_log.clear();
        EXPECT_TRUE(RenderAll(*renderer, c.frame));
        EXPECT_EQ(m_log, c.want);
    }
}

TEST_F(Renderer, FirstRenderClearsTheCanvasAndLaterOnesOnlyCopy) {
    TRkPtr<CSpyElement> element = Put(0, {1, 1, 3, 2}, 0xFF102030);
    TRkPtr<CDbRenderer> renderer = MakeRenderer();
    // The new off-screen image is opaque white; the pass clears it.
    EXPECT_EQ(renderer->GetDrawContext()->GetImage()->GetPixel(7, 5), 0xFFFFFFFFu);
    ASSERT_TRUE(RenderAll(*renderer, 0));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // The element covers columns 1 and 2 of row 1; the remaining 46 pixels must show the
            // canvas colour.
            const bool inside = x >= 1 && x < 3 && y == 1;
            EXPECT_EQ(m_block[size_t(y) * 8 + size_t(x)], inside ? 0xFF102030u : kCanvasColour) << x << ", " << y;
        }
    EXPECT_EQ(m_log.size(), 1u);
    // Whatever the render did to the wait cursor must be undone by the time it returns.
    EXPECT_EQ(platform::GetWaitCursorDepth(), 0);

    // Nothing is out of date: no drawing, true, and the block filled.
    EXPECT_TRUE(RenderAll(*renderer, 0));
    // Still the one draw of the first render, as the log was not cleared in between.
    EXPECT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_block[8 + 1], 0xFF102030u);
    EXPECT_EQ(m_block[0], kCanvasColour);

    // Invalidating the element redraws its bounds grown by 1 only.
    renderer->GetDrawContext()->GetImage()->FillRect({0, 0, 8, 6}, 0xFF000000, 1);
    renderer->Invalidate(element.Get(), nullptr);
    // The element's rectangle {1, 1, 3, 2} grown by 1 on each side is {0, 0, 4, 3}. The image was
    // just painted black directly, so cleared pixels can be told from pixels the pass left alone.
    const FRect invalid = renderer->GetDrawContext()->GetInvalidRect();
    EXPECT_EQ(invalid.left, 0.0f);
    EXPECT_EQ(invalid.top, 0.0f);
    EXPECT_EQ(invalid.right, 4.0f);
    EXPECT_EQ(invalid.bottom, 3.0f);
    EXPECT_TRUE(RenderAll(*renderer, 0));
    EXPECT_EQ(m_log.size(), 2u);
    EXPECT_EQ(m_block[0], kCanvasColour) << "inside the grown bounds: cleared";
    // (3, 2) is the last pixel inside {0, 0, 4, 3}, and (4, 3), checked next, is the first one
    // diagonally outside.
    EXPECT_EQ(m_block[2 * 8 + 3], kCanvasColour);
    EXPECT_EQ(m_block[3 * 8 + 4], 0xFF000000u) << "outside: left as it was";
}

TEST_F(Renderer, CancelledFullRenderStopsUntilInvalidated) {
    Put(0, {0, 0, 2, 2}, 0xFF102030);
    TRkPtr<CDbRenderer> renderer = MakeRenderer();
    platform::UiHooks hooks;
    // Escape is pending from the first poll on, so the pass ends before an element is drawn.
    hooks.peekPendingEvent = EscapePending;
    platform::SetUiHooks(hooks);

    EXPECT_FALSE(RenderAll(*renderer, 0));
    EXPECT_TRUE(renderer->IsStopped());
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(m_block[0], kCanvasColour) << "cleared before the first poll, then copied as it stands";
    EXPECT_EQ(m_collector->GetCount(), 0) << "a cancellation is not reported";
    EXPECT_EQ(platform::GetWaitCursorDepth(), 0);

    // Takes the pending key away. What follows therefore draws nothing because the renderer is
    // stopped, not because it is cancelled again.
    platform::SetUiHooks(platform::UiHooks());
    // After a cancellation, stopped renders still return true; after a failure they return false,
    // as FailedFullRendersStopAndAreReported checks.
    EXPECT_TRUE(RenderAll(*renderer, 0));
    EXPECT_TRUE(RenderAll(*renderer, 0, false));
    EXPECT_TRUE(m_log.empty()) << "stopped: nothing is drawn";

    // With neither an element nor a rectangle given, this lifts the stop and makes the element due
    // for drawing again.
    renderer->Invalidate(nullptr, nullptr);
    EXPECT_FALSE(renderer->IsStopped());
    EXPECT_TRUE(RenderAll(*renderer, 0));
    EXPECT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_block[0], 0xFF102030u);
}

TEST_F(Renderer, InterruptedFullRenderIsSetAsideAndResumedWithoutClearing) {
    TRkPtr<CSpyElement> a = Put(0, {0, 0, 2, 2}, 0xFF111111);
    TRkPtr<CSpyElement> b = Put(0, {4, 0, 6, 2}, 0xFF222222);
    TRkPtr<CDbRenderer> renderer = MakeRenderer();
    // Poll 0 comes before the first element and poll 1 before the second, so exactly one element
    // is drawn.
    CInterruptingProgress progress(1);
    renderer->SetProgressIndicator(&progress);

    EXPECT_FALSE(RenderAll(*renderer, 0));
    ASSERT_EQ(m_log.size(), 1u);
    // The test does not assume which element of a cel is drawn first; it works that out from the
    // log. Block indices 0 and 4 are the top left pixels of a and b.
    const bool aFirst = m_log[0].element == a.Get();
    EXPECT_TRUE(renderer->IsResumePending());
    // This is the difference from a cancellation: an interrupted render stays resumable and needs
    // no Invalidate to go on.
    EXPECT_FALSE(renderer->IsStopped());
    EXPECT_EQ(m_block[aFirst ? 0 : 4], aFirst ? 0xFF111111u : 0xFF222222u) << "what was drawn is shown";
    EXPECT_EQ(m_block[aFirst ? 4 : 0], kCanvasColour);
    EXPECT_EQ(m_collector->GetCount(), 0);
    EXPECT_EQ(renderer->GetDrawContext()->GetInvalidRect().left, kEmptyFRect.left) << "the area is set aside";

    // A render that is not full finds nothing out of date meanwhile.
    EXPECT_TRUE(RenderAll(*renderer, 0, false));
    // The unfinished work waits for the next full render; this one neither draws it nor discards
    // it.
    EXPECT_EQ(m_log.size(), 1u);

    // A pixel no element covers shows whether the resumed pass clears.
    renderer->GetDrawContext()->GetImage()->FillRect({7, 5, 8, 6}, 0xFF0000FF, 1);
    EXPECT_TRUE(RenderAll(*renderer, 0));
    EXPECT_EQ(m_block[0], 0xFF111111u);
    EXPECT_EQ(m_block[4], 0xFF222222u);
    // 5 * 8 + 7 = 47 is the bottom right pixel. Clearing here would also have wiped the element
    // drawn before the interruption, which is not drawn twice.
    EXPECT_EQ(m_block[5 * 8 + 7], 0xFF0000FFu) << "a resumed pass does not clear";
    EXPECT_FALSE(renderer->IsResumePending());
    EXPECT_EQ(renderer->GetDrawContext()->GetInvalidRect().left, kEmptyFRect.left);
}

// The spy elements count draws: the resumed pass skips every element up to
// and including the last one the interrupted pass drew.
TEST_F(Renderer, ResumedPassDrawsOnlyWhatTheInterruptedOneDidNot) {
    TRkPtr<CSpyElement> a = Put(1, {0, 0, 2, 2}, 0xFF111111);
    TRkPtr<CSpyElement> b = Put(1, {4, 0, 6, 2}, 0xFF222222);
    // Frame 1 is drawn first and frame 0 after it as a before-frame, so the interruption at poll 1
    // falls between the two elements of frame 1.
    m_root->SetOnionSkinRange(1, 0);
    TRkPtr<CSpyElement> before = Put(0, {2, 4, 3, 5}, 0xFF333333);
    TRkPtr<CDbRenderer> renderer = MakeRenderer();
    CInterruptingProgress progress(1);
    renderer->SetProgressIndicator(&progress);

    EXPECT_FALSE(RenderAll(*renderer, 1));
    ASSERT_EQ(m_log.size(), 1u);
    const CDbElement* drawn = m_log[0].element;
    // The renderer remembers the last element drawn as the point to continue from.
    EXPECT_EQ(renderer->GetResumeElement().Get(), drawn);

    EXPECT_TRUE(RenderAll(*renderer, 1));
    // Entry 0 is from the interrupted pass, entries 1 and 2 from the resumed one: the other
    // element of frame 1, then that of frame 0.
    ASSERT_EQ(m_log.size(), 3u);
    EXPECT_EQ(m_log[1].element, drawn == a.Get() ? static_cast<CDbElement*>(b.Get()) : a.Get());
    EXPECT_EQ(m_log[2].element, before.Get()) << "the frames after the interruption are drawn too";
    EXPECT_EQ(m_block[0], 0xFF111111u);
    EXPECT_EQ(m_block[4], 0xFF222222u);
    EXPECT_EQ(renderer->GetResumeElement().Get(), nullptr);
}

TEST_F(Renderer, InterruptionBeforeAnyDrawResumesWithEveryElement) {
    Put(0, {0, 0, 2, 2}, 0xFF111111);
    TRkPtr<CDbRenderer> renderer = MakeRenderer();
    CInterruptingProgress progress(0);
    renderer->SetProgressIndicator(&progress);
    EXPECT_FALSE(RenderAll(*renderer, 0));
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(renderer->IsResumePending());
    // A pending resume with no resume element means that nothing was drawn yet. The two states
    // must be read separately, since a null element alone does not mean that the pass was
    // finished.
    EXPECT_EQ(renderer->GetResumeElement().Get(), nullptr);
    EXPECT_TRUE(RenderAll(*renderer, 0));
    EXPECT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_block[0], 0xFF111111u);
}

TEST_F(Renderer, FailedFullRendersStopAndAreReported) {
    struct Case {
        const char* why;
        std::function<void()> fault;
        const char16_t* detail;
    };
    const Case cases[] = {
        {"an error of the family", [] { throw EBadParam(); }, u"Drawing the document"},
        {"any other exception", [] { throw std::runtime_error("boom"); }, u"Something unexpected"},
    };
    TRkPtr<CSpyElement> element = Put(0, {0, 0, 2, 2}, 0xFF102030);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        m_collector->Clear();
        m_log.clear();
        element->beforeDraw = c.fault;
        // A renderer that has failed stays stopped, so a case needs a new one to reach its own
        // fault.
        TRkPtr<CDbRenderer> renderer = MakeRenderer();

        EXPECT_FALSE(RenderAll(*renderer, 0));
        EXPECT_TRUE(renderer->IsStopped());
        ASSERT_EQ(m_collector->GetCount(), 1);
        // Asserted rather than expected, because the next line dereferences it.
        ASSERT_TRUE(m_collector->GetEntry(0).detail);
        EXPECT_EQ(m_collector->GetEntry(0).detail->View(), c.detail);
        // Stopped by a failure: later renders draw nothing, report nothing
        // more, and do not claim success.
        element->beforeDraw = nullptr;
        m_log.clear();
        // The hook is gone and a draw would succeed now, so false comes from the stop that the
        // failure left behind.
        EXPECT_FALSE(RenderAll(*renderer, 0));
        EXPECT_TRUE(m_log.empty());
        EXPECT_EQ(m_collector->GetCount(), 1);
        renderer->Invalidate(nullptr, nullptr);
        EXPECT_TRUE(RenderAll(*renderer, 0));
        EXPECT_EQ(m_log.size(), 1u);
    }
    EXPECT_EQ(platform::GetWaitCursorDepth(), 0);
}

TEST_F(Renderer, FailedRenderThatIsNotFullChangesNothing) {
    TRkPtr<CSpyElement> element = Put(0, {0, 0, 2, 2}, 0xFF102030);
    int32_t failures = 1;
    // The counter makes just the first draw throw: it goes from 1 to 0 there, and the second draw
    // finds 0 and goes through.
    element->beforeDraw = [&failures] {
        if (failures-- > 0)
            throw EBadParam();
    };
    TRkPtr<CDbRenderer> renderer = MakeRenderer();
    EXPECT_FALSE(RenderAll(*renderer, 0, false));
    EXPECT_FALSE(renderer->IsStopped());
    EXPECT_EQ(m_collector->GetCount(), 0);
    // 8 is the right edge of the canvas. Because the area is kept, the next render can try again
    // without an Invalidate.
    EXPECT_EQ(renderer->GetDrawContext()->GetInvalidRect().right, 8.0f) << "the area stays out of date";
    EXPECT_TRUE(RenderAll(*renderer, 0, false));
    // The failed attempt threw before it was logged, so one entry stands for the successful retry.
    EXPECT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_block[0], 0xFF102030u);
}

TEST_F(Renderer, ProgressIsAnnouncedAtMostOncePerInterval) {
    Put(0, {0, 0, 2, 2}, 0xFF111111);
    Put(0, {4, 0, 6, 2}, 0xFF222222);
    TRkPtr<CAreaCounter> observer = CAreaCounter::Create();
    struct Case {
        uint32_t interval;
        size_t announcements;
    };
    // Two elements polled once each; an interval no pass reaches announces
    // nothing, an interval of 0 on every poll.
    for (const Case c : {Case{0xFFFFFFFF, 0}, Case{0, 2}}) {
        SCOPED_TRACE(c.interval);
        TRkPtr<CDbRenderer> renderer = MakeRenderer();
        // The observer reads the announced rectangle from the renderer class while it is being
        // notified; the message itself carries no area.
        renderer->AddObserver(CDbRenderer::kAreaMessageId, observer);
        renderer->SetProgressInterval(c.interval);
        observer->areas.clear();
        ASSERT_TRUE(RenderAll(*renderer, 0));
        ASSERT_EQ(observer->areas.size(), c.announcements);
        for (const FRect& area : observer->areas) {
            // An announced area reaches the right and bottom edges of the canvas, even though the
            // two elements cover little of it.
            EXPECT_EQ(area.right, 8.0f);
            EXPECT_EQ(area.bottom, 6.0f);
        }
    }
}

// An empty canvas would otherwise be normalised into the square between its
// sentinel corners (-32000 to 32000, 4.1e9 pixels) and refused as too large.
TEST_F(Renderer, AnEmptyCanvasOrNoRootGivesNoOffScreenImage) {
    Put(0, {0, 0, 2, 2}, 0xFF111111);
    // Left and right are both 3, so the width is 0 although the height is 3. This is empty without
    // being the sentinel rectangle.
    const FRect noPixel = {3.0f, 2.0f, 3.0f, 5.0f};
    const struct {
        const char* why;
        bool withRoot;
        FRect canvas;
    } kCases[] = {{"no root", false, kCanvas}, {"empty canvas", true, kEmptyFRect}, {"no whole pixel", true, noPixel}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // Set before the renderer is created, which takes its image size from the root's canvas.
        m_root->SetCanvasRect(c.canvas);
        TRkPtr<CDbRenderer> renderer;
        ASSERT_NO_THROW(renderer = CDbRenderer::Create(c.withRoot ? m_root : nullptr, nullptr));
        EXPECT_EQ(renderer->GetDrawContext(), nullptr);
        const FRect area = {0, 0, 4, 4};
        // Invalidating must work without an image as well; the area has nothing to apply to.
        renderer->Invalidate(nullptr, &area);
        EXPECT_TRUE(RenderAll(*renderer, 0));
        // With no image there is nothing to copy, so the block keeps its filler even though the
        // render returned true.
        EXPECT_EQ(m_block, std::vector<uint32_t>(48, kUntouched));
        EXPECT_TRUE(m_log.empty());

        // A real canvas later brings the image back: opaque white until the
        // pass clears it with the canvas colour (a root-less renderer has
        // nothing to draw, so the white stays).
        renderer->ResetCanvas(kCanvas);
        ASSERT_NE(renderer->GetDrawContext(), nullptr);
        EXPECT_TRUE(RenderAll(*renderer, 0));
        // Index 47 is pixel (7, 5), which the element does not cover.
        EXPECT_EQ(m_block[47], c.withRoot ? kCanvasColour : 0xFFFFFFFFu);
        // The cases with a root have just drawn the element, and the next case expects an empty
        // log.
        m_log.clear();
    }
}

TEST_F(Renderer, BadZoomPassesOutAfterThePass) {
    Put(0, {0, 0, 2, 2}, 0xFF111111);
    TRkPtr<CDbRenderer> renderer = MakeRenderer();
    std::vector<uint32_t> block(4, kUntouched);
    // The bad zoom surfaces when the result is to be copied, after the element was drawn. The
    // exception reaches the caller instead of turning into a false result, and the block of 2 by 2
    // pixels stays unwritten.
    EXPECT_THROW(renderer->Render(0, {0, 0, 2, 2}, 0.0, block.data(), 8, true), EBadParam);
    EXPECT_EQ(m_log.size(), 1u);
    EXPECT_EQ(block[0], kUntouched);
}

}  // namespace

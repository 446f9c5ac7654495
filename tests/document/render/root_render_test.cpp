/*
 * Checks how CDbRootElem draws a frame: which layers and elements take part, in what order, with
 * which frame index and shared-layer flag, and when the hotspots and the colour overlay follow.
 * Logged elements and instances are placed in the cels of a new root and append to the fixture's
 * log, while pixels land in a small white target image handed over in a CRenderParams record. A
 * test renders and then reads the log, the target and sometimes the record itself. The overlay
 * tests need both a mask on the root and published preferences, and blending needs its tables
 * built first.
 */
#include "document/root_elem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "document/current_document.h"
#include "document/pick_info.h"
#include "document/render_fakes.h"
#include "document/root_fakes.h"
#include "framework/code_of.h"
#include "framework/prefs/prefs.h"
#include "raster/blend_pixel_evaluator.h"
#include "raster/compositing_tables.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
// The logged elements cover just pixel (1, 1) of this area, so pixel (0, 0) shows the background
// or the overlay and nothing else.
constexpr IRect kTarget = {0, 0, 4, 4};

// What one element was drawn with.
struct DrawRecord {
    const CDbElement* element;
    int32_t frame;
    // 1 when the layer holds one cel for all frames, 0 when it has a cel per frame.
    uint8_t sharedLayer;
};

// A solid element that logs its draws, with the frame and shared-layer flag
// of the pass.
class CLoggedElement final : public CSolidElement {
public:
    static TRkPtr<CLoggedElement> Create(std::vector<DrawRecord>* log) {
        return RkAdopt(new (std::nothrow) CLoggedElement(log));
    }
    void Render(CRenderParams& params) override {
        // Logged before the base draw, so the order of the log is the order in which the root
        // called the elements.
        m_log->push_back({this, params.frameIndex, params.sharedLayer});
        CSolidElement::Render(params);
    }

private:
    explicit CLoggedElement(std::vector<DrawRecord>* log) : CSolidElement({1, 1, 2, 2}, 0xFF000000), m_log(log) {}
    std::vector<DrawRecord>* m_log;
};

// An animation instance that logs its draws; its bounds meet the target so
// a cel draws it.
class CLoggedInstance final : public CDbAlias {
public:
    static TRkPtr<CLoggedInstance> Create(std::vector<DrawRecord>* log) {
        return RkAdopt(new (std::nothrow) CLoggedInstance(log));
    }
    // The animation kind sets this apart from the plain logged element. It has no master and no
    // frames of its own, and its other overrides do nothing beyond what the logs and the bounds
    // need.
    int32_t GetKind() const override { return kAnimation; }
    TRkPtr<CUniqueName> GetMasterName() const override { return nullptr; }
    void UnbindMaster() override {}
    bool SetMaster(TRkPtr<CDbMaster>, CDbDatabase*, bool, bool) override { return true; }
    void GetInstanceSettings(int32_t*, FPoint*, int32_t*, double*, uint8_t*, uint8_t*) const override {}
    void SetInstanceSettings(int32_t, const FPoint*, int32_t, double, uint8_t, uint8_t) override {}
    int32_t GetMasterFrameCount() const override { return 0; }
    void GetHotspots(IVector&) override {}
    void GetFrameBounds(FRect&, int32_t) override {}
    // Hotspot calls go to their own list, so they do not show up among the draws.
    void DrawHotspots(CRenderParams& params) override { hotspotFrames.push_back(params.frameIndex); }
    void GetBounds(int32_t, FRect& rect) override { rect = {1, 1, 2, 2}; }
    // Logs without painting, so the target's pixels are not affected by the instance.
    void Render(CRenderParams& params) override { m_log->push_back({this, params.frameIndex, params.sharedLayer}); }
    std::vector<int32_t> hotspotFrames;

private:
    explicit CLoggedInstance(std::vector<DrawRecord>* log) : m_log(log) {}
    std::vector<DrawRecord>* m_log;
};

class RootRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UCompositing::InitTables(); }
    void SetUp() override {
        m_root = MakeRoot(m_strings);
        m_target = CDbImage::Create(kTarget, kWhite);
    }
    void TearDown() override {
        // Live preferences and document dictionaries are process-wide; clearing them keeps one
        // test's overlay settings out of the next.
        UPrefs::SetLivePrefs(nullptr);
        UDbEngine::SetDocDicts(nullptr, nullptr);
    }

    TRkPtr<CLoggedElement> PutLogged(int32_t layer, int32_t frame) {
        TRkPtr<CLoggedElement> element = CLoggedElement::Create(&m_log);
        Put(*CelOf(*m_root, layer, frame), element);
        return element;
    }
    // Takes the target current at the time of the call. A test that replaces m_target must ask for
    // a new record, or it would go on drawing into the old image.
    CRenderParams Params() const { return MakeParams(m_target, kTarget); }
    // Keeps just the identity and order of the draws; frame and flag are checked on m_log itself.
    std::vector<const CDbElement*> Drawn() const {
        std::vector<const CDbElement*> drawn;
        for (const DrawRecord& record : m_log)
            drawn.push_back(record.element);
        return drawn;
    }
    bool WasDrawn(const CDbElement* element) const {
        const std::vector<const CDbElement*> drawn = Drawn();
        return std::find(drawn.begin(), drawn.end(), element) != drawn.end();
    }
    // Overlay preferences; a null opacity leaves the key out.
    void Publish(const int32_t* opacity) {
        // Starts from an empty preference object, so leaving the opacity out really means a
        // missing key and not an older value.
        TRkPtr<CRkPrefs> prefs = CRkPrefs::Create();
        prefs->SetColorByName(u"SelectiveJPEGColor", 0xFFFF0080);
        if (opacity)
            prefs->SetLongByName(u"SelectiveJPEGOpacity", *opacity);
        UPrefs::SetLivePrefs(prefs);
    }
    // At 255 over the whole target the mask lets the overlay through everywhere, and the opacity
    // preference alone decides its strength.
    void SetFullMask() { m_root->SetSelectiveJpegMask(CDbMask::Create(kTarget, 255)); }

    CRootStrings m_strings;
    TRkPtr<CDbRootElem> m_root;
    TRkPtr<CDbImage> m_target;
    std::vector<DrawRecord> m_log;
};

TEST_F(RootRender, TheWebLayerIsDrawnOnlyWithWebAndWithTheSharedFlag) {
    TRkPtr<CLoggedElement> normal = PutLogged(0, 0);
    TRkPtr<CLoggedElement> web = PutLogged(1, 0);
    CRenderParams params = Params();
    // 5 differs from the frame drawn, so the test can tell whether the root overwrites the
    // caller's value.
    params.frameIndex = 5;

    m_root->RenderFrame(params, 0, false);
    EXPECT_EQ(Drawn(), std::vector<const CDbElement*>{normal.Get()});
    m_log.clear();
    m_root->RenderFrame(params, 0, true);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    ASSERT_EQ(Drawn(), (std::vector<const CDbElement*>{normal.Get(), web.Get()}));
    EXPECT_EQ(m_log[0].sharedLayer, 0);
    EXPECT_EQ(m_log[1].sharedLayer, 1);
    EXPECT_EQ(m_log[0].frame, 0);
    // The root drew with a copy: the caller's record is as it was.
    EXPECT_EQ(params.frameIndex, 5);
    EXPECT_EQ(params.sharedLayer, 0);
}

TEST_F(RootRender, OnlyAStoredOneDrawsALayerAsPerFrame) {
    // A stored value other than 1 holds one cel for all frames, so its
    // elements learn that their layer is shared.
    const struct { uint32_t stored; uint8_t wantShared; } kCases[] = {{0, 1}, {1, 0}, {2, 1}, {0xFFFFFFFF, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored);
        // A new root for each case, so that the layer added by the previous one is not drawn as
        // well.
        m_root = MakeRoot(m_strings);
        TRkPtr<CDbLayer> layer = CDbLayer::Create(nullptr, 1, c.stored);
        m_root->AddLayer(layer);
        TRkPtr<CLoggedElement> element = CLoggedElement::Create(&m_log);
        Put(*layer->GetCel(0), element);
        m_log.clear();
        m_root->RenderFrame(Params(), 0, false);
        ASSERT_EQ(Drawn(), std::vector<const CDbElement*>{element.Get()});
        // The flag is not a plain truth test of the stored value: 2 and 0xFFFFFFFF are non-zero
        // and still give a shared layer, as 0 does.
        EXPECT_EQ(m_log[0].sharedLayer, c.wantShared);
    }
}

TEST_F(RootRender, LayersAreDrawnBottomUpWhereVisibleInTheFrame) {
    m_root->SetFrameCount(2);
    CDbLayer& normal = *m_root->GetLayerAt(0);
    TRkPtr<CLoggedElement> lower = PutLogged(0, 1);
    TRkPtr<CDbLayer> upper = CDbLayer::Create(nullptr, 1, true);
    m_root->AddLayer(upper);
    // The added layer stands at index 1, directly above the normal one, so this puts the element
    // in its cel for frame 1.
    TRkPtr<CLoggedElement> top = PutLogged(1, 1);
    // Hides the layer in frame 0, which must not matter while frame 1 is drawn.
    normal.SetVisibleInFrame(0, 0);

    m_root->RenderFrame(Params(), 1, false);
    EXPECT_EQ(Drawn(), (std::vector<const CDbElement*>{lower.Get(), top.Get()}));
    m_log.clear();
    normal.SetVisibleInFrame(1, 0);
    m_root->RenderFrame(Params(), 1, false);
    EXPECT_EQ(Drawn(), std::vector<const CDbElement*>{top.Get()});
}

TEST_F(RootRender, WithoutAWebLayerDrawingWithWebIsAnInternalError) {
    // Two plain layers replace the root's own, which leaves it without a web layer.
    TRkPtr<IVector> layers = CVector::CreateEmpty();
    layers->Append(CDbLayer::Create(nullptr, 1, true));
    layers->Append(CDbLayer::Create(nullptr, 1, true));
    m_root->SetLayers(layers);
    m_root->SetFrameCount(1);
    PutLogged(0, 0);
    EXPECT_EQ(CodeOf([&] { m_root->RenderFrame(Params(), 0, true); }), EInternalError::kCode);
    // The missing layer is noticed before any element is drawn, so the failed call leaves no
    // half-drawn frame.
    EXPECT_TRUE(m_log.empty());
    m_root->RenderFrame(Params(), 0, false);
    EXPECT_EQ(m_log.size(), 1u);
}

// The overlay's opacity is the preference held to 0..255; the expected
// pixels come from the one-pixel compositing model.
TEST_F(RootRender, TheSelectiveJpegOverlayBlendsThePreferenceColour) {
    SetFullMask();
    // 300 is cut to 255 and -5 raised to 0. A missing preference also counts as 0, which leaves
    // the target white.
    constexpr struct {
        bool present;
        int32_t opacity;
        uint8_t used;
    } kCases[] = {{true, 64, 64}, {true, 300, 255}, {true, -5, 0}, {false, 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.opacity);
        SCOPED_TRACE(c.present);
        // Blending builds on what is there, so each case needs a white target again.
        m_target = CDbImage::Create(kTarget, kWhite);
        Publish(c.present ? &c.opacity : nullptr);
        m_root->RenderFrame(Params(), 0, true);
        UBlendModel::PixelCase pixel;
        pixel.mode = 0;
        pixel.hasMask = true;
        pixel.mask = 255;
        pixel.source = 0xFFFF0080;
        pixel.destination = kWhite;
        pixel.opacity = c.used;
        pixel.constantSource = false;
        const uint32_t want = UBlendModel::Evaluate(pixel);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(m_target->GetPixel(x, y), want) << x << "," << y;
    }
    // By hand at 64: green 255 - 255 * 64 / 255 = 191, blue 255 - 127 * 64 /
    // 255 = 223.1, each within one step of the model's rounding.
    m_target = CDbImage::Create(kTarget, kWhite);
    const int32_t opacity = 64;
    Publish(&opacity);
    m_root->RenderFrame(Params(), 0, true);
    const uint32_t got = m_target->GetPixel(0, 0);
    // Alpha and red are 0xFF in both the white target and the overlay colour, so blending leaves
    // the upper 16 bits exact; green and blue are allowed one step.
    EXPECT_EQ(got >> 16, 0xFFFFu);
    EXPECT_LE(std::abs(int32_t((got >> 8) & 0xFF) - 191), 1);
    EXPECT_LE(std::abs(int32_t(got & 0xFF) - 223), 1);
}

TEST_F(RootRender, NoOverlayWithoutWebOrMaskOrOverAnEmptyTarget) {
    const int32_t opacity = 255;
    Publish(&opacity);
    // The preferences are ready but no mask is set yet, so there is nothing to overlay.
    m_root->RenderFrame(Params(), 0, true);
    EXPECT_EQ(m_target->GetPixel(0, 0), kWhite);
    SetFullMask();
    m_root->RenderFrame(Params(), 0, false);
    EXPECT_EQ(m_target->GetPixel(0, 0), kWhite);
    // Left equals right and top equals bottom, so the area holds no pixel.
    CRenderParams empty = MakeParams(m_target, {2, 2, 2, 2});
    m_root->RenderFrame(empty, 0, true);
    EXPECT_EQ(m_target->GetPixel(2, 2), kWhite);
    // With web, mask and a real area together the overlay appears. This shows that the white
    // results above came from the condition left out and not from a faulty setup.
    m_root->RenderFrame(Params(), 0, true);
    EXPECT_EQ(m_target->GetPixel(0, 0), 0xFFFF0080u);
}

// The web layer is drawn by its visibility in the drawn frame, but the
// hotspots and the overlay follow its visibility in frame 0.
TEST_F(RootRender, HotspotsAndOverlayFollowTheWebLayerInFrameZero) {
    m_root->SetFrameCount(2);
    TRkPtr<CUniqueName> name = NewUniqueName();
    m_root->SetMasters(CVector::CreateWithObject(MakeMaster(*m_root, name)));
    TRkPtr<CLoggedElement> web = PutLogged(1, 0);
    TRkPtr<CLoggedInstance> instance = CLoggedInstance::Create(&m_log);
    Put(*CelOf(*m_root, 0, 0), instance);
    CDbLayer& webLayer = *m_root->GetLayerAt(1);
    const int32_t opacity = 255;
    Publish(&opacity);
    SetFullMask();

    // Hidden in frame 0 but visible in frame 1: the web element is drawn in frame 1, while
    // hotspots and overlay stay away.
    webLayer.SetVisibleInFrame(0, 0);
    m_root->RenderFrame(Params(), 1, true);
    EXPECT_TRUE(WasDrawn(web.Get()));
    EXPECT_TRUE(instance->hotspotFrames.empty());
    EXPECT_EQ(m_target->GetPixel(0, 0), kWhite);

    m_log.clear();
    webLayer.SetVisibleInFrame(0, 1);
    // The reverse: the web layer is hidden in the frame drawn, so its element is left out, yet the
    // overlay is there because frame 0 shows it.
    webLayer.SetVisibleInFrame(1, 0);
    m_root->RenderFrame(Params(), 1, true);
    EXPECT_FALSE(WasDrawn(web.Get()));
    EXPECT_TRUE(instance->hotspotFrames.empty());
    EXPECT_EQ(m_target->GetPixel(0, 0), 0xFFFF0080u);

    // Visible in the frame drawn and in frame 0: hotspots after the web cel.
    m_target = CDbImage::Create(kTarget, kWhite);
    webLayer.SetVisibleInFrame(1, 1);
    m_root->RenderFrame(Params(), 0, true);
    EXPECT_EQ(instance->hotspotFrames, std::vector<int32_t>{0});
    m_root->RenderFrame(Params(), 0, false);
    // Still the one call from before: drawing without web adds no hotspots.
    EXPECT_EQ(instance->hotspotFrames.size(), 1u);
}

TEST_F(RootRender, AnInstanceIsOfferedToTheFramesOfItsLayerOnce) {
    m_root->SetFrameCount(5);
    m_root->SetMasters(CVector::CreateWithObject(MakeMaster(*m_root, NewUniqueName())));
    TRkPtr<CLoggedInstance> instance = CLoggedInstance::Create(&m_log);
    // Placed in frame 2 and then looked for in frame 4, whose own cel holds another element.
    Put(*CelOf(*m_root, 0, 2), instance);
    TRkPtr<CLoggedElement> fourth = PutLogged(0, 4);
    TRkPtr<CLoggedElement> web = PutLogged(1, 0);

    m_root->RenderFrame(Params(), 4, true);
    // The instance follows the layer's own cel and comes before the web layer.
    ASSERT_EQ(Drawn(), (std::vector<const CDbElement*>{fourth.Get(), instance.Get(), web.Get()}));
    // It is drawn with the index of the frame shown, 4, and not that of the cel it was placed in,
    // 2.
    EXPECT_EQ(m_log[1].frame, 4);
    m_log.clear();
    m_root->RenderFrame(Params(), 2, false);
    // In frame 2 the cel itself draws the instance, so it must not be offered a second time.
    EXPECT_EQ(Drawn(), std::vector<const CDbElement*>{instance.Get()});
}

TEST_F(RootRender, DrawingLeavesTheSelectionAsItWas) {
    // Finding the frame-dependent instances walks every cel; an inactive
    // mask it meets keeps its selection, as everything else does.
    m_root->SetFrameCount(3);
    m_root->SetMasters(CVector::CreateWithObject(MakeMaster(*m_root, NewUniqueName())));
    Put(*CelOf(*m_root, 0, 2), CLoggedInstance::Create(&m_log));
    // The mask logs elsewhere, so m_log holds just the masked element and the instance.
    std::vector<DrawRecord> maskLog;
    TRkPtr<CLoggedElement> mask = CLoggedElement::Create(&maskLog);
    TRkPtr<CLoggedElement> masked = PutLogged(0, 0);
    masked->SetMask(mask, 0, false);
    // Selected beforehand, so that a walk over the cels which cleared selections would show.
    mask->Select();
    CRenderParams params = Params();
    m_root->RenderFrame(params, 1, true);
    EXPECT_TRUE(mask->IsSelected());
    m_root->RenderFrameForExport(params, 1);
    EXPECT_TRUE(mask->IsSelected());
}

TEST_F(RootRender, PendingRecordsDrawOnlyForTheirLayerAndAnotherCel) {
    m_root->SetFrameCount(5);
    TRkPtr<CDbLayer> layer = m_root->GetLayerAt(0);
    TRkPtr<CLoggedElement> instance = CLoggedElement::Create(&m_log);
    TRkPtr<IVector> pending = CVector::CreateEmpty();
    // The record ties the instance to layer 0 and to the cel of frame 2; the calls below vary one
    // of these at a time.
    pending->Append(CPickInfo::Create(CelOf(*m_root, 0, 2), layer, 2, m_root)->PushLevel(instance));
    CRenderParams params = Params();
    // Same layer and another cel: the one call of the four that draws.
    CDbRootElem::RenderPendingInstances(pending.Get(), params, layer.Get(), CelOf(*m_root, 0, 4).Get());
    // The cel being drawn is the one that holds the instance, so it is skipped here to avoid a
    // second draw.
    CDbRootElem::RenderPendingInstances(pending.Get(), params, layer.Get(), CelOf(*m_root, 0, 2).Get());
    CDbRootElem::RenderPendingInstances(pending.Get(), params, m_root->GetLayerAt(1).Get(),
                                        CelOf(*m_root, 0, 4).Get());
    // A null list is accepted and draws nothing.
    CDbRootElem::RenderPendingInstances(nullptr, params, layer.Get(), CelOf(*m_root, 0, 4).Get());
    EXPECT_EQ(Drawn(), std::vector<const CDbElement*>{instance.Get()});
}

TEST_F(RootRender, ExportDrawsTheNormalLayersIntoTheCallersRecord) {
    m_root->SetFrameCount(2);
    TRkPtr<CLoggedElement> first = PutLogged(0, 0);
    TRkPtr<CLoggedElement> second = PutLogged(0, 1);
    PutLogged(1, 0);
    SetFullMask();
    const int32_t opacity = 255;
    // Mask and full opacity are in place, so a white pixel after the export shows that the overlay
    // is left out there.
    Publish(&opacity);
    CRenderParams params = Params();
    // A value the root would not choose itself, which shows that the caller's flag survives the
    // call.
    params.sharedLayer = 7;

    m_root->RenderFrameForExport(params, 1);
    EXPECT_EQ(Drawn(), std::vector<const CDbElement*>{second.Get()});
    // Unlike RenderFrame, which works on a copy, the export leaves the frame index in the caller's
    // record.
    EXPECT_EQ(params.frameIndex, 1);
    EXPECT_EQ(params.sharedLayer, 7);
    EXPECT_EQ(m_target->GetPixel(0, 0), kWhite);

    // At the frame count: frame 0's cels with the index asked.
    m_log.clear();
    // With two frames the valid indices are 0 and 1, so 2 is the first one past the end.
    m_root->RenderFrameForExport(params, 2);
    ASSERT_EQ(Drawn(), std::vector<const CDbElement*>{first.Get()});
    EXPECT_EQ(m_log[0].frame, 2);
    EXPECT_EQ(params.frameIndex, 2);
    m_log.clear();
    // Visibility is taken from frame 0 too in this case: hiding the layer there leaves nothing to
    // draw for index 2.
    m_root->GetLayerAt(0)->SetVisibleInFrame(0, 0);
    m_root->RenderFrameForExport(params, 2);
    EXPECT_TRUE(m_log.empty());
}

}  // namespace

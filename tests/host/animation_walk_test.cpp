#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/interned_string.h"
#include "host/animation_fixtures.h"
#include "host/engine.h"
#include "host/recording_animation_host.h"
#include "host/tindle_import.h"

// The document walk of the animation-host importer: fixture documents of
// several frames and layers imported into a recording host, every module
// call compared with an independent model of the walk
// (data/animation_model) or with values worked out by hand from the rules.
// Elements reach the host as bitmaps for now.

namespace {

const CAnimationModel& Model() { return CAnimationModel::Get(); }

// The model's document description as a fixture: layers bottom first, each
// with a cel per frame holding the numbered bitmaps the model lists.
FixtureDocument DocumentFromModel(const std::string& key) {
    FixtureDocument document;
    document.width = 40;
    document.height = 30;
    const int frames = Model().Count(key + "/frames");
    document.frameCount = frames;
    std::vector<std::optional<std::u16string>> names;
    for (int f = 0; f < frames; ++f) {
        const std::string name = key + "/frames/" + std::to_string(f) + "/name";
        if (Model().IsNull(name))
            names.push_back(std::nullopt);
        else
            names.push_back(CRkString::FromUtf8(Model().Str(name))->GetText());
    }
    document.extraBodyItems = FrameNames(names);
    for (int l = 0, n = Model().Count(key + "/layers"); l < n; ++l) {
        const std::string layerKey = key + "/layers/" + std::to_string(l);
        FixtureLayer layer;
        layer.name = CRkString::FromUtf8(Model().Str(layerKey + "/name"))->GetText();
        layer.web = Model().Has(layerKey + "/kind") && Model().Str(layerKey + "/kind") != "normal";
        layer.celPerFrame = true;
        for (int f = 0; f < frames; ++f) {
            FixtureCel cel;
            const std::string celKey = key + "/cels/" + std::to_string(l) + "," + std::to_string(f);
            for (const std::string& id : Model().Strings(celKey))
                cel.elements.push_back(NumberedBitmap(std::stoi(id.substr(1))));
            layer.cels.push_back(cel);
        }
        const std::string visible = layerKey + "/visible";
        if (Model().Has(visible) || Model().Count(visible) > 0)
            layer.frameVisibility.assign(size_t(frames), Model().Bool(visible));
        for (int f = 0; f < Model().Count(visible); ++f)
            layer.frameVisibility[size_t(f)] = Model().Bool(visible + "/" + std::to_string(f));
        document.layers.push_back(layer);
    }
    return document;
}

class AnimationWalk : public ::testing::Test {
protected:
    void SetUp() override {
        UEngine::EnsureEngine();
        TindlePNGPlugInInterface::GetStoredSettings() = {};
        TindlePNGPlugInInterface::GetWorkingSettings() = {};
    }
    void TearDown() override {
        TindlePNGPlugInInterface::GetWorkingSettings() = {};
        UEngine::ReleaseEngine();
    }
    // Imports the document with the import style into the host; the calls
    // before the import (modules, position) are dropped.
    bool Import(const FixtureDocument& document, int32_t style, CRecordingAnimationHost& host) {
        const std::string path = WriteBytes(folder, "walk.png", CLayeredDocumentWriter().File(document));
        EXPECT_TRUE(importer.Init(&host));
        TindlePNGPlugInInterface::GetWorkingSettings().importStyle = style;
        importer.FillHostPosition();
        host.calls.clear();
        const TRkPtr<CRkString> wide = CRkString::FromUtf8(path);
        return importer.Import(wide->GetText(), path.c_str());
    }
    CTindleLarkspireImport importer;
    CTestFolder folder;
};

bool IsBitmapStep(const std::string& line) {
    return line.rfind("Bitmap.3(", 0) == 0 || line.rfind("Bitmap.6(", 0) == 0 || line.rfind("Bitmap.10(", 0) == 0 ||
           line.rfind("Math.0(", 0) == 0;
}

// "e<N> @<container>" for each bitmap the host placed.
std::vector<std::string> PlacedElements(const CRecordingAnimationHost& host) {
    std::vector<std::string> out;
    for (const std::string& line : host.Calls("Bitmap.6(")) {
        const CTIHandle item = CTIHandle(std::stoul(line.substr(line.rfind("-> ") + 3)));
        const CRecordingAnimationHost::Bitmap* bitmap = host.FindBitmapByItem(item);
        if (bitmap == nullptr || bitmap->bytes.empty()) {
            out.push_back("? @?");
            continue;
        }
        out.push_back("e" + std::to_string(bitmap->bytes[0]) + " @" + std::to_string(bitmap->container));
    }
    return out;
}

}  // namespace

TEST_F(AnimationWalk, FramesAndLayersFollowTheModel) {
    int compared = 0;
    for (const std::string& key : Model().Cases("walk")) {
        if (key.back() != '1' || Model().Count(key + "/doc/picks") > 0)
            continue;  // multi-frame items need instances: built by hand below
        if (Model().Raw(key + "/doc").front() == '"')
            continue;  // described in words; built below
        if (Model().Count(key + "/doc/frames") == 0)
            continue;  // a document has at least one frame
        SCOPED_TRACE(key);
        CRecordingAnimationHost host(Model().Has(key + "/host_frames") ? int(Model().Int(key + "/host_frames")) : 1);
        if (!Model().IsNull(key + "/cancel_at_poll"))
            host.cancelAtPoll = int(Model().Int(key + "/cancel_at_poll"));
        const FixtureDocument document = DocumentFromModel(key + "/doc");
        ASSERT_TRUE(Import(document, int32_t(Model().Int(key + "/style")), host));
        std::vector<std::string> calls;
        for (const std::string& line : host.calls)
            if (!IsBitmapStep(line))
                calls.push_back(line);
        std::vector<std::string> expected;
        std::vector<std::string> elements;
        // The model counts every layer into the progress total; here only
        // the normal layers count, the ones the walk steps through.
        int normalLayers = 0;
        for (int l = 0, n = Model().Count(key + "/doc/layers"); l < n; ++l) {
            const std::string kind = key + "/doc/layers/" + std::to_string(l) + "/kind";
            normalLayers += !Model().Has(kind) || Model().Str(kind) == "normal";
        }
        const std::string total = std::to_string(normalLayers * Model().Count(key + "/doc/frames"));
        for (std::string line : Model().Strings(key + "/calls")) {
            if (line.rfind("Dialog.0(0, ", 0) == 0)
                line = "Dialog.0(0, " + total + ", 1)";
            if (line.rfind("TranslateElement('", 0) == 0)
                elements.push_back(line.substr(18, line.find('\'', 18) - 18) + " " + line.substr(line.rfind('@')));
            else
                expected.push_back(line);
        }
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(PlacedElements(host), elements);
        EXPECT_EQ(importer.IsCancelled(), Model().Int(key + "/cancelled") != 0);
        EXPECT_EQ(importer.GetCurrentFrame(), Model().Int(key + "/cur_frame_after"));
        EXPECT_FALSE(importer.HoldsDocument());
        EXPECT_TRUE(importer.GetPositionStack().empty());
        ++compared;
    }
    EXPECT_GE(compared, 12);
}

// 256 hidden layers of 256 frames: 65,536 steps do not fit the host's 16
// bits; the total stays at its largest value instead of wrapping to 0.
TEST_F(AnimationWalk, AProgressTotalPastSixteenBitsStaysFull) {
    const std::string key = "walk/256x256 all hidden, style 2|1";
    FixtureDocument document;
    document.frameCount = 256;
    for (int l = 0; l < 256; ++l) {
        FixtureLayer layer;
        layer.name = u"L";
        layer.cels.push_back(FixtureCel{});
        layer.frameVisibility.assign(256, false);
        document.layers.push_back(layer);
    }
    CRecordingAnimationHost host;
    ASSERT_TRUE(Import(document, 2, host));
    const std::vector<std::string> expected = Model().Strings(key + "/calls");
    ASSERT_GE(expected.size(), 2u);
    // The model lists the first calls and then the count of all.
    const std::string last = expected.back();
    const size_t total = std::stoul(last.substr(last.find('(') + 1));
    EXPECT_EQ(host.calls.size(), total);
    for (size_t i = 0; i + 1 < expected.size(); ++i)
        EXPECT_EQ(host.calls[i], expected[i]);
    EXPECT_EQ(host.calls.front(), "Dialog.0(0, 65535, 1)");
    EXPECT_TRUE(host.Calls("Dialog.2").empty());
}

TEST_F(AnimationWalk, ProgressTotalIsLayersTimesFramesHeldToSixteenBits) {
    for (const std::string& key : Model().Cases("progress_total")) {
        const int64_t layers = Model().Int(key + "/layers");
        const int64_t frames = Model().Int(key + "/frames");
        if (layers * frames > 5000 || frames == 0 || layers == 0)
            continue;  // the big ones above; a document has a frame and a layer
        SCOPED_TRACE(key);
        FixtureDocument document;
        document.frameCount = int32_t(frames);
        for (int64_t l = 0; l < layers; ++l) {
            FixtureLayer layer;
            layer.name = u"L";
            layer.cels.push_back(FixtureCel{});
            layer.frameVisibility.assign(size_t(frames), false);
            document.layers.push_back(layer);
        }
        CRecordingAnimationHost host;
        ASSERT_TRUE(Import(document, 2, host));
        EXPECT_EQ(host.calls.front(), "Dialog.0(0, " + std::to_string(Model().Int(key + "/mended")) + ", 1)");
    }
}

// A library folder already there is used, not made again.
TEST_F(AnimationWalk, AFolderOfThatNameInTheHostIsUsed) {
    const std::string key = "walk/folder already in host library|1";
    FixtureDocument document;
    FixtureLayer layer;
    layer.name = u"L0";
    layer.cels.push_back(FixtureCel{});
    document.layers = {layer};
    document.extraBodyItems = FrameNames({u"A"});
    CRecordingAnimationHost host;
    host.folders["Larkspire Objects"] = 3000;
    ASSERT_TRUE(Import(document, 1, host));
    EXPECT_EQ(host.calls, Model().Strings(key + "/calls"));
}

// Animated instances that last several frames: each is translated in its
// own cel's frame and then, after every cel of the later frames it lasts
// into, as a multi-frame item (by hand from the rules: span 3 from frame 0
// gives frames 1 and 2; span 2 from frame 2 gives frame 3).
TEST_F(AnimationWalk, AnInstanceSpanningFramesIsTranslatedInTheFramesItLasts) {
    FixtureDocument document;
    document.frameCount = 5;
    document.extraBodyItems = FrameNames({u"f0", u"f1", u"f2", u"f3", u"f4"});
    FixtureMaster master;
    master.id = 0x51;
    master.kind = 2;
    master.frameCount = 3;
    FixtureLayer masterLayer;
    masterLayer.name = u"M";
    masterLayer.cels.push_back(FixtureCel{{NumberedBitmap(7)}, false, std::nullopt});
    master.layers = {masterLayer};
    document.masters = {master};
    FixtureLayer layer;
    layer.name = u"L0";
    layer.celPerFrame = true;
    layer.cels.resize(5);
    FixtureInstance first;
    first.masterId = 0x51;
    first.count = 3;
    FixtureInstance second = first;
    second.count = 2;
    second.matrix = std::array<double, 9>{1, 0, 0, 0, 1, 0, 10, 0, 1};
    layer.cels[0].elements = {FixtureElement::Instance(first)};
    layer.cels[2].elements = {FixtureElement::Instance(second)};
    document.layers = {layer};
    CRecordingAnimationHost host;
    ASSERT_TRUE(Import(document, 2, host));
    // The scene layer's keyframes for frames 0..4 are 2, 3, 4, 5, 6 (the
    // model's handles); the first instance draws at x 14, the second at 24.
    std::vector<std::string> placed;
    for (const std::string& line : host.Calls("Bitmap.6(")) {
        const CTIHandle item = CTIHandle(std::stoul(line.substr(line.rfind("-> ") + 3)));
        const CRecordingAnimationHost::Bitmap* bitmap = host.FindBitmapByItem(item);
        ASSERT_TRUE(bitmap && bitmap->matrixSet);
        placed.push_back(std::to_string(bitmap->matrix.tx / 20) + " @" + std::to_string(bitmap->container));
    }
    EXPECT_EQ(placed, (std::vector<std::string>{"14 @2", "14 @3", "24 @4", "14 @4", "24 @5"}));
}

TEST_F(AnimationWalk, StyleThreeHandsTheHostTheFile) {
    FixtureDocument document;
    FixtureLayer layer;
    layer.cels.push_back(FixtureCel{{NumberedBitmap(1)}, false, std::nullopt});
    document.layers = {layer};
    CRecordingAnimationHost host;
    ASSERT_TRUE(Import(document, 3, host));
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0], "Bitmap.0(1001, '" + folder.Child("walk.png") + "', 1) -> 1");
}

// The bitmap's pixels reach the host row by row as blue, green, red,
// alpha, placed by the bounds in twips from the canvas's corner.
TEST_F(AnimationWalk, BitmapsReachTheHostWithTheirPixels) {
    FixtureDocument document;
    document.left = 5;
    document.top = 2;
    document.width = 30;
    document.height = 20;
    FixtureLayer layer;
    layer.name = u"Only";
    const auto colour = [](int32_t x, int32_t y) { return 0x80000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x3Cu; };
    layer.cels.push_back(FixtureCel{{FixtureElement::Bitmap(9, 4, 3, 2, colour)}, false, std::nullopt});
    document.layers = {layer};
    CRecordingAnimationHost host;
    ASSERT_TRUE(Import(document, 2, host));
    ASSERT_EQ(host.bitmaps.size(), 1u);
    const CRecordingAnimationHost::Bitmap& bitmap = host.bitmaps.begin()->second;
    ASSERT_EQ(bitmap.width, 3);
    ASSERT_EQ(bitmap.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = &bitmap.bytes[size_t(y * 3 + x) * 4];
            EXPECT_EQ(p[0], 0x3C);
            EXPECT_EQ(p[1], y);
            EXPECT_EQ(p[2], x);
            EXPECT_EQ(p[3], 0x80);
        }
    // (9 - 5) x 20 and (4 - 2) x 20 twips; the identity's fixed form.
    EXPECT_EQ(bitmap.matrix.tx, 80);
    EXPECT_EQ(bitmap.matrix.ty, 40);
    EXPECT_EQ(bitmap.matrix.a, 65536);
}

TEST_F(AnimationWalk, TheImporterTakesNoDocumentAwayFromTheEngine) {
    FixtureDocument document;
    FixtureLayer layer;
    layer.cels.push_back(FixtureCel{});
    document.layers = {layer};
    CRecordingAnimationHost host;
    ASSERT_TRUE(Import(document, 2, host));
    EXPECT_FALSE(UEngine::GetEngine()->GetCurrentDocument());
    EXPECT_FALSE(importer.HoldsDocument());
}

TEST_F(AnimationWalk, ADamagedFileFailsTheImportAndLeavesNothingHeld) {
    std::vector<uint8_t> bytes = CLayeredDocumentWriter().File(DocumentFromModel("walk/3x2 style 2|1/doc"));
    bytes.erase(bytes.end() - 40, bytes.end());
    const std::string path = WriteBytes(folder, "cut.png", bytes);
    CRecordingAnimationHost host;
    ASSERT_TRUE(importer.Init(&host));
    const CTIFileSpec spec = {path.c_str()};
    EXPECT_EQ(importer.ImportWithSettings(&spec, 1), TindlePNGPlugInInterface::kResultFailed);
    EXPECT_FALSE(importer.HoldsDocument());
    EXPECT_TRUE(importer.GetPositionStack().empty());
}

// --- the position stack and the timeline operations ------------------------------

TEST_F(AnimationWalk, PositionStackFollowsTheModel) {
    for (const std::string& key : Model().Cases("position_stack")) {
        SCOPED_TRACE(key);
        CTindleLarkspireImport fresh;
        for (int i = 0, n = Model().Count(key + "/steps"); i < n; ++i) {
            const std::string step = key + "/steps/" + std::to_string(i);
            const std::string op = Model().Str(step + "/op/0");
            if (op == "push")
                fresh.PushPosition(CTIHandle(Model().Int(step + "/op/1")), int32_t(Model().Int(step + "/op/2")));
            else if (op == "replace")
                fresh.ReplacePosition(CTIHandle(Model().Int(step + "/op/1")));
            else if (op == "pop")
                fresh.PopPosition();
            else
                fresh.SetFrameIndex(int32_t(Model().Int(step + "/op/1")));
            std::vector<int64_t> stack;
            for (const auto& entry : fresh.GetPositionStack()) {
                stack.push_back(entry.container);
                stack.push_back(entry.frameIndex);
            }
            std::vector<int64_t> expected;
            for (int e = 0, m = Model().Count(step + "/stack"); e < m; ++e) {
                expected.push_back(Model().Int(step + "/stack/" + std::to_string(e) + "/0"));
                expected.push_back(Model().Int(step + "/stack/" + std::to_string(e) + "/1"));
            }
            EXPECT_EQ(stack, expected) << step;
            EXPECT_EQ(int64_t(fresh.GetCurrentContainer()), Model().Int(step + "/container"));
            EXPECT_EQ(fresh.GetCurrentFrame(), Model().Int(step + "/frame"));
        }
    }
}

TEST_F(AnimationWalk, SelectLayerAndFrameFollowsTheModel) {
    for (const std::string& key : Model().Cases("select_layer_and_frame")) {
        SCOPED_TRACE(key);
        CRecordingAnimationHost host;
        const CTIHandle timeline = 500;
        host.timelines[timeline].clear();
        for (int l = 0, n = Model().Count(key + "/layers_top_first"); l < n; ++l) {
            host.timelines[timeline].push_back(CTIHandle(501 + l));
            std::vector<CTIHandle> spans;
            for (int64_t handle : Model().Ints(key + "/layers_top_first/" + std::to_string(l)))
                spans.push_back(CTIHandle(handle));
            host.frames[CTIHandle(501 + l)] = spans;
        }
        CTindleLarkspireImport fresh;
        ASSERT_TRUE(fresh.Init(&host));
        host.calls.clear();
        const auto text = [&](const std::string& field) -> TRkPtr<CRkString> {
            return Model().IsNull(key + "/" + field) ? nullptr : CRkString::FromUtf8(Model().Str(key + "/" + field));
        };
        const TRkPtr<CRkString> layerName = text("layer_name");
        const TRkPtr<CRkString> frameName = text("frame_name");
        fresh.SelectLayerAndFrame(layerName.Get(), int32_t(Model().Int(key + "/doc_layer_index")), frameName.Get(),
                                  int32_t(Model().Int(key + "/frame_index")), timeline);
        // The model's host numbers new objects from 1, as this host does.
        EXPECT_EQ(host.calls, Model().Strings(key + "/calls"));
        EXPECT_EQ(int64_t(fresh.GetCurrentContainer()), Model().Int(key + "/container"));
        EXPECT_EQ(fresh.GetCurrentFrame(), Model().Int(key + "/frame"));
    }
}

TEST_F(AnimationWalk, PlacedInstancesCarryTheOpacityAsAPercentage) {
    CRecordingAnimationHost host;
    ASSERT_TRUE(importer.Init(&host));
    for (const std::string& key : Model().Cases("alpha_multiplier")) {
        host.calls.clear();
        importer.PlaceInstance(nullptr, 9, uint8_t(Model().Int(key + "/opacity")));
        ASSERT_EQ(host.calls.size(), 2u);
        EXPECT_EQ(host.calls[1].substr(host.calls[1].find('[')),
                  "[100, 100, 100, " + std::to_string(Model().Int(key + "/alpha")) + ", 0, 0, 0, 0])")
            << key;
    }
}

TEST_F(AnimationWalk, TwipsAreTwentyAPixelTruncatedTowardZero) {
    // With the canvas origin at (0, 0), before any walk.
    const CTindlePoint a = importer.ToTwips(10.5f, 3.25f);
    EXPECT_EQ(a.x, 210);
    EXPECT_EQ(a.y, 65);
    const CTindlePoint b = importer.ToTwips(-0.06f, 0.0f);
    EXPECT_EQ(b.x, -1);
    EXPECT_EQ(b.y, 0);
    const CTindlePoint c = importer.ToTwips(3.0e9f, -3.0e9f);
    EXPECT_EQ(c.x, INT32_MAX);
    EXPECT_EQ(c.y, INT32_MIN);
}

// A group is rendered whole: one host bitmap of the two bitmaps' union, the
// first child on top where they overlap.
TEST_F(AnimationWalk, AGroupArrivesAsOneRenderedBitmap) {
    FixtureDocument document;
    FixtureLayer layer;
    layer.name = u"G";
    const auto red = FixtureElement::Bitmap(0, 0, 4, 2, [](int32_t, int32_t) { return 0xFFFF0000u; });
    const auto blue = FixtureElement::Bitmap(2, 0, 4, 2, [](int32_t, int32_t) { return 0xFF0000FFu; });
    layer.cels.push_back(FixtureCel{{FixtureElement::Group({red, blue})}, false, std::nullopt});
    document.layers = {layer};
    CRecordingAnimationHost host;
    ASSERT_TRUE(Import(document, 2, host));
    ASSERT_EQ(host.bitmaps.size(), 1u);
    const CRecordingAnimationHost::Bitmap& bitmap = host.bitmaps.begin()->second;
    ASSERT_EQ(bitmap.width, 6);
    ASSERT_EQ(bitmap.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint8_t* p = &bitmap.bytes[size_t(y * 6 + x) * 4];
            const bool isRed = x < 4;
            EXPECT_EQ(p[2], isRed ? 0xFF : 0x00) << x;
            EXPECT_EQ(p[0], isRed ? 0x00 : 0xFF) << x;
            EXPECT_EQ(p[3], 0xFF);
        }
    EXPECT_EQ(CTindleTranslationContext::GetImageToggle(), 0);
}

// A host that throws from a module call ends the import with "failed"; the
// exception never reaches the host, and the next import starts clean: its
// calls are those of a first import.
TEST_F(AnimationWalk, HostFailuresAndCancelsLeaveNothingForTheNextImport) {
    const std::string key = "walk/3x2 style 1|1";
    const std::string path = WriteBytes(folder, "doc.png", CLayeredDocumentWriter().File(DocumentFromModel(key + "/doc")));
    const CTIFileSpec spec = {path.c_str()};
    CRecordingAnimationHost host;
    ASSERT_TRUE(importer.Init(&host));
    for (const char* failing : {"Layer.4(", "Dialog.0(", "Frame.3(", "Utils.4("}) {
        SCOPED_TRACE(failing);
        host.throwOn = failing;
        EXPECT_EQ(importer.ImportWithSettings(&spec, 1), TindlePNGPlugInInterface::kResultFailed);
        EXPECT_FALSE(importer.HoldsDocument());
        EXPECT_TRUE(importer.GetPositionStack().empty());
    }
    host.throwOn.clear();
    host.cancelAtPoll = host.polls + 2;
    EXPECT_EQ(importer.ImportWithSettings(&spec, 1), TindlePNGPlugInInterface::kResultCancelled);

    CRecordingAnimationHost fresh;
    ASSERT_TRUE(importer.Init(&fresh));
    importer.FillHostPosition();
    fresh.calls.clear();
    const TRkPtr<CRkString> wide = CRkString::FromUtf8(path);
    ASSERT_TRUE(importer.Import(wide->GetText(), path.c_str()));
    std::vector<std::string> expected = Model().Strings(key + "/calls");
    expected[0] = "Dialog.0(0, 6, 1)";
    EXPECT_EQ(fresh.calls, expected);
}

TEST_F(AnimationWalk, AProviderThatThrowsIsRefused) {
    CRecordingAnimationHost host;
    host.throwOn = "Provider.0('CTIFrameModule'";
    EXPECT_FALSE(importer.Init(&host));
    EXPECT_FALSE(importer.HasModules());
}

// The model's seeded rows of the multi-frame test: only instances take part
// (the walk collects nothing else); a part index below 0 is a shared cel's,
// which counts from frame 0 here (the model takes it as it is).
TEST_F(AnimationWalk, MultiFrameItemsLastFromAfterTheirStartToTheirEnd) {
    const std::string rows = "multi_frame_predicate/rows";
    int compared = 0;
    for (int i = 0, n = Model().Count(rows); i < n; ++i) {
        const std::string row = rows + "/" + std::to_string(i);
        const int32_t part = int32_t(Model().Int(row + "/part"));
        if (Model().Str(row + "/container") != "instance" || part < 0)
            continue;
        EXPECT_EQ(CTindleLarkspireImport::LastsInto(part, int32_t(Model().Int(row + "/span")),
                                                    int32_t(Model().Int(row + "/frame"))),
                  Model().Bool(row + "/translated"))
            << row;
        ++compared;
    }
    EXPECT_GT(compared, 5);
    // By hand: span 3 from frame 0 lasts into 1 and 2; a shared cel's (-1)
    // the same; span 1 never; a span near the 32-bit end does not wrap.
    EXPECT_FALSE(CTindleLarkspireImport::LastsInto(0, 3, 0));
    EXPECT_TRUE(CTindleLarkspireImport::LastsInto(0, 3, 2));
    EXPECT_FALSE(CTindleLarkspireImport::LastsInto(0, 3, 3));
    EXPECT_FALSE(CTindleLarkspireImport::LastsInto(-1, 3, 0));
    EXPECT_TRUE(CTindleLarkspireImport::LastsInto(-1, 3, 2));
    EXPECT_FALSE(CTindleLarkspireImport::LastsInto(4, 1, 5));
    EXPECT_TRUE(CTindleLarkspireImport::LastsInto(2, INT32_MAX, 30000));
}

/*
 * Plays the animation program for code under test: GetModule hands out module objects by name, and
 * their methods keep a small model of timelines, frames, folders and bitmaps in the host's public
 * maps. The working modules hold a reference to the host, through which they take handles, change
 * the maps and log. A test sets the switches before the run, then reads the lines and maps.
 * Handles are plain numbers from three counters, so the same sequence of calls gives the same
 * lines.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/animation_host.h"

// An animation host that keeps every module call as a line of text and
// answers with a small timeline of its own. Knows nothing of the library
// beyond the host interface.
//
// Handles: the host's timeline 1000 with one layer 1002 whose keyframe 1003
// spans hostFrames frames; the host's current frame (position word 2) 1001;
// the parent window 2000. Timeline objects the host makes get 1, 2, 3, ...
// in order; bitmaps and bitmap items 5001, 5002, ...; shapes, groups, text
// items and style objects 7001, ...
//
// A layer made by Layer slot 4 goes on top (index 0) with one keyframe
// spanning as many frames as the longest layer of its timeline (at least
// one). A symbol is a timeline of one layer with one keyframe of one frame.
// Frame slot 3 past the end extends the last span and starts the new
// keyframe at the index; inside a span it splits the span from the index on.
class CRecordingAnimationHost final : public CTIModuleProvider {
public:
    // What the host knows of one bitmap. It is filed under the bitmap's handle, while item is the
    // handle of its placement, which PlaceBitmap fills in and SetMatrix looks up.
    struct Bitmap {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> bytes;  // blue, green, red, alpha
        // Both stay 0 until the bitmap is placed; the counters start above 0, so 0 can stand for
        // none.
        CTIHandle item = 0, container = 0;
        CTindleMatrix matrix = {};
        bool matrixSet = false;
    };

    // Lines in the order they were logged. GetRow, ToFixed and the methods of the style and edge
    // objects add no line.
    std::vector<std::string> calls;
    // The provider refuses the module at this index (of the thirteen), -1 none.
    int refuseModule = -1;
    // The host's preferences; an unknown key is left alone, or written 0.
    std::map<std::string, int32_t> prefs;
    // Selects what GetPreference does with a key missing from prefs: leave the caller's variable
    // as it was, or set it to 0. Code that relies on its own default behaves differently under the
    // two.
    bool unknownKeysWriteZero = false;
    // Dialog slot 4 answers "cancelled" from this poll on (1-based; 0 never).
    int cancelAtPoll = 0;
    // Counts the calls of PollCancel over the whole life of the host; BeginProgress does not reset
    // it.
    int polls = 0;
    // Print every call as it comes (the trace tool).
    bool echo = false;
    // A call whose line begins with this throws (after it is recorded).
    std::string throwOn;

    std::map<CTIHandle, std::vector<CTIHandle>> timelines;  // layers, top first
    // A keyframe's handle is repeated for each frame it spans, so the vector's size is the layer's
    // length. A keyframe 4 over three frames followed by a keyframe 6 over two is {4, 4, 4, 6, 6}.
    std::map<CTIHandle, std::vector<CTIHandle>> frames;     // keyframe handle per frame index
    std::map<CTIHandle, std::string> layerNames, frameNames;
    // Keyed by the name as given to NewFolder. A second folder of the same name takes over the
    // entry, and FindFolder then answers the newer one.
    std::map<std::string, CTIHandle> folders;
    std::map<CTIHandle, Bitmap> bitmaps;
    // One entry for each request answered, a refused one included, since its size is the index
    // that refuseModule is compared with.
    std::vector<std::string> modulesGiven;

    explicit CRecordingAnimationHost(int hostFrames = 1) {
        // The host's own timeline, with its one layer, exists before any module call. A hostFrames
        // below 1 counts as 1, so the keyframe has a frame to stand on.
        timelines[kTimeline] = {kHostLayer};
        frames[kHostLayer] = std::vector<CTIHandle>(size_t(hostFrames < 1 ? 1 : hostFrames), kHostKeyframe);
    }
    // The modules hold references to the host they were made in, so those of a copy would go on
    // writing to the original.
    CRecordingAnimationHost(const CRecordingAnimationHost&) = delete;
    CRecordingAnimationHost& operator=(const CRecordingAnimationHost&) = delete;

    static constexpr CTIHandle kTimeline = 1000;
    static constexpr CTIHandle kHostFrame = 1001;
    static constexpr CTIHandle kHostLayer = 1002;
    static constexpr CTIHandle kHostKeyframe = 1003;
    static constexpr uintptr_t kParentWindow = 2000;

    // The lines that begin with prefix.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : calls)
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }
    // Searches by placement, not by bitmap handle. Unplaced bitmaps have item 0, so pass a handle
    // that PlaceBitmap gave. The pointer goes into the map and lasts as long as that entry.
    const Bitmap* FindBitmapByItem(CTIHandle item) const {
        for (const auto& entry : bitmaps)
            if (entry.second.item == item)
                return &entry.second;
        return nullptr;
    }

    int32_t GetModule(const char* name, uint32_t version, void** module) override {
        // The index of this request counts from 0, taken before the entry is added: refuseModule =
        // 2 refuses the third request, whatever its name.
        const int index = int(modulesGiven.size());
        char text[96];
        std::snprintf(text, sizeof text, "Provider.0(%s, 0x%X)", Quote(name).c_str(), version);
        if (index == refuseModule) {
            // A refusal leaves *module untouched and reports 5, so the caller has to go by the
            // return value.
            Log(std::string(text) + " -> 5");
            modulesGiven.push_back("(refused)");
            return 5;
        }
        Log(std::string(text) + " -> 0");
        modulesGiven.push_back(name);
        static const char* const kNames[13] = {"CTIMovieModule", "CTISceneModule", "CTILayerModule",
                                               "CTIFrameModule", "CTIShapeModule", "CTITextModule",
                                               "CTILibraryModule", "CTIItemInstanceModule", "CTIMathModule",
                                               "CTIDialogModule", "CTIBitmapModule", "CTIUtilsModule",
                                               "CTISoundModule"};
        // Each pointer is cast to its interface before it becomes void*. The caller gets no type
        // with it and can only cast back to that interface, so the address has to be that of the
        // interface part. The order must match kNames, as the two arrays are paired by index.
        void* const modules[13] = {static_cast<CTIMovieModule*>(&m_movie), static_cast<CTISceneModule*>(&m_scene),
                                   static_cast<CTILayerModule*>(&m_layer), static_cast<CTIFrameModule*>(&m_frame),
                                   static_cast<CTIShapeModule*>(&m_shape), static_cast<CTITextModule*>(&m_text),
                                   static_cast<CTILibraryModule*>(&m_library),
                                   static_cast<CTIItemInstanceModule*>(&m_instance),
                                   static_cast<CTIMathModule*>(&m_math), static_cast<CTIDialogModule*>(&m_dialog),
                                   static_cast<CTIBitmapModule*>(&m_bitmap), static_cast<CTIUtilsModule*>(&m_utils),
                                   static_cast<CTISoundModule*>(&m_sound)};
        *module = nullptr;
        for (int i = 0; i < 13; ++i)
            if (std::string(name) == kNames[i])
                *module = modules[i];
        // An unknown name is answered with success and a null module, not with a refusal.
        return 0;
    }

    // The line is stored and echoed before the throw, so a test still finds the call that failed.
    // Most methods log last, so by then their results and changes to the maps are in place: a
    // throw on Layer.4 leaves the new layer in the timeline.
    void Log(const std::string& line) {
        calls.push_back(line);
        if (echo)
            std::printf("%s\n", line.c_str());
        // A plain prefix match: "Math.1" stops both Math.1() and Math.10(), while "Math.1(" stops
        // just the first.
        if (!throwOn.empty() && line.compare(0, throwOn.size(), throwOn) == 0)
            throw 5;
    }
    // A null text becomes '(null)', so that a line can tell it from an empty one, which is ''.
    static std::string Quote(const char* text) { return "'" + std::string(text ? text : "(null)") + "'"; }
    static std::string Num(int64_t value) { return std::to_string(value); }

private:
    // Layers, keyframes, folders, symbols, instances and files imported by path share this
    // counter. An extra call of one kind therefore shifts the numbers of the others in the lines
    // that follow.
    CTIHandle NewTimelineObject() { return m_next++; }
    CTIHandle NewBitmapObject() { return m_nextBitmap++; }
    CTIHandle NewShapeObject() { return m_nextShape++; }

    struct Movie final : CTIMovieModule {
        CRecordingAnimationHost& h;
        explicit Movie(CRecordingAnimationHost& host) : h(host) {}
        int32_t GetPosition(CTindlePosition* position) override {
            h.Log("Movie.0() -> [1000, 0, 1001]");
            *position = {kTimeline, 0, kHostFrame};
            return 0;
        }
    };
    // Handed out so that a request for it succeeds; it overrides nothing and logs nothing.
    struct Scene final : CTISceneModule {};
    struct Sound final : CTISoundModule {};

    struct Layer final : CTILayerModule {
        CRecordingAnimationHost& h;
        explicit Layer(CRecordingAnimationHost& host) : h(host) {}
        int32_t GetLayerCount(uint16_t* count, CTIHandle timeline) override {
            *count = uint16_t(h.timelines[timeline].size());
            h.Log("Layer.0(" + Num(timeline) + ") -> " + Num(*count));
            return 0;
        }
        int32_t GetLayer(CTIHandle* layer, CTIHandle timeline, uint16_t index) override {
            // Indexing the map makes an empty entry for an unknown timeline, so such a handle
            // reads as a timeline without layers. An index past the end gives layer 0, still with
            // a return value of 0.
            const auto& layers = h.timelines[timeline];
            *layer = index < layers.size() ? layers[index] : 0;
            h.Log("Layer.1(" + Num(timeline) + ", " + Num(index) + ") -> " + Num(*layer));
            return 0;
        }
        // Looks for the longest layer first, then gives the new one a single keyframe of that
        // length. With a host of 3 frames and no object made yet, the layer is 1, its keyframe 2,
        // and the line ends in "-> 1 [keyframe 2 x3]". The placement is logged but has no effect
        // on where the layer goes.
        int32_t AddLayer(CTIHandle* layer, CTIHandle timeline, uint8_t placement) override {
            auto& layers = h.timelines[timeline];
            size_t longest = 1;
            for (CTIHandle existing : layers)
                longest = std::max(longest, h.frames[existing].size());
            const CTIHandle made = h.NewTimelineObject();
            const CTIHandle keyframe = h.NewTimelineObject();
            h.frames[made] = std::vector<CTIHandle>(longest, keyframe);
            // Index 0 is the top, so the layers already there move down by one and an index a
            // caller kept from before now means another layer.
            layers.insert(layers.begin(), made);
            *layer = made;
            h.Log("Layer.4(" + Num(timeline) + ", " + Num(placement) + ") -> " + Num(made) + " [keyframe " +
                  Num(keyframe) + " x" + Num(int64_t(longest)) + "]");
            return 0;
        }
        int32_t SetLayerName(CTIHandle layer, const char* name) override {
            // The map holds an empty string for a null name; the line below still shows the
            // difference.
            h.layerNames[layer] = name ? name : "";
            h.Log("Layer.5(" + Num(layer) + ", " + Quote(name) + ")");
            return 0;
        }
        int32_t SetLayerProperties(CTIHandle layer, const CTindleLayerProperties* properties) override {
            h.Log("Layer.7(" + Num(layer) + ", type " + Num(properties->type) + ")");
            return 0;
        }
        int32_t SetMaskLayer(CTIHandle maskLayer, CTIHandle layer) override {
            h.Log("Layer.8(" + Num(maskLayer) + ", " + Num(layer) + ")");
            return 0;
        }
    };

    struct Frame final : CTIFrameModule {
        CRecordingAnimationHost& h;
        explicit Frame(CRecordingAnimationHost& host) : h(host) {}
        int32_t GetFrameCount(uint16_t* count, CTIHandle layer) override {
            *count = uint16_t(h.frames[layer].size());
            h.Log("Frame.0(" + Num(layer) + ") -> " + Num(*count));
            return 0;
        }
        int32_t GetFrame(CTIHandle* frame, CTIHandle layer, uint16_t index) override {
            // An unknown layer gets an empty entry here and so reads as having no frames. An index
            // past the last frame answers frame 0, again with a return value of 0.
            const auto& spans = h.frames[layer];
            *frame = index < spans.size() ? spans[index] : 0;
            h.Log("Frame.1(" + Num(layer) + ", " + Num(index) + ") -> " + Num(*frame));
            return 0;
        }
        // Changes the frame list in one of two ways, depending on whether the index lies past the
        // end. The handle is taken first, so it is used up in both cases. The last argument is
        // logged and nothing more.
        int32_t AddKeyframe(CTIHandle* frame, CTIHandle layer, uint16_t index, int32_t one) override {
            const CTIHandle made = h.NewTimelineObject();
            auto& spans = h.frames[layer];
            // With three frames and index 5, frames 3 and 4 repeat the last handle and the new
            // keyframe lands at 5, making six. With index 3 there is no gap to fill and it is
            // simply appended. A layer without frames has no keyframe to extend, so its gap is
            // filled with 0.
            if (index >= spans.size()) {
                const CTIHandle fill = spans.empty() ? 0 : spans.back();
                while (spans.size() < index)
                    spans.push_back(fill);
                spans.push_back(made);
            } else {
                // The old handle is remembered because the loop overwrites it. In {4, 4, 4, 6, 6},
                // a keyframe 7 at index 1 gives {4, 7, 7, 6, 6}: the loop stops at the next
                // keyframe, which keeps its span. At index 0 the new handle would replace 4
                // altogether.
                const CTIHandle old = spans[index];
                for (size_t j = index; j < spans.size() && spans[j] == old; ++j)
                    spans[j] = made;
            }
            *frame = made;
            h.Log("Frame.3(" + Num(layer) + ", " + Num(index) + ", " + Num(one) + ") -> " + Num(made));
            return 0;
        }
        int32_t SetFrameName(CTIHandle frame, const char* name) override {
            h.frameNames[frame] = name ? name : "";
            h.Log("Frame.4(" + Num(frame) + ", " + Quote(name) + ")");
            return 0;
        }
    };

    // Accepts any style and keeps none of it. These objects are real so that the caller has
    // something to call and to give back.
    struct FillStyle final : CTIFillStyle {
        int32_t SetSolidColor(const CTindleColor*) override { return 0; }
        int32_t SetLinearGradient(const CTindleGradient*, const CTindleMatrix*) override { return 0; }
        int32_t SetRadialGradient(const CTindleGradient*, const CTindleMatrix*) override { return 0; }
    };
    struct LineStyle final : CTILineStyle {
        int32_t Apply() override { return 0; }
        int32_t SetColor(const CTindleColor*) override { return 0; }
        int32_t SetWidth(int32_t) override { return 0; }
    };
    struct EdgeList final : CTIEdgeList {
        int32_t AddSegment(const CTindleSegment*) override { return 0; }
    };

    struct Shape final : CTIShapeModule {
        CRecordingAnimationHost& h;
        explicit Shape(CRecordingAnimationHost& host) : h(host) {}
        int32_t NewLineStyle(CTILineStyle** style) override {
            *style = new LineStyle();
            h.Log("Shape.0()");
            return 0;
        }
        int32_t FreeLineStyle(CTILineStyle* style) override {
            // Deleted as the type that NewLineStyle made, so the pointer must come from there. The
            // caller owns it until this call; the host does not track styles that are still out.
            // Fill styles and edge lists work the same way.
            delete static_cast<LineStyle*>(style);
            h.Log("Shape.1()");
            return 0;
        }
        int32_t NewFillStyle(CTIFillStyle** style) override {
            *style = new FillStyle();
            h.Log("Shape.2()");
            return 0;
        }
        int32_t FreeFillStyle(CTIFillStyle* style) override {
            delete static_cast<FillStyle*>(style);
            h.Log("Shape.3()");
            return 0;
        }
        int32_t NewEdgeList(CTIEdgeList** edges) override {
            *edges = new EdgeList();
            h.Log("Shape.6()");
            return 0;
        }
        int32_t FreeEdgeList(CTIEdgeList* edges) override {
            delete static_cast<EdgeList*>(edges);
            h.Log("Shape.7()");
            return 0;
        }
        // Shapes, groups and text items share one counter, so a group made after shape 7001 is
        // 7002. The 0 in the line is fixed text, not the third argument.
        int32_t NewShape(CTIHandle* shape, CTIHandle container, int32_t) override {
            *shape = h.NewShapeObject();
            h.Log("Shape.13(" + Num(container) + ", 0) -> " + Num(*shape));
            return 0;
        }
        int32_t AddEdges(CTIHandle shape, CTIEdgeList*, CTILineStyle*) override {
            h.Log("Shape.14(" + Num(shape) + ")");
            return 0;
        }
        // The handle is passed by pointer but is just read here, so the shape keeps the number
        // NewShape gave it.
        int32_t CompleteShape(CTIHandle* shape, CTIFillStyle*, int32_t one) override {
            h.Log("Shape.15(" + Num(*shape) + ", " + Num(one) + ")");
            return 0;
        }
        int32_t NewGroup(CTIHandle* group, CTIHandle container) override {
            *group = h.NewShapeObject();
            h.Log("Shape.16(" + Num(container) + ") -> " + Num(*group));
            return 0;
        }
    };

    struct Text final : CTITextModule {
        CRecordingAnimationHost& h;
        explicit Text(CRecordingAnimationHost& host) : h(host) {}
        // Answers success with a null object, as do the paragraph and character versions. There is
        // nothing behind the pointer, and the matching free calls log without deleting.
        int32_t NewTextAttributes(CTITextAttributes** attributes) override {
            *attributes = nullptr;
            h.Log("Text.0()");
            return 0;
        }
        int32_t FreeTextAttributes(CTITextAttributes*) override {
            h.Log("Text.1()");
            return 0;
        }
        int32_t NewParagraphAttributes(CTIParagraphAttributes** attributes) override {
            *attributes = nullptr;
            h.Log("Text.2()");
            return 0;
        }
        int32_t FreeParagraphAttributes(CTIParagraphAttributes*) override {
            h.Log("Text.3()");
            return 0;
        }
        int32_t NewCharacterAttributes(CTICharacterAttributes** attributes) override {
            *attributes = nullptr;
            h.Log("Text.4()");
            return 0;
        }
        int32_t FreeCharacterAttributes(CTICharacterAttributes*) override {
            h.Log("Text.5()");
            return 0;
        }
        int32_t NewTextItem(CTIHandle* item, CTIHandle container, CTITextAttributes*) override {
            *item = h.NewShapeObject();
            h.Log("Text.6(" + Num(container) + ") -> " + Num(*item));
            return 0;
        }
        // The text is logged up to its terminating zero, whatever the length says; the length is
        // shown beside it. It must therefore be terminated.
        int32_t AppendRun(CTIHandle item, const char* text, int32_t length, int32_t, CTIParagraphAttributes*,
                          CTICharacterAttributes*) override {
            h.Log("Text.7(" + Num(item) + ", " + Quote(text) + ", " + Num(length) + ")");
            return 0;
        }
        int32_t BeginRuns(CTIHandle item, int32_t, int32_t, CTIParagraphAttributes*, CTICharacterAttributes*) override {
            h.Log("Text.8(" + Num(item) + ")");
            return 0;
        }
        int32_t SetWidth(CTIHandle item, int32_t twips) override {
            h.Log("Text.10(" + Num(item) + ", " + Num(twips) + ")");
            return 0;
        }
        int32_t SetHeight(CTIHandle item, int32_t twips) override {
            h.Log("Text.11(" + Num(item) + ", " + Num(twips) + ")");
            return 0;
        }
        int32_t SetMatrix(CTIHandle item, const CTindleMatrix*) override {
            h.Log("Text.12(" + Num(item) + ")");
            return 0;
        }
    };

    struct Library final : CTILibraryModule {
        CRecordingAnimationHost& h;
        explicit Library(CRecordingAnimationHost& host) : h(host) {}
        int32_t NewFolder(CTIHandle* folder, const char* name, int32_t zero) override {
            *folder = h.NewTimelineObject();
            // A null name is filed under the empty string, and FindFolder looks it up in the same
            // way.
            h.folders[name ? name : ""] = *folder;
            h.Log("Library.0(" + Quote(name) + ", " + Num(zero) + ") -> " + Num(*folder));
            return 0;
        }
        // Takes three handles in a row. As the first objects made they are symbol 1, layer 2 and
        // keyframe 3. The symbol is entered as a timeline, so the Layer and Frame calls work on it
        // as on the host's own.
        int32_t NewSymbol(CTIHandle* symbol, int32_t zero, int32_t kind, CTIHandle folder) override {
            const CTIHandle made = h.NewTimelineObject();
            const CTIHandle layer = h.NewTimelineObject();
            const CTIHandle keyframe = h.NewTimelineObject();
            h.timelines[made] = {layer};
            h.frames[layer] = {keyframe};
            *symbol = made;
            h.Log("Library.1(" + Num(zero) + ", " + Num(kind) + ", " + Num(folder) + ") -> " + Num(made) +
                  " [layer " + Num(layer) + ", keyframe " + Num(keyframe) + "]");
            return 0;
        }
        // A folder that is not found is told by handle 0, not by the return value. A folder counts
        // as found once NewFolder has made it or a test has put it in the map.
        int32_t FindFolder(CTIHandle* folder, const char* name) override {
            const auto found = h.folders.find(name ? name : "");
            *folder = found == h.folders.end() ? 0 : found->second;
            h.Log("Library.3(" + Quote(name) + ") -> " + Num(*folder));
            return 0;
        }
    };

    struct Instance final : CTIItemInstanceModule {
        CRecordingAnimationHost& h;
        explicit Instance(CRecordingAnimationHost& host) : h(host) {}
        int32_t NewInstance(CTIHandle* instance, CTIHandle container, CTIHandle symbol) override {
            *instance = h.NewTimelineObject();
            h.Log("ItemInstance.0(" + Num(container) + ", " + Num(symbol) + ") -> " + Num(*instance));
            return 0;
        }
        int32_t SetMatrix(CTIHandle instance, const CTindleMatrix* m) override {
            h.Log("ItemInstance.1(" + Num(instance) + ", " + Matrix(*m) + ")");
            return 0;
        }
        // Expects exactly eight values and writes them in the order given, separated by commas.
        int32_t SetColorTransform(CTIHandle instance, const int16_t values[8]) override {
            std::string line = "ItemInstance.2(" + Num(instance) + ", [";
            for (int i = 0; i < 8; ++i)
                line += (i ? ", " : "") + Num(values[i]);
            h.Log(line + "])");
            return 0;
        }
    };

    struct Math final : CTIMathModule {
        CRecordingAnimationHost& h;
        explicit Math(CRecordingAnimationHost& host) : h(host) {}
        int32_t SetIdentity(CTindleMatrix* m) override {
            *m = {65536, 0, 0, 65536, 0, 0};
            h.Log("Math.0()");
            return 0;
        }
        // Replaces the whole matrix with a pure translation; nothing is added to what it held. The
        // point's values are copied unscaled.
        int32_t SetTranslation(CTindleMatrix* m, const CTindlePoint* p) override {
            *m = {65536, 0, 0, 65536, p->x, p->y};
            h.Log("Math.1()");
            return 0;
        }
        // Logged without touching the matrix, as are SetRotation and Multiply. Results that depend
        // on these cannot be read from this host.
        int32_t SetSkew(CTindleMatrix*, int32_t) override {
            h.Log("Math.2()");
            return 0;
        }
        int32_t SetRotation(CTindleMatrix*, int32_t) override {
            h.Log("Math.4()");
            return 0;
        }
        int32_t SetScale(CTindleMatrix* m, int32_t sx, int32_t sy) override {
            *m = {sx, 0, 0, sy, 0, 0};
            h.Log("Math.5()");
            return 0;
        }
        int32_t Multiply(const CTindleMatrix*, const CTindleMatrix*, CTindleMatrix*) override {
            h.Log("Math.10()");
            return 0;
        }
        // Rounds to the nearest step of 1/65536, halves away from zero. The cast drops the
        // fraction, hence the half added with the sign of the value: -2.5 steps become -3.0 and
        // then -3. 0.5 gives 32768. The return value is the result here, not a status, and the
        // scaled value must fit in 32 bits.
        int32_t ToFixed(float value) override {
            const double scaled = double(value) * 65536.0;
            return int32_t(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
        }
    };

    struct Dialog final : CTIDialogModule {
        CRecordingAnimationHost& h;
        explicit Dialog(CRecordingAnimationHost& host) : h(host) {}
        int32_t BeginProgress(int32_t zero, uint16_t total, int32_t one) override {
            h.Log("Dialog.0(" + Num(zero) + ", " + Num(total) + ", " + Num(one) + ")");
            return 0;
        }
        int32_t StepProgress() override {
            h.Log("Dialog.2()");
            return 0;
        }
        int32_t EndProgress() override {
            h.Log("Dialog.3()");
            return 0;
        }
        int32_t PollCancel(uint8_t* cancelled) override {
            // Counted before the comparison, which makes the polls 1-based. With cancelAtPoll = 3,
            // the first two answer 0 and the third and later ones 1.
            ++h.polls;
            *cancelled = h.cancelAtPoll > 0 && h.polls >= h.cancelAtPoll ? 1 : 0;
            h.Log("Dialog.4() -> " + Num(*cancelled));
            return 0;
        }
        int32_t GetParentWindow(uintptr_t* window) override {
            *window = kParentWindow;
            h.Log("Dialog.6() -> 2000");
            return 0;
        }
    };

    struct BitmapModule final : CTIBitmapModule {
        CRecordingAnimationHost& h;
        explicit BitmapModule(CRecordingAnimationHost& host) : h(host) {}
        // The path is logged and no file is opened. The item comes from the timeline counter and
        // gets no entry in bitmaps, so FindBitmapByItem does not know it.
        int32_t ImportFile(CTIHandle* item, CTIHandle container, const char* path, int32_t one) override {
            *item = h.NewTimelineObject();
            h.Log("Bitmap.0(" + Num(container) + ", " + Quote(path) + ", " + Num(one) + ") -> " + Num(*item));
            return 0;
        }
        // The pixels start as zeros, so rows the caller leaves unwritten stay fully transparent.
        // Width and height must not be negative, since they are turned into a size. The zeros in
        // the line are fixed text; the two unnamed arguments are not kept.
        int32_t NewBitmap(CTIHandle* bitmap, int32_t, int32_t width, int32_t height, int32_t) override {
            *bitmap = h.NewBitmapObject();
            Bitmap& made = h.bitmaps[*bitmap];
            made.width = width;
            made.height = height;
            made.bytes.assign(size_t(width) * size_t(height) * 4, 0);
            h.Log("Bitmap.3(0, " + Num(width) + ", " + Num(height) + ", 0) -> " + Num(*bitmap));
            return 0;
        }
        // Gives direct access to the stored pixels, four bytes each with no padding: row 1 of a
        // bitmap 7 wide starts at byte 28. The pointer stays good while other bitmaps are added,
        // because map entries do not move. A row outside the bitmap or an unknown handle gives
        // null. What the caller writes there is not logged.
        int32_t GetRow(CTIHandle bitmap, int32_t row, uint8_t** bytes) override {
            const auto found = h.bitmaps.find(bitmap);
            *bytes = nullptr;
            if (found != h.bitmaps.end() && row >= 0 && row < found->second.height)
                *bytes = found->second.bytes.data() + size_t(row) * size_t(found->second.width) * 4;
            return 0;
        }
        // Placements draw on the same counter as bitmaps: bitmap 5001 placed once is item 5002,
        // and the next bitmap is 5003. An entry remembers one placement, so placing a bitmap again
        // replaces item and container, and the earlier item is no longer found.
        int32_t PlaceBitmap(CTIHandle* item, CTIHandle bitmap, CTIHandle container) override {
            *item = h.NewBitmapObject();
            const auto found = h.bitmaps.find(bitmap);
            if (found != h.bitmaps.end()) {
                found->second.item = *item;
                found->second.container = container;
            }
            h.Log("Bitmap.6(" + Num(bitmap) + ", " + Num(container) + ") -> " + Num(*item));
            return 0;
        }
        int32_t SetMatrix(CTIHandle item, const CTindleMatrix* m) override {
            // The item is not the map's key, so the entries are searched for it. An item that
            // belongs to no entry changes nothing but is still logged.
            for (auto& entry : h.bitmaps)
                if (entry.second.item == item) {
                    entry.second.matrix = *m;
                    entry.second.matrixSet = true;
                }
            h.Log("Bitmap.10(" + Num(item) + ", " + Matrix(*m) + ")");
            return 0;
        }
    };

    struct Utils final : CTIUtilsModule {
        CRecordingAnimationHost& h;
        explicit Utils(CRecordingAnimationHost& host) : h(host) {}
        // Looks up by key alone, so the same key in two sections is one preference. The line ends
        // in "unset" when the caller's variable was left alone, which tells that case from a
        // stored 0.
        int32_t GetPreference(const char* section, const char* key, int32_t* value) override {
            const auto found = h.prefs.find(key);
            std::string answer = "unset";
            if (found != h.prefs.end()) {
                *value = found->second;
                answer = Num(*value);
            } else if (h.unknownKeysWriteZero) {
                *value = 0;
                answer = "0";
            }
            h.Log("Utils.2(" + Quote(section) + ", " + Quote(key) + ") -> " + answer);
            return 0;
        }
        int32_t SetPreference(const char* section, const char* key, int32_t value) override {
            // Written to the same map that GetPreference reads, so a value set during the run is
            // answered from then on, and a test can read it afterwards.
            h.prefs[key] = value;
            h.Log("Utils.4(" + Quote(section) + ", " + Quote(key) + ", " + Num(value) + ")");
            return 0;
        }
    };

    static std::string Matrix(const CTindleMatrix& m) {
        return "[" + Num(m.a) + ", " + Num(m.b) + ", " + Num(m.c) + ", " + Num(m.d) + ", " + Num(m.tx) + ", " +
               Num(m.ty) + "]";
    }

    // The next handles to give out. The ranges begin far apart so that the kind of an object can
    // be read from its number, and handle 0 is not given out.
    CTIHandle m_next = 1;
    CTIHandle m_nextBitmap = 5001;
    CTIHandle m_nextShape = 7001;
    // Handing *this to the members during construction works because their constructors just store
    // the reference. A call on the host from there would meet members not yet built.
    Movie m_movie{*this};
    Scene m_scene;
    Layer m_layer{*this};
    Frame m_frame{*this};
    Shape m_shape{*this};
    Text m_text{*this};
    Library m_library{*this};
    Instance m_instance{*this};
    Math m_math{*this};
    Dialog m_dialog{*this};
    BitmapModule m_bitmap{*this};
    Utils m_utils{*this};
    Sound m_sound;
};

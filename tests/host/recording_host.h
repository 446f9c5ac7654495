/*
 * Stands in for the illustration program: the code under test calls it through IAbImportHost, gets
 * numbered objects back and calls those in turn. Host and object operations end in the host's Log,
 * which adds one entry to calls and one to trace, so an index means the same call in both. Records
 * passed by pointer are copied into the public vectors before the caller can let them go. Switches
 * set by a test make it answer null or throw, and counters show what is still open or not
 * released.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/import_host.h"
#include "support/number_text.h"

// An illustration host that keeps every call as a line of text and the
// images it is given, and answers its own objects. Knows nothing of the
// library beyond the host interface.
//
// calls: the operation names in order (host and object operations), with
// AddObject's argument and the failure flag. trace: the same calls with
// their arguments, objects numbered #1, #2, ... in the order made (groups and
// symbols count too) and floats printed with %g.
class CRecordingHost final : public IAbImportHost {
public:
    struct Run {
        uint32_t start, length;
        CAmbrelTextStyle style;  // fontName cleared; the name is in font
        std::string font;
    };
    // A text as NewText received it (characters cleared; they are in units).
    struct Text {
        // The number shown as #n in the trace, or 0 when NewText was told to answer null.
        int object;
        CAmbrelText text;
        std::u16string units;
        std::vector<Run> runs;
        // Whether a zero unit follows the counted characters.
        bool terminated = false;
        int pathObject = 0;
    };
    struct Image {
        float rect[4];
        CAmbrelMatrix matrix;
        std::vector<uint32_t> pixels;
    };
    // A record handed with a call, kept whole.
    template <class T>
    struct Sent {
        // The number of the object the record was set on; it ties the record to the lines of that
        // object in trace.
        int object;
        T record;
    };

    std::vector<std::string> calls;
    std::vector<std::string> trace;
    std::vector<Image> images;
    std::vector<Text> texts;
    std::vector<uint32_t> flags;
    std::vector<Sent<CAmbrelGradient>> gradientFills, transparencyGradients;
    std::vector<Sent<CAmbrelShadow>> shadows;
    std::vector<Sent<CAmbrelBevel>> bevels;
    std::vector<Sent<CAmbrelGlow>> glows;
    std::vector<Sent<CAmbrelBlur>> blurs;
    std::vector<Sent<CAmbrelSharpen>> sharpens;
    std::vector<CAmbrelMatrix> instanceMatrices;
    // Written back from SetPageSize when set.
    bool movesOrigin = false;
    // Used by SetPageSize when movesOrigin is set, as the pair it hands back in place of the page
    // size.
    float origin[2] = {0, 0};
    bool answerNullImages = false;
    bool answerNullPaths = false;
    bool answerNullTexts = false;
    bool throwOnAdd = false;
    // Throws when the call of this index (counting from 0) arrives; calls
    // that make or end something (new, open, release, close) never throw.
    size_t throwAtCall = size_t(-1);
    // Takes effect after the object is deleted and counted, so liveObjects is right even when the
    // caller sees the throw.
    bool throwOnRelease = false;
    // Runs inside NewLayer after the call is recorded, which lets a test act or look at the state
    // in the middle of an import.
    std::function<void()> onNewLayer;
    // Up for each object answered and down for each ReleaseObject, so it is 0 when the caller has
    // released what it was given. The two counters below do the same for open and close, and go
    // negative on a close too many.
    int liveObjects = 0;
    int openGroups = 0;
    int openSymbols = 0;

    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }

    // A null answer is recorded as a call but takes no number, so the next object gets the number
    // this one would have had.
    IAbElement* NewPath(uint8_t closed) override {
        if (answerNullPaths) {
            Log("NewPath", "NewPath null");
            return nullptr;
        }
        // The object is made before the line is written, because its number is part of the line.
        // The other methods that make objects follow the same order.
        IAbElement* object = Object(CObject::kPath);
        Log("NewPath", Id(object) + " NewPath closed=" + std::to_string(closed));
        return object;
    }
    IAbElement* NewCompoundPath() override {
        IAbElement* object = Object(CObject::kCompound);
        Log("NewCompoundPath", Id(object) + " NewCompoundPath");
        return object;
    }
    IAbElement* NewRoundedRect(const float rect[4], const float radii[2], const CAmbrelMatrix* matrix) override {
        // Made as a path, so AddPart on it expects points, as for an object from NewPath.
        IAbElement* object = Object(CObject::kPath);
        Log("NewRoundedRect", Id(object) + " NewRoundedRect rect=" + Floats(rect, 4) + " radii=" + Floats(radii, 2) +
                                  " matrix=" + Matrix(*matrix));
        return object;
    }
    IAbElement* NewImage(const uint32_t* pixels, const float rect[4], const CAmbrelMatrix* matrix) override {
        // The pixel count comes from the rectangle alone: {0, 0, 7, 5} makes 7 * 5 = 35 pixels to
        // copy. Edges have to be in left, top, right, bottom order with whole-number sizes, and
        // the caller's buffer must hold that many.
        const int w = int(rect[2] - rect[0]);
        const int h = int(rect[3] - rect[1]);
        Image image{{rect[0], rect[1], rect[2], rect[3]}, *matrix, std::vector<uint32_t>(pixels, pixels + w * h)};
        // Kept before the null answer is considered, so a test can still check the pixels of a
        // refused image.
        images.push_back(image);
        if (answerNullImages) {
            Log("NewImage", "NewImage null");
            return nullptr;
        }
        IAbElement* object = Object(CObject::kOther);
        Log("NewImage", Id(object) + " NewImage rect=" + Floats(rect, 4) + " matrix=" + Matrix(*matrix));
        return object;
    }
    IAbElement* NewText(const CAmbrelText* text) override {
        Text sent{0, *text, std::u16string(text->characters, text->characters + text->count), {}};
        // Reads one unit past the counted characters, so the caller's buffer must extend that far
        // even if the text is not terminated.
        sent.terminated = text->characters[text->count] == 0;
        // The copied record would otherwise point into the caller's buffer, which may be gone when
        // a test looks. The characters are already in units.
        sent.text.characters = nullptr;
        sent.pathObject = text->path ? Number(text->path) : 0;
        const std::string line = " NewText count=" + std::to_string(text->count) + " h=" + Float(text->height) +
                                 " w=" + Float(text->width) + " box=" + Float(text->boxLeft) + "," +
                                 Float(text->boxBottom) + " matrix=" + Matrix(text->matrix) +
                                 " path=" + Id(text->path) + " place=" + std::to_string(text->placement);
        if (answerNullTexts) {
            texts.push_back(std::move(sent));
            Log("NewText", "NewText null" + line);
            return nullptr;
        }
        IAbElement* object = Object(CObject::kText);
        // The number has to be in place before the text is stored: AddPart finds the text by it
        // when runs arrive.
        sent.object = Number(object);
        texts.push_back(std::move(sent));
        Log("NewText", Id(object) + line);
        return object;
    }
    IAbElement* NewInstance(uint32_t symbol, const CAmbrelMatrix* matrix) override {
        instanceMatrices.push_back(*matrix);
        IAbElement* object = Object(CObject::kOther);
        Log("NewInstance", Id(object) + " NewInstance symbol=" + std::to_string(symbol) + " matrix=" + Matrix(*matrix));
        return object;
    }
    void SetShadow(IAbElement* object, const CAmbrelShadow* r) override {
        // Stored ahead of the log, which may throw, so the record is there even if this call is
        // the one that fails. The other effect setters do the same.
        shadows.push_back({Number(object), *r});
        Log("SetShadow", "SetShadow " + Id(object) + " drop=" + std::to_string(r->drop) + " color=" + Color(r->color) +
                             " distance=" + Float(r->distance) + " opacity=" + std::to_string(r->opacity) +
                             " blur=" + Float(r->blur) + " angle=" + std::to_string(r->angle) +
                             " type=" + std::to_string(r->typeFlag));
    }
    void Reserved() override { Log("Reserved", "Reserved"); }
    void SetGlow(IAbElement* object, const CAmbrelGlow* r) override {
        glows.push_back({Number(object), *r});
        Log("SetGlow", "SetGlow " + Id(object) + " inner=" + std::to_string(r->inner) + " color=" + Color(r->color) +
                           " width=" + Float(r->width) + " opacity=" + std::to_string(r->opacity) +
                           " softness=" + Float(r->softness) + " start=" + Float(r->startDistance));
    }
    void SetBlur(IAbElement* object, const CAmbrelBlur* r) override {
        blurs.push_back({Number(object), *r});
        Log("SetBlur", "SetBlur " + Id(object) + " kind=" + std::to_string(r->kind) +
                           " amount=" + std::to_string(r->amount) + " radius=" + Float(r->radius));
    }
    void SetSharpen(IAbElement* object, const CAmbrelSharpen* r) override {
        sharpens.push_back({Number(object), *r});
        Log("SetSharpen", "SetSharpen " + Id(object) + " kind=" + std::to_string(r->kind) +
                              " amount=" + std::to_string(r->amount) + " radius=" + Float(r->radius) +
                              " threshold=" + std::to_string(r->threshold));
    }
    void SetBevel(IAbElement* object, const CAmbrelBevel* r) override {
        bevels.push_back({Number(object), *r});
        Log("SetBevel", "SetBevel " + Id(object) + " color=" + Color(r->color) + " width=" + Float(r->width) +
                            " contrast=" + std::to_string(r->contrast) + " softness=" + std::to_string(r->softness) +
                            " light=" + std::to_string(r->lightAngle) + " type=" + std::to_string(r->bevelType) +
                            " slope=" + std::to_string(r->slopeType) + " state=" + std::to_string(r->buttonState));
    }
    void SetOpacity(IAbElement* object, const uint32_t* percent) override {
        Log("SetOpacity", "SetOpacity " + Id(object) + " " + std::to_string(*percent));
    }
    void SetTransparencyGradient(IAbElement* object, const CAmbrelGradient* gradient) override {
        transparencyGradients.push_back({Number(object), *gradient});
        Log("SetTransparencyGradient", "SetTransparencyGradient " + Id(object) + " " + Gradient(*gradient));
    }
    // A group is an object like the others and counts in liveObjects. CloseGroup does not release
    // it; that takes a ReleaseObject of its own.
    IAbElement* OpenGroup(uint8_t clip) override {
        ++openGroups;
        IAbElement* object = Object(CObject::kOther);
        Log("OpenGroup", Id(object) + " OpenGroup clip=" + std::to_string(clip));
        return object;
    }
    void CloseGroup() override {
        --openGroups;
        Log("CloseGroup", "CloseGroup");
    }
    uint32_t OpenSymbol(const char16_t* name) override {
        ++openSymbols;
        // Takes the next number from the objects' count without making an object: after objects #1
        // and #2, a symbol is #3. It does not count in liveObjects, and NewInstance logs the
        // handle without checking it.
        const uint32_t handle = uint32_t(++m_made);
        Log("OpenSymbol", "#" + std::to_string(handle) + " OpenSymbol " + Narrow(name));
        return handle;
    }
    void CloseSymbol() override {
        --openSymbols;
        Log("CloseSymbol", "CloseSymbol");
    }
    void AddObject(IAbElement* object, uint32_t one) override {
        // The argument is part of the entry in calls, so a test can compare "AddObject 1" without
        // the object's number.
        Log("AddObject " + std::to_string(one), "AddObject " + Id(object) + " " + std::to_string(one));
        if (throwOnAdd)
            throw 3;
    }
    // The pair goes both ways: the size is written out first, then the origin may overwrite it.
    // Sizes print with %g, so 7 by 5 reads "SetPageSize 7 5".
    void SetPageSize(float pair[2]) override {
        char text[64];
        std::snprintf(text, sizeof text, "SetPageSize %g %g", pair[0], pair[1]);
        Log(text, text);
        if (movesOrigin) {
            pair[0] = origin[0];
            pair[1] = origin[1];
        }
    }
    void NewLayer(const CAmbrelLayer* layer) override {
        std::string line = layer->unnamed ? "NewLayer unnamed" : "NewLayer " + Narrow(layer->name);
        Log(line, line);
        if (onNewLayer)
            onNewLayer();
    }
    void ReleaseObject(IAbElement* object) override {
        // The number is read from the object, so this line has to come before the delete.
        Log("ReleaseObject", "ReleaseObject " + Id(object));
        // CObject's virtual destructor makes this destroy the whole object, though the caller
        // holds it by its interface. The pointer is dead afterwards and must not be passed in
        // again.
        delete Of(object);
        --liveObjects;
        if (throwOnRelease)
            throw 4;
    }
    void SetFailureFlag(uint32_t flag) override {
        // Logged first: if throwAtCall hits this call, the flag appears in calls but not in flags.
        Log("SetFailureFlag " + std::to_string(flag), "SetFailureFlag " + std::to_string(flag));
        flags.push_back(flag);
    }

    // The trace lines that start with prefix.
    std::vector<std::string> Trace(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& t : trace)
            if (t.compare(0, prefix.size(), prefix) == 0)
                out.push_back(t);
        return out;
    }

    static std::string Float(double value) { return FloatText(value); }
    static std::string Floats(const float* values, int count) { return FloatsText(values, count); }
    static std::string Matrix(const CAmbrelMatrix& m) {
        // Narrowed to float so that matrices print in the same way as the other geometry.
        const float values[6] = {float(m.a), float(m.b), float(m.c), float(m.d), float(m.tx), float(m.ty)};
        return Floats(values, 6);
    }
    static std::string Color(const CAmbrelColor& c) {
        return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
               std::to_string(c.alpha);
    }
    static std::string Gradient(const CAmbrelGradient& g) {
        std::string out = "type=" + std::to_string(g.type) + " n=" + std::to_string(g.stopCount);
        // The printed n is the count as received, while the loop stops at kMaxStops, the size of
        // the arrays, so a larger count does not read beyond them.
        for (uint32_t i = 0; i < g.stopCount && i < CAmbrelGradient::kMaxStops; ++i)
            out += " " + Color(g.stopColors[i]) + "@" + Float(g.stopPositions[i]);
        const float geometry[6] = {g.startX, g.startY, g.firstAngle, g.firstLength, g.secondAngle, g.secondLength};
        return out + " geometry=" + Floats(geometry, 6) + " repeat=" + std::to_string(g.repeatCount);
    }

private:
    // What every object of this host is, whatever its interface.
    class CObject {
    public:
        // Decides how Part reads its untyped argument. kOther covers images, instances and groups,
        // whose parts are not looked into.
        enum EKind { kPath, kCompound, kText, kOther };
        CObject(CRecordingHost& host, EKind kind, int number) : m_host(host), m_kind(kind), m_number(number) {}
        virtual ~CObject() = default;
        std::string Id() const { return "#" + std::to_string(m_number); }
        int Number() const { return m_number; }

    protected:
        void GradientFill(const CAmbrelGradient* gradient) {
            m_host.gradientFills.push_back({m_number, *gradient});
            m_host.Log("SetGradientFill", Id() + ".SetGradientFill " + Gradient(*gradient));
        }
        void FillColor(const CAmbrelColor* color) { m_host.Log("SetFillColor", Id() + ".SetFillColor " + Color(*color)); }
        void Stroke(float width, const CAmbrelColor* color, uint8_t flag) {
            m_host.Log("SetStroke",
                       Id() + ".SetStroke " + Float(width) + " " + Color(*color) + " flag=" + std::to_string(flag));
        }
        // The pointer carries no type, so the object's own kind picks the record: a point for a
        // path, an element for a compound path, a run for a text. Passing another record than the
        // kind expects would be read as the wrong struct. The entry in calls is named after the
        // record, not after AddPart.
        void Part(const void* part) {
            if (m_kind == kPath) {
                const auto* p = static_cast<const CAmbrelPoint*>(part);
                const float values[6] = {p->anchorX, p->anchorY, p->previousX, p->previousY, p->nextX, p->nextY};
                m_host.Log("AddPoint", Id() + ".AddPoint " + Floats(values, 6));
            } else if (m_kind == kCompound) {
                // Named through the host because this class has an Id of its own, which would hide
                // the one that takes an element.
                m_host.Log("AddPath", Id() + ".AddPath " + CRecordingHost::Id(static_cast<const IAbElement*>(part)));
            } else if (m_kind == kText) {
                const auto* run = static_cast<const CAmbrelTextRun*>(part);
                // The font name is copied into a string and the pointer in the kept style is
                // cleared, for the same reason as the characters in NewText: the caller's memory
                // may not outlast the call.
                Run kept{run->start, run->length, *run->style, run->style->fontName ? run->style->fontName : "(null)"};
                kept.style.fontName = nullptr;
                for (Text& text : m_host.texts)
                    if (text.object == m_number)
                        text.runs.push_back(kept);
                m_host.Log("AddTextRun", Id() + ".AddTextRun " + std::to_string(run->start) + "+" +
                                             std::to_string(run->length) + " " + StyleText(*run->style));
            } else {
                m_host.Log("AddPart", Id() + ".AddPart");
            }
        }

    private:
        CRecordingHost& m_host;
        EKind m_kind;
        int m_number;
    };
    // The host interface the object has: a path is an IAbPath.
    template <class TInterface>
    class TObject final : public TInterface, public CObject {
    public:
        using CObject::CObject;
        // Passes the call on to the shared part. One template thus serves paths, which need the
        // IAbPath interface, and the other elements, without repeating the recording.
        void SetGradientFill(const CAmbrelGradient* gradient) override { GradientFill(gradient); }
        void SetFillColor(const CAmbrelColor* color) override { FillColor(color); }
        void SetStroke(float width, const CAmbrelColor* color, uint8_t flag) override { Stroke(width, color, flag); }
        void AddPart(const void* part) override { Part(part); }
    };

    static std::string StyleText(const CAmbrelTextStyle& s) {
        return std::string("font=") + (s.fontName ? s.fontName : "(null)") + " bits=" + std::to_string(s.styleBits) +
               " color=" + Color(s.color) + " stroke=" + std::to_string(s.hasStroke) + ":" + Color(s.strokeColor) +
               " size=" + Float(s.pointSize) + " leading=" + Float(s.leading) + ":" + std::to_string(s.leadingMode) +
               " kern=" + Float(s.kerning) + " shift=" + Float(s.baselineShift) +
               " underline=" + std::to_string(s.underline) + " before=" + Float(s.spaceBefore) +
               " after=" + Float(s.spaceAfter) + " indent=" + Float(s.indent) +
               " align=" + std::to_string(s.alignment);
    }

    // Adds to both lists before it may throw, so the failing call is the last entry. Callers rely
    // on this order: work placed before Log is done even if it throws, work after it is skipped.
    void Log(const std::string& call, const std::string& line) {
        calls.push_back(call);
        trace.push_back(line);
        // Kept from throwing so that a planned failure does not strike while something is made or
        // cleaned up. NewLayer falls under this too, by its name.
        const bool makesOrEnds = call.rfind("New", 0) == 0 || call.rfind("Open", 0) == 0 ||
                                 call.rfind("Close", 0) == 0 || call == "ReleaseObject";
        // The index counts entries in calls, the exempt ones included. If the call at that index
        // is exempt, nothing throws at all, because later indexes no longer match. The default is
        // an index that is not reached.
        if (!makesOrEnds && calls.size() - 1 == throwAtCall)
            throw 5;
    }
    // The caller owns the result until ReleaseObject. The number is raised before use, so the
    // first object is #1 and 0 is left to mean none.
    IAbElement* Object(CObject::EKind kind) {
        ++liveObjects;
        if (kind == CObject::kPath)
            return new TObject<IAbPath>(*this, kind, ++m_made);
        return new TObject<IAbElement>(*this, kind, ++m_made);
    }
    // Crosses from the interface to the CObject base beside it, which a static cast cannot do as
    // the two are unrelated. An element that is not from this kind of host gives null, so Id and
    // Number must be given this host's own objects.
    static const CObject* Of(const IAbElement* object) { return dynamic_cast<const CObject*>(object); }
    static std::string Id(const IAbElement* object) { return object ? Of(object)->Id() : std::string("#null"); }
    static int Number(const IAbElement* object) { return object ? Of(object)->Number() : 0; }
    // Makes names printable: units below 0x80 stay, others become '?'. A character stored as a
    // surrogate pair therefore shows as two. A null name gives an empty string.
    static std::string Narrow(const char16_t* text) {
        std::string out;
        for (; text && *text; ++text)
            out.push_back(*text < 0x80 ? char(*text) : '?');
        return out;
    }

    // The last number given out, shared by objects and symbols. It is not lowered on release, so a
    // number stands for one thing throughout a trace.
    int m_made = 0;
};

#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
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
    struct Image {
        float rect[4];
        CAmbrelMatrix matrix;
        std::vector<uint32_t> pixels;
    };
    // A record handed with a call, kept whole.
    template <class T>
    struct Sent {
        int object;
        T record;
    };

    std::vector<std::string> calls;
    std::vector<std::string> trace;
    std::vector<Image> images;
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
    float origin[2] = {0, 0};
    bool answerNullImages = false;
    bool answerNullPaths = false;
    bool throwOnAdd = false;
    // Throws when the call of this index (counting from 0) arrives; calls
    // that make or end something (new, open, release, close) never throw.
    size_t throwAtCall = size_t(-1);
    bool throwOnRelease = false;
    std::function<void()> onNewLayer;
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

    IAbElement* NewPath(uint8_t closed) override {
        if (answerNullPaths) {
            Log("NewPath", "NewPath null");
            return nullptr;
        }
        CObject* object = Object(CObject::kPath);
        Log("NewPath", Id(object) + " NewPath closed=" + std::to_string(closed));
        return object;
    }
    IAbElement* NewCompoundPath() override {
        CObject* object = Object(CObject::kCompound);
        Log("NewCompoundPath", Id(object) + " NewCompoundPath");
        return object;
    }
    IAbElement* NewRoundedRect(const float rect[4], const float radii[2], const CAmbrelMatrix* matrix) override {
        CObject* object = Object(CObject::kPath);
        Log("NewRoundedRect", Id(object) + " NewRoundedRect rect=" + Floats(rect, 4) + " radii=" + Floats(radii, 2) +
                                  " matrix=" + Matrix(*matrix));
        return object;
    }
    IAbElement* NewImage(const uint32_t* pixels, const float rect[4], const CAmbrelMatrix* matrix) override {
        const int w = int(rect[2] - rect[0]);
        const int h = int(rect[3] - rect[1]);
        Image image{{rect[0], rect[1], rect[2], rect[3]}, *matrix, std::vector<uint32_t>(pixels, pixels + w * h)};
        images.push_back(image);
        if (answerNullImages) {
            Log("NewImage", "NewImage null");
            return nullptr;
        }
        CObject* object = Object(CObject::kOther);
        Log("NewImage", Id(object) + " NewImage rect=" + Floats(rect, 4) + " matrix=" + Matrix(*matrix));
        return object;
    }
    IAbElement* NewText(const CAmbrelText*) override {
        CObject* object = Object(CObject::kOther);
        Log("NewText", Id(object) + " NewText");
        return object;
    }
    IAbElement* NewInstance(uint32_t symbol, const CAmbrelMatrix* matrix) override {
        instanceMatrices.push_back(*matrix);
        CObject* object = Object(CObject::kOther);
        Log("NewInstance", Id(object) + " NewInstance symbol=" + std::to_string(symbol) + " matrix=" + Matrix(*matrix));
        return object;
    }
    void SetShadow(IAbElement* object, const CAmbrelShadow* r) override {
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
    IAbElement* OpenGroup(uint8_t clip) override {
        ++openGroups;
        CObject* object = Object(CObject::kOther);
        Log("OpenGroup", Id(object) + " OpenGroup clip=" + std::to_string(clip));
        return object;
    }
    void CloseGroup() override {
        --openGroups;
        Log("CloseGroup", "CloseGroup");
    }
    uint32_t OpenSymbol(const char16_t* name) override {
        ++openSymbols;
        const uint32_t handle = uint32_t(++m_made);
        Log("OpenSymbol", "#" + std::to_string(handle) + " OpenSymbol " + Narrow(name));
        return handle;
    }
    void CloseSymbol() override {
        --openSymbols;
        Log("CloseSymbol", "CloseSymbol");
    }
    void AddObject(IAbElement* object, uint32_t one) override {
        Log("AddObject " + std::to_string(one), "AddObject " + Id(object) + " " + std::to_string(one));
        if (throwOnAdd)
            throw 3;
    }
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
        Log("ReleaseObject", "ReleaseObject " + Id(object));
        delete static_cast<CObject*>(object);
        --liveObjects;
        if (throwOnRelease)
            throw 4;
    }
    void SetFailureFlag(uint32_t flag) override {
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
        const float values[6] = {float(m.a), float(m.b), float(m.c), float(m.d), float(m.tx), float(m.ty)};
        return Floats(values, 6);
    }
    static std::string Color(const CAmbrelColor& c) {
        return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
               std::to_string(c.alpha);
    }
    static std::string Gradient(const CAmbrelGradient& g) {
        std::string out = "type=" + std::to_string(g.type) + " n=" + std::to_string(g.stopCount);
        for (uint32_t i = 0; i < g.stopCount && i < CAmbrelGradient::kMaxStops; ++i)
            out += " " + Color(g.stopColors[i]) + "@" + Float(g.stopPositions[i]);
        const float geometry[6] = {g.startX, g.startY, g.firstAngle, g.firstLength, g.secondAngle, g.secondLength};
        return out + " geometry=" + Floats(geometry, 6) + " repeat=" + std::to_string(g.repeatCount);
    }

private:
    class CObject final : public IAbElement {
    public:
        enum EKind { kPath, kCompound, kOther };
        CObject(CRecordingHost& host, EKind kind, int number) : m_host(host), m_kind(kind), m_number(number) {}
        void SetGradientFill(const CAmbrelGradient* gradient) override {
            m_host.gradientFills.push_back({m_number, *gradient});
            m_host.Log("SetGradientFill", Id() + ".SetGradientFill " + Gradient(*gradient));
        }
        void SetFillColor(const CAmbrelColor* color) override {
            m_host.Log("SetFillColor", Id() + ".SetFillColor " + Color(*color));
        }
        void SetStroke(float width, const CAmbrelColor* color, uint8_t flag) override {
            m_host.Log("SetStroke",
                       Id() + ".SetStroke " + Float(width) + " " + Color(*color) + " flag=" + std::to_string(flag));
        }
        void AddPart(const void* part) override {
            if (m_kind == kPath) {
                const auto* p = static_cast<const CAmbrelPoint*>(part);
                const float values[6] = {p->anchorX, p->anchorY, p->previousX, p->previousY, p->nextX, p->nextY};
                m_host.Log("AddPoint", Id() + ".AddPoint " + Floats(values, 6));
            } else if (m_kind == kCompound) {
                const auto* path = static_cast<const CObject*>(static_cast<const IAbElement*>(part));
                m_host.Log("AddPath", Id() + ".AddPath " + path->Id());
            } else {
                m_host.Log("AddPart", Id() + ".AddPart");
            }
        }
        std::string Id() const { return "#" + std::to_string(m_number); }
        int Number() const { return m_number; }

    private:
        CRecordingHost& m_host;
        EKind m_kind;
        int m_number;
    };

    void Log(const std::string& call, const std::string& line) {
        calls.push_back(call);
        trace.push_back(line);
        const bool makesOrEnds = call.rfind("New", 0) == 0 || call.rfind("Open", 0) == 0 ||
                                 call.rfind("Close", 0) == 0 || call == "ReleaseObject";
        if (!makesOrEnds && calls.size() - 1 == throwAtCall)
            throw 5;
    }
    CObject* Object(CObject::EKind kind) {
        ++liveObjects;
        return new CObject(*this, kind, ++m_made);
    }
    static std::string Id(const IAbElement* object) {
        return object ? static_cast<const CObject*>(object)->Id() : std::string("#null");
    }
    static int Number(const IAbElement* object) { return object ? static_cast<const CObject*>(object)->Number() : 0; }
    static std::string Narrow(const char16_t* text) {
        std::string out;
        for (; text && *text; ++text)
            out.push_back(*text < 0x80 ? char(*text) : '?');
        return out;
    }

    int m_made = 0;
};

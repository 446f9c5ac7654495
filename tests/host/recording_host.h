#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/import_host.h"

// An illustration host that keeps every call as a line of text and the
// images it is given, and answers its own objects. Knows nothing of the
// library beyond the host interface.
class CRecordingHost final : public IAbImportHost {
public:
    struct Image {
        float rect[4];
        CAmbrelMatrix matrix;
        std::vector<uint32_t> pixels;
    };

    std::vector<std::string> calls;
    std::vector<Image> images;
    std::vector<uint32_t> flags;
    // Written back from SetPageSize when set.
    bool movesOrigin = false;
    float origin[2] = {0, 0};
    bool answerNullImages = false;
    bool throwOnAdd = false;
    bool throwOnRelease = false;
    std::function<void()> onNewLayer;
    int liveObjects = 0;

    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }

    IAbElement* NewPath(uint8_t) override { return Record("NewPath"); }
    IAbElement* NewCompoundPath() override { return Record("NewCompoundPath"); }
    IAbElement* NewRoundedRect(const float*, const float*, const CAmbrelMatrix*) override {
        return Record("NewRoundedRect");
    }
    IAbElement* NewImage(const uint32_t* pixels, const float rect[4], const CAmbrelMatrix* matrix) override {
        const int w = int(rect[2] - rect[0]);
        const int h = int(rect[3] - rect[1]);
        Image image{{rect[0], rect[1], rect[2], rect[3]}, *matrix, std::vector<uint32_t>(pixels, pixels + w * h)};
        images.push_back(image);
        calls.push_back("NewImage");
        if (answerNullImages)
            return nullptr;
        return Object();
    }
    IAbElement* NewText(const CAmbrelText*) override { return Record("NewText"); }
    IAbElement* NewInstance(uint32_t, const CAmbrelMatrix*) override { return Record("NewInstance"); }
    void SetShadow(IAbElement*, const CAmbrelShadow*) override { calls.push_back("SetShadow"); }
    void Reserved() override { calls.push_back("Reserved"); }
    void SetGlow(IAbElement*, const CAmbrelGlow*) override { calls.push_back("SetGlow"); }
    void SetBlur(IAbElement*, const CAmbrelBlur*) override { calls.push_back("SetBlur"); }
    void SetSharpen(IAbElement*, const CAmbrelSharpen*) override { calls.push_back("SetSharpen"); }
    void SetBevel(IAbElement*, const CAmbrelBevel*) override { calls.push_back("SetBevel"); }
    void SetOpacity(IAbElement*, const uint32_t*) override { calls.push_back("SetOpacity"); }
    void SetTransparencyGradient(IAbElement*, const CAmbrelGradient*) override {
        calls.push_back("SetTransparencyGradient");
    }
    IAbElement* OpenGroup(uint8_t) override { return Record("OpenGroup"); }
    void CloseGroup() override { calls.push_back("CloseGroup"); }
    uint32_t OpenSymbol(const char16_t*) override {
        calls.push_back("OpenSymbol");
        return 1;
    }
    void CloseSymbol() override { calls.push_back("CloseSymbol"); }
    void AddObject(IAbElement*, uint32_t one) override {
        calls.push_back("AddObject " + std::to_string(one));
        if (throwOnAdd)
            throw 3;
    }
    void SetPageSize(float pair[2]) override {
        char text[64];
        std::snprintf(text, sizeof text, "SetPageSize %g %g", pair[0], pair[1]);
        calls.push_back(text);
        if (movesOrigin) {
            pair[0] = origin[0];
            pair[1] = origin[1];
        }
    }
    void NewLayer(const CAmbrelLayer* layer) override {
        std::string line = layer->unnamed ? "NewLayer unnamed" : "NewLayer " + Narrow(layer->name);
        calls.push_back(line);
        if (onNewLayer)
            onNewLayer();
    }
    void ReleaseObject(IAbElement* object) override {
        calls.push_back("ReleaseObject");
        delete static_cast<CObject*>(object);
        --liveObjects;
        if (throwOnRelease)
            throw 4;
    }
    void SetFailureFlag(uint32_t flag) override {
        calls.push_back("SetFailureFlag " + std::to_string(flag));
        flags.push_back(flag);
    }

private:
    class CObject final : public IAbElement {
    public:
        void SetGradientFill(const CAmbrelGradient*) override {}
        void SetFillColor(const CAmbrelColor*) override {}
        void SetStroke(float, const CAmbrelColor*, uint8_t) override {}
        void AddPart(const void*) override {}
    };

    IAbElement* Object() {
        ++liveObjects;
        return new CObject();
    }
    IAbElement* Record(const char* name) {
        calls.push_back(name);
        return Object();
    }
    static std::string Narrow(const char16_t* text) {
        std::string out;
        for (; text && *text; ++text)
            out.push_back(*text < 0x80 ? char(*text) : '?');
        return out;
    }
};

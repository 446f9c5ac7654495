// The native glyph outline walk over any bytes. A walk either throws
// EInternalError or builds one closed contour per polygon, every point
// finite, never more segments than the buffer has points.
//
// Input: the point size (one byte), then the outline bytes.

#include <cmath>

#include "framework/core/errors.h"
#include "fuzz/fuzz_support.h"
#include "geometry/contour.h"
#include "text/native_outline.h"

namespace {

class CCountingAdder final : public CRkObject, public IBezAdder {
public:
    size_t moves = 0, closes = 0, calls = 0;
    bool open = false;

    void MoveTo(const FPoint& p) override {
        FUZZ_CHECK(!open);
        Check(p);
        ++calls;
        ++moves;
        open = true;
    }
    void LineTo(const FPoint& p) override {
        Check(p);
        ++calls;
    }
    void CurveTo(const FPoint& a, const FPoint& b, const FPoint& e) override {
        Check(a);
        Check(b);
        Check(e);
        ++calls;
    }
    void ClosePath() override {
        FUZZ_CHECK(open);
        ++closes;
        open = false;
    }
    int32_t GetPointCount() const override { return int32_t(calls); }

private:
    static void Check(const FPoint& p) { FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const double pointSize = 1.0 + input.TakeByte();
    CCountingAdder adder;
    try {
        const size_t rest = input.RestSize();
        UGlyphOutline::WalkNativeOutline(data + (size - rest), rest, pointSize, nullptr, adder);
        FUZZ_CHECK(adder.moves == adder.closes);
        FUZZ_CHECK(adder.calls * 8 <= size);
    } catch (const EInternalError&) {
    }
    return 0;
}

// Laying out 25, 50 and 100 KB of DejaVu Sans text in a 300-unit box (12
// units, auto-kerned, measuring mode: every glyph box reported), beside
// FreeType doing the core of the same work alone: the advance and kerning
// of every character and a greedy break at the last space that fits. The
// time per character should not grow with the text.

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <random>
#include <string>

#include "document/group.h"
#include "document/path/path.h"
#include "document/text/text.h"
#include "support/freetype_oracle.h"

namespace {

constexpr float kWidth = 300.0f;
constexpr double kSize = 12.0;

// Words of 1 to 10 letters, a space after each, a paragraph end every ~500
// characters; one UTF-16 unit per character, so bytes / 2 characters.
std::u16string MakeText(size_t characters) {
    // Seeding with the length gives both benchmarks the same text for the same argument.
    std::mt19937 random{uint32_t(characters)};
    std::uniform_int_distribution<int> letter('a', 'z'), length(1, 10);
    std::u16string text;
    while (text.size() < characters) {
        for (int n = length(random); n > 0; --n)
            text.push_back(char16_t(letter(random)));
        // The size is taken before the separator is added. It grows by 2 to 11 from one separator
        // to the next, so the window of ten mostly catches one word end per 500 characters; short
        // words may hit it more than once and leave very short paragraphs.
        text.push_back(text.size() % 500 < 10 ? u'\r' : u' ');
    }
    // The last word and its separator can overshoot by up to 10 characters; the cut makes the
    // length exact.
    text.resize(characters);
    return text;
}

// Receives the layout's reports and keeps just a sum of left edges and a count of line ends, which
// the benchmark passes to DoNotOptimize so that the work has a visible result.
class CCountingMeasure final : public CTextMeasureInfo {
public:
    void AddCharBox(uint32_t, int32_t, bool, const FRect& rect) override { sum += rect.left; }
    void AddLineCell(uint32_t, int32_t, bool, const FRect&) override {}
    void AddQuad(uint32_t, int32_t, bool, const FQuad&, const CMatrix3x3&, const FRect&) override {}
    void AddMetrics(uint32_t, int32_t, double, double) override {}
    bool Continue(uint32_t, int32_t) override { return true; }
    bool MeasuresSpaces() override { return false; }
    bool IncludesTrailing() override { return false; }
    void EndLine(uint32_t, int32_t, const FRect&) override { ++lines; }
    void Reset() override {}
    double sum = 0.0;
    int64_t lines = 0;
};

void BM_LayOutText_Ours(benchmark::State& state) {
    // The argument is in KB at two bytes per character: 25 gives 12,800 characters and 100 gives
    // 51,200.
    const std::u16string units = MakeText(size_t(state.range(0)) * 1024 / 2);
    const FRect box = {0, 0, kWidth, 100};
    TRkPtr<CDbText> text = CDbText::Create(&box, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0.0);
    text->StyleRecordAt(0).SetFontName(CRkString::FromText(u"DejaVu Sans"));
    text->StyleRecordAt(0).SetPointSize(kSize);
    text->AppendRun(units.data(), uint32_t(units.size()), CTextStyle());
    for (auto _ : state) {
        CCountingMeasure measure;
        text->LayOut(false, false, nullptr, &measure, nullptr);
        benchmark::DoNotOptimize(measure.sum);
        benchmark::DoNotOptimize(measure.lines);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(units.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(units.size()) * 2);
}

void BM_LayOutText_FreeType(benchmark::State& state) {
    const std::u16string units = MakeText(size_t(state.range(0)) * 1024 / 2);
    freetype_oracle::Face face(freetype_oracle::DejaVuSans(), 1000);
    for (auto _ : state) {
        double x = 0.0, sum = 0.0;
        int64_t lines = 0;
        size_t lineStart = 0, lastSpace = 0;
        FT_UInt previous = 0;
        for (size_t i = 0; i < units.size(); ++i) {
            const FT_UInt glyph = FT_Get_Char_Index(face.face, units[i]);
            FT_Load_Glyph(face.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
            FT_Vector kern = {0, 0};
            // The first character of a line has no left neighbour, so it gets no kerning; previous
            // is reset to 0 at each break for this.
            if (previous != 0)
                FT_Get_Kerning(face.face, previous, glyph, FT_KERNING_UNFITTED, &kern);
            // Advances come in 1/64 pixel at an em of 1000, so 64000 is one em. An advance of
            // 38400 is 0.6 em, or 7.2 units at size 12.
            x += (face.face->glyph->advance.x + kern.x) / 64000.0 * kSize;
            sum += x;
            previous = glyph;
            if (units[i] == u' ')
                lastSpace = i;
            if (units[i] == u'\r' || x > kWidth) {
                ++lines;
                // With a line starting at 10, a last space at 45 and the overflow at 49, the next
                // line starts at 46 and characters 46 to 49 are measured again. After a paragraph
                // end, or when the line holds no space to break at, it starts right after the
                // current character. Either way the start moves forward, so the loop ends.
                lineStart = units[i] == u'\r' || lastSpace <= lineStart ? i + 1 : lastSpace + 1;
                // One less than the new start, because the loop's own increment follows.
                i = lineStart - 1;
                x = 0.0;
                previous = 0;
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(lines);
    }
    // Counts each character once, even though those carried over to a new line are measured twice.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(units.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(units.size()) * 2);
}

}  // namespace

BENCHMARK(BM_LayOutText_Ours)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayOutText_FreeType)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// The cases of an independent model of the resampling rules (written from
// the rules alone, in Python, without this code): kernels, flags, contributor
// lists, rows, resampled copies, transformed copies and masks. The model
// applies the same decisions (single destination centred, sign-keeping
// weight correction, exact alpha weighting, 64-bit positions, floor of the
// sample position). tests/data/resample_model/README.md gives the format.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "document/bitmap/image.h"
#include "raster/mask.h"
#include "raster/resample_flags.h"
#include "raster/resample_kernels.h"
#include "raster/transform_pixels.h"
#include "raster/transform_sampling.h"

namespace {

// One line of the case file split at white space: the first word becomes kind, the rest become
// tokens. The line number counts from 1 and serves failure messages, so a failing case can be
// found in the file.
struct SCase {
    std::string kind;
    std::vector<std::string> tokens;
    int line = 0;
};

// The path is a macro set at build time. A file that cannot be opened gives no lines and so an
// empty list; the tests notice that through their checks that at least one case ran.
std::vector<SCase> LoadCases() {
    std::ifstream file(LARKSPIRE_RESAMPLE_MODEL_CASES);
    std::vector<SCase> cases;
    std::string text;
    int line = 0;
    while (std::getline(file, text)) {
        // Counted before blank lines are dropped, so the stored number matches the file even
        // though the index in the vector may not.
        ++line;
        std::istringstream words(text);
        SCase c;
        c.line = line;
        words >> c.kind;
        for (std::string word; words >> word;)
            c.tokens.push_back(word);
        // A blank line leaves kind empty and is dropped. Lines that belong together therefore stay
        // neighbours in the vector, which the contributor test relies on.
        if (!c.kind.empty())
            cases.push_back(std::move(c));
    }
    return cases;
}

// The file is parsed on the first call and kept until the program ends. Readers hold references
// into this vector, so it must not change after loading.
const std::vector<SCase>& Cases() {
    static const std::vector<SCase> cases = LoadCases();
    return cases;
}

// Reads tokens of one case in order.
class CReader {
public:
    // Keeps a reference, not a copy, so the case has to outlive the reader.
    explicit CReader(const SCase& c) : m_case(c) {}
    // The position moves on with each call, so the order of calls is the format of the line. at()
    // throws std::out_of_range when a line is too short, which fails the test instead of reading
    // past the tokens.
    const std::string& Word() { return m_case.tokens.at(m_next++); }
    bool More() const { return m_next < m_case.tokens.size(); }
    // Base 0 lets the prefix choose the base: 16 and 0x10 both give 16, but 010 is octal and gives
    // 8. Text that is no number gives 0 without an error.
    int64_t Int() { return std::strtoll(Word().c_str(), nullptr, 0); }
    // Base 16 with or without a 0x prefix, so 10 gives 16 here but 10 through Int().
    uint32_t Hex() { return uint32_t(std::strtoul(Word().c_str(), nullptr, 16)); }
    double Real() { return std::strtod(Word().c_str(), nullptr); }
    // The nine values go through an array because C++ does not fix the order in which function
    // arguments are evaluated. Nine Real() calls inside the constructor call could read the
    // elements in a shuffled order.
    CMatrix3x3 Matrix() {
        double v[9];
        for (double& d : v)
            d = Real();
        return CMatrix3x3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    }
    // left top width height, then width * height pixels.
    IRect Pixels(std::vector<uint32_t>& pixels) {
        // Declarators separated by commas are initialised from left to right, so left is read
        // before top, and width before height below.
        const int32_t left = int32_t(Int()), top = int32_t(Int());
        const int32_t width = int32_t(Int()), height = int32_t(Int());
        pixels.clear();
        // The product is taken in 64 bits so a large width and height cannot overflow int32_t. A
        // zero width or height reads no pixels.
        for (int64_t i = 0; i < int64_t(width) * height; ++i)
            pixels.push_back(Hex());
        // Right and bottom are exclusive: left 2 with width 3 gives right 5.
        return {left, top, left + width, top + height};
    }
    // ASSERT_EQ returns from this function alone. After a mismatch the calling check goes on with
    // the next token, so later failures of the same case may only follow from this one.
    void Expect(const char* word) { ASSERT_EQ(Word(), word) << "line " << m_case.line; }

private:
    const SCase& m_case;
    size_t m_next = 0;
};

// Copies out the full bounds as tightly packed rows, four bytes to a pixel, so the result can be
// compared directly with the list from the case file. Empty bounds give an empty vector and no
// copy.
std::vector<uint32_t> ReadAll(const CPixelBuffer& pixels) {
    const IRect& r = pixels.GetBounds();
    std::vector<uint32_t> out(size_t(int64_t(r.right - r.left) * (r.bottom - r.top)));
    if (!out.empty())
        pixels.CopyPixelsOut(r, out.data(), uint32_t(r.right - r.left) * 4);
    return out;
}

// The fill value matters only where no pixels are written, since SetPixels then covers the whole
// rectangle. The row pitch is width * 4 bytes, matching the packed order that CReader::Pixels
// produces.
CPixelBuffer MakePixels(const IRect& rect, const std::vector<uint32_t>& pixels) {
    CPixelBuffer buffer(rect, 0x00FFFFFF);
    if (!pixels.empty())
        buffer.SetPixels(rect, pixels.data(), uint32_t(rect.right - rect.left) * 4);
    return buffer;
}

// The image counterpart of MakePixels, with the same fill, rectangle and pitch, so that buffer and
// image tests start from the same pixels.
TRkPtr<CDbImage> MakeImage(const IRect& rect, const std::vector<uint32_t>& pixels) {
    TRkPtr<CDbImage> image = CDbImage::Create(rect, 0x00FFFFFF);
    image->WritePixels(rect, pixels.data(), uint32_t(rect.right - rect.left) * 4);
    return image;
}

// Live preferences from "none" (no dictionary), "empty" or Key=value.
class CPrefsScope {
public:
    // The preferences stay live until the scope ends. The destructor sets them to null and does
    // not restore an earlier dictionary, so scopes must not be nested: the inner one would clear
    // the outer one's preferences.
    explicit CPrefsScope(const std::string& spec) {
        // "none" and "empty" are different cases: here there is no dictionary at all, while
        // "empty" installs one in which no key is set.
        if (spec == "none") {
            UPrefs::SetLivePrefs(nullptr);
            return;
        }
        m_prefs = CRkPrefs::Create();
        if (spec != "empty") {
            // For "EditTransformMode=2" the equals sign is at position 17; the key is the 17
            // characters before it and the value is parsed from position 18.
            const size_t eq = spec.find('=');
            const std::string key = spec.substr(0, eq);
            const int32_t value = int32_t(std::strtol(spec.c_str() + eq + 1, nullptr, 10));
            static const std::map<std::string, PrefKeyId> kKeys = {
                {"ExportTransformMode", kPrefExportTransformMode},
                {"EditTransformMode", kPrefEditTransformMode},
                {"ImageSizeTransformMode", kPrefImageSizeTransformMode},
                {"AliasTransformMode", kPrefAliasTransformMode}};
            // at() throws for a name missing from the table, so a misspelt key fails the test
            // rather than running it with the preference unset. The cast is needed because PrefKey
            // gives a const string and the key is passed as a non-const object.
            m_prefs->SetLong(TRkPtr<IRkObject>(const_cast<CRkString*>(PrefKey(kKeys.at(key)))), value);
        }
        UPrefs::SetLivePrefs(m_prefs);
    }
    // The body runs before m_prefs is destroyed, so the live pointer is cleared while this scope
    // still holds its reference.
    ~CPrefsScope() { UPrefs::SetLivePrefs(nullptr); }

private:
    TRkPtr<CRkPrefs> m_prefs;
};

// Runs the check on the cases of one kind in file order, each with a fresh reader, and returns how
// many ran. Callers require more than zero; without that, a misspelt kind or a missing file would
// pass with nothing tested.
template <class Check>
int ForEachCase(const char* kind, Check check) {
    int seen = 0;
    for (const SCase& c : Cases()) {
        if (c.kind != kind)
            continue;
        // The trace lasts for one turn of the loop, so a failure inside the check is reported with
        // the line of its own case.
        SCOPED_TRACE(testing::Message() << "cases.txt line " << c.line);
        CReader reader(c);
        check(reader);
        // An ASSERT that fails inside the check returns from the check alone, so the case still
        // counts and the next one runs.
        ++seen;
    }
    return seen;
}

TEST(ResampleModel, FlagsAndPreferences) {
    EXPECT_GT(ForEachCase("kernel_index",
                          [](CReader& r) {
                              // Read into a variable first: as two arguments of EXPECT_EQ, the
                              // flags and the expected index could be read in either order.
                              const uint32_t flags = r.Hex();
                              EXPECT_EQ(UResample::KernelIndexFromFlags(flags), r.Int());
                          }),
              0);
    EXPECT_GT(ForEachCase("sampler_index",
                          [](CReader& r) {
                              const uint32_t flags = r.Hex();
                              EXPECT_EQ(UTransformSampling::SamplerFromFlags(flags), r.Int());
                          }),
              0);
    EXPECT_GT(ForEachCase("resample_flags",
                          [](CReader& r) {
                              const int32_t use = int32_t(r.Int());
                              // Must be a named object. A temporary would be destroyed at the end
                              // of this statement and the preferences would be gone before
                              // GetResampleFlags runs.
                              CPrefsScope prefs(r.Word());
                              EXPECT_EQ(UImageUtils::GetResampleFlags(use), r.Hex());
                          }),
              0);
}

TEST(ResampleModel, KernelValuesAndBicubicTable) {
    EXPECT_GT(ForEachCase("kernel",
                          [](CReader& r) {
                              const std::string name = r.Word();
                              const double x = r.Real();
                              const double want = r.Real();
                              // Any name other than "cubic" selects the Mitchell kernel, so a
                              // misspelt name shows up as wrong values and not as an unknown
                              // kernel.
                              const auto kernel = name == "cubic" ? UResample::CubicKernel : UResample::MitchellKernel;
                              // Compared exactly, without a tolerance. Rearranging the arithmetic
                              // of a kernel can change the last bit and fail here even when the
                              // formula is equivalent.
                              EXPECT_EQ(kernel(x), want) << name << " " << x;
                          }),
              0);
    EXPECT_GT(ForEachCase("cubic_table",
                          [](CReader& r) {
                              const int64_t i = r.Int();
                              EXPECT_EQ(UTransformSampling::BicubicWeights()[i], r.Real()) << i;
                          }),
              0);
}

// Walks the cases by index instead of using ForEachCase because one case spans several lines: a
// "contrib" line gives the number of entries, and that many "entry" lines follow it.
TEST(ResampleModel, ContributorListsEqualTheModel) {
    const auto& cases = Cases();
    int seen = 0;
    for (size_t n = 0; n < cases.size(); ++n) {
        if (cases[n].kind == "contrib_error") {
            CReader r(cases[n]);
            const int32_t source = int32_t(r.Int()), destination = int32_t(r.Int());
            const uint32_t flags = r.Hex();
            // The scales are fixed at 1.0, so sizes and flags are what differ between error cases.
            // These do not add to seen, so they cannot satisfy the final count on their own.
            EXPECT_THROW(UResample::BuildContributors(source, destination, 1.0, 1.0, flags), EBadParam);
            continue;
        }
        // Also passes over the "entry" lines, which the loop meets again after the "contrib" case
        // before them has used them.
        if (cases[n].kind != "contrib")
            continue;
        CReader r(cases[n]);
        const int32_t source = int32_t(r.Int()), destination = int32_t(r.Int());
        const uint32_t flags = r.Hex();
        const size_t entries = size_t(r.Int());
        SCOPED_TRACE(testing::Message() << source << " -> " << destination << " flags " << std::hex << flags);
        // The two scales are reciprocal: 4 source pixels to 2 destination pixels gives 0.5 and
        // 2.0. The casts keep the division out of integers, where 2 / 4 would be 0.
        const CResampleContribArray got = UResample::BuildContributors(
            source, destination, double(destination) / source, double(source) / destination, flags);
        // Has to stop the test, because the loop below indexes got up to the expected count.
        ASSERT_EQ(got.size(), entries);
        for (size_t i = 0; i < entries; ++i) {
            const SCase& line = cases[n + 1 + i];
            ASSERT_EQ(line.kind, "entry");
            std::vector<std::pair<int32_t, int32_t>> want, have;
            for (const std::string& pair : line.tokens) {
                // Each token is weight:index, so 128:3 means weight 128 on source index 3.
                const size_t colon = pair.find(':');
                want.emplace_back(std::atoi(pair.substr(0, colon).c_str()), std::atoi(pair.c_str() + colon + 1));
            }
            const CResampleContrib& entry = got[i];
            // Pairs with a negative index are left out before comparing, so the model lists only
            // contributors that name a source pixel. The order of the remaining pairs has to match
            // too.
            for (int32_t k = 0; k < entry.GetCount(); ++k)
                if (entry.GetPairs()[k].index >= 0)
                    have.emplace_back(entry.GetPairs()[k].weight, entry.GetPairs()[k].index);
            EXPECT_EQ(have, want) << "entry " << i;
        }
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

TEST(ResampleModel, RowsEqualTheModel) {
    EXPECT_GT(ForEachCase("row",
                          [](CReader& r) {
                              // The destination size comes before the source size on these lines,
                              // the reverse of the "contrib" lines.
                              const uint32_t flags = r.Hex();
                              const int32_t destination = int32_t(r.Int());
                              const int32_t source = int32_t(r.Int());
                              std::vector<uint32_t> row, want;
                              // "flat" is a short form for rows of one colour: a single source
                              // value and a single expected value are repeated to full length.
                              // This also tests that weights add up to the same result at each
                              // destination pixel.
                              if (r.Word() == "flat") {
                                  row.assign(size_t(source), r.Hex());
                                  want.assign(size_t(destination), r.Hex());
                              } else {
                                  for (int32_t i = 0; i < source; ++i)
                                      row.push_back(r.Hex());
                                  r.Expect("want");
                                  // Takes what is left of the line, so a wrong number of expected
                                  // pixels fails as a size difference in the comparison.
                                  while (r.More())
                                      want.push_back(r.Hex());
                              }
                              const CResampleContribArray contributors = UResample::BuildContributors(
                                  source, destination, double(destination) / source, double(source) / destination,
                                  flags);
                              std::vector<uint32_t> got(static_cast<size_t>(destination));
                              UResample::ResampleRow(contributors, destination, row.data(), got.data());
                              EXPECT_EQ(got, want) << source << " -> " << destination;
                          }),
              0);
}

TEST(ResampleModel, ResampledCopiesEqualTheModel) {
    EXPECT_GT(ForEachCase("resampled",
                          [](CReader& r) {
                              const uint32_t flags = r.Hex();
                              std::vector<uint32_t> pixels, want;
                              const IRect from = r.Pixels(pixels);
                              IRect to;
                              to.left = int32_t(r.Int());
                              to.top = int32_t(r.Int());
                              to.right = int32_t(r.Int());
                              to.bottom = int32_t(r.Int());
                              r.Expect("want");
                              // The expected bounds are stated separately from the requested
                              // rectangle, so the case also tests which bounds the copy gets.
                              const IRect wantRect = r.Pixels(want);
                              TRkPtr<CDbImage> copy = MakeImage(from, pixels)->CreateResampled(to, flags);
                              EXPECT_TRUE(UGeom::IntRectsEqual(copy->GetPixelBounds(), wantRect));
                              EXPECT_EQ(ReadAll(copy->GetPixels()), want);
                          }),
              0);
}

TEST(ResampleModel, TransformedCopiesEqualTheModel) {
    EXPECT_GT(ForEachCase("clone",
                          [](CReader& r) {
                              const uint32_t flags = r.Hex();
                              const CMatrix3x3 matrix = r.Matrix();
                              std::vector<uint32_t> pixels, want;
                              const IRect from = r.Pixels(pixels);
                              const std::string route = r.Word();
                              if (route == "error") {
                                  // The buffer function and the image method must both reject the
                                  // case. The return comes before "want" is read, as an error case
                                  // needs no expected pixels.
                                  EXPECT_THROW(UTransformPixels::Transform(MakePixels(from, pixels), matrix, flags),
                                               EBadParam);
                                  EXPECT_THROW(MakeImage(from, pixels)->CloneTransformed(&matrix, flags), EBadParam);
                                  return;
                              }
                              r.Expect("want");
                              const IRect wantRect = r.Pixels(want);
                              const UTransformPixels::STransformResult got =
                                  UTransformPixels::Transform(MakePixels(from, pixels), matrix, flags);
                              // Indexed by the path value, so the order of the names must follow
                              // the numbering of the paths. The route is checked as well as the
                              // pixels because two routes can give equal pixels for simple input.
                              const char* kRoutes[] = {"moved", "resampled", "sampled"};
                              EXPECT_EQ(kRoutes[got.path], route);
                              EXPECT_TRUE(UGeom::IntRectsEqual(got.pixels.GetBounds(), wantRect));
                              EXPECT_EQ(ReadAll(got.pixels), want);
                              // The element gives the same pixels.
                              TRkPtr<CDbImage> clone =
                                  RkCast<CDbImage>(MakeImage(from, pixels)->CloneTransformed(&matrix, flags));
                              EXPECT_EQ(ReadAll(clone->GetPixels()), want);
                          }),
              0);
}

TEST(ResampleModel, TransformedMasksEqualTheModel) {
    EXPECT_GT(ForEachCase("mask",
                          [](CReader& r) {
                              // These lines start with a preference spec instead of flags, since
                              // CreateTransformed takes just the matrix. The scope covers the
                              // whole check, including that call.
                              CPrefsScope prefs(r.Word());
                              const CMatrix3x3 matrix = r.Matrix();
                              const int32_t left = int32_t(r.Int()), top = int32_t(r.Int());
                              const int32_t width = int32_t(r.Int()), height = int32_t(r.Int());
                              std::vector<uint8_t> values;
                              for (int32_t i = 0; i < width * height; ++i)
                                  values.push_back(uint8_t(r.Int()));
                              r.Expect("want");
                              // Only left and top are real here; the zeros are placeholders. The
                              // next rectangle adds width and height, and a braced list is
                              // evaluated from left to right, so the width is read first.
                              const IRect wantRect = {int32_t(r.Int()), int32_t(r.Int()), 0, 0};
                              const IRect want = {wantRect.left, wantRect.top, wantRect.left + int32_t(r.Int()),
                                                  wantRect.top + int32_t(r.Int())};
                              std::vector<uint8_t> wantValues;
                              while (r.More())
                                  wantValues.push_back(uint8_t(r.Int()));
                              const IRect rect = {left, top, left + width, top + height};
                              TRkPtr<CDbMask> mask = CDbMask::Create(rect, 0);
                              // A mask holds one byte per value, so the pitch is the width itself
                              // and not width * 4.
                              mask->SetValues(rect, values.data(), uint32_t(width));
                              TRkPtr<CDbMask> moved = mask->CreateTransformed(&matrix);
                              // Stops the check on wrong bounds, because the values are then
                              // fetched with the expected rectangle and its pitch.
                              ASSERT_TRUE(UGeom::IntRectsEqual(moved->GetBounds(), want));
                              std::vector<uint8_t> got(wantValues.size());
                              moved->GetValues(want, got.data(), uint32_t(want.right - want.left));
                              EXPECT_EQ(got, wantValues);
                          }),
              0);
}

}  // namespace

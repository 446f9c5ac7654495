// Small polygons that random artwork reduced to, each once a wrong result
// reported as success; checked against Clipper's area and exact ray casting
// on the operands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/path_random_harness.h"

using namespace artwork;

namespace {

using ReducedBooleans = PathEngineTest;

struct ReducedCase {
    const char* why;
    Op op;
    uint8_t fill;  // 1 non-zero, 0 even-odd
    std::vector<P> a, b;
    double scale;  // of the coordinates, for Clipper's integer grid
};

const std::vector<ReducedCase>& Cases() {
    static const std::vector<ReducedCase> cases = {
        {"union of a triangle with a self-crossing pentagon", Op::kUnion, 1,
         {{5.10779572, 6.35703659}, {5.12342787, 6.70697451}, {5.93549681, 6.43503618}},
         {{3.70427656, 6.13379431}, {6.34217453, 6.70699739}, {3.27501512, 4.73468494}, {5.96070147, 6.68620062},
          {5.79964447, 5.85740423}},
         1},
        {"union of triangles with corners 0.02 apart", Op::kUnion, 1,
         {{2.48012185, 4.68198824}, {4.87592936, 4.52494049}, {4.46522188, 5.22907162}},
         {{4.85697889, 4.53834105}, {8.34836674, 3.63888907}, {5.12677097, 7.19678879}},
         1},
        {"intersection of triangles with corners 0.02 apart", Op::kIntersect, 1,
         {{2.48012185, 4.68198824}, {4.87592936, 4.52494049}, {4.46522188, 5.22907162}},
         {{4.85697889, 4.53834105}, {8.34836674, 3.63888907}, {5.12677097, 7.19678879}},
         1},
        {"even-odd union of two self-crossing polygons", Op::kUnion, 0,
         {{4.07759237, 5.34717703}, {5.87567377, 4.73181105}, {4.13976574, 5.42456627}, {4.46870804, 4.7205224},
          {4.17875385, 6.09943056}},
         {{4.41204071, 3.10999775}, {2.74775243, 5.68431854}, {3.16754293, 4.57787991}, {3.57981682, 4.86586714},
          {3.70427656, 6.13379431}, {6.34217453, 6.70699739}, {3.27501512, 4.73468494}, {5.96070147, 6.68620062}},
         1},
        {"union of two triangles near 50,000", Op::kUnion, 1,
         {{54440.7891, 73560.1562}, {38262.5664, 69568.0156}, {36932.082, 49211.125}},
         {{36278.875, 65196.9766}, {42676.0703, 79368.3281}, {37875.1836, 69318.8359}},
         60000},
    };
    return cases;
}

// Operands of their own fill rules, as the random harness finds them.
struct MixedCase {
    const char* why;
    bool normalise;  // a alone, by its own rule; else a op b
    harness::Binary op;
    harness::Polygons a;
    uint8_t fillA;
    harness::Polygons b;
    uint8_t fillB;
    // Sample points of the ray-casting check, and their seed: a small wrong
    // face needs many.
    int samples = 400;
    uint32_t seed = 1;
};

// The even-odd operand near 60,000 is a wedge whose tip runs out thinner
// than the side offset for most of an edge: both sides of the tip are
// excluded, and the pass that keeps chains joined let back only the side
// that came last in its ring (the union was empty).
const MixedCase kMixedCases[] = {
    {"union with a wedge thinner than the side offset near 60,000", false, harness::Binary::kUnion,
     {{{60003.918, -58998.1523}, {60003.1328, -58998.1641}, {60001.1992, -58997.9297}, {60001.2305, -58998.2031}}},
     0,
     {{{60002.5, -58998.5}, {60000.5, -58996.75}, {60000.25, -59000.75}}},
     1},
    // A hole whose edge runs within 0.0021 of its outline's edge, 0.08 from
    // their common corner, where the outline's edge is sampled: the side
    // point fell across the hole's edge, both sides read outside and the
    // outline's edge was dropped while the hole's was kept (empty union).
    {"union with an outline whose hole runs within the side offset of its edge", false, harness::Binary::kUnion,
     {{{59997.8906, -59000.3633}, {59997.918, -59000.5391}, {59998.0703, -59000.4883}},
      {{59997.918, -59000.5391}, {59997.7695, -58999.7148}, {60000.5, -59000}}},
     1,
     {{{59997.4414, -59000.3398}, {59999.6992, -59000.1133}, {59998.9766, -58997.9609}}},
     1},
    // A thin triangle's apex crosses the pentagon's edge where its two sides
    // lie within the snap distance: they snap together into a hair of
    // coincident pairs. Keeping one edge of each pair left a hair across the
    // faces, the walk turned along it, and 4.2 of the 5.0 units were lost.
    {"even-odd normalisation of a pentagon and a thin triangle whose apex snaps shut", true, harness::Binary::kUnion,
     {{{1.24578202, -2.25588536}, {-1.60704994, 0.555454612}, {0.154165655, -0.939324379}, {-1.16042578, 0.931747973},
       {-2.54066181, -1.64236677}},
      {{-1.02491927, -0.285357803}, {2.48409534, 1.41563988}, {0.733665228, 0.454006791}}},
     0,
     {},
     0},
    // Two holes of the union touch its outline, one of them within 0.01 of
    // it beside an edge's middle: that edge's inner sample fell in the hole,
    // the outline was taken for mixed inside and dropped, and only two small
    // faces of 0.17 were left of 6.08 (a chain's step, reduced).
    {"union whose outline has a hole within the face sample's offset", false, harness::Binary::kUnion,
     {{{-0.613636374, 0.113636374}, {0.411223024, 0.546054661}, {-0.25, -2.375}, {-0.597347617, -1.67367375},
       {-0.176767692, -1.72474742}, {-0.0284553133, -1.48373985}},
      {{-0.613636374, 0.113636374}, {-0.653602004, -0.0379914194}, {-0.706120372, -0.0219398197}},
      {{-0.597347617, -1.67367375}, {-1.25, 0.25}, {-0.75, 0}}},
     1,
     {{{-0.540081918, 0.253819555}, {-2.36275601, -1.26895094}, {0.268167645, -0.0715529248}},
      {{3.20541811, 1.38596725}, {-0.694276869, 0.0963662788}, {2.59126234, 3.32236767}}},
     0},
    // The same rule kept honest: a face's samples that fall across a near
    // edge are taken again inside the gap rather than dropped, or a face
    // mixed inside and out passes for wholly inside (grid-aligned polygons,
    // where many edges run close).
    {"even-odd subtraction of polygons on a grid of 0.25", false, harness::Binary::kSubtract,
     {{{-1.25, 0}, {0.25, 3.75}, {-1.25, 4.75}, {-1.75, 2.75}, {-0.5, 3}, {-1.75, 1.25}, {-1, 3}}},
     0,
     {{{-1.5, 0.75}, {-1, 3.25}, {-2.25, 1}, {-0.5, 2.75}, {-2.75, 1.75}}},
     0},
    // The triangle's side passes 0.012 from a vertex of a and is cut there;
    // bent onto it, its piece crossed a piece of a the pass had already
    // gone by. Uncut, that crossing made the walk a bow-tie taken for a face
    // around the rest, and the intersection kept 0.01 of 1.24 (a chain's
    // step, reduced).
    {"intersection where a cut bends an edge across one already passed", false, harness::Binary::kIntersect,
     {{{0.609810233, 0.835249722}, {0.378058463, 1.09451473}, {0.238805979, 1.05970156}},
      {{0.378058463, 1.09451473}, {0.428571433, 1.10714293}, {1.25, 1.75}, {-2.5, -2.5}, {-1, 1.75}}},
     1,
     {{{0.75, 1.25}, {-3.75, 2.25}, {-2, 0}}},
     1},
    // At 0.01 a vertex snaps onto another and leaves a hair retracing itself.
    // One half read the same status on both sides and went, the other, its
    // wide sample falling outside the 0.035-wide polygon, stayed; the first
    // came back to join it and the face walk never closed (8202).
    {"non-zero normalisation at 0.01 where a vertex snaps into a hair", true, harness::Binary::kUnion,
     {{{-0.0149999997, 0.0199999996}, {-0.0125000002, -0.00249999994}, {0.00249999994, 0.00749999983},
       {-0.00749999983, -0.00749999983}, {0.0199999996, 0}}},
     1,
     {},
     0},
    // Three sides nearly meet at one point: a crossing lay within the snap
    // distance of one edge's end, 0.036 off the other edge's line, so it was
    // neither moved there nor cut. Left crossing in the graph, the two edges
    // made the face walk take a bow-tie for a face, and 0.84 of 2.56 was kept.
    {"non-zero normalisation of a self-crossing hexagon", true, harness::Binary::kUnion,
     {{{-2.21042895, 3.15530515}, {0.0271159764, 0.148724422}, {1.85423052, 1.28079844},
       {-0.908879399, 1.37224352}, {1.63442934, 3.61871505}, {0.0210383777, 0.213989124}}},
     1,
     {},
     0},
    // Three holes of a side by side, two of them sharing two edges with a
    // third 0.011 wide between them: the edges between the holes bound
    // nothing, but the wide sample that confirms it landed across the thin
    // hole in a's inside, and the gap was too narrow for a closer one. Kept,
    // the shared edges made the walk join a hole to the outline and drop it
    // (a chain's step, reduced).
    {"union where holes share edges beside a hole thinner than the wide sample", false, harness::Binary::kUnion,
     {{{1.10537362, -0.364924371}, {0.886266053, -0.775751054}, {1.10982597, -0.380171925}},
      {{-0.554926872, -0.303748161}, {2.5, 2.25}, {1.51534319, -0.545002937}},
      {{-0.337586433, 0.125573605}, {1.14202571, -1.36034441}, {1.10982597, -0.380171925}, {1.45505762, 0.300562561}}},
     1,
     {{{-2, 0.5}, {1.5, -1}, {-0.25, -1.5}}},
     0},
    // Near 60,000 a's edges pass through the point where b's outline and
    // its hole touch, and are cut there against both: the point held two
    // vertex lists, so a's edge and the hole's edge retracing it were never
    // taken for duplicates, the hole's edge stayed inside the union, and
    // the walk made a face crossing itself.
    {"union near 60,000 where a crossing lands on a vertex where edges already meet", false, harness::Binary::kUnion,
     {{{60000.5, -59000}, {59999.75, -59002}, {60001, -58998.75}, {60001.5, -59001.5}}},
     0,
     {{{60000.9805, -59000.9414}, {59999.5195, -59000.2227}, {59999.7852, -59002.2969}},
      {{60000.8711, -59001.4648}, {59999.832, -59001.5156}, {60000.6836, -58999.7695}}},
     1},
    // Holes of a side by side, two of them slivers 0.0004 and 0.002 wide:
    // the sampled side tests of the edges between them fell across the
    // slivers, the edges stayed between faces both outside, and the xor
    // kept a's outline twice over (a chain's step, reduced).
    {"xor where holes of slivers share edges", false, harness::Binary::kXor,
     {{{-2.5, 4}, {3, -2.25}, {-0.254627675, 0.109595574}},
      {{-0.42259115, 0.613123834}, {-0.455432475, 0.697214842}, {-0.387987226, 0.475598037}},
      {{-1.78573596, 3.35122442}, {-0.42259115, 0.613123834}, {-0.323548704, 0.761367738}}},
     1,
     {{{-1, -3.25}, {-3, 0}, {-2.5, 0}}},
     1,
     4000,
     2},
    // Near 60,000 b's side runs within the snap distance of several of a's
    // vertices; cut at some and snapped onto another, one bent piece came
    // to run along an edge of a the pass had already gone by, and stayed
    // uncut beside it. The edges beyond it were let back in to
    // keep the chain joined, and the walk never closed (8202 in the run it
    // came from; reduced, the intersection was empty).
    {"intersection near 60,000 where a snap lays an edge along one passed before", false,
     harness::Binary::kIntersect,
     {{{60000.75, -58997.5}, {60002, -58996.25}, {60000.5, -58998.5}, {60001.5, -58996.5}, {60002.5, -58997.75}}},
     1,
     {{{59998.8906, -58999.3203}, {59999.8711, -59000.3047}, {60002.0117, -58996.2617}}},
     1},
};

// Clipper's grid for the case: its coordinates' reach near 2^36 steps.
double ClipperScaleOfCase(const MixedCase& c) {
    double reach = 0;
    for (const harness::Polygons* polygons : {&c.a, &c.b})
        for (const harness::Polygon& polygon : *polygons)
            for (const P& q : polygon)
                reach = std::max({reach, std::fabs(q.x), std::fabs(q.y)});
    return harness::ClipperScaleOf({"", reach / 10, 0, 0});
}

TEST_F(ReducedBooleans, MatchClipperAndRayCasting) {
    for (const ReducedCase& c : Cases()) {
        SCOPED_TRACE(c.why);
        const std::string fault = Check(c.why, c.op, {Poly(c.a)}, {Poly(c.b)}, c.fill, ClipperScaleFor(c.scale), 400);
        EXPECT_TRUE(fault.empty()) << fault;
    }
    for (const MixedCase& c : kMixedCases) {
        SCOPED_TRACE(c.why);
        harness::PairCase pair;
        pair.a = {c.a, c.fillA};
        pair.b = {c.b, c.fillB};
        pair.op = c.op;
        pair.normalise = c.normalise;
        const std::string fault = harness::CheckPair(pair, ClipperScaleOfCase(c), c.samples, c.seed);
        EXPECT_TRUE(fault.empty()) << fault;
    }
}

}  // namespace

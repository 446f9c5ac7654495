// Vector paths: the path block, its sampled and bezier contours, the stroke
// samples of their points and the rectangle primitive.

#include <algorithm>
#include <cmath>

#include "document/look/effect_vector.h"
#include "document/path/path.h"
#include "document/primitive/primitive_rect.h"
#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/matrix.h"
#include "geometry/baz_info.h"
#include "geometry/baz_info_list.h"
#include "geometry/contour.h"
#include "reader/file_reader.h"
#include "reader/object_factory.h"

namespace {

// The last letter of a tag tells which reader its value needs here: b goes to ReadBool, i to
// ReadInt or ReadItemCount, f to a float or coordinate reader, s to ReadString, and v to a method
// that reads a nested value.
constexpr DbTag kPathAttributes = MakeDbTag("PATv");
constexpr DbTag kEffectList = MakeDbTag("EFLv");
constexpr DbTag kStamp = MakeDbTag("RNDi");
constexpr DbTag kReferenceX = MakeDbTag("TOXf");
constexpr DbTag kReferenceY = MakeDbTag("TOYf");
constexpr DbTag kVisible = MakeDbTag("VISb");
constexpr DbTag kBlendMode = MakeDbTag("BLDi");
constexpr DbTag kOpacity = MakeDbTag("OPAi");
constexpr DbTag kName = MakeDbTag("OBNs");
constexpr DbTag kDictionary = MakeDbTag("DTAv");
constexpr DbTag kPlacement = MakeDbTag("BRPi");
constexpr DbTag kSecondWord = MakeDbTag("PTTi");
constexpr DbTag kFlag = MakeDbTag("FOTb");
constexpr DbTag kHandlesGiven = MakeDbTag("PCFb");
// Three handles as x, y pairs. The order matters: the readers take index / 2 as the handle and an
// even index as its x.
constexpr DbTag kHandleTags[6] = {MakeDbTag("PSXf"), MakeDbTag("PSYf"), MakeDbTag("PEXf"),
                                  MakeDbTag("PEYf"), MakeDbTag("PFXf"), MakeDbTag("PFYf")};
constexpr DbTag kSampledList = MakeDbTag("PCLv");
constexpr DbTag kBezierList = MakeDbTag("PBLv");
constexpr DbTag kPrimitive = MakeDbTag("PRIv");

constexpr DbTag kSampledContour = MakeDbTag("PPLv");
constexpr DbTag kClosed = MakeDbTag("ISCb");
constexpr DbTag kPointCount = MakeDbTag("PPCi");
constexpr DbTag kSampledPoint = MakeDbTag("PPTv");
constexpr DbTag kBezierContour = MakeDbTag("PBPv");
constexpr DbTag kBezierPoint = MakeDbTag("PBTv");
constexpr DbTag kX = MakeDbTag("XLCf");
constexpr DbTag kY = MakeDbTag("YLCf");
constexpr DbTag kPredecessorX = MakeDbTag("XPCf");
constexpr DbTag kPredecessorY = MakeDbTag("YPCf");
constexpr DbTag kSuccessorX = MakeDbTag("XSCf");
constexpr DbTag kSuccessorY = MakeDbTag("YSCf");
constexpr DbTag kSmooth = MakeDbTag("CRVb");
constexpr DbTag kSamples = MakeDbTag("BZLv");
constexpr DbTag kSampleCount = MakeDbTag("BZCi");
constexpr DbTag kSample = MakeDbTag("BAZv");
constexpr DbTag kVelocity = MakeDbTag("VELf");
constexpr DbTag kPressure = MakeDbTag("PRSf");
constexpr DbTag kDuration = MakeDbTag("DURi");

constexpr DbTag kMatrix = MakeDbTag("MTXv");
constexpr DbTag kRectangle = MakeDbTag("RCTv");
constexpr DbTag kRoundness = MakeDbTag("RDSf");
constexpr DbTag kLeft = MakeDbTag("LFTf");
constexpr DbTag kTop = MakeDbTag("TOPf");
constexpr DbTag kRight = MakeDbTag("RITf");
constexpr DbTag kBottom = MakeDbTag("BOTf");

// The shortest point block, "PPTv{XLCf{0}YLCf{0}}", bounds how many points
// the rest of the stream can hold.
constexpr int32_t kSmallestPointBytes = 20;
// Velocities from here on are stored as 255 (0x00FF), as stored files
// expect; below it they are 8.8 fixed point.
constexpr double kVelocityCeiling = 255.99609375;

// Velocity in 8.8 fixed point; not a number keeps the default sample's.
uint16_t VelocityOf(double value) {
    // Tested first because a NaN fails both comparisons below and would reach the integer
    // conversion, which is undefined for it.
    if (std::isnan(value))
        return kDefaultBazInfo.velocity;
    // 1.5 becomes 384 (0x0180). The ceiling times 256 is 65535, so smaller values fit 16 bits once
    // multiplied, while 300.0 gives 255 instead of overflowing.
    if (value >= kVelocityCeiling)
        return 255;
    if (value <= 0.0)
        return 0;
    return uint16_t(value * 256.0);
}

// Pressure 0..1 as 0..255, truncated; not a number keeps the default's.
uint8_t PressureOf(double value) {
    if (std::isnan(value))
        return kDefaultBazInfo.pressure;
    // Clamping comes before the conversion, so 1.7 gives 255 and -1 gives 0; 0.5 is 127.5 and
    // becomes 127.
    return uint8_t(std::clamp(value, 0.0, 1.0) * 255.0);
}

// What a path block holds besides its contours.
struct CDbPathValues {
    // The defaults below stand for tags the block leaves out. NewPath takes a snapshot of these
    // values, so one read later reaches a path already made only if ReadPath sets it again after
    // the block.
    CDbPathAttributes attributes;
    TRkPtr<CRkString> name;
    TRkPtr<CRkDict> dictionary;
    TRkPtr<CDbEffectVector> effects;
    FPoint referencePoint{0.0f, 0.0f};
    FPoint handles[3];
    uint32_t stamp = 0;
    uint32_t placement = CDbPath::kPlaceCentred;
    uint32_t secondWord = 0;
    int32_t blendMode = 0;
    // In thousandths: 1000 is opaque, and 500 becomes 0.5, which OpacityToByte rounds from 127.5
    // up to 128.
    int32_t opacity = 1000;
    bool visible = true;
    bool flag = false;
    // Handle coordinates are collected whatever this says; it decides only whether NewPath passes
    // them on. The three go together or not at all, because the factory sets them only when all
    // three are given.
    bool handlesGiven = false;

    // Thousandths held to 0..1000, so no stored value wraps the byte.
    double UnitOpacity() const { return std::clamp(opacity, 0, 1000) * 0.001; }

    TRkPtr<CDbPath> NewPath() const {
        const bool given = handlesGiven;
        return CDbObjectFactory::GetInstance().NewPath(
            visible, uint8_t(blendMode), UnitOpacity(), &attributes, &stamp, &referencePoint,
            given ? &handles[0] : nullptr, given ? &handles[1] : nullptr, given ? &handles[2] : nullptr, effects,
            placement, secondWord, flag);
    }

    void NameAndDictionary(CDbElement& element) const {
        element.SetName(name);
        element.SetDictionary(dictionary);
    }
};

bool HasContours(const CDbPath* path) { return path && path->GetContourCount() > 0; }

// The path of a block without contours: a visible, opaque, normal 10 x 10
// square from (0, 0), without looks.
TRkPtr<CDbPath> MakePlaceholder(const CDbPathValues& values) {
    // Works on a copy, so the record in values keeps its looks. Only the fill and brush looks are
    // cleared; the rest of the record goes to the square as read.
    CDbPathAttributes attributes = values.attributes;
    attributes.fillLook = nullptr;
    attributes.brushLook = nullptr;
    TRkPtr<CDbPath> path = CDbObjectFactory::GetInstance().NewPath(
        true, 0, 1.0, &attributes, &values.stamp, &values.referencePoint, nullptr, nullptr, nullptr, nullptr,
        CDbPath::kPlaceCentred, 0, false);
    values.NameAndDictionary(*path);
    // The fifth corner repeats the first, which brings the outline back to its start without the
    // contour being marked closed.
    constexpr float kCorners[5][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    CBezPt points[5];
    for (int32_t i = 0; i < 5; ++i)
        points[i].SetCorner(kCorners[i][0], kCorners[i][1]);
    TRkPtr<CContour> contour = CDbObjectFactory::GetInstance().NewContour(5);
    contour->InsertBezPts(0, 5, points, &kDefaultBazInfo, &CContourDirtyRectIgnorer::Shared(), nullptr, 0, nullptr);
    path->AppendContour(std::move(contour));
    return path;
}

}  // namespace

// Returns false without reading anything when the tag is not a sample's; the caller must then
// consume the value itself. ReadPressurePoint and ReadPressurePointWithPosition share it, so a
// sample converts the same way with or without a position. The duration keeps its low 16 bits:
// 65537 becomes 1.
bool CDbFileReader::ReadSampleValue(DbTag tag, CBazInfo& sample) {
    if (tag == kVelocity)
        sample.velocity = VelocityOf(ReadFloatOrNan(tag));
    else if (tag == kPressure)
        sample.pressure = PressureOf(ReadFloatOrNan(tag));
    else if (tag == kDuration)
        sample.duration = uint16_t(ReadInt(tag));
    else
        return false;
    return true;
}

bool CDbFileReader::ReadHandleCoordinate(DbTag tag, FPoint (&handles)[3]) {
    const DbTag* handle = std::find(std::begin(kHandleTags), std::end(kHandleTags), tag);
    if (handle == std::end(kHandleTags))
        return false;
    // "PEYf" is at index 3: 3 / 2 picks handles[1], and the odd index picks its y.
    const auto index = size_t(handle - std::begin(kHandleTags));
    (index % 2 == 0 ? handles[index / 2].x : handles[index / 2].y) = ReadCoordinate(tag);
    return true;
}

// Gathers the block's values while building up to three candidates, a primitive, a bezier path and
// a sampled path, and chooses between them once the block has ended. A primitive wins; then a
// bezier path with contours, unless a sampled path beside it has samples that vary; then a sampled
// path with contours; and last the placeholder square. The caller therefore gets an element even
// from a block that holds no shape.
TRkPtr<CDbElement> CDbFileReader::ReadPath(bool primitivesAllowed) {
    // Counts one open block against the depth limit until the method is left, by return or by
    // exception. The readers below open their own blocks the same way.
    CDbBlockScope block(GetObjectStream());
    // Ends with 0. CheckOffTag marks the tags as they turn up, and CheckRequiredTags looks at the
    // list after the block.
    DbTag required[] = {kPathAttributes, kStamp, 0};
    CDbPathValues values;
    TRkPtr<CDbPath> bezierPath, sampledPath;
    TRkPtr<CDbPrimitiveBase> primitive;
    // A tag of 0 ends the block. Each pass has to consume the value of its tag, even one it has no
    // use for, or the next ReadTag would start inside that value.
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        if (ReadHandleCoordinate(tag, values.handles))
            continue;
        switch (tag) {
            case kPathAttributes: ReadPathAttributes(values.attributes); break;
            case kStamp: values.stamp = uint32_t(ReadInt(tag)); break;
            case kReferenceX: values.referencePoint.x = ReadCoordinate(tag); break;
            case kReferenceY: values.referencePoint.y = ReadCoordinate(tag); break;
            case kVisible: values.visible = ReadBool(tag); break;
            case kBlendMode: values.blendMode = ReadInt(tag); break;
            case kOpacity: values.opacity = ReadInt(tag); break;
            case kName: values.name = ReadString(tag); break;
            case kDictionary: values.dictionary = ReadDictionary(); break;
            case kPlacement: values.placement = uint32_t(ReadInt(tag)); break;
            case kSecondWord: values.secondWord = uint32_t(ReadInt(tag)); break;
            case kFlag: values.flag = ReadBool(tag); break;
            case kHandlesGiven: values.handlesGiven = ReadBool(tag); break;
            // The path is made from the values read so far, so opacity, looks and handles count
            // for it only when they precede the list. Name, dictionary and effect list are set
            // after the loop and may come later. A second list replaces the path of the first.
            case kBezierList: {
                TRkPtr<CDbPath> path = values.NewPath();
                ReadStrokePointList(*path);
                bezierPath = std::move(path);
                break;
            }
            case kSampledList:
                // Once a bezier list has been read, a sampled list is passed over. Both paths
                // exist at the end only when the sampled list came first.
                if (bezierPath) {
                    ReadValue(tag, nullptr, 0);
                } else {
                    TRkPtr<CDbPath> path = values.NewPath();
                    ReadPathPointList(*path);
                    sampledPath = std::move(path);
                }
                break;
            case kPrimitive:
                // Where primitives are not allowed the value is consumed and dropped, and the
                // contours of the same block decide the result.
                if (primitivesAllowed)
                    primitive = ReadPrimitiveRect();
                else
                    ReadValue(tag, nullptr, 0);
                break;
            case kEffectList: values.effects = ReadEffect(); break;
            // "PCWf" is discarded.
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    CheckRequiredTags(required);
    // The element gets a dictionary even when the block stores none.
    if (!values.dictionary)
        values.dictionary = CRkDict::Create();

    // ReadPrimitiveRect knows nothing of the enclosing block, so the values read here are handed
    // over now. The effect list and the fill handles are not among them: the primitive has those
    // from its own block.
    if (primitive) {
        values.NameAndDictionary(*primitive);
        primitive->SetVisible(values.visible);
        primitive->SetOpacity(CDbObjectFactory::OpacityToByte(values.UnitOpacity()), 0);
        primitive->SetBlendMode(uint8_t(values.blendMode), 0);
        primitive->SetWordAttribute(values.placement);
        primitive->SetFlagAttribute(values.flag ? 1 : 0);
        primitive->SetStamp(values.stamp);
        primitive->SetRefPoint(&values.referencePoint);
        // Limits what SetPathAttributes is asked to take from the record to the brush and fill
        // looks, colours and textures.
        constexpr uint32_t kLooksAndColours = CDbPathAttributes::kBrushLook | CDbPathAttributes::kBrushColor |
                                              CDbPathAttributes::kFillLook | CDbPathAttributes::kFillColor |
                                              CDbPathAttributes::kBrushTexture | CDbPathAttributes::kFillTexture;
        primitive->SetPathAttributes(values.attributes, kLooksAndColours, 1);
        return primitive;
    }
    // The effect list may follow the contours, which made the paths.
    for (CDbPath* path : {bezierPath.Get(), sampledPath.Get()}) {
        if (!path)
            continue;
        values.NameAndDictionary(*path);
        if (values.effects)
            path->SetEffects(values.effects, true);
    }
    if (HasContours(bezierPath.Get())) {
        if (!HasContours(sampledPath.Get()))
            return bezierPath;
        // Pen samples the sampled contours share go onto the bezier points;
        // samples that vary need the sampled points refitted.
        CBazInfo shared = kDefaultBazInfo;
        // On success shared holds the one sample that the sampled points have in common, and the
        // bezier path can be returned with its own geometry unchanged.
        if (sampledPath->GetUniformBazInfo(shared)) {
            bezierPath->SetBazInfoAll(shared);
            return bezierPath;
        }
        sampledPath->RefitContours(false);
        return sampledPath;
    }
    // Sampled points were stored as plain corners by ReadPathPoint, so this path is refitted
    // before it is handed out, as in the case above.
    if (HasContours(sampledPath.Get())) {
        sampledPath->RefitContours(false);
        return sampledPath;
    }
    return MakePlaceholder(values);
}

// Appends the sampled contours in stream order. ReadPathPoint gives null for a contour without
// points, and such a contour is left out.
void CDbFileReader::ReadPathPointList(CDbPath& path) {
    CDbBlockScope block(GetObjectStream());
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag != kSampledContour) {
            ReadValue(tag, nullptr, 0);
            continue;
        }
        TRkPtr<CContour> contour = ReadPathPoint();
        if (contour)
            path.AppendContour(std::move(contour));
    }
}

// Reads one run of sampled points. It serves two callers: ReadPathPointList, which makes contours
// of them, and ReadStrokePoint, which attaches the run to a bezier point as its flattened points.
// The count is optional here, unlike in ReadStrokePathPoint; -1 stands for a count not seen.
TRkPtr<CContour> CDbFileReader::ReadPathPoint() {
    CDbBlockScope block(GetObjectStream());
    DbTag required[] = {kSampledPoint, 0};
    bool closed = false;
    int32_t announced = -1;  // none
    int32_t read = 0;
    TRkPtr<CContour> contour;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        if (tag == kClosed) {
            closed = ReadBool(tag);
        } else if (tag == kPointCount) {
            // The smallest point takes 20 bytes, so 200 remaining bytes can hold at most 10
            // points; the size is passed along so that a larger count can be told from a possible
            // one.
            announced = ReadItemCount(tag, kSmallestPointBytes);
        } else if (tag == kSampledPoint) {
            // A point past the announced count is refused before it is
            // stored; the contour grows as points arrive, never sized by
            // the count alone.
            if (announced >= 0 && read >= announced)
                throw EDatabaseError();
            const CRealPt point = ReadPressurePointWithPosition();
            // Made at the first point, so a run without points stays null. The announced count is
            // only a hint for the room to keep, 0 when there is none.
            if (!contour)
                contour = CDbObjectFactory::GetInstance().NewContour(std::max(announced, 0));
            CBezPt corner;
            corner.SetCorner(point.x, point.y);
            const CBazInfo sample = {point.velocity, point.duration, point.pressure};
            // read equals the number of points stored so far, which makes this an append.
            contour->InsertBezPts(read, 1, &corner, &sample, &CContourDirtyRectIgnorer::Shared(), nullptr,
                                  point.seed, nullptr);
            ++read;
        } else {
            ReadValue(tag, nullptr, 0);
        }
    }
    CheckRequiredTags(required);
    // Points beyond a count already known were refused in the loop. This catches too few, and also
    // a count that follows its points: 5 points and then a count of 3 fail here.
    if (announced >= 0 && read != announced)
        throw EDatabaseError();
    if (!contour || contour->GetPointCount() < 1)
        return nullptr;
    // Applied after the loop because the closed flag may come before or after the points.
    contour->SetClosed(closed, true);
    return contour;
}

CRealPt CDbFileReader::ReadPressurePointWithPosition() {
    CDbBlockScope block(GetObjectStream());
    DbTag required[] = {kX, kY, 0};
    CRealPt point;
    // Starting from the default sample lets velocity, duration and pressure be left out of the
    // block; only the two coordinates are required.
    CBazInfo sample = kDefaultBazInfo;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        if (tag == kX)
            point.x = ReadCoordinate(tag);
        else if (tag == kY)
            point.y = ReadCoordinate(tag);
        else if (tag == kStamp)
            point.seed = uint16_t(ReadInt(tag));
        else if (!ReadSampleValue(tag, sample))
            ReadValue(tag, nullptr, 0);
    }
    CheckRequiredTags(required);
    point.velocity = sample.velocity;
    point.duration = sample.duration;
    point.pressure = sample.pressure;
    return point;
}

// Appends without a null test because ReadStrokePathPoint returns a contour even for a count of 0.
void CDbFileReader::ReadStrokePointList(CDbPath& path) {
    CDbBlockScope block(GetObjectStream());
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag == kBezierContour)
            path.AppendContour(ReadStrokePathPoint());
        else
            ReadValue(tag, nullptr, 0);
    }
}

// Reads one bezier contour. Unlike a sampled run it must state both its closed flag and its count,
// and the count has to precede the points.
TRkPtr<CContour> CDbFileReader::ReadStrokePathPoint() {
    CDbBlockScope block(GetObjectStream());
    DbTag required[] = {kClosed, kPointCount, 0};
    bool closed = false;
    int32_t announced = -1;  // none
    int32_t read = 0;
    TRkPtr<CContour> contour;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        if (tag == kClosed) {
            closed = ReadBool(tag);
        } else if (tag == kPointCount) {
            const int32_t count = ReadItemCount(tag, kSmallestPointBytes);
            // One contour, one count: a second that differs would let the
            // check after the block pass with points missing or extra.
            if (announced >= 0 && count != announced)
                throw EDatabaseError();
            announced = count;
        } else if (tag == kBezierPoint) {
            // Without a count before it no point has a place.
            if (read >= std::max(announced, 0))
                throw EDatabaseError();
            if (!contour)
                contour = CDbObjectFactory::GetInstance().NewContour(announced);
            ReadStrokePoint(*contour, read);
            ++read;
        } else {
            ReadValue(tag, nullptr, 0);
        }
    }
    CheckRequiredTags(required);
    if (read != announced)
        throw EDatabaseError();
    // A count of 0 is valid and gives an empty contour, not null.
    if (!contour)
        contour = CDbObjectFactory::GetInstance().NewContour(0);
    contour->SetClosed(closed, true);
    return contour;
}

// Reads one bezier point and appends it to the contour. Everything is collected first and checked
// after the block, so a point that fails is not added. The index must be the contour's current
// point count; anything else is a caller's mistake, not a fault of the document.
void CDbFileReader::ReadStrokePoint(CContour& contour, int32_t index) {
    if (index != contour.GetPointCount())
        throw EInternalError();
    CDbBlockScope block(GetObjectStream());
    DbTag required[] = {kX, kY, 0};
    float x = 0.0f, y = 0.0f;
    // Handle coordinates not given follow the anchor's, one by one.
    float handles[4] = {};
    // Separate flags are needed because 0 is an ordinary coordinate and cannot stand for a missing
    // one.
    bool handleGiven[4] = {false, false, false, false};
    constexpr DbTag kHandleCoordinates[4] = {kPredecessorX, kPredecessorY, kSuccessorX, kSuccessorY};
    bool smooth = false;
    uint16_t seed = 0;
    CBazInfo samples[kStrokeSampleSlots];
    int32_t sampleCount = 0;
    TRkPtr<CContour> realPoints;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        const DbTag* handle = std::find(std::begin(kHandleCoordinates), std::end(kHandleCoordinates), tag);
        if (handle != std::end(kHandleCoordinates)) {
            const auto i = size_t(handle - std::begin(kHandleCoordinates));
            handles[i] = ReadCoordinate(tag);
            handleGiven[i] = true;
            continue;
        }
        switch (tag) {
            case kX: x = ReadCoordinate(tag); break;
            case kY: y = ReadCoordinate(tag); break;
            case kSmooth: smooth = ReadBool(tag); break;
            case kStamp: seed = uint16_t(ReadInt(tag)); break;
            case kSamples:
                // Starts from defaults again, so a repeated sample block keeps nothing of the one
                // before. Without such a block sampleCount stays 0, and samples is passed on with
                // that count.
                std::fill(std::begin(samples), std::end(samples), kDefaultBazInfo);
                sampleCount = ReadStrokeSamples(samples);
                break;
            case kSampledContour: realPoints = ReadPathPoint(); break;
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    CheckRequiredTags(required);
    // A point stores 1, 2, 4, ... 64 samples, and at most so many flattened
    // points; other runs are not a point the format can describe.
    if (sampleCount != 0 && !UBazInfo::IsValidCount(sampleCount))
        throw EDatabaseError();
    if (realPoints && realPoints->GetPointCount() > CBazInfoList::kMaxRealPts)
        throw EDatabaseError();

    CBezPt point;
    point.anchor = {x, y};
    // With the anchor at (2, 3) and only a predecessor x of 5, the predecessor becomes (5, 3). A
    // point without handle tags has both handles on its anchor.
    point.predecessor = {handleGiven[0] ? handles[0] : x, handleGiven[1] ? handles[1] : y};
    point.successor = {handleGiven[2] ? handles[2] : x, handleGiven[3] ? handles[3] : y};
    point.flags = smooth ? CBezPt::kSmooth : 0;
    // Appending keeps the flattened points the point before this one took.
    contour.InsertPointsWorker(index, 1, &point, &kDefaultBazInfo, &CContourDirtyRectIgnorer::Shared(), nullptr,
                               seed, nullptr, false);
    // The insert above gave the point only the default sample. This call supplies the samples
    // read, the seed and the flattened points, which are null when the block had none.
    contour.SetPoint(index, point, sampleCount, samples, seed, realPoints.Get());
}

// Fills the caller's array and returns how many samples it holds. The array needs room for
// kMaxStrokeSamples entries. Count and samples may come in either order, since they are compared
// only after the block; samples without a count fail, because announced stays 0.
int32_t CDbFileReader::ReadStrokeSamples(CBazInfo* samples) {
    CDbBlockScope block(GetObjectStream());
    int32_t announced = 0;
    int32_t read = 0;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag == kSampleCount) {
            announced = ReadInt(tag);
            if (announced < 0 || announced > kMaxStrokeSamples)
                throw EDatabaseError();
        } else if (tag == kSample) {
            // Bounds the write below by the array's size rather than by the announced count, which
            // may not have been read yet.
            if (read >= kMaxStrokeSamples)
                throw EDatabaseError();
            samples[read] = kDefaultBazInfo;
            ReadPressurePoint(samples[read]);
            ++read;
        } else {
            ReadValue(tag, nullptr, 0);
        }
    }
    if (read != announced)
        throw EDatabaseError();
    return read;
}

// Changes only the fields whose tags are present, so the caller has to put the defaults into the
// sample first.
void CDbFileReader::ReadPressurePoint(CBazInfo& sample) {
    CDbBlockScope block(GetObjectStream());
    for (DbTag tag; (tag = ReadTag()) != 0;)
        if (!ReadSampleValue(tag, sample))
            ReadValue(tag, nullptr, 0);
}

// Reads the rectangle primitive, or returns null when the block has no "RCTv". Matrix, handles and
// effects are held back until the block ends, because their tags may come before the rectangle
// that makes the object.
TRkPtr<CDbPrimitiveBase> CDbFileReader::ReadPrimitiveRect() {
    CDbBlockScope block(GetObjectStream());
    DbTag required[] = {kPathAttributes, kMatrix, 0};
    CMatrix3x3 matrix;
    FPoint handles[3];
    TRkPtr<CDbPrimitiveBase> primitive;
    TRkPtr<CDbEffectVector> effects;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        const DbTag* handle = std::find(std::begin(kHandleTags), std::end(kHandleTags), tag);
        if (handle != std::end(kHandleTags)) {
            const auto index = size_t(handle - std::begin(kHandleTags));
            (index % 2 == 0 ? handles[index / 2].x : handles[index / 2].y) = ReadCoordinate(tag);
        } else if (tag == kMatrix) {
            ReadMatrix(matrix);
        } else if (tag == kEffectList) {
            effects = ReadEffect();
        } else if (tag == kRectangle) {
            // The rectangle is a block of its own: it counts as one more open level and checks its
            // five values against its own list, apart from the outer one.
            CDbBlockScope rectangle(GetObjectStream());
            DbTag rectRequired[] = {kRoundness, kLeft, kRight, kTop, kBottom, 0};
            double roundness = 0.0;
            FRect rect = kEmptyFRect;
            for (DbTag inner; (inner = ReadTag()) != 0;) {
                CheckOffTag(rectRequired, inner);
                switch (inner) {
                    case kRoundness: roundness = ReadFloat(inner); break;
                    case kLeft: rect.left = ReadCoordinate(inner); break;
                    case kTop: rect.top = ReadCoordinate(inner); break;
                    case kRight: rect.right = ReadCoordinate(inner); break;
                    case kBottom: rect.bottom = ReadCoordinate(inner); break;
                    default: ReadValue(inner, nullptr, 0); break;
                }
            }
            CheckRequiredTags(rectRequired);
            // Made without attributes; ReadPath sets them from its own record afterwards. A second
            // rectangle would replace this one.
            primitive = CDbPrimitiveRect::CreateWithAttributes(rect, roundness, nullptr);
        } else {
            // The attributes ("PATv") come from the enclosing path.
            ReadValue(tag, nullptr, 0);
        }
    }
    CheckRequiredTags(required);
    // A block without a rectangle gives no primitive; the path falls back to
    // its contours.
    if (!primitive)
        return nullptr;
    // A matrix that scales one axis to 0 has determinant 0 and cannot be inverted. The isfinite
    // test also turns away NaN, which would pass the comparison with 0.
    if (!std::isfinite(matrix.Determinant()) || matrix.Determinant() == 0.0)
        throw EDatabaseError();
    try {
        // A transform the primitive rejects comes from the document's data, so it is reported as
        // EDatabaseError, like the other bad values here.
        primitive->SetTransform(matrix);
    } catch (const EBadParam&) {
        throw EDatabaseError();
    }
    // Set whether or not the block stored handles; unlike a path, the primitive has no tag here
    // that says they were given.
    primitive->SetFillHandles(handles[0], handles[1], handles[2]);
    primitive->SetEffects(std::move(effects), true);
    return primitive;
}

// A document file read as the hosts read it and again with option flags 0,
// under small limits. The only failures are ENotMyType (not a PNG, or a
// damaged private chunk) and EDatabaseError (cut short, malformed, past a
// limit). A plain read gives a flat picture of the header's size within the
// pixel limit; a layered read gives the object stream instead, whose tiled
// bitmaps and masks ("IMGv", "MSKv", "MJPv", "TILv", at any depth up to
// four blocks) are read and must have non-empty bounds, with the memory
// charged never past the limits. Paths ("PTHv") met there are read too and
// must give an element, a path with at least one contour; texts ("TXTv")
// a text with a sorted finite box and its runs' styles in reach.
//
// With flags 0 the file goes through ReadDocument and must give a document;
// with the hosts' flags ReadDocument gives a whole document (every layer
// over the document's frames, the web layer on top) or fails cleanly. No
// symbol instance is bound to a master that holds an instance of itself, so
// nothing draws or owns in a circle.
//
// Input: the file. The corpus holds small layered documents; the test build
// also replays PngSuite.

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include <utility>

#include "appearance/effect_registry.h"
#include "framework/containers/dict.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/streams/input_channel.h"
#include "fuzz/fuzz_support.h"
#include "document/alias.h"
#include "document/database.h"
#include "document/master.h"
#include "document/layer.h"
#include "document/root_elem.h"
#include "document/bitmap/image.h"
#include "document/path/path.h"
#include "document/text/text.h"
#include "raster/mask.h"
#include "reader/file_reader.h"

namespace {

constexpr int kMaxItems = 2000;
constexpr int kMaxNesting = 4;

CDbReadLimits SmallLimits() {
    CDbReadLimits limits;
    limits.maxStreamBytes = 1 << 20;
    limits.maxPixelBytes = int64_t(64) << 20;
    limits.maxChunkBytes = int64_t(16) << 20;
    limits.maxLayerFrames = 1 << 16;
    return limits;
}

bool IsReaderFailure(const EZelErr& error) {
    const bool reader = error.GetCode() == ENotMyType::kCode || error.GetCode() == EDatabaseError::kCode;
    if (!reader)
        std::fprintf(stderr, "failed with 0x%08X\n", unsigned(error.GetCode()));
    return reader;
}

bool IsEmpty(const IRect& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

// A read text: a sorted finite box, at most the largest count of
// characters, every style record in reach, a path text's path a path.
void CheckText(CDbText& text) {
    FRect box;
    text.GetBoxRect(box);
    FUZZ_CHECK(std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) &&
               std::isfinite(box.bottom));
    FUZZ_CHECK(box.left <= box.right && box.top <= box.bottom);
    FUZZ_CHECK(text.GetCharCount() <= CDbText::kMaxCharCount);
    for (uint32_t i = 0; i < text.GetCharCount(); ++i)
        text.ResolvedStyleAt(i);
    FUZZ_CHECK(text.GetOrientation() >= 0 && text.GetOrientation() <= 3);
    FUZZ_CHECK(text.GetAntiAliasLevel1() <= 255 && text.GetAntiAliasLevel2() <= 255);
    if (text.HasAttachedPath())
        FUZZ_CHECK(text.GetAttachedPath()->GetContourCount() >= 1);
}

void ReadItems(CDbFileReader& reader, int nesting, int& items) {
    for (DbTag tag; (tag = reader.ReadTag()) != 0 && items < kMaxItems; ++items) {
        if (tag == MakeDbTag("IMGv")) {
            const TRkPtr<CDbImage> image = reader.ReadImage();
            FUZZ_CHECK(image && !IsEmpty(image->GetPixelBounds()));
        } else if (tag == MakeDbTag("MSKv")) {
            const TRkPtr<CDbMask> mask = reader.ReadTiledMask();
            FUZZ_CHECK(mask && !IsEmpty(mask->GetBounds()));
        } else if (tag == MakeDbTag("MJPv")) {
            const TRkPtr<CDbMask> mask = reader.ReadDocumentMask();
            FUZZ_CHECK(mask && !IsEmpty(mask->GetBounds()));
        } else if (tag == MakeDbTag("PTHv")) {
            const TRkPtr<CDbElement> element = reader.ReadPath(true);
            FUZZ_CHECK(element);
            if (const auto path = RkCast<CDbPath>(element)) {
                FUZZ_CHECK(path->GetContourCount() >= 1);
                // Coordinates near the float range may measure as infinite;
                // the walk itself must be sound.
                FRect bounds;
                path->GetBounds(nullptr, bounds);
            }
        } else if (tag == MakeDbTag("TXTv")) {
            const TRkPtr<CDbText> text = reader.ReadText();
            FUZZ_CHECK(text);
            CheckText(*text);
        } else if (tag == MakeDbTag("TILv")) {
            FUZZ_CHECK(reader.ReadTileList());
        } else if (DbTagType(tag) == 'v' && nesting < kMaxNesting) {
            CDbBlockScope block(reader.GetObjectStream());
            ReadItems(reader, nesting + 1, items);
        } else {
            reader.ReadValue(tag, nullptr, 0);
        }
    }
}

void ReadOnce(const uint8_t* data, size_t size, uint32_t flags) {
    CMemInputChannel input(data, size);
    CDbFileReader reader(input);
    const CDbReadLimits limits = SmallLimits();
    reader.SetReadLimits(limits);
    TRkPtr<CDbDatabase> document;
    try {
        // Flags 0 always give a document; the layered one's readers are not
        // all built, so the hosts' flags go through the container read.
        if (flags == 0)
            document = reader.ReadDocument(0);
        else
            reader.ReadPng(flags);
    } catch (const EZelErr& error) {
        FUZZ_CHECK(IsReaderFailure(error));
        return;
    }
    FUZZ_CHECK(flags != 0 || document);
    FUZZ_CHECK(reader.GetPixelBudget().GetUsed() <= limits.maxPixelBytes);
    if (flags == 0)
        FUZZ_CHECK(!reader.HasObjectStream() && reader.GetTileMap().empty());
    if (!reader.HasObjectStream()) {
        const TRkPtr<CDbImage> image = reader.GetFlatImage();
        FUZZ_CHECK(image);
        const IRect bounds = image->GetPixelBounds();
        FUZZ_CHECK(bounds.left == 0 && bounds.top == 0 && !IsEmpty(bounds));
        FUZZ_CHECK(int64_t(bounds.right) * bounds.bottom * 4 <= limits.maxPixelBytes);
        FUZZ_CHECK(reader.GetTextDictionary());
        return;
    }
    FUZZ_CHECK(!reader.GetFlatImage());
    try {
        reader.OpenCollectedObjectStream();
        int items = 0;
        ReadItems(reader, 0, items);
    } catch (const EZelErr& error) {
        FUZZ_CHECK(IsReaderFailure(error));
    }
    FUZZ_CHECK(reader.GetPixelBudget().GetUsed() <= limits.maxPixelBytes);
}

// Whether an instance held by the master (context) names it or a master
// that uses it.
TRkPtr<CDbElement> FindSelfUse(TRkPtr<CDbElement> element, uint8_t*, void* context) {
    auto& [master, found] = *static_cast<std::pair<CDbMaster*, bool>*>(context);
    if (const TRkPtr<CDbAlias> instance = RkCast<CDbAlias>(element)) {
        const TRkPtr<CUniqueName> name = instance->GetMasterName();
        const TRkPtr<CDbMaster> used = master->FindMasterByName(name.Get());
        found = found || name == master->GetUniqueName() || (used && used->UsesMaster(master->GetUniqueName().Get()));
    }
    return element;
}

TRkPtr<CDbElement> CheckInstance(TRkPtr<CDbElement> element, uint8_t*, void*) {
    if (const TRkPtr<CDbAlias> instance = RkCast<CDbAlias>(element))
        if (const TRkPtr<CDbMaster> master = instance->GetBoundMaster()) {
            FUZZ_CHECK(master->GetUniqueName() == instance->GetMasterName());
            std::pair<CDbMaster*, bool> walk{master.Get(), false};
            master->ForEachElement(FindSelfUse, &walk, false);
            FUZZ_CHECK(!walk.second);
        }
    return element;
}

// Every text of the tree checked and laid out.
TRkPtr<CDbElement> CheckTextElement(TRkPtr<CDbElement> element, uint8_t*, void*) {
    if (const TRkPtr<CDbText> text = RkCast<CDbText>(element)) {
        CheckText(*text);
        FRect bounds;
        text->GetBounds(CDbElement::kOwnBounds, bounds);
    }
    return element;
}

// The document the hosts get: a whole tree or a reader failure. Every layer
// spans the document's frames, the web layer is on top and the budgets held.
void ReadWholeDocument(const uint8_t* data, size_t size) {
    CMemInputChannel input(data, size);
    CDbFileReader reader(input);
    const CDbReadLimits limits = SmallLimits();
    reader.SetReadLimits(limits);
    TRkPtr<CDbDatabase> document;
    try {
        document = reader.ReadDocument(CDbFileReader::kReadForHosts);
    } catch (const EZelErr& error) {
        FUZZ_CHECK(IsReaderFailure(error));
        return;
    }
    FUZZ_CHECK(document);
    FUZZ_CHECK(reader.GetPixelBudget().GetUsed() <= limits.maxPixelBytes);
    const TRkPtr<CDbRootElem> root = document->GetRoot();
    const int32_t frames = root->GetFrameCount();
    FUZZ_CHECK(frames >= 1 && frames <= CDbLayer::kMaxFrames);
    const int32_t layers = root->GetLayerCount();
    FUZZ_CHECK(layers >= 1);
    for (int32_t i = 0; i < layers; ++i) {
        const TRkPtr<CDbLayer> layer = root->GetLayerAt(i);
        FUZZ_CHECK(layer && layer->GetFrameCount() == frames);
        FUZZ_CHECK(layer->GetKind() == (i == layers - 1 ? CDbLayer::kWebLayer : CDbLayer::kNormalLayer) ||
                   !reader.HasObjectStream());
    }
    root->ForEachElement(CheckInstance, nullptr, true);
    root->ForEachElement(CheckTextElement, nullptr, true);
}

// Effect lists are read through the engine's effect creators, which the
// hosts install before any read.
void InstallEffectCreators() {
    static const bool installed = [] {
        TRkPtr<IVector> creators = CVector::CreateEmpty();
        UDbEffects::RegisterEngineCreators(*creators);
        UDbEffects::SetEngineCreators(creators);
        return true;
    }();
    (void)installed;
}

}  // namespace

#ifdef LARKSPIRE_LIBFUZZER
#include <zlib.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

uint32_t GetU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// Mutating the file's bytes rarely gets past the deflated object stream, so
// half the time the stream is inflated, mutated as text and deflated back
// into a chunk with a sound length and CRC.
size_t MutateObjectStream(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    constexpr size_t kSignature = 8;
    size_t at = kSignature;
    while (at + 12 <= size) {
        const uint32_t length = GetU32(data + at);
        if (length > size - at - 12)
            return 0;
        if (std::memcmp(data + at + 4, "vkBS", 4) == 0 || std::memcmp(data + at + 4, "vkTS", 4) == 0)
            break;
        at += 12 + length;
    }
    if (at + 12 > size)
        return 0;
    const uint32_t length = GetU32(data + at);
    std::vector<uint8_t> stream(size_t(1) << 18);
    uLongf inflated = uLongf(stream.size());
    if (uncompress(stream.data(), &inflated, data + at + 8, length) != Z_OK)
        return 0;
    const size_t room = std::min(stream.size(), size_t(inflated) + 256 + seed % 1024);
    stream.resize(room);
    stream.resize(LLVMFuzzerMutate(stream.data(), inflated, room));
    std::vector<uint8_t> deflated(compressBound(uLong(stream.size())));
    uLongf deflatedSize = uLongf(deflated.size());
    if (compress2(deflated.data(), &deflatedSize, stream.data(), uLong(stream.size()), 1) != Z_OK)
        return 0;
    std::vector<uint8_t> file(data, data + at);
    PutU32(file, uint32_t(deflatedSize));
    const size_t typeAt = file.size();
    file.insert(file.end(), data + at + 4, data + at + 8);
    file.insert(file.end(), deflated.begin(), deflated.begin() + std::ptrdiff_t(deflatedSize));
    PutU32(file, uint32_t(crc32(0, file.data() + typeAt, uInt(file.size() - typeAt))));
    file.insert(file.end(), data + at + 12 + length, data + size);
    if (file.size() > maxSize)
        return 0;
    std::memcpy(data, file.data(), file.size());
    return file.size();
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    if (seed % 2 == 0)
        if (const size_t mutated = MutateObjectStream(data, size, maxSize, seed))
            return mutated;
    return LLVMFuzzerMutate(data, size, maxSize);
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallEffectCreators();
    ReadWholeDocument(data, size);
    ReadOnce(data, size, CDbFileReader::kReadForHosts);
    ReadOnce(data, size, 0);
    return 0;
}

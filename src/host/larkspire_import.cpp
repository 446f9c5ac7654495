/*
 * Reads a document from a file or memory and plays it into an illustration host as page, layer and
 * object calls, or only counts its frames for a probe. An import copies the host's options into
 * process-wide settings, resets the pixel state and keeps the host pointer, then opens a stream
 * whose channel goes to OpenChannel. That reads the document and starts the frame walk, which sets
 * up the page mapping and feeds elements to a translation context built on this importer.
 * Settings, reader choice and current frame are shared by the whole process, so imports must run
 * one at a time.
 */
#include "host/larkspire_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "document/alias.h"
#include "document/cel.h"
#include "document/cel_enumeration.h"
#include "document/database.h"
#include "document/frame_info.h"
#include "document/layer.h"
#include "document/pick_info.h"
#include "document/root_elem.h"
#include "framework/containers/enumeration.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "framework/streams/input_channel.h"
#include "framework/streams/rk_stream.h"
#include "host/current_document_guard.h"
#include "host/engine.h"
#include "host/host_object_guard.h"
#include "raster/compositing_tables.h"
#include "document/bitmap/image.h"
#include "raster/tile_cache.h"
#include "reader/file_reader.h"

namespace {

constexpr uint16_t kImportFormatId = 0;
constexpr uint32_t kFileBufferBytes = 65536;
// The first two values go to the host through SetFailureFlag, the next two are return values of
// the import calls. The two 2s are unrelated.
constexpr uint32_t kElementFailed = 1;
constexpr uint32_t kReadFailed = 2;
constexpr uint32_t kImportDone = 0;
constexpr uint32_t kImportFailed = 2;

// Built on first use with the defaults of AbImportSettings, which stay in force for a direct
// OpenFile or OpenMemory until SetImportOptions overwrites them.
AbImportSettings& Settings() {
    static AbImportSettings settings;
    return settings;
}

DbImportReaderFn& Reader() {
    static DbImportReaderFn reader = nullptr;
    return reader;
}

// The reader is looked up at each read, so a change through SetDocumentReader takes effect with
// the next document.
TRkPtr<CDbDatabase> ReadDocument(IInputChannel& channel, bool probeOnly) {
    const DbImportReaderFn reader = Reader();
    return reader ? reader(channel, probeOnly) : UAbImport::ReadImportDocument(channel, probeOnly);
}

// The frame being walked; instances placed later read it.
int32_t sCurrentFrame = 0;

TRkPtr<CRkInputStream> OpenFileStream(const char16_t* path) {
    return CRkInputStream::CreateFromFile(path, kImportFormatId, kFileBufferBytes);
}

TRkPtr<CRkString> PathFromHost(const char* const* path) {
    // Linux paths are bytes; UTF-8 is what hosts pass.
    return CRkString::FromUtf8(*path);
}

bool ProbeChannel(IInputChannel& channel, uint32_t* frameCount) {
    // Declared first so that it is destroyed last, after document and root have let go of their
    // strings.
    const CRkStringPurgeScope purge;
    const TRkPtr<CDbDatabase> document = ReadDocument(channel, true);
    const TRkPtr<CDbRootElem> root = document ? document->GetRoot() : nullptr;
    if (!root)
        return false;
    // A document without frames still probes as true, with a count of 0; a negative count is
    // clamped so that it does not turn into a huge unsigned one.
    const int32_t count = root->GetFrameCount();
    *frameCount = count > 0 ? uint32_t(count) : 0;
    return true;
}

// Both probes and SetImportOptions run this before anything is read. OpenFile and OpenMemory do
// not run it themselves.
void ResetPixelState() {
    CTile::ResetLruList();
    UCompositing::InitTables();
}

// Forgets the host when the import it came with ends, however it ends: a
// later direct OpenFile or OpenMemory must not reach a host that may be gone.
class CImportHostScope {
public:
    // Binds to the member itself, not to its value at this moment, so the scope can be set up
    // before SetImportOptions stores the host and still clears it.
    explicit CImportHostScope(IAbImportHost*& host) noexcept : m_host(host) {}
    CImportHostScope(const CImportHostScope&) = delete;
    CImportHostScope& operator=(const CImportHostScope&) = delete;
    ~CImportHostScope() { m_host = nullptr; }

private:
    IAbImportHost*& m_host;
};

}  // namespace

namespace UAbImport {

TRkPtr<CDbDatabase> ReadImportDocument(IInputChannel& channel, bool probeOnly) {
    CDbFileReader reader(channel);
    reader.SetProbeOnly(probeOnly);
    return reader.ReadDocument(CDbFileReader::kReadForHosts);
}

}  // namespace UAbImport

// --- the plug-in operations ---------------------------------------------------

bool PNGPlugInInterface::ProbeMemory(const void* data, uint32_t size, uint32_t* frameCount) {
    // Whatever throws does so after the null check on frameCount, so the handler can write through
    // it.
    try {
        if (frameCount == nullptr)
            return false;
        *frameCount = 0;
        if (data == nullptr)
            return false;
        ResetPixelState();
        CStreamInputChannel channel(CRkInputStream::CreateFromMemory(data, size, kImportFormatId));
        return ProbeChannel(channel, frameCount);
    } catch (...) {
        *frameCount = 0;
        return false;
    }
}

bool PNGPlugInInterface::ProbeFile(const char* const* path, uint32_t* frameCount) {
    try {
        if (frameCount == nullptr)
            return false;
        *frameCount = 0;
        // The path arrives as the address of a pointer, so both levels are checked before
        // PathFromHost dereferences it.
        if (path == nullptr || *path == nullptr)
            return false;
        const TRkPtr<CRkString> text = PathFromHost(path);
        ResetPixelState();
        CStreamInputChannel channel(OpenFileStream(text->GetText()));
        return ProbeChannel(channel, frameCount);
    } catch (...) {
        *frameCount = 0;
        return false;
    }
}

uint32_t PNGPlugInInterface::ImportMemory(const void* data, uint32_t size, IAbImportHost* host,
                                          const AbImportOptions* options) {
    // Stands outside the try block so that the host is forgotten on every way out, early returns
    // and caught exceptions included.
    CImportHostScope forget(m_host);
    try {
        if (host == nullptr || options == nullptr)
            return kImportFailed;
        SetImportOptions(host, options);
        if (data == nullptr)
            return kImportFailed;
        return OpenMemory(data, size) ? kImportDone : kImportFailed;
    } catch (...) {
        return kImportFailed;
    }
}

uint32_t PNGPlugInInterface::ImportFile(const char* const* path, IAbImportHost* host,
                                        const AbImportOptions* options) {
    CImportHostScope forget(m_host);
    try {
        if (host == nullptr || options == nullptr)
            return kImportFailed;
        SetImportOptions(host, options);
        if (path == nullptr || *path == nullptr)
            return kImportFailed;
        const TRkPtr<CRkString> text = PathFromHost(path);
        return OpenFile(text->GetText()) ? kImportDone : kImportFailed;
    } catch (...) {
        return kImportFailed;
    }
}

// Stores the host last: if resetting the pixel state throws, the settings are already replaced but
// no host is kept.
void PNGPlugInInterface::SetImportOptions(IAbImportHost* host, const AbImportOptions* options) {
    AbImportOptions block;
    std::memcpy(&block, static_cast<const void*>(options), sizeof block);  // the host's block may be unaligned
    AbImportSettings& settings = Settings();
    settings.frameMode = block.frameMode;
    settings.keepPathsEditable = block.keepPathsEditable;
    settings.keepTextEditable = block.keepTextEditable;
    settings.frameNumber = block.frameNumber;
    settings.layersAsLayers = block.layersAsLayers;
    settings.singleFrame = block.singleFrame;
    ResetPixelState();
    m_host = host;
}

// --- opening ---------------------------------------------------------------------

CLarkspireImport::~CLarkspireImport() = default;

void CLarkspireImport::SetDocumentReader(DbImportReaderFn reader) noexcept { Reader() = reader; }

const AbImportSettings& CLarkspireImport::GetSettings() noexcept { return Settings(); }

bool CLarkspireImport::OpenFile(const char16_t* path) {
    try {
        if (path == nullptr) {
            SendHostFlag(kReadFailed);
            return false;
        }
        TRkPtr<CRkInputStream> stream;
        // The inner handler exists to report a file that cannot be opened as a failed read; the
        // outer one returns false without telling the host.
        try {
            stream = OpenFileStream(path);
        } catch (...) {
            SendHostFlag(kReadFailed);
            return false;
        }
        CStreamInputChannel channel(std::move(stream));
        return OpenChannel(channel);
    } catch (...) {
        return false;
    }
}

bool CLarkspireImport::OpenMemory(const void* data, uint32_t size) {
    try {
        if (data == nullptr) {
            SendHostFlag(kReadFailed);
            return false;
        }
        CStreamInputChannel channel(CRkInputStream::CreateFromMemory(data, size, kImportFormatId));
        return OpenChannel(channel);
    } catch (...) {
        return false;
    }
}

// Turns the outcome into one host flag: 2 when the read throws, gives no document or gives one
// without a root, 2 again when the walk returns false, and 1 when the walk throws. The document is
// held only for the duration of this call.
bool CLarkspireImport::OpenChannel(IInputChannel& channel) {
    // Last to go: the strings of the document, released below, go with it.
    const CRkStringPurgeScope purge;
    m_document = nullptr;
    // Destroyed after m_document is cleared at the end and before the string purge, because locals
    // go in reverse order of declaration.
    CCurrentDocumentGuard restoreDocument;
    bool done = false;
    try {
        TRkPtr<CDbDatabase> document;
        try {
            document = ReadDocument(channel, false);
            if (document && !document->GetRoot())
                document = nullptr;
        } catch (...) {
            document = nullptr;
        }
        if (!document) {
            SendHostFlag(kReadFailed);
        } else {
            m_document = std::move(document);
            if (const TRkPtr<CRkEngine> engine = UEngine::GetEngine())
                engine->SetCurrentDocument(m_document);
            done = ImportDocumentFrames();
            if (!done)
                SendHostFlag(kReadFailed);
        }
    } catch (...) {
        done = false;
        // The host's own flag call may throw as well; swallowing that lets the cleanup below still
        // run.
        try {
            SendHostFlag(kElementFailed);
        } catch (...) {
        }
    }
    m_document = nullptr;
    return done;
}

// Does nothing without a host, as in a direct OpenFile or OpenMemory outside an import.
void CLarkspireImport::SendHostFlag(uint32_t flag) {
    if (m_host)
        m_host->SetFailureFlag(flag);
}

// --- the frame and layer walk -------------------------------------------------

FPoint CLarkspireImport::MapPoint(FPoint point) const {
    // Flips y, since documents count down and the host counts up. With a canvas from top 10 to
    // bottom 410 the flip base is 420; if the host puts the corner at y 50, the y offset is 40, so
    // y 410 maps to 420 - 410 + 40 = 50 and y 10 to 450.
    return {point.x + m_xOffset, m_flipBase - point.y + m_yOffset};
}

// Products apply from left to right, and each step uses m as both operand and result. Example: an
// identity transform, a rectangle 50 high from y 0, flip base 400 and no offsets. The first mirror
// gives 50 - y, the shift y' = -350 - y, the last mirror y + 350. The object's lower edge thus
// lands at 350, which is where MapPoint puts document y 50.
CAmbrelMatrix CLarkspireImport::MakeHostMatrix(const CMatrix3x3& transform, const FRect& rect) const {
    // Widened before adding, so the sum is not rounded to float.
    const double cx = (double(rect.left) + rect.right) / 2.0;
    const double cy = (double(rect.top) + rect.bottom) / 2.0;
    // Row vectors: T(-c) S T(c) E T(0, -flip base) S.
    CMatrix3x3 mirror;
    mirror.SetScale(1.0, -1.0);
    CMatrix3x3 m;
    m.SetTranslation(-cx, -cy);
    m.SetProduct(m, mirror);
    CMatrix3x3 step;
    step.SetTranslation(cx, cy);
    m.SetProduct(m, step);
    m.SetProduct(m, transform);
    step.SetTranslation(0.0, -double(m_flipBase));
    m.SetProduct(m, step);
    m.SetProduct(m, mirror);
    // The host offsets are added to the translation only, after both mirrors, so they are already
    // in host directions.
    return {m.m00, m.m01, m.m10, m.m11, m.m20 + m_xOffset, m.m21 + m_yOffset};
}

void CLarkspireImport::SetPageSize(const FRect& canvas) {
    // Goes out as width and height and comes back as the host position of the canvas's bottom-left
    // corner. It is read back unconditionally, and the offsets from it replace those set at the
    // start of the walk.
    float pair[2] = {canvas.right - canvas.left, canvas.bottom - canvas.top};
    m_host->SetPageSize(pair);
    m_xOffset = pair[0] - canvas.left;
    m_yOffset = pair[1] - canvas.top;
}

void CLarkspireImport::NewLayer(const CRkString* name, bool unnamed) {
    const CAmbrelLayer layer = {name ? name->GetText() : nullptr, uint8_t(unnamed ? 1 : 0)};
    m_host->NewLayer(&layer);
}

int32_t CLarkspireImport::GetCurrentFrame() noexcept { return sCurrentFrame; }

// Finds the instances lasting longer than one frame in two steps: the aliases first, then the pick
// records that tell each one's layer and frame. The walk needs both to repeat an instance in later
// frames.
std::vector<CLarkspireImport::CFrameSpan> CLarkspireImport::CollectFrameSpans(CDbRootElem& root) {
    std::vector<CFrameSpan> spans;
    const TRkPtr<IVector> instances = root.CollectAliasesToUpdate(true, true);
    if (!instances || instances->GetCount() == 0)
        return spans;
    const TRkPtr<IVector> records = root.CollectSelectableElements(instances.Get(), false);
    for (int32_t i = 0; records && i < records->GetCount(); ++i) {
        const TRkPtr<CPickInfo> record = RkCast<CPickInfo>(records->GetAt(i));
        const TRkPtr<CDbElement> element = record ? record->GetPickedElement() : nullptr;
        // Stays null for a missing record, a missing element or one that is not an alias, so the
        // test below may use record once instance is known to be set.
        const auto* instance = dynamic_cast<const CDbAlias*>(element.Get());
        // An instance of a shared cel is in every frame already.
        if (instance == nullptr || record->GetFrame() < 0)
            continue;
        int32_t span = 1;
        instance->GetInstanceSettings(&span, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (span > 1)
            spans.push_back({element, record->GetLayer(), record->GetFrame(), span});
    }
    return spans;
}

bool CLarkspireImport::ImportDocumentFrames() {
    const TRkPtr<CDbRootElem> rootHeld = m_document ? m_document->GetRoot() : nullptr;
    if (!rootHeld || !m_host)
        throw EBadParam();
    CDbRootElem& root = *rootHeld;
    const FRect canvas = root.GetCanvasRect();
    // Provisional offsets that put the canvas's bottom-left corner at 0, 0. They remain in use
    // when the options suppress the page size call.
    m_xOffset = -canvas.left;
    m_yOffset = -canvas.top;
    m_flipBase = canvas.bottom + canvas.top;

    CAmbrelTranslationContext context(*this, m_document, canvas);
    CAmbrelTranslationContext::SetCurrent(&context);
    // Declared after context and so destroyed before it: the current-context pointer is reset
    // while the context still exists, also when the walk throws.
    const struct CClearContext {
        ~CClearContext() { CAmbrelTranslationContext::SetCurrent(nullptr); }
    } clearContext;

    const AbImportSettings settings = Settings();
    // 64 bits wide, so that a host's full uint32_t frame number compares correctly instead of
    // turning negative.
    const int64_t frameCount = root.GetFrameCount();
    int64_t first = 0;
    int64_t last = frameCount - 1;
    const std::vector<CFrameSpan> spans = CollectFrameSpans(root);
    // The same number means different frames: 3 is index 3 for a single frame in one-page mode,
    // but index 2 otherwise. Likewise 0 is the first frame here and all frames in the other case.
    if (settings.singleFrame != 0 && settings.frameMode == 0)
        first = last = settings.frameNumber;
    else if (settings.frameNumber > 0)
        first = last = int64_t(settings.frameNumber) - 1;

    const bool onePage = settings.frameMode == 0;
    const bool framePages = settings.frameMode == 1;
    // The single host layer is opened once, ahead of the page size call and the frame loop, so
    // every frame's content goes into it.
    if (settings.layersAsLayers == 0 && onePage)
        NewLayer(nullptr, true);

    const bool setsPageSize = settings.singleFrame == 0 && (onePage || framePages);
    // Testing last is enough: first is either 0 or equal to last.
    if (frameCount <= 0 || last >= frameCount) {
        // Nothing of the document is selected: the host learns it after the
        // page it expects.
        if (setsPageSize)
            SetPageSize(canvas);
        return false;
    }

    for (int64_t f = first; f <= last; ++f) {
        const int32_t frame = int32_t(f);
        // Set before any element is translated, because PlaceInstance takes an instance's
        // transform for this frame.
        sCurrentFrame = frame;
        const TRkPtr<CCelEnumeration> cels =
            RkCast<CCelEnumeration>(root.EnumerateCelsFiltered(CDbRootElem::kNormalLayers, true, false, frame, false,
                                                               false));
        // One-page mode repeats the call for every frame, while frames as pages share the size
        // sent before the first page.
        if (setsPageSize && (onePage || f == first))
            SetPageSize(canvas);
        if (framePages) {
            const TRkPtr<CDbFrameInfo> info = m_document->GetFrameInfo(frame);
            // A frame without a name gets a 1-based one, so index 0 becomes "Larkspire 1".
            TRkPtr<CRkString> name = info ? info->GetName() : nullptr;
            if (!name || name->GetLength() == 0) {
                char text[32];
                std::snprintf(text, sizeof text, "Larkspire %d", frame + 1);
                name = CRkString::FromUtf8(text);
            }
            NewLayer(name.Get(), false);
        }
        while (cels && cels->HasMoreElements()) {
            TRkPtr<CDbLayer> layer;
            const TRkPtr<CDbCel> cel = cels->NextCel(&layer);
            if (settings.layersAsLayers == 1 && onePage)
                NewLayer(layer ? layer->GetName().Get() : nullptr, false);
            // A layer without a cel in this frame still gets its host layer, and spanning
            // instances are still placed on it. One with first 2 and span 3 is repeated in frames
            // 3 and 4; frame 2 shows it through its own cel.
            if (cel)
                if (const TRkPtr<IEnumeration> elements = cel->EnumerateChildrenBackward())
                    context.TranslateElements(*elements);
            // An instance spanning frames after its own shows in each of
            // them once, on its own layer.
            for (const CFrameSpan& span : spans)
                if (span.layer == layer && span.first < f && f < int64_t(span.first) + span.span)
                    context.TranslateElement(span.instance.Get(), false, false);
        }
    }
    return true;
}

// --- the translator's host objects ---------------------------------------------------

IAbElement* CLarkspireImport::BeginGroup(uint8_t clip) { return m_host->OpenGroup(clip); }

// Attributes are sent while the group is open. A null group is still closed, but gets no
// attributes and is not added.
void CLarkspireImport::EndGroup(IAbElement* group, CDbElement& element) {
    CHostObjectGuard release(*m_host, group);
    try {
        if (group)
            SendCommonAttributes(*group, element);
    } catch (...) {
        // Later content must not land in a group left open.
        m_host->CloseGroup();
        throw;
    }
    // Must come before AddObject, which puts an object into whatever group is open; otherwise the
    // group would be added to itself.
    m_host->CloseGroup();
    if (group)
        m_host->AddObject(group, 1);
    release.Release();
}

uint32_t CLarkspireImport::BeginSymbol(const CRkString* name) {
    // A symbol without a name reaches the host as an empty string, not as null.
    const char16_t empty[1] = {0};
    return m_host->OpenSymbol(name ? name->GetText() : empty);
}

void CLarkspireImport::EndSymbol() { m_host->CloseSymbol(); }

void CLarkspireImport::PlaceInstance(CDbAlias& instance, uint32_t symbol) {
    CMatrix3x3 transform;
    // An offset below 0 is raised to 0, so the transform is not asked for a frame before the
    // instance's first.
    instance.GetCopyTransform(transform, std::max(instance.FrameToCopyOffset(sCurrentFrame), 0));
    // An instance has no rectangle of its own here; the empty one makes the first mirror turn
    // about y 0.
    const CAmbrelMatrix matrix = MakeHostMatrix(transform, FRect{0.0f, 0.0f, 0.0f, 0.0f});
    IAbElement* object = m_host->NewInstance(symbol, &matrix);
    if (object == nullptr)
        throw EOutOfMem();
    // Given back like every other host object.
    CHostObjectGuard release(*m_host, object);
    SendCommonAttributes(*object, instance);
    m_host->AddObject(object, 1);
    release.Release();
}

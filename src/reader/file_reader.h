#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/export/export_options.h"
#include "framework/core/object.h"
#include "reader/master_name_set.h"
#include "reader/object_stream.h"
#include "reader/png_chunk_filter.h"

class CContour;
class CDbCel;
class CDbDatabase;
class CDbEffectVector;
class CDbMaster;
class CDbElement;
class CDbFrameInfo;
class CDbImage;
class CDbLayer;
class CDbMask;
class CDbPath;
class CDbText;
class CDbAlias;
class CDbURL;
struct DbReaderValues;
class CDbPattern;
class CDbPrimitiveBase;
class CDbRootElem;
class CDbTexture;
class CDbGradientLook;
class IDbPathLook;
class IDbStyle;
struct CBazInfo;
struct CDbPathAttributes;
struct CGradientRamps;
struct CRealPt;
class CRkHandle;
class CZlibInflateInputChannel;
class CDbSliceExportInfo;
class CMatrix3x3;
struct CDbExportMatte;
class CRkDict;
class CRkPointHolder;
class CRkString;
class IVector;

// The reading context of one document. Every block reader reads the object
// stream through the operations below; each syntax fault throws
// EDatabaseError without a message, each reading limit passed an
// EDatabaseError that names it. Reading with no stream open throws
// EInternalError.
//
// A block reader's loop: ReadTag; for each tag CheckOffTag, then the typed
// read it wants or ReadValue(tag, nullptr, 0) to skip; at tag 0
// CheckRequiredTags; then build from the values read, with defaults for the
// absent ones. A later value of a tag replaces an earlier one.
class CDbFileReader : private IPngPrivateChunkHandler {
public:
    // Option flags of a read: a set bit reads that part of the document.
    static constexpr uint32_t kReadBrushLooks = 0x001;
    static constexpr uint32_t kReadFillLooks = 0x002;
    static constexpr uint32_t kReadLayers = 0x004;
    static constexpr uint32_t kReadTextures = 0x010;
    static constexpr uint32_t kReadPathAttributes = 0x020;
    static constexpr uint32_t kReadGradients = 0x040;
    static constexpr uint32_t kReadEffects = 0x080;
    static constexpr uint32_t kReadStyleLibrary = 0x100;
    static constexpr uint32_t kReadEffectLibrary = 0x200;
    // Bits under which bitmap tile chunks are kept.
    static constexpr uint32_t kKeepTiles = kReadLayers | kReadTextures | kReadStyleLibrary;
    // What the hosts read: everything but the two libraries.
    static constexpr uint32_t kReadForHosts = 0x7FFFFCFF;

    // The input holds the document's bytes; it is not owned.
    explicit CDbFileReader(IInputChannel& input);
    ~CDbFileReader();
    CDbFileReader(const CDbFileReader&) = delete;
    CDbFileReader& operator=(const CDbFileReader&) = delete;

    // Also restarts the memory budgets under the new limits.
    void SetReadLimits(const CDbReadLimits& limits) noexcept;
    const CDbReadLimits& GetReadLimits() const noexcept { return m_limits; }
    // When set, a PNG without an object stream gives no document.
    void SetProbeOnly(bool probeOnly) noexcept { m_probeOnly = probeOnly; }
    bool GetProbeOnly() const noexcept { return m_probeOnly; }

    // The document of the file. A PNG without an object stream (or any
    // file read with flags 0) gives a new document whose one layer holds the
    // flat picture, or null when probe only is set. A layered document is
    // rebuilt from its object stream in up to three passes (the style
    // library under kReadStyleLibrary, the effect library under
    // kReadEffectLibrary, then the root), with the text chunks as the root's
    // metadata. Failures: ReadPng's, a missing block of a pass or any fault
    // of the stream EDatabaseError; nothing is returned but a whole
    // document.
    TRkPtr<CDbDatabase> ReadDocument(uint32_t optionFlags);

    // The container read. Opens the input and reads the PNG to its IEND
    // chunk; with flags other than 0 the private chunks are collected (tiles
    // only under kKeepTiles). When an object stream was collected the flat
    // picture is not decoded; otherwise it becomes the flat image, with the
    // resolution and the export options of a plain PNG. Text chunks become
    // the text dictionary either way.
    //
    // Failures: input that is not a PNG, or a damaged private chunk,
    // ENotMyType; a file cut short after its signature, or a reading limit
    // passed, EDatabaseError; a failing input its own code. Fields set before
    // a failure stay until the next read.
    void ReadPng(uint32_t optionFlags);

    // What the last ReadPng collected.
    TRkPtr<CDbImage> GetFlatImage() const;
    TRkPtr<CRkDict> GetTextDictionary() const;
    bool HasObjectStream() const noexcept { return m_streamCollected; }
    const std::vector<uint8_t>& GetObjectStreamBuffer() const noexcept { return m_streamBuffer; }
    const CDbTileMap& GetTileMap() const noexcept { return m_tiles; }
    // Pixels per unit (unit 1: per centimetre).
    float GetResolution() const noexcept { return m_resolution; }
    uint32_t GetResolutionUnit() const noexcept { return m_resolutionUnit; }
    uint32_t GetCanvasColor() const noexcept { return m_canvasColor; }
    uint32_t GetOptionFlags() const noexcept { return m_optionFlags; }
    const CDbExportOptions& GetExportOptions() const noexcept { return *m_exportOptions; }
    // Pixel memory charged by this read so far.
    const CDbMemoryBudget& GetPixelBudget() const noexcept { return m_pixelBudget; }

    // The one layer of a document made from a plain PNG: named by string
    // 10511, blend mode 0, opacity 1.0, a normal layer with one cel shared
    // by every frame, one frame, visible in all frames, the flat image
    // appended to its cel. EInternalError when no flat image was read.
    TRkPtr<CDbLayer> MakeFlatPictureLayer() const;

    // Opens the collected object stream, inflated from the buffer, with the
    // tile map and the option flags. EInternalError when none was collected.
    void OpenCollectedObjectStream();

    // Makes the stream over the inflated source (which must outlive it), with
    // a copy of the tiles and the option flags, measures it and opens it at
    // its first byte. A stream already open is closed first.
    void OpenObjectStream(IInputChannel& source, const CDbTileMap& tiles, uint32_t optionFlags);
    // Starts the next pass at the first byte, with an empty buffer.
    void RewindObjectStream();
    // Closes the channels and releases the tiles, the remap dictionary and
    // the buffer. Nothing when no stream is open.
    void CloseObjectStream();
    CDbObjectStream& GetObjectStream();

    // The next byte; 0 at the end of the data.
    uint8_t ReadByte();
    // False when fewer than three bytes remain.
    bool Read3Bytes(uint8_t bytes[3]);
    // Big-endian; fewer bytes than asked throws.
    uint16_t ReadUInt16BE();
    uint32_t ReadInt32BE();

    // The next tag, or 0 where the current sequence ends (a "}"; a NUL or
    // the end of the data outside every block). Blanks may stand before the
    // tag and between it and its "{". A tag cut off by the end of the data,
    // or a NUL or the data's end inside a block, throws.
    DbTag ReadTag() {
        // The usual forms, whole in the buffer: a tag with its brace right
        // after it, and a block's end.
        if (m_stream != nullptr && m_stream->GetBufferedCount() >= 5) {
            const unsigned char* const p = m_stream->GetBufferedBytes();
            if (p[0] >= 'A' && p[0] <= 'Z' && p[4] == '{') {
                m_stream->ConsumeBuffered(5);
                return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            }
            if (p[0] == '}') {
                m_stream->ConsumeBuffered(1);
                return 0;
            }
        }
        return ReadTagOtherwise();
    }
    // Reads (buffer given) or skips (null) the value of a tag just read, up
    // to and including its "}". Text values: the byte count, or -1 when the
    // buffer is too small (the stream is then inside the value). "s": 2n,
    // never into a buffer. "y": n, or -1 without consuming anything when
    // the capacity is below n. "v": skipped item by item, the counts
    // summed. Another type letter reads nothing and gives 0.
    int32_t ReadValue(DbTag tag, void* buffer, int32_t capacity);
    // Exactly one character; "1" is true.
    bool ReadBool(DbTag tag);
    // Hexadecimal text, optional sign and 0x; wraps to 32 bits. Text that is
    // not a number throws.
    int32_t ReadInt(DbTag tag);
    // Decimal text in the C locale; hexadecimal reals read their leading 0.
    // Text that is not a finite number throws.
    double ReadFloat(DbTag tag);
    // An "s" value: interned, the empty string for a count of 0.
    TRkPtr<CRkString> ReadString(DbTag tag);
    // Skips every item to the end of the current block.
    void SkipBlock();

    // Marks the first unmarked entry equal to the tag; false when there is
    // none. The list ends with 0.
    static bool CheckOffTag(DbTag* required, DbTag tag) noexcept {
        for (; *required != 0; ++required)
            if (*required == tag) {
                *required = kDbSeenTag;
                return true;
            }
        return false;
    }
    // Throws when an entry is left unmarked.
    static void CheckRequiredTags(const DbTag* required) {
        for (; *required != 0; ++required)
            if (*required != kDbSeenTag)
                ThrowMissingTag();
    }

    // The generic blocks. Each is read after its tag, up to its "}".
    // "M00f".."M22f", all nine required, row and column in the tag.
    void ReadMatrix(CMatrix3x3& out);
    // "XLCf" and "YLCf", both required, each narrowed to float.
    TRkPtr<CRkPointHolder> ReadPoint();
    // Every "GPTv" point, in stream order.
    TRkPtr<IVector> ReadPointList();
    // Every "DCEv" entry; an entry's "GDTv" value is a nested dictionary.
    TRkPtr<CRkDict> ReadDictionary();
    // The same with "GPLv" point lists as the nested values.
    TRkPtr<CRkDict> ReadDictionaryWithPoints();
    // One entry: "DCKs" the key (required), then "DCVs" a string, which wins,
    // or the nested value; neither throws. The key's earlier value is
    // replaced.
    void ReadDictEntry(CRkDict& dictionary);
    void ReadDictEntryPoints(CRkDict& dictionary);

    // One stored export-settings block into the two records and, when given,
    // the caller's matte colour (first set to 0xFFFFFFFF, not set). Palette
    // counts and the colour limit are held to 0..256 and at most 256 palette
    // slots are named; an "FNLv" frame list replaces the options' own.
    void ReadExportSettings(CDbExportOptions& options, CDbSliceExportInfo& slice, CDbExportMatte* matte);

    // Tiled bitmaps, each read after its tag up to its "}".
    //
    // "TILv": the tiles in order ("TIDi" a stored tile, inflated on first
    // use; "TMCi" a colour tile of one colour; "TMMi" a byte tile of one
    // byte). An id with no stored tile (also when tiles were not kept) throws
    // EDatabaseError: stopping there would leave the rest of the block to
    // readers above.
    // With missingTile given such an id sets it and the entry is left out.
    TRkPtr<IVector> ReadTileList(bool* missingTile = nullptr);
    // "IMGv": a bitmap element assembled from colour tiles of size 1..128.
    // Every fault throws EDatabaseError: a missing tag, a wrong tile size or
    // kind, a tile count that does not fit the grid, an empty rectangle, the
    // pixel limit. With its effect list when it has one.
    TRkPtr<CDbImage> ReadImage();
    // A tiled mask (the content of "MSKv") from byte tiles of size 1..256 at
    // (0, 0); faults as ReadImage. With missingTile given, an id with no
    // stored tile sets it instead of throwing: the block is read to its end
    // and the answer is null.
    TRkPtr<CDbMask> ReadTiledMask(bool* missingTile = nullptr);
    // "MJPv" / "MSVv": the "MSKv" mask moved to (floor(LFTf), floor(TOPf)).
    TRkPtr<CDbMask> ReadDocumentMask();

    // The document's structure, each block read after its tag up to its "}"
    // unless said otherwise. Missing required tags, counts out of range and
    // a block cut short throw EDatabaseError.

    static constexpr DbTag kStyleLibraryTag = MakeDbTag("ZSLv");
    static constexpr DbTag kEffectLibraryTag = MakeDbTag("ZEPv");

    // The passes over the collected stream, which is closed afterwards.
    TRkPtr<CDbDatabase> ReadLayeredDocument();
    // The root pass from the stream's first byte: every top-level item, the
    // last "VEKv" read as the body, the others skipped. No "VEKv" throws.
    TRkPtr<CDbDatabase> ReadRoot(TRkPtr<CRkDict> metadata);
    // The libraries the passes read (null before a pass); the last block of
    // its kind wins.
    TRkPtr<IVector> GetStyleLibrary() const;
    TRkPtr<IVector> GetEffectLibrary() const;
    // "VEKv": a new root (the stream's current root from the start, the
    // metadata as its own when given), its layers, masters, masks, grid,
    // frames and export settings, and the database over it.
    TRkPtr<CDbDatabase> ReadDocumentBody(TRkPtr<CRkDict> metadata);
    // Puts the layers read into root (a document's or a master's): a shared
    // layer short of the root's frames is lengthened with frame 0's
    // visibility; a web layer hands its frame-0 elements to the root's web
    // layer (a second one's go on top of the first's); normal layers replace
    // the root's default layer, in order, below the web layer. A layer of
    // another kind throws EDatabaseError.
    // Nothing for null or an empty vector.
    void FinishRootElement(const IVector* layers, CDbRootElem* root);
    // "GRDv": origin, spacing and colour, all five required.
    void ReadGridSettings(CDbRootElem& root);
    // "GDSv": skipped; the root's guide settings become 0 and 0.
    void SkipGuideBlock(CDbRootElem& root);
    // "FNLv": a vector of the "FNMv" frame records; null when there is none.
    TRkPtr<IVector> ReadFrameList();
    // "FNMv": disposal, delay, included, name.
    TRkPtr<CDbFrameInfo> ReadFrameInfo();
    // "BEVv": every "BEHv" skipped; always an empty vector.
    TRkPtr<IVector> ReadBehaviors();

    // "LYLv": the layers read (an empty vector when kReadLayers is clear,
    // the block then skipped).
    TRkPtr<IVector> ReadLayerList();
    // "LAYv": the layer, or null for a background layer whose single cel
    // holds only fully transparent bitmaps.
    TRkPtr<CDbLayer> ReadLayer();
    // "CLLv": the cels and, for each, "true" or "false".
    void ReadCelList(TRkPtr<IVector>& cels, TRkPtr<IVector>& visibility);
    // "CELv": the cel; its "VISb" into visible when given.
    TRkPtr<CDbCel> ReadCel(bool* visible);
    // "VIFv": "true" or "false" per "VISb", in order.
    TRkPtr<IVector> ReadFrameVisibilityList();
    // "ELMv": the elements in stacking order; unknown kinds are skipped.
    TRkPtr<IVector> ReadElementList();
    // "GRPv": a plain group, or with "GRTi" not 0 (and plain false) the
    // masked content: the second child, or a new group of the others, takes
    // the group's values and the first as its mask. A lone child is the
    // mask of a new empty group; a mask group without children is null.
    TRkPtr<CDbElement> ReadGroup(bool plain);

    // The canvas colour as a root keeps it: a colour whose alpha is 0 is
    // 0x00FFFFFF.
    static uint32_t CanvasColorOf(int32_t stored) noexcept;
    // "MSTv" in an element list: the master of the content group's children,
    // named from string 11041 made unique among the masters' names, with the
    // instance's visibility, blend mode, unit opacity and effect list.
    TRkPtr<CDbMaster> ReadInlineMaster(bool& visible, uint8_t& blendMode, double& opacity,
                                       TRkPtr<CDbEffectVector>& effects);
    // "MSLv": each "MSTv" master definition appended to the current root's
    // masters.
    void ReadMasterList();
    // "MSTv" of the master list: a master of the current root with its
    // layers, frames, grid, export slots, texts and flags. A frame count
    // outside 1..32767 throws EDatabaseError.
    TRkPtr<CDbMaster> ReadMaster();

    // Symbol instances, hotspots and slices, each block read after its tag
    // up to its "}". Missing required tags throw EDatabaseError.

    // "ALSv": an unbound instance naming its master by the stored id as it
    // is (every id gives a name, so this never fails for the id); its own
    // link name ("ALNi") remapped to a fresh one per document. The effect
    // list ("EFLv") is skipped until effects are read.
    TRkPtr<CDbAlias> ReadAlias();
    // "URLv": a slice when any of "TSLi", "FILs", "HTMs", "TDTs", "ROLi" or
    // "EXPv" occurs, else a hotspot. A slice's unique name is its "MSNi"
    // remapped, or a fresh one for a missing or zero id; its third text is
    // the empty string when "TDTs" is absent.
    TRkPtr<CDbURL> ReadUrl();
    // "MNFv": its "MNDs" string into the record's name; its hotspots are
    // read whole and dropped, as the web layer holds the document's own.
    void ReadUrlList(DbReaderValues& record);
    // Binds every instance of the document and of its masters to the master
    // it names, masters used by others first. An instance whose master is
    // missing, or whose binding would close a cycle of masters (its master
    // uses the master holding it), stays unbound and draws nothing; the
    // document's pending master changes are then passed on.
    void ResolveInstances(CDbDatabase& document);
    // Of slices of the web layer's frame 0 that share a unique name, every
    // one after the first gets a fresh name.
    static void RenameSharedSlices(CDbDatabase& document);

    // Frames made by the frame counts; throws EDatabaseError past the limit.
    void ChargeLayerFrames(int64_t frames);

    // Vector paths, each block read after its tag up to its "}". Missing
    // required tags, counts that do not match the points read, a count past
    // what the rest of the stream can hold and coordinates that are not
    // finite floats throw EDatabaseError.

    // Stroke samples a point may carry ("BZLv"), and the records the array
    // given to ReadStrokeSamples holds.
    static constexpr int32_t kMaxStrokeSamples = 64;
    static constexpr int32_t kStrokeSampleSlots = 65;

    // "PTHv": a primitive when one was read and primitives are allowed,
    // else the bezier path, else the sampled path refitted, else a 10 x 10
    // placeholder square without looks. The looks and element values a
    // contour list is created with are those read before it.
    TRkPtr<CDbElement> ReadPath(bool primitivesAllowed);
    // "PCLv": each sampled contour appended to the path.
    void ReadPathPointList(CDbPath& path);
    // "PPLv": a contour of corner points, one per "PPTv", closed per "ISCb"
    // with a repeated last point merged; null when it has no point.
    TRkPtr<CContour> ReadPathPoint();
    // "PPTv": position, stroke sample and extra value.
    CRealPt ReadPressurePointWithPosition();
    // "PBLv": each bezier contour appended to the path.
    void ReadStrokePointList(CDbPath& path);
    // "PBPv": a bezier contour of exactly "PPCi" points.
    TRkPtr<CContour> ReadStrokePathPoint();
    // "PBTv": stored as point index, which must be the contour's next one.
    void ReadStrokePoint(CContour& contour, int32_t index);
    // "BZLv" into samples (kStrokeSampleSlots records, each starting as the
    // default sample); the number read, at most kMaxStrokeSamples.
    int32_t ReadStrokeSamples(CBazInfo* samples);
    // "BAZv" into the record as given.
    void ReadPressurePoint(CBazInfo& sample);
    // "PRIv": the rectangle primitive, or null without "RCTv".
    TRkPtr<CDbPrimitiveBase> ReadPrimitiveRect();

    // Text, each block read after its tag up to its "}"; none has required
    // tags, and faults of nested blocks pass through.

    // "TXTv": the text element. Its box, looks, default style and element
    // values are those read before its run list ("TFSv"), which creates it;
    // a second run list creates a new text that replaces the first. The
    // transform ("MTXv"), name, dictionary, effect list and stored rendering
    // ("IMGv") apply wherever they stand. Without "ATEb" auto-size follows
    // whether the laid-out lines end only at carriage returns.
    TRkPtr<CDbText> ReadText();
    // "TAPv": the path the text runs along (a "PTHv" read without
    // primitives, kept only when it is a CDbPath), its placement value
    // ("TAMi") and its offset ("CHOf"); both values are 0 first.
    void ReadTextPath(TRkPtr<CDbPath>& path, int32_t& placement, double& offset);
    // "TFSv": the runs appended to the text. Style items mark their
    // attribute in the run style; each "TRNs" appends its characters with
    // the attributes marked since the last run.
    void ReadTextRunStyle(CDbText& text);

    // Looks. Each look read while the stream has a current root is replaced
    // by the equal one its library holds (fill, stroke and gradient looks
    // are not added; patterns and textures are registered by name).

    // "PATv" into the caller's record; each tag replaces its field.
    void ReadPathAttributes(CDbPathAttributes& attributes);
    // "FPLv": the fill look (null while no fill factory is installed).
    TRkPtr<IDbPathLook> ReadFillLook();
    // "FGLv": the gradient look.
    TRkPtr<CDbGradientLook> ReadGradientLook();
    // A stop list ("FGVv", "FG0v", "FG1v") into the ramp: at most 256
    // stops kept, the count the smaller of "FNCi" (0 below 0) and the stops
    // kept, the stops kept without "FNCi".
    void ReadGradientStopList(CGradientRamps& ramps, bool colour);
    // "FGYv": both ramps of the pair.
    void ReadGradientStops(CGradientRamps& ramps);
    // "FGIv": one stop into the slot.
    void ReadGradientStop(uint32_t& colour, float& position);
    // "FPTv": the pattern, null without an image.
    TRkPtr<CDbPattern> ReadPattern();
    // "TXBv" / "TXFv": the texture; null unless kReadTextures or
    // kReadStyleLibrary is set (the block is skipped) or when its mask names
    // a tile the file does not hold (the rest of the block is skipped).
    TRkPtr<CDbTexture> ReadTexture(DbTag tag);
    // "FLDv" / "GLDv": each look filed in the current root's library; true
    // when one was read. Skipped whole without its option bit.
    bool ReadFillLookList(DbTag tag);
    bool ReadGradientLookList(DbTag tag);
    // The fill kind stored: the value up to 17, else 0.
    static uint8_t ValidFillKind(uint8_t kind) noexcept;
    // "BPLv": the stroke look.
    TRkPtr<IDbPathLook> ReadBrushLook();
    // "PLLv": each stroke look filed in the current root's brush library;
    // true when one was read. Skipped whole without kReadBrushLooks.
    bool ReadBrushLookList(DbTag tag);

    // Effects and styles.

    // "EFLv": the effect list, null when no entry was taken. Entries
    // ("EPDv", "EPSv") before both "CATs" and "INMs" are skipped. An entry
    // whose kind has no creator is kept as a placeholder under its display
    // name, or dropped without one. With a current root the equal list of
    // its effect library is taken instead. Every element kind with an effect
    // list reads it through this.
    TRkPtr<CDbEffectVector> ReadEffect();
    // "EFDv": each list read filed in the current root's effect library;
    // true when one was. Skipped whole without kReadEffects.
    bool ReadDocumentEffectList(DbTag tag);
    // The content of "ZEPv": a new vector of the non-null lists read.
    TRkPtr<IVector> ReadEffectList();
    // The "ZEPv" pass from the first byte: the last block's list; none
    // throws EDatabaseError.
    TRkPtr<IVector> ReadEffectLibrary();
    // "ZSTv": the style; all sixteen of its required tags must occur.
    TRkPtr<IDbStyle> ReadStyle();
    // The content of "ZSLv": a new vector of the styles read.
    TRkPtr<IVector> ReadStyleList();
    // The "ZSLv" pass, as the "ZEPv" one.
    TRkPtr<IVector> ReadStyleLibrary();

private:
    bool WantsChunk(uint32_t type) override;
    void HandleChunk(uint32_t type, std::vector<uint8_t>& data) override;
    void HandleLateText(uint32_t type, const std::vector<uint8_t>& data) override;
    void ResetPngFields(uint32_t optionFlags);
    // The flat picture from libpng's structures after the header was read.
    TRkPtr<CDbImage> ReadPngImage(void* png, void* info);
    TRkPtr<CRkDict> ReadPngTextChunks(void* png, void* info);
    void ReadPngResolution(void* png, void* info);
    void CheckTileSize(int32_t size, int32_t largest) const;

    // EDatabaseError, for a required tag the block lacks.
    [[noreturn]] static void ThrowMissingTag();
    // Skips items until the current sequence ends, nested blocks included,
    // without recursion; the nesting still counts against the depth limit.
    int32_t SkipItems();
    // A point in the form writers give it, whole in the buffer, read as
    // ReadPoint would read it (after its "GPTv{" when withItemTag, which
    // also opens and closes the item's block); false, with nothing consumed,
    // for any other text.
    bool TakeUsualPoint(bool withItemTag, FPoint& point);
    // ReadTag's way for blanks, a tag the buffer cuts off, and the ends.
    DbTag ReadTagOtherwise();
    // A "b", "f" or "i" value whose text lies whole in the buffer as a plain
    // decimal (UWideFormat::ScanPlainDecimal), read with its "}"; false,
    // with nothing consumed, for any other value.
    bool ReadPlainReal(DbTag tag, double& value);
    int32_t ReadTextValue(void* buffer, int32_t capacity);
    // An "f" value; text that is a number but not a finite one gives NaN.
    double ReadFloatOrNan(DbTag tag);
    // An "f" value that must be a finite float.
    float ReadCoordinate(DbTag tag);
    // A fill handle's coordinate ("PSXf" .. "PFYf") into its point; false for any other tag.
    bool ReadHandleCoordinate(DbTag tag, FPoint (&handles)[3]);
    // A count read for a list of items each at least itemBytes long: below
    // 0 or more than the rest of the stream can hold throws.
    int32_t ReadItemCount(DbTag tag, int32_t itemBytes);
    // The sample tags "VELf", "PRSf", "DURi" into the record; false for
    // other tags.
    bool ReadSampleValue(DbTag tag, CBazInfo& sample);
    // The items of a library list inside its block: without the option
    // bit all skipped, else readEntry for each entry (with the current
    // root, which may be null); true when one was read.
    bool ReadLookList(uint32_t optionBit, DbTag entryTag, const std::function<void(CDbRootElem*)>& readEntry);
    // A library pass: the last top-level block of the tag read by readList;
    // no such block throws EDatabaseError.
    TRkPtr<IVector> ReadLibraryPass(DbTag libraryTag, TRkPtr<IVector> (CDbFileReader::*readList)());
    // The text of an "i" or "f" value, terminated.
    void ReadNumberText(DbTag tag, char (&text)[256]);
    void ReadEntry(CRkDict& dictionary, DbTag nestedTag);
    void ReadExportPalette(CDbExportOptions& options, int32_t& named);
    // Up to count integers of the item tag into codes, in order.
    void ReadCodeList(DbTag itemTag, int32_t* codes, int32_t count);
    // An inline master of an element list, registered in the current root;
    // answers the instance that places it.
    TRkPtr<CDbElement> ReadPlacedMaster();
    // The mask of a mask group made from its mask element.
    TRkPtr<CDbElement> MakeGroupMask(CDbElement& maskElement);
    // The root masters register in (the body's); EInternalError before it.
    CDbRootElem& CurrentRoot();
    void AddMaster(TRkPtr<CDbMaster> master);
    // The renderer makes an image of the whole canvas with the document: its
    // tile records are charged; a canvas no image can hold is EDatabaseError.
    void ChargeCanvas(const FRect& canvas);
    // The root's web layer takes a read web layer's frame-0 elements (on
    // top of those of an earlier one unless first), visibility and
    // expanded flag.
    void AdoptWebLayer(CDbLayer& read, CDbRootElem& root, bool first);

    IInputChannel* m_input;  // the document's bytes; not owned
    CDbReadLimits m_limits;
    std::unique_ptr<CDbObjectStream> m_stream;
    // The channels under the collected stream while it is open.
    std::unique_ptr<CMemInputChannel> m_streamMemory;
    std::unique_ptr<CZlibInflateInputChannel> m_streamInflate;

    TRkPtr<CDbImage> m_flatImage;
    TRkPtr<CRkDict> m_textDictionary;
    std::unique_ptr<CDbExportOptions> m_exportOptions;
    std::vector<uint8_t> m_streamBuffer;
    // Key and text of the text chunks behind the image data of a layered
    // file, in file order.
    std::vector<std::pair<std::string, std::string>> m_lateTexts;
    CDbTileMap m_tiles;
    TRkPtr<IVector> m_styleLibrary;
    TRkPtr<IVector> m_effectLibrary;
    CDbMemoryBudget m_pixelBudget;
    CDbMemoryBudget m_chunkBudget;
    CDbMemoryBudget m_frameBudget;
    // The masters' names of the body being read.
    CDbMasterNames m_masterNames;
    float m_resolution = 0.0f;
    uint32_t m_resolutionUnit = 0;
    uint32_t m_canvasColor = 0x00FFFFFF;
    uint32_t m_optionFlags = 0;
    bool m_streamCollected = false;
    bool m_probeOnly = false;
};

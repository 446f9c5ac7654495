#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "document/element.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbCel;
class CDbEffectVector;
class CDbGradientLook;
class CDbLayer;
class CDbLookDict;
class CDbMask;
class CDbMaster;
class CDbPattern;
class CDbTexture;
class CFeedbackContext;
class IDbStyle;
class CMatrix3x3;
class CPickInfo;
class CRkDict;
class CRkString;
class CUniqueName;
class IDbLook;
class IDbPathLook;
class IEnumeration;
class CRenderParams;
class IVector;

// What the document reader hands over about the document's URL library;
// held and handed on without interpretation.
struct DbReaderValues {
    TRkPtr<IRkObject> urlLibraryObject;
    TRkPtr<CRkString> urlLibraryName;
    uint32_t urlLibraryWord = 1;
};

// The top of one element tree: the document's (the database owns one) or a
// symbol master's, which derives from it. It holds what belongs to the whole
// tree: the canvas, resolution and canvas colour, the frame count, the layer
// stack (index 0 at the bottom, drawn first), the masters, the libraries in
// which equal looks, textures and patterns are shared, the registry of the
// layers' ids, grid, guides, onion skin, metadata and two stored masks. It is
// not an element.
//
// Ownership runs down: the root holds its layers, masters, libraries and
// masks. The id map holds plain pointers that are never followed. A master
// points back at its owner root without a reference; the root knows every
// master pointing at it and clears their pointers when it goes.
class CDbRootElem : public CRkObject {
public:
    // Layer kind masks: a layer is taken when its kind shares a bit.
    static constexpr int32_t kNormalLayers = 1;
    static constexpr int32_t kWebLayers = 2;
    static constexpr int32_t kAllLayers = 3;

    // String ids of the default layer names and of the "Software" text.
    static constexpr uint32_t kNormalLayerNameId = 10512;
    static constexpr uint32_t kWebLayerNameId = 10513;
    static constexpr uint32_t kSoftwareNameId = 10665;

    static constexpr float kDefaultGridSpacing = 36.0f;

    // A constructed root run through Init. Throws EOutOfMem, and what Init
    // throws.
    static TRkPtr<CDbRootElem> Create(const FRect* canvas, const DbResolution* resolution,
                                      TRkPtr<CRkDict> metadata, uint32_t canvasColor);

    // Makes the root usable: the canvas, resolution and colour given; a
    // normal layer and the web layer over one frame; no masters; the given
    // metadata itself, or one with "Software" and "CreationTime"; four empty
    // look libraries; clones of the engine's texture and pattern
    // dictionaries. Registers no ids. A null rectangle or resolution throws
    // EBadParam; what was set before the throw stays.
    void Init(const FRect* canvas, const DbResolution* resolution, TRkPtr<CRkDict> metadata,
              uint32_t canvasColor);

    // Virtual operations, in their fixed order; a master replaces the first
    // seven.

    // A document root draws no feedback.
    virtual void DrawFeedback(CFeedbackContext* feedback);
    // The masters vector itself.
    virtual TRkPtr<IVector> GetMasters() const;
    // Null stores a new empty vector.
    virtual void SetMasters(TRkPtr<IVector> masters);
    // The masters, in order, that use the named one (itself included); empty
    // when the name finds no master.
    virtual TRkPtr<IVector> GetMastersUsedBy(const CUniqueName* name) const;
    // The first master whose unique name is this very object; null for
    // null, identifier 0 or none.
    virtual TRkPtr<CDbMaster> FindMasterByName(const CUniqueName* name) const;
    // The first master with a link text equal to link (case-sensitive) and
    // this very link name; null for a null link or none.
    virtual TRkPtr<CDbMaster> FindMasterByLink(const CRkString* link, const CUniqueName* name) const;
    // The larger of the frame count and the frame counts of the masters of
    // the document's instances. A walk that fails part way counts what it
    // reached, except that running out of memory and cancelling pass out.
    virtual int32_t GetFrameCountWithInstances();
    virtual TRkPtr<CDbMask> GetSelectiveJpegMask() const;
    virtual void SetSelectiveJpegMask(TRkPtr<CDbMask> mask);
    virtual TRkPtr<CDbMask> GetStoredMask() const;
    virtual void SetStoredMask(TRkPtr<CDbMask> mask);

    // Plain accessors.

    int32_t GetFrameCount() const { return m_frameCount; }
    const FRect& GetCanvasRect() const { return m_canvas; }
    void SetCanvasRect(const FRect& rect) { m_canvas = rect; }
    DbResolution GetResolution() const { return {m_resolution, m_resolutionUnit}; }
    void SetResolution(const DbResolution& resolution) {
        m_resolution = resolution.value;
        m_resolutionUnit = resolution.units;
    }
    uint32_t GetCanvasColor() const { return m_canvasColor; }
    void SetCanvasColor(uint32_t color) { m_canvasColor = color; }
    void GetGrid(FPoint* origin, FPoint* spacing, uint32_t* color) const;
    void SetGrid(const FPoint& origin, const FPoint& spacing, uint32_t color);
    void GetGuideSettings(uint8_t* flag, uint32_t* word) const;
    void SetGuideSettings(uint8_t flag, uint32_t word);
    // Indices 0 and 1; another index reads null and stores nothing.
    TRkPtr<IRkObject> GetGuideList(int32_t index) const;
    void SetGuideList(int32_t index, TRkPtr<IRkObject> guides);
    // A negative count is stored as 0.
    void SetOnionSkinRange(int32_t before, int32_t after);
    int32_t GetOnionSkinBefore() const { return m_onionBefore; }
    int32_t GetOnionSkinAfter() const { return m_onionAfter; }
    // The dictionary itself, not a copy.
    TRkPtr<CRkDict> GetMetadata() const;
    TRkPtr<CRkString> GetExportFolder() const;
    void SetExportFolder(TRkPtr<CRkString> folder);
    TRkPtr<CRkString> GetExportFileName() const;
    void SetExportFileName(TRkPtr<CRkString> name);
    // The root's own unique name (a master's identity is its own member).
    TRkPtr<CUniqueName> GetRootUniqueName() const;
    void SetUniqueName(TRkPtr<CUniqueName> name);
    DbReaderValues GetReaderValues() const;
    void SetReaderValues(const DbReaderValues& values);
    // The libraries themselves.
    TRkPtr<CDbLookDict> GetBrushLibrary() const;
    TRkPtr<CDbLookDict> GetFillLibrary() const;
    TRkPtr<CDbLookDict> GetEffectLibrary() const;
    TRkPtr<CDbLookDict> GetGradientLibrary() const;
    TRkPtr<CRkDict> GetTextureLibrary() const;
    TRkPtr<CRkDict> GetPatternLibrary() const;
    // The style library: IDbStyle entries in the order stored, each once.
    TRkPtr<IVector> GetStyleLibrary() const;

    // Layers and frames.

    // The layer vector itself, not a copy.
    TRkPtr<IVector> GetLayers() const;
    int32_t GetLayerCount() const;
    // Null for an entry that is not a layer; a bad index throws
    // EArrayIndexOutOfBounds.
    TRkPtr<CDbLayer> GetLayerAt(int32_t index) const;
    // Every layer in stack order, then the count. A count a layer refuses
    // (below 0, above the layers' limit) throws EBadParam from the first
    // layer, before anything changed.
    void SetFrameCount(int32_t count);
    // Stores the vector itself. Null, fewer than 2 entries or an entry that
    // is not a layer throws EBadParam and changes nothing.
    void SetLayers(TRkPtr<IVector> layers);
    // Resized to the frame count, placed just below a topmost web layer (on
    // top otherwise, also on an empty stack) and registered. Null throws
    // EBadParam.
    void AddLayer(TRkPtr<CDbLayer> layer);
    // Resized, inserted before the entry at index (the count appends) and
    // registered. Null throws EBadParam; a bad index
    // EArrayIndexOutOfBounds, registering nothing.
    void InsertLayer(TRkPtr<CDbLayer> layer, int32_t index);
    // Unregisters the layer, then takes it off the stack; a layer the stack
    // does not hold throws EInternalError after its id was cleared.
    void RemoveLayer(CDbLayer* layer);
    // The first layer of kind 2 from the bottom; none throws EInternalError.
    int32_t GetWebLayerIndex() const;
    // The web layer's cel of frame 0; null when onlyVisible and the layer is
    // hidden in frame 0, or when it holds no cel. No web layer throws
    // EInternalError.
    TRkPtr<CDbCel> GetWebLayerCel(bool onlyVisible) const;
    bool HasVisibleWebLayer() const;
    // From the top down, the first layer of kind 1; null when none.
    TRkPtr<CDbLayer> GetFirstNormalLayer() const;
    // Becomes a copy of other (itself allowed): Init with other's canvas,
    // resolution, colour and a clone of its metadata, other's frame count,
    // and a clone of each of other's layers (through the matrix, clone flag
    // 4 when translatedPartial) registered here. Other is not changed; a
    // clone that throws leaves this root as it was.
    void CopyLayersFrom(const CDbRootElem& other, const CMatrix3x3* matrix, bool translatedPartial);
    // A new vector holding each layer cloned through the matrix with the
    // edit resampling flags and bit 0. The root is not changed.
    TRkPtr<IVector> CloneLayersTransformed(const CMatrix3x3* matrix) const;
    // Gives the element the next id (ids only grow); the map keeps a plain
    // pointer.
    void RegisterElementId(CDbElement& element);
    // Null is ignored. Forgets the element when this root registered it
    // under its present id, and sets the id to 0; an id another owner gave
    // is left alone.
    void UnregisterElementId(CDbElement* element);
    // The registered element under the id, or null; for checks only, as the
    // pointer is not counted.
    const CDbElement* FindRegisteredElement(uint32_t id) const;
    uint32_t GetNextElementId() const { return m_nextId; }

    // Shared looks (the reader calls these while it rebuilds looks).

    // The stored look of the same category and name when it is equal to
    // look, else look itself. With add, a look whose name is new to its
    // category is filed under it, unless its name is null or empty.
    static TRkPtr<IDbLook> FindOrAddLook(CDbLookDict& library, TRkPtr<IDbLook> look, bool add);
    TRkPtr<IDbPathLook> ShareBrushLook(TRkPtr<IDbLook> look, bool add);
    TRkPtr<IDbPathLook> ShareFillLook(TRkPtr<IDbLook> look, bool add);
    TRkPtr<CDbEffectVector> ShareEffectLook(TRkPtr<IDbLook> look, bool add);
    TRkPtr<CDbGradientLook> ShareGradientLook(TRkPtr<IDbLook> look, bool add);
    // The stored texture of the same internal name when it is equal, else
    // the given one; with add, a name not yet stored is stored with it. A
    // texture without a name is never stored. Null gives null.
    TRkPtr<CDbTexture> ShareTexture(TRkPtr<CDbTexture> texture, bool add);
    TRkPtr<CDbPattern> SharePattern(TRkPtr<CDbPattern> pattern, bool add);
    // The stored style of the same name when it is equal to style (or is
    // style), else style itself; with add, a style whose name the library
    // does not hold yet is appended, unless its name is null or empty. Null
    // gives null.
    TRkPtr<IDbStyle> ShareStyle(TRkPtr<IDbStyle> style, bool add);

    // Every master of the masters vector forgets its owner root.
    void DetachMasters();

    // Enumerations, all over a copy of the layer vector, so that layers
    // added or removed meanwhile do not disturb them.

    // The cels of one frame, one per qualifying layer: kind shares a bit
    // with mask, visible in the frame (onlyVisible), not locked
    // (skipLocked), one cel per frame (onlyCelPerFrame), and a cel there.
    TRkPtr<IEnumeration> EnumerateCelsFiltered(int32_t mask, bool onlyVisible, bool skipLocked, int32_t frame,
                                               bool topFirst, bool onlyCelPerFrame) const;
    TRkPtr<IEnumeration> EnumerateCels(int32_t mask, int32_t frame, bool topFirst) const;
    // The layers whose kind shares a bit with mask, bottom first.
    TRkPtr<IEnumeration> EnumerateLayers(int32_t mask) const;
    // The same, top first.
    TRkPtr<IEnumeration> EnumerateLayersTopDown(int32_t mask) const;

    // Walks. The callback sees each element through CDbElement::MapTree
    // (the element, its children, then its mask); writing 0 through goOn
    // stops the walk.

    // The cels of one frame, bottom first, filtered as EnumerateCelsFiltered.
    // The vector's count is read once. A cel, or a cel sharing its element
    // vector, met a second time is not walked again.
    static void MapCelsOfFrame(const IVector& layers, int32_t mask, int32_t frame, bool onlyVisible,
                               bool skipLocked, DbMapTreeFn callback, void* context, bool onlyCelPerFrame,
                               uint8_t* goOn);
    // Frame by frame, every layer's cel; a cel shared by all frames is seen
    // once per frame. With includeMasters, then each master's own walk with
    // a go-on flag of its own; a stop in the document's walk skips them.
    void ForEachElement(DbMapTreeFn callback, void* context, bool includeMasters);
    void ForEachElementDefault(DbMapTreeFn callback, void* context) { ForEachElement(callback, context, false); }
    // Every cel once: a shared cel where it is first met. With onlyVisible
    // a layer counts in each frame where it is visible. Masters are not
    // walked.
    void ForEachElementAllFrames(DbMapTreeFn callback, void* context, bool onlyVisible);

    // Searches.

    // The element holding target as a child, or as its mask, searched from
    // element down through children and masks; null when target is null or
    // nowhere below. A null element throws EBadParam.
    static TRkPtr<CDbElement> FindContainerOf(CDbElement* element, const CDbElement* target);
    // FindContainerOf over every layer, bottom first; a cel's container is
    // its layer. Null for null.
    TRkPtr<CDbElement> FindContainer(const CDbElement* target) const;
    // Depth first from element (children, then the mask), appending the
    // elements met while *inRange is 1: start sets it, end clears it (start
    // is taken, end is not). With onlySelected only selected elements are
    // taken, each with everything inside it.
    static void CollectElementsInRange(CDbElement* element, IVector& result, bool onlySelected, uint8_t* inRange,
                                       const CDbElement* start, const CDbElement* end);

    // Instances and hotspots. Descents into masters keep a set of the masters
    // visited, so a master that holds an instance of itself ends.

    // Whether the document holds an instance of an asked kind, directly or
    // inside the masters of its plain instances.
    bool ContainsInstanceOfKinds(bool buttons, bool plain, bool animations);
    // Appends to vector (null: a new one) every instance of an asked kind
    // not yet in it, each cel once. Without masters nothing is appended.
    TRkPtr<IVector> CollectInstancesOfKinds(TRkPtr<IVector> vector, bool buttons, bool plain, bool animations,
                                            bool onlyVisible);
    // The instances whose look depends on the frame or a button state:
    // buttons, animations (when asked) and plain instances whose master
    // holds a button.
    TRkPtr<IVector> CollectAliasesToUpdate(bool includeAnimations, bool onlyVisible);
    // Appends to vector (null: a new one) the hotspots held directly by the
    // web layer's cel (web), then every instance's own hotspots (instances).
    TRkPtr<IVector> CollectHotspots(TRkPtr<IVector> vector, bool web, bool instances, bool onlyVisible);
    // Per frame, the first text of the normal layers from the top; each text
    // once.
    TRkPtr<IVector> CollectFirstTextPerFrame();
    // Every instance, masters' included, forgets its master.
    void UnbindAllInstances();
    // Every group drops both renderings and thumbnails.
    void InvalidateAllGroups();
    // Unites rect (not reset first) with the kind bounds of each visible
    // normal cel of the frame.
    void UnionFrameBounds(FRect& rect, int32_t frame, int32_t kind);
    // The frame's bounds with effects (the frame clamped to the frames), with
    // the frame bounds of every instance to update; empty without frames.
    FRect GetFrameBoundsWithInstances(int32_t frame);

    // Pick records (each extends a record of its cel made here; see
    // CPickInfo).

    // A new vector of records for the listed elements found below the cels,
    // frame by frame (a shared cel in frame 0 only), top layer first; empty
    // for a null or empty list.
    // A cel held by several layers (or sharing its elements with another
    // cel) is walked once per frame, under its topmost holder. With
    // changeSelection false the walk deselects nothing.
    TRkPtr<IVector> CollectSelectableElements(const IVector* listed, bool changeSelection = true);
    void PickListedElements(IVector& result, const IVector& listed);
    // The last record of the element; found nowhere throws
    // EArrayIndexOutOfBounds.
    TRkPtr<CPickInfo> PickElement(CDbElement* element);
    // Appends records of the selected elements of one frame, or of every
    // frame for a negative frame (a shared cel in the first only). Modes 1
    // and 2 take the web layer too. For one frame, unless skipInstanceStep,
    // the selected frame-dependent instances of other frames' cels follow.
    // expandSelected reports the leaves of selected containers instead of
    // the containers, which are then deselected below as Pick does.
    void CollectSelectionPicks(IVector& result, bool expandSelected, int32_t frame, bool skipInstanceStep,
                               int32_t mode);
    // Records of every element held directly by a cel, in any frame.
    TRkPtr<IVector> CollectTopLevelPicks();
    // Appends a record for each slice held directly by the web layer's cel.
    void CollectPicks(IVector& result);
    // The elements of a frame (selectedOnly false, frame not negative) or of
    // every frame, cyclically from the frame (-1 - frame for a negative one,
    // taken modulo the frame count), depth first, masks after children, top
    // layer first, locked cels left out. With a selection the order begins
    // at the last selected element, wherever it lies in that order. The
    // selection is not changed. No frames give an empty enumeration.
    TRkPtr<IEnumeration> CollectElementsForMask(bool selectedOnly, int32_t frame);

    // Frame drawing. Exceptions of the cels and elements pass out; what was
    // drawn stays drawn.

    // Draws one frame into the target of a copy of params: the visible
    // layers bottom up, each cel followed by the frame-dependent instances
    // of other frames' cels of its layer. withWeb adds the web layer, the
    // instances' hotspots after the web cel (visible in frame 0) and the
    // selective-JPEG overlay; without a web layer it throws EInternalError.
    void RenderFrame(const CRenderParams& params, int32_t frame, bool withWeb);
    // The normal layers of one frame with params itself (the frame index set
    // in it); a frame at or past the frame count draws RenderFrameBeyondEnd.
    void RenderFrameForExport(CRenderParams& params, int32_t frame);
    // Every instance of pending whose record names layer and a cel other
    // than cel draws itself. Null does nothing.
    static void RenderPendingInstances(const IVector* pending, CRenderParams& params, const CDbLayer* layer,
                                       const CDbCel* cel);
    // The frame-0 cels of the normal layers visible in frame 0, drawn with
    // the frame index given.
    void RenderFrameBeyondEnd(CRenderParams& params, int32_t frame);
    // Every instance of a visible layer draws the hotspots it places.
    void DrawInstanceHotspots(CRenderParams& params);

    ~CDbRootElem() override;

protected:
    // Every member at its default; unusable until Init.
    CDbRootElem();

    // The layer vector, or EInternalError before Init.
    IVector& Layers() const;
    // The look libraries and the texture and pattern dictionaries of other
    // become this root's too (shared, not copied).
    void ShareLibrariesFrom(const CDbRootElem& other);
    // A copied master keeps no masters vector of its own.
    void DropMastersVector();

private:
    friend class CDbMaster;

    // The selective-JPEG colour over the drawn frame where the mask is set,
    // when the web layer is visible in frame 0.
    void RenderSelectiveJpegOverlay(CRenderParams& pass);
    using MasterSet = std::unordered_set<const CDbRootElem*>;
    // The element vectors of the cels walked so far (a cel, or cels sharing
    // one vector, are walked once).
    using CelSet = std::unordered_set<const IRkObject*>;

    // Adds the cel's element vector to visited; false when it was there
    // already (the cel, or a cel sharing its elements, was met before).
    static bool FirstVisit(CelSet& visited, const CDbCel& cel);
    // MapCelsOfFrame, skipping the cels already in visited (when given) and
    // adding those it walks.
    static void MapCels(const IVector& layers, int32_t mask, int32_t frame, bool onlyVisible, bool skipLocked,
                        DbMapTreeFn callback, void* context, bool onlyCelPerFrame, uint8_t* goOn, CelSet* visited);
    // PickListedElements, changing no selection when changeSelection is
    // false.
    void PickListedElementsIn(IVector& result, const IVector& listed, bool changeSelection);
    // CollectSelectionPicks, changing no selection when changeSelection is
    // false.
    void CollectSelectionPicksIn(IVector& result, bool expandSelected, int32_t frame, bool skipInstanceStep,
                                 int32_t mode, bool changeSelection);
    // ContainsInstanceOfKinds with the masters already asked.
    bool ContainsInstanceOfKindsIn(bool buttons, bool plain, bool animations, MasterSet& visited);

    FRect m_canvas;
    FPoint m_gridOrigin = {0.0f, 0.0f};
    FPoint m_gridSpacing = {kDefaultGridSpacing, kDefaultGridSpacing};
    uint32_t m_gridColor = 0;
    TRkPtr<IRkObject> m_guides1;
    TRkPtr<IRkObject> m_guides0;
    uint8_t m_guideFlag = 0;
    uint32_t m_guideWord = 0;
    float m_resolution = 72.0f;
    uint32_t m_resolutionUnit = 0;
    TRkPtr<IVector> m_layers;
    int32_t m_frameCount = 0;
    TRkPtr<CRkString> m_urlLibraryName;
    TRkPtr<IRkObject> m_urlLibraryObject;
    uint32_t m_urlLibraryWord = 1;
    uint32_t m_canvasColor = 0;
    TRkPtr<CRkDict> m_metadata;
    TRkPtr<CRkString> m_exportFolder;
    TRkPtr<CRkString> m_exportFileName;
    TRkPtr<CUniqueName> m_uniqueName;
    int32_t m_onionBefore = 0;
    int32_t m_onionAfter = 0;
    TRkPtr<CDbMask> m_storedMask;
    TRkPtr<CDbMask> m_selectiveJpegMask;
    // Not counted and never followed: only registration writes it.
    std::unordered_map<uint32_t, CDbElement*> m_ids;
    uint32_t m_nextId = 1;
    // Every master whose owner root this is, listed or not (duplicates
    // held by instances too); the destructor detaches them all. Not counted.
    std::unordered_set<CDbMaster*> m_ownedMasters;
    TRkPtr<CDbLookDict> m_brushLibrary;
    TRkPtr<CDbLookDict> m_fillLibrary;
    TRkPtr<CDbLookDict> m_effectLibrary;
    TRkPtr<CDbLookDict> m_gradientLibrary;
    TRkPtr<IVector> m_masters;
    TRkPtr<CRkDict> m_textures;
    TRkPtr<CRkDict> m_patterns;
    TRkPtr<IVector> m_styles;
};

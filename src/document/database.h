#pragma once

#include <cstdint>

#include "document/export/export_options.h"
#include "document/path_attributes.h"
#include "document/undo_buffer.h"
#include "framework/containers/observable.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbElement;
class CDbExportOptionsHolder;
class CDbFrameInfo;
class CDbLookDict;
class CDbMask;
class CDbMaster;
class CDbRenderer;
class CDbRootElem;
class CRkDict;
class CUniqueName;
class IVector;
struct DbResolution;

// The in-memory document: the root element with its tree, and what belongs
// to the document as a whole: the renderer that draws it, four export-option
// slots, the default frame settings, the slice export settings, the export
// matte, two default path-attribute records and the masters whose changes
// have not yet reached their instances.
//
// Ownership: the database holds the root and the renderer; the renderer
// points back at the database without a reference, and masters point back at
// the root, a cycle the destructor breaks (DetachMasters) before it lets the
// root go.
class CDbDatabase : public virtual CRkObject, public virtual CObservableThing, public virtual CUndoBuffer {
public:
    static constexpr int32_t kExportSlotCount = 4;
    // The colour the default path attributes start with: "not set". The
    // reader's stored defaults do not replace the colours, so consumers must
    // treat this value as unset.
    static constexpr uint32_t kUnsetColor = 0xEFDEADBE;
    // The reader's mask for the stored default path attributes.
    static constexpr uint32_t kReaderAttributeMask = 0x1F5;
    // Observables the database keeps besides the renderer's id 1.
    static constexpr int16_t kObservableIds[] = {13, 18, 31};

    // A database over root, run through Init. Throws EOutOfMem and what Init
    // throws.
    static TRkPtr<CDbDatabase> Create(TRkPtr<CDbRootElem> root);
    // A new document: the built-in template when the library carries one,
    // else a new root with the canvas, resolution, metadata and colour
    // given. A missing or unreadable template is never an error.
    static TRkPtr<CDbDatabase> CreateDocument(const FRect* canvas, const DbResolution* resolution,
                                              TRkPtr<CRkDict> metadata, uint32_t canvasColor);

    // Holds root, makes the renderer, the observables and the default path
    // attributes, and marks every master of root as changed.
    void Init(TRkPtr<CDbRootElem> root);

    // Virtual operations.

    // The root's records of every element a cel holds directly.
    virtual TRkPtr<IVector> CollectTopLevelPicks();
    // Records a changed master (null: every master of the root) with the
    // masters that use it.
    virtual void MarkMasterChanged(CDbMaster* master);
    // The root with a reference added.
    virtual TRkPtr<CDbRootElem> GetRoot() const;
    // Three queries no document of this library answers true.
    virtual bool QueryFirstFlag() const { return false; }
    virtual bool QuerySecondFlag() const { return false; }
    virtual bool QueryThirdFlag() const { return false; }

    // Id 1 is the renderer's observable; other ids the database's own.
    TRkPtr<IObservable> GetObservable(int32_t id) const override;
    // The renderer's observers first, then the database's.
    void DetachAll() override;

    // Root and canvas.

    // The root's canvas rectangle; valid while the root lives. Null without
    // a root.
    const FRect* GetCanvasRectPtr() const;
    // The renderer starts a new canvas first, then the root takes the
    // rectangle.
    void SetCanvasRect(const FRect& rect);
    DbResolution GetResolution() const;

    // Export settings.

    int32_t GetCurrentExportSlot() const { return m_currentSlot; }
    // Installs a copy of options into slot (null options or a slot outside
    // 0..3 do nothing): its frame list copied and cut to the frame count,
    // its palette merged with the slot's when only lock flags differ. Until
    // a slot above 0 has been used, every slot gets the options.
    void SetExportOptions(const CDbExportOptions* options, int32_t slot);
    // The slot's options (slot 0's when the slot is empty) into target, with
    // a frame list of its own. Nothing for a slot outside 0..3 or no options.
    void ApplyExportOptions(CDbExportOptions* target, int32_t slot) const;
    // The holder in the slot; null when empty or outside 0..3.
    TRkPtr<CDbExportOptionsHolder> GetExportSlot(int32_t slot) const;
    // The frame's settings from the current slot's frame list (slot 0's when
    // the slot is empty), else the default settings. A negative frame with a
    // frame list throws EArrayIndexOutOfBounds.
    TRkPtr<CDbFrameInfo> GetFrameInfo(int32_t frame) const;
    // Unless set explicitly, recomputed from the canvas: 0x00FFFFFF (white)
    // for a canvas with alpha, 0xFFFFFFFF (no matte) for a transparent one.
    CDbExportMatte GetExportMatte();
    // Null changes nothing.
    void SetExportMatte(const CDbExportMatte* matte);
    // Copied field by field, sharing the referenced objects; null does
    // nothing.
    void SetSliceExportInfo(const CDbSliceExportInfo* info);
    const CDbSliceExportInfo& GetSliceExportInfo() const { return m_sliceExportInfo; }

    // Merges attributes into both default records, first 0 then 1; the
    // result of the second merge. Null throws EBadParam.
    bool ApplyToPathAttributes(const CDbPathAttributes* attributes, uint32_t mask);
    // Index 0 or 1.
    const CDbPathAttributes& GetDefaultPathAttributes(int32_t index) const { return m_defaultAttributes[index & 1]; }
    // Set by the document reader; nothing here reads it.
    void MarkFlag81() { m_readerMark |= 0x01; }
    uint8_t GetReaderMark() const { return m_readerMark; }

    // Masters.

    // The unique names of the masters still to pass on, in order; a name
    // can occur more than once.
    const IVector& GetChangedMasters() const { return *m_changedMasters; }
    // Rebinds the instances of every changed master, a master after the
    // changed masters it uses, and empties the list; flag is handed to each
    // instance as its build-now flag. Changed masters that use each other
    // in a cycle throw EInternalError with the list emptied and no instance
    // touched.
    void PropagateMasterChanges(uint8_t flag);
    // For each name in order (null skipped), every instance of the document
    // and its masters naming it, not yet rebound in this call, is bound to
    // the master of that name (null when none); then the renderer and the
    // caches above the rebound instances are invalidated.
    void UpdateInstancesOfMasters(const IVector& names, uint8_t flag);
    // Empties the list, for a caller that has just bound every instance.
    void ForgetChangedMasters();

    // Other.

    // Hands both to the renderer: the rectangle, else the element's area,
    // else the whole canvas is out of date.
    void InvalidateElement(CDbElement* element, const FRect* rect);
    // The container holding element in the root's layers, or null.
    TRkPtr<CDbElement> FindContainer(const CDbElement* element) const;
    bool ContainsElement(const CDbElement* element) const;
    TRkPtr<CDbRenderer> GetRenderer() const;

    ~CDbDatabase() override;

protected:
    // Every reference null, the default frame settings made. Throws
    // EOutOfMem.
    CDbDatabase();

private:
    static void AddMissingStandardFills(CDbLookDict& fills);
    // Appends name unless it is already pending.
    void AppendChangedMaster(CUniqueName* name, bool skipPending);
    // The changed names in an order where each master follows the changed
    // masters it uses; the changed list ends empty.
    TRkPtr<IVector> OrderChangedMasters();
    // The holder of the slot, or slot 0's when it is empty.
    TRkPtr<CDbExportOptionsHolder> HolderOrFirst(int32_t slot) const;

    TRkPtr<CDbRootElem> m_root;
    TRkPtr<CDbRenderer> m_renderer;
    TRkPtr<IVector> m_changedMasters;
    uint8_t m_readerMark = 0;
    TRkPtr<CDbExportOptionsHolder> m_exportSlots[kExportSlotCount];
    int32_t m_currentSlot = 0;
    TRkPtr<CDbFrameInfo> m_defaultFrameInfo;
    CDbSliceExportInfo m_sliceExportInfo;
    CDbExportMatte m_exportMatte;
    CDbPathAttributes m_defaultAttributes[2];
    // Set once a slot above 0 got options; until then every install fills
    // all four slots.
    uint8_t m_multiSlot = 0;
};

// What the filters ask of the document's current target bitmap.
namespace UElemUtils {
// The document keeps no target selection: always null, and the empty
// rectangle into bounds when given.
TRkPtr<CDbMask> GetTargetMaskAndBounds(const CDbDatabase* database, FRect* bounds);
}  // namespace UElemUtils

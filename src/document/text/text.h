#pragma once

#include <cstdint>
#include <vector>

#include "document/element.h"
#include "document/look/path_look.h"
#include "document/path_attributes.h"
#include "document/quad_holder.h"
#include "document/text/text_layout.h"
#include "framework/geometry/matrix.h"
#include "text/text_style.h"

class CDbGroup;
class CDbEffectVector;
class CDbImage;
class CDbMask;
class CDbPath;
class CContour;
class CDbTexture;
class CTextRasterSurface;

// One character of a text: its UTF-16 unit, the pair kerning to the next
// character that line breaking caches, and the attribute changes that start
// here. Copies clear the cached marker, so every copy measures again; moves
// inside the character array keep it.
struct CTextChar {
    CTextChar() = default;
    CTextChar(char16_t unit) : code(unit) {}
    CTextChar(const CTextChar& source) : code(source.code), pairKern(source.pairKern), style(source.style) {}
    CTextChar(CTextChar&&) noexcept = default;
    CTextChar& operator=(const CTextChar& source);
    CTextChar& operator=(CTextChar&&) noexcept = default;

    char16_t code = 0;
    double pairKern = 0.0;
    uint8_t pairKernCached = 0;
    CTextStyle style;
};

// The text element: styled UTF-16 characters flowing in a box (or along an
// attached path), their look, a variable transform and the element-wide
// anti-aliasing settings. The style in force at character i is computed,
// never stored: DefaultStyle at 0, then each later character's record
// applied with Kerning reset first; the record of character 0 is never read.
// Every index and length is checked against the character count in 64 bits
// before anything changes; a range past the end throws
// EArrayIndexOutOfBounds. The selection always lies on whole code points, and
// no run boundary the element makes falls inside a surrogate pair.
//
// The layout cache (InkBounds to DeviceBounds) is brought up to date by
// UpdateLayout before anything needs positions; every invalidation drops it.
// Rendering goes through the layout: pixels for a plain fill, glyph outlines
// otherwise, the variable transform applied to the outlines (mode 0) or to
// the finished pixels (mode 1).
class CDbText : public CDbElement,
                public IDbPathAttrs,
                public IDbQuadHolder,
                public IDbVarXform,
                public IDbPathFillShape {
public:
    // Flags bits.
    static constexpr uint8_t kFlagLayoutValid = 0x01;
    static constexpr uint8_t kFlagHandlesExplicit = 0x02;
    static constexpr uint8_t kFlagPathAttribute = 0x04;
    static constexpr uint8_t kFlagAutoKern = 0x20;
    static constexpr uint8_t kFlagSoftWrapped = 0x40;
    static constexpr uint8_t kFlagAutoSize = 0x80;
    // Scope of the range operations: the whole text; any other value is the
    // selection.
    static constexpr int32_t kScopeWholeText = 1;
    static constexpr int32_t kScopeSelection = 0;
    // The most characters a text holds; growing past it throws EOutOfMem.
    static constexpr uint32_t kMaxCharCount = 1u << 22;
    static constexpr char16_t kParagraphEnd = 13;

    // An empty text: box (0, 0, 100, 100), the default path attributes, the
    // default style with every flag but Kerning and the fill colour of the
    // preference "Text_FillColor". Throws EOutOfMem.
    static TRkPtr<CDbText> New();
    // New, then: the box with its corners sorted, the stamp and reference
    // point when given, the attributes with every mask bit, the values of a
    // given style as DefaultStyle (every flag but Kerning), the attached
    // path (shared), its placement mode and offset.
    static TRkPtr<CDbText> Create(const FRect* box, const CTextStyleValues* defaultStyle,
                                  const CDbPathAttributes* attributes, const uint32_t* stamp,
                                  const FPoint* referencePoint, TRkPtr<CDbPath> attachedPath,
                                  int32_t pathPlacementMode, double pathOffset);

    // The path attributes every new text starts with: no stroke look, stroke
    // colour opaque black, the solid fill look (none while no look factory
    // is installed), fill colour from "Text_FillColor" (also the default
    // style's, flagged), fill flag clear, placement word 1.
    void SetDefaultPathAttributes(bool invalidate);
    // A record for text: no stroke look, stroke colour opaque black, fill
    // colour from "Text_FillColor", one of the two shared solid fill looks
    // (anti-aliased edge with antialiased, hard otherwise; none while no
    // look factory is installed), flag 0, placement word 1.
    static void SetDefaultPathAttributes(CDbPathAttributes& record, bool antialiased);

    // IDbPathAttrs. The fill colour is DefaultStyle's; the mask leaves out
    // kFillColor when the colour is not the same over the whole text.
    void GetPathAttributes(CDbPathAttributes& attributes) override;
    uint32_t GetValidAttributeMask() override;
    bool GetFlagAttribute() override { return (m_flags & kFlagPathAttribute) != 0; }
    uint32_t GetWordAttribute() override { return m_strokePlacementWord; }
    uint32_t GetSecondWordAttribute() override { return m_secondPathWord; }
    // The fill colour goes to the whole text. A look that is not a path look
    // throws EBadParamType before anything changes. A non-zero invalidate
    // then invalidates and drops the layout.
    void SetPathAttributes(const CDbPathAttributes& attributes, uint32_t mask, uint32_t invalidate) override;
    void SetFlagAttribute(uint8_t value) override;
    void SetWordAttribute(uint32_t placement) override;
    void SetSecondWordAttribute(uint32_t value) override;

    // IDbPathFillShape: without explicit handles they are derived from the
    // kind-0 bounds on every call (and stored), answering false.
    bool GetFillHandles(FPoint& origin, FPoint& firstAxis, FPoint& secondAxis) override;
    // Explicit from now on; invalidates without dropping the layout.
    void SetFillHandles(const FPoint& origin, const FPoint& firstAxis, const FPoint& secondAxis) override;

    // The variable transform; a singular matrix keeps the previous inverse.
    void GetTransform(CMatrix3x3& matrix) override { matrix = m_varTransform; }
    const CMatrix3x3& GetTransformInverse() const { return m_varTransformInverse; }
    void SetTransform(const CMatrix3x3& matrix) override;
    // 0 or 1; other values are ignored. Drops the layout either way.
    void SetVarXformMode(int32_t mode) override;
    int32_t GetVarXformMode() const override { return m_varTransformMode; }

    // IDbQuadHolder (text_element.cpp). The corners of PaintBounds through
    // the transform; true when the transform is not the identity.
    bool GetQuad(FQuad& quad) override;
    // Scales the box and the styles when the quad is a rectangle (and, on a
    // path, scaled alike on both axes), then fits the transform to the
    // quad; a transform within 0.001 of a translation becomes a move. A
    // single-point quad resets the transform. False, nothing changed, when
    // the quad cannot be mapped.
    bool SetQuad(const FQuad& quad) override;
    // The mapping of PaintBounds onto the quad; false for a single point or
    // a quad that cannot be mapped.
    bool MapQuad(const FQuad& quad, CMatrix3x3& matrix) override;

    // Element-wide settings.
    // 0..3; other values are ignored. Drops the layout either way.
    void SetOrientation(int32_t orientation);
    int32_t GetOrientation() const { return m_orientation; }
    bool IsVertical() const { return m_orientation == 1 || m_orientation == 3; }
    void SetAutoSize(bool autoSize);
    bool GetAutoSize() const { return (m_flags & kFlagAutoSize) != 0; }
    bool GetAutoKern() const { return (m_flags & kFlagAutoKern) != 0; }
    void GetBoxRect(FRect& rect) const { rect = m_box; }
    int32_t GetPathPlacementMode() const { return m_pathPlacementMode; }
    double GetPathOffset() const { return m_pathOffset; }
    bool HasAttachedPath() const { return m_attachedPath.Get() != nullptr; }
    // A new reference, or null.
    TRkPtr<CDbPath> GetAttachedPath() const;
    uint32_t GetCreationStamp() const { return m_creationStamp; }
    FPoint GetReferencePoint() const { return m_referencePoint; }
    int32_t GetAntiAliasLevel1() const { return m_antiAliasLevel1; }
    int32_t GetAntiAliasLevel2() const { return m_antiAliasLevel2; }
    int32_t GetOversampling() const { return m_oversampling; }
    int32_t GetAntiAliasMode() const { return m_antiAliasMode; }
    uint8_t GetFlags() const { return m_flags; }
    bool IsLayoutValid() const { return (m_flags & kFlagLayoutValid) != 0; }
    // Invalidate with flags 3, which drops the layout. Without dropLayout
    // the layout-valid bit survives: for changes that move no glyph (the
    // fill handles, the fill-over-stroke flag, a move of the caches).
    void InvalidateLayout(bool dropLayout);

    // Characters.
    uint32_t GetCharCount() const { return uint32_t(m_chars.size()); }
    // The code, 0 out of range.
    char16_t GetCharAt(uint32_t index) const;
    // A carriage return (13); false out of range.
    bool IsParagraphEnd(uint32_t index) const;
    // Up to count codes from start, stopping at the end; copied gets the
    // number (0 for a start out of range or a null buffer).
    void CopyCodes(char16_t* buffer, uint32_t start, uint32_t count, uint32_t* copied) const;
    // The reader's run: codes up to count or a 0, the change S starting at
    // the first of them (merged into DefaultStyle, without Kerning, when the
    // text was empty). False, nothing changed, when nothing would be added.
    bool AppendRun(const char16_t* codes, uint32_t count, const CTextStyle& change);
    // The codes up to the string's length or its first 0. False: positions
    // keep their styles and the surplus is appended or cut from the end,
    // Kerning is cleared everywhere, all is selected. True: all is replaced
    // by ReplaceSelection.
    void SetString(const CRkString* text, bool atSelection);
    // Typing: the codes (up to count or a 0) replace the selection, taking
    // the selection's style (at a caret, TypingStyle); the text after them
    // keeps its style. Leaves a caret after them; TypingStyle loses its flags.
    void ReplaceSelection(const char16_t* codes, uint32_t count);
    // The record holding the changes at index: DefaultStyle for 0. Throws
    // EArrayIndexOutOfBounds past the last character.
    CTextStyle& StyleRecordAt(uint32_t index);
    const CTextStyle& StyleRecordAt(uint32_t index) const;
    // The effective values at index (Kerning only where its character sets
    // it). Throws EArrayIndexOutOfBounds past the last character.
    CTextStyleValues ResolvedStyleAt(uint32_t index) const;
    const CTextStyle& GetDefaultStyle() const { return m_defaultStyle; }
    CTextStyle& GetTypingStyle() { return m_typingStyle; }
    const CTextChar& GetTextChar(uint32_t index) const;

    // Selection as [start, end); equal values are a caret.
    void SelectAll();
    // Throws EArrayIndexOutOfBounds, changing nothing, when start > end or
    // end is past the count. A bound inside a surrogate pair moves outward.
    void SetSelection(uint32_t start, uint32_t end);
    uint32_t GetSelectionStart() const { return m_selectionStart; }
    uint32_t GetSelectionEnd() const { return m_selectionEnd; }

    // Attribute access by range (text_attributes.cpp). Getters always write
    // the out value and answer whether the range is uniform: whole text
    // (scope 1), the selection, or at a caret the style typing would use.
    bool GetPointSize(double& value, int32_t scope) const;
    // A new reference.
    bool GetFontName(TRkPtr<CRkString>& value, int32_t scope) const;
    bool GetBold(bool& value, int32_t scope) const;
    bool GetItalic(bool& value, int32_t scope) const;
    bool GetUnderline(bool& value, int32_t scope) const;
    bool GetFillColor(uint32_t& value, int32_t scope) const;
    // Paragraph level: the selection widened to whole paragraphs.
    bool GetJustification(int32_t& value, int32_t scope) const;
    bool GetParagraphIndent(double& value, int32_t scope) const;
    bool GetSpacingBefore(double& value, int32_t scope) const;
    bool GetSpacingAfter(double& value, int32_t scope) const;
    bool GetBaselineShift(double& value, int32_t scope) const;
    bool GetHorizontalScale(double& value, int32_t scope) const;
    // The mode, then the leading; answers the leading's uniformity.
    bool GetLeading(double& leading, int32_t& mode, int32_t scope) const;
    // At a caret strictly inside the text: the Kerning its character sets
    // (else 0.0), uniform.
    bool GetRangeKerning(double& value, int32_t scope) const;

    // Drops the layout, then sets the colour over the scope.
    void SetFillColor(uint32_t color, int32_t scope);
    // The element-wide settings: each stores its field, sets the whole text's
    // value and drops the layout. Levels above 255 become 255.
    void SetAntiAliasMode(int32_t mode);
    void SetAntiAliasLevel1(int32_t level);
    void SetAntiAliasLevel2(int32_t level);
    void SetOversampling(int32_t factor);
    // Drops the layout only when the bit changes.
    void SetAutoKern(bool autoKern);

    // The generic walkers, one accessor family of UTextAttr per attribute.
    template <typename TAttr>
    bool GetAttribute(typename TAttr::Value& value, int32_t scope) const;
    // Makes value hold over the scope without changing the look of the text
    // after it; at a caret only TypingStyle changes.
    template <typename TAttr>
    void SetAttribute(const typename TAttr::Value& value, int32_t scope);
    // The value of the nearest record at or before index (down to 1) that
    // sets the attribute, else DefaultStyle's.
    template <typename TAttr>
    typename TAttr::Value ValueInForceAt(uint32_t index) const;
    template <typename TAttr>
    void SetAttributeAt(uint32_t index, const typename TAttr::Value& value) {
        TAttr::Set(StyleRecordAt(index), value);
    }
    // Layout support (text_layout_support.cpp).

    // Render modes of a layout.
    static constexpr int32_t kRenderNothing = 0;
    static constexpr int32_t kRenderOutlines = 1;
    static constexpr int32_t kRenderPixels = 2;
    static constexpr int32_t kRenderMeasure = 3;

    // count records, each without a font name; EOutOfMem when they cannot
    // be had. Layouts ask for the character count + 1.
    static std::vector<CTextStyleValues> StyleValuesArray(uint32_t count);
    // Record 0 the default style's values; record i record i - 1 with
    // Kerning cleared and character i's set values copied in. At most the
    // character count records are written.
    void ResolveStyles(CTextStyleValues* values, uint32_t count) const;
    // With a collector (reset here): measure. Then outlines with the group
    // flag or a brush look, nothing without a fill look, pixels when the
    // fill look is a fill, outlines otherwise.
    static int32_t GetRenderMode(const CDbPathAttributes& attributes, bool groupFlag, CTextMeasureInfo* collector);
    // Limited to [0, 999]; 0 when less than 2.0 of available would remain.
    static double ClampIndent(double indent, double available);
    // Limited to [0, 999].
    static double ClampSpacing(double value);
    // The line ends at index, softly: it is the line's last character, not
    // the text's last, and not a carriage return.
    bool EndsSoftLine(uint32_t index, uint32_t lineStart, uint32_t lineCount) const;
    // The glyph's path, falling back to style bits 0, then the default face
    // with the bits, then the default face with 0. May be null.
    static TRkPtr<CDbPath> GetGlyphPath(const CRkString* face, char16_t code, double size, uint16_t styleBits,
                                        const uint32_t* stamp, const CMatrix3x3* matrix, FPoint* verticalOffset);
    // The advance per unit of size; widths are cached process-wide by face,
    // style and code.
    static double GetNormalizedWidth(const CRkString* face, uint32_t styleBits, char16_t code);
    // With either flag the normalised width × size × h, else the surface's
    // measured advance (a surface is then required: null throws EOutOfMem).
    static double GetCharAdvance(bool autoKern, bool stretch, const CRkString* face, uint32_t styleBits, char16_t code,
                                 double size, double h, uint32_t word, CTextRasterSurface* surface);
    // Grows rect by the outsets of the brush look, then the fill look.
    void GrowRectByLooks(FRect& rect);
    // Whether the fill look paints anti-aliased edges: true without a look
    // or without standard fill parameters, else edge type 1.
    bool FillEdgeIsAntiAliased() const;
    // The distance between lines set by a character: mode 1 the leading,
    // mode 2 leading + size, any other leading × size.
    static double LinePitch(const CTextStyleValues& values);

    // Text on a path (text_on_path.cpp).

    // The sum of the contour's flattened segment lengths.
    static double GetPathLength(const CContour& contour);
    // available made non-negative; the offset limited to [-L/2, L/2] with
    // justification 1, else [0, L], and taken off available when positive
    // (twice with justification 1).
    static double GetPathStartOffset(double offset, double& available, int32_t justification);
    // The matrix that places a glyph at distance along the flattened path:
    // turned by mode (0 along the path, 1 upright, 2 and 3 skewed), then
    // moved to the point. walked, index and segmentStart carry the walk
    // from one glyph to the next. Past the end of an open path the glyph
    // follows the last segment's direction; a closed path wraps, whatever
    // the distance.
    static void PlaceOnPath(const FPoint* points, uint32_t count, CMatrix3x3& matrix, double distance, int32_t mode,
                            double& walked, uint32_t& index, FPoint& segmentStart, bool closed, double length,
                            bool vertical);
    // The direction of (dx, dy), y upwards, in degrees (-180, 180]; 0 for
    // a zero or non-finite vector.
    static double PathDirectionDegrees(double dx, double dy);

    // Line breaking (text_line_measure.cpp). styles holds a record per
    // character (ResolveStyles); null throws EOutOfMem.
    CTextLineMeasure MeasureLine(uint32_t start, double availableWidth, const CTextStyleValues* styles);
    CTextLineMeasure MeasureColumn(uint32_t start, double availableHeight, const CTextStyleValues* styles);
    // The spacing after character i: (RangeKerning_i + Kerning_i+1 + pair
    // kerning) × PointSize_i, pair kerning only with autoKern (cached in the
    // character); after the last character RangeKerning_i × PointSize_i.
    double SpacingAfter(uint32_t index, const CTextStyleValues* styles, bool autoKern);

    // Layout (text_layout.cpp): measuring with a collector, the outline
    // group with groupFlag, otherwise pixels into target (or a new image of
    // the bounds, cached as the element's rendering, or RenderedImage with
    // plainBlack). Answers the group with groupFlag, else null. Rewrites the
    // box bottom and sets the soft-wrapped bit.
    TRkPtr<CDbGroup> LayOut(bool groupFlag, bool plainBlack, ITextLayoutNotifier* notifier,
                            CTextMeasureInfo* collector, CDbImage* target);
    // A new reference, or null.
    TRkPtr<CDbImage> GetRenderedImage() const;

    // Host queries (text_queries.cpp).

    // The run starting at start and its changes: none for the run of
    // character 0 (always one character long), else character start's
    // record; a character with manual kerning is a run of its own, and a
    // run goes on while the next records change nothing of its start's.
    // 0 for a start past the end.
    uint32_t GetRunAt(uint32_t start, CTextStyle& style) const;
    // Up to count codes from start, cut at the end of the text.
    TRkPtr<CRkString> GetSubstring(uint32_t start, uint32_t count) const;
    // False on a path; from the last layout when it is valid, else
    // measured.
    bool HasOnlyHardLineBreaks();
    // Whether a line ends without a carriage return while text follows,
    // the text broken at the box width (height for vertical text).
    bool HasSoftLineBreaks();
    // The first line broken at the box width: its largest point size, and
    // its largest line pitch into largestLeading; 0.0 for an empty text.
    double MeasureFirstLine(double* largestLeading);
    // One horizontal line from start at maxWidth; an empty text answers the
    // preset measure (counts 1, extents 2.0).
    CTextLineMeasure MeasureLineAt(uint32_t start, double maxWidth);

    // Element behaviour (text_element.cpp, text_element_render.cpp).

    // Brings InkBounds, GrownInkBounds, PaintBounds and DeviceBounds up to
    // date (refitting the box of an auto-size text first); nothing while
    // the layout is valid.
    void UpdateLayout();
    const FRect& GetInkBounds() const { return m_inkBounds; }
    const FRect& GetGrownInkBounds() const { return m_grownInkBounds; }
    const FRect& GetPaintBounds() const { return m_paintBounds; }
    const FRect& GetDeviceBounds() const { return m_deviceBounds; }
    // The box (InkBounds on a path) grown by 4, through the transform.
    void GetControlQuad(FQuad& quad);
    // Moves by (dx, dy) as given: the layout rectangles, reference point,
    // box, outline group and attached path (or, under a transform, the
    // transform), the pixel rendering, and with moveHandles the fill
    // handles. Without moveHandles the element is invalidated, the layout
    // kept.
    void MoveBy(double dx, double dy, bool moveHandles);
    // The layout, then the image as the element's rendering (the reader's
    // stored rendering).
    void SetCachedImage(TRkPtr<CDbImage> image);
    using CDbElement::SetCachedImage;
    // The stored rendering and its rectangle; null when none is stored.
    virtual TRkPtr<IRkObject> GetCachedRendering(FRect& rect);
    // The text as a group of glyph paths. outlinesOnly answers the group,
    // through the transform unless skipTransform; otherwise the text is
    // drawn into target (or a new image) through the layout, which becomes
    // the element's masked rendering. The group may be null (nothing to lay
    // out or no group made).
    TRkPtr<CDbGroup> RenderOutlines(bool outlinesOnly, ITextLayoutNotifier* notifier, bool skipTransform,
                                    CDbImage* target);
    // RenderedImage: the plain black rendering through the transform. A
    // layout that yields no group throws EOutOfMem.
    void RenderTextImage();
    // Scales the set attributes of style for a text scaled by (sx, sy).
    static void ScaleStyle(CTextStyle& style, double sx, double sy, bool vertical, int32_t leadingMode);

    // Kind 0: the control quad's bounding box. Kinds 1 and 2: the masked
    // rendering's pixels above "PixelTrimThreshold", else DeviceBounds.
    void GetBounds(int32_t kind, FRect& rect) override;
    // The glyphs move by whole units (halves away from zero), the element
    // part by the values as given.
    void Offset(double dx, double dy, uint32_t flags) override;
    void SetEffects(TRkPtr<CDbEffectVector> effects, bool invalidate) override;
    // With a stroke look, the outlines into the params' clip; else nothing.
    void RenderIntoClip(CRenderParams& params) override;
    void RenderNormalBlend(CRenderParams& params) override;
    TRkPtr<CDbElement> Clone() const override;
    // The base invalidation, then the layout dropped; flags & 3 also drop
    // the pixel rendering, the outline group and the stored rendering.
    void Invalidate(uint32_t flags) override;
    void CollectHidden(IVector& hidden) override;
    // A matrix with scale or rotation whose diagonal is not negative places
    // the copy through its quad; other matrices go to CopyFrom.
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    // From a text only (another element throws EBadParamType, nothing
    // changed). A translation moves the copy by whole units; another matrix
    // is appended to the transform. Flag bit 0 maps the handles and looks,
    // unless the source draws in transform mode 1.
    void CopyFrom(const CDbElement& source, const CMatrix3x3* matrix, uint32_t flags) override;
    // Inside the box for a point on a selected text; otherwise within the
    // tolerance (the options', else 5.0) of both the kind-1 bounds and the
    // box (InkBounds on a path) in the text's own space.
    bool HitTest(const FRect& area, IVector* result, CPickInfo* record, const IRenderOptions* options,
                 uint32_t flags, int32_t value) override;
    TRkPtr<CDbMask> RenderCoverageMask(const FRect* area, uint32_t mode, int32_t renderKey,
                                       const FRect* clip) override;
    // RenderedImage into the params' target, through their clip mask.
    void RenderPlain(CRenderParams& params) override;
    // The text through the layout into target; the masked rendering becomes
    // a copy of what was drawn. A text that cannot be laid out draws
    // nothing.
    void DrawInto(CDbImage& target, CProgressIndicator* progress, int32_t renderKey) override;

    // The selection widened to whole paragraphs: start just after the
    // carriage return before SelectionStart (or 0), end at the carriage
    // return at or after SelectionEnd (or the count).
    void GetSelectedParagraphs(uint32_t& start, uint32_t& end) const;

protected:
    CDbText();
    ~CDbText() override;
    // For the layout engine: the caches are current.
    void MarkLayoutValid() { m_flags |= kFlagLayoutValid; }
    // The rendering GetCachedRendering answers; no operation of the library
    // stores one (the host side may).
    void StoreCachedRendering(TRkPtr<IRkObject> object, TRkPtr<IRkObject> second, const FRect& rect);

private:
    struct LayoutContext;
    struct PathLayout;
    // The box of an auto-size text fitted to its longest line.
    void RefitBox();
    // The quad's corners through the transform when it is not the identity.
    void MapCorners(const FRect& rect, FQuad& quad) const;
    // The looks replaced by their clones through matrix.
    void TransformLooks(const CMatrix3x3& matrix, uint32_t flags);
    // Every style scaled as SetQuad does.
    void ScaleAllStyles(double sx, double sy);
    void LayOutHorizontal(LayoutContext& context);
    // Columns in the box: right to left in orientation 1, left to right in 3
    // (text_layout_vertical.cpp).
    void LayOutVertical(LayoutContext& context);
    // Lines (or columns) along the first contour of the attached path
    // (text_layout_on_path.cpp).
    void LayOutOnPath(LayoutContext& context) { LayOutAlongPath(context, false); }
    void LayOutOnPathVertical(LayoutContext& context) { LayOutAlongPath(context, true); }
    void LayOutAlongPath(LayoutContext& context, bool columns);
    // One on-path glyph: reported, or built and handed on; then the pen
    // moves on. False: the collector stopped the layout.
    bool PlaceGlyphOnPath(LayoutContext& context, PathLayout& path, uint32_t index, int32_t line, bool last);
    // A glyph path moved by (dx, dy) from where it was built (its bounds'
    // top-left moved to theirs plus (dx, dy)), then handed on.
    void PlaceGlyphElement(LayoutContext& context, TRkPtr<CDbPath> path, double dx, double dy);
    // The glyph's path attributes and handles set, then appended to the
    // group or drawn into the target.
    void HandOnGlyphElement(LayoutContext& context, TRkPtr<CDbPath> path);
    template <bool kColumn>
    CTextLineMeasure MeasureRun(uint32_t start, double available, const CTextStyleValues* styles);

    // Room for count more characters, or EOutOfMem before anything changes.
    void ReserveMore(uint64_t count);
    // Units up to count or the first 0.
    static uint32_t UnitsBefore(const char16_t* codes, uint32_t count);
    // Stores change at index as ReplaceSelection and AppendRun do: merged
    // into DefaultStyle (Kerning cleared) at 0, the record itself elsewhere.
    void StoreChangeAt(uint32_t index, const CTextStyle& change);
    // The changes of characters first..last in order, over DefaultStyle
    // when first is 0.
    CTextStyle AccumulatedChanges(uint32_t first, uint32_t last) const;
    // A record on the low half of a surrogate pair moves to the next
    // character, so the pair keeps the style of its first unit.
    void KeepPairWhole(uint32_t index);
    void ClearPairKernMarkers(uint32_t first, uint32_t end);
    // The range of a walk: [start, end) of the scope, widened for paragraph
    // attributes; whole is set for scope 1.
    void RangeOf(int32_t scope, bool paragraph, uint32_t& start, uint32_t& end, bool& whole) const;

    FRect m_box = {0, 0, 100, 100};
    FRect m_inkBounds = kEmptyFRect;
    FRect m_grownInkBounds = kEmptyFRect;
    FRect m_paintBounds = kEmptyFRect;
    FRect m_deviceBounds = kEmptyFRect;
    TRkPtr<CDbImage> m_renderedImage;
    TRkPtr<CDbGroup> m_outlineGroup;
    std::vector<CTextChar> m_chars;
    uint32_t m_selectionStart = 0;
    uint32_t m_selectionEnd = 0;
    TRkPtr<IDbPathLook> m_brushLook;
    uint32_t m_strokeColor = 0xFF000000;
    TRkPtr<IDbPathLook> m_fillLook;
    TRkPtr<CDbTexture> m_strokeTexture;
    TRkPtr<CDbTexture> m_fillTexture;
    FPoint m_referencePoint = {0, 0};
    uint32_t m_creationStamp = 0;
    FPoint m_fillHandles[3] = {};
    CTextStyle m_defaultStyle;
    CTextStyle m_typingStyle;
    TRkPtr<CDbPath> m_attachedPath;
    double m_pathOffset = 0.0;
    CMatrix3x3 m_varTransform;
    CMatrix3x3 m_varTransformInverse;
    int32_t m_antiAliasLevel1 = 192;
    int32_t m_antiAliasLevel2 = 64;
    int32_t m_oversampling = 8;
    int32_t m_antiAliasMode = 0;
    int32_t m_orientation = 0;
    int32_t m_pathPlacementMode = 0;
    int32_t m_varTransformMode = 0;
    uint32_t m_strokePlacementWord = 1;
    uint32_t m_secondPathWord = 1;
    uint8_t m_flags = kFlagAutoKern;
    TRkPtr<IRkObject> m_cachedRendering;
    TRkPtr<IRkObject> m_cachedRenderingSecond;
    FRect m_cachedRenderingRect = kEmptyFRect;
};

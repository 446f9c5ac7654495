#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "document/element.h"
#include "framework/containers/vector.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "document/bitmap/image.h"

// A concrete element for tests: its own bounds are a settable rectangle that
// moves with Offset and maps through CloneTransformed; it records every
// Invalidate and every CloneTransformed flag word it was asked with, and it
// counts how many of its kind are alive. With a child vector it is a
// container.
class CFakeElement : public CDbElement {
public:
    static TRkPtr<CFakeElement> Create(const FRect& bounds = kEmptyFRect, int32_t tag = 0) {
        return RkAdopt(new (std::nothrow) CFakeElement(bounds, tag));
    }
    static TRkPtr<CFakeElement> CreateContainer(int32_t tag = 0) {
        TRkPtr<CFakeElement> container = Create(kEmptyFRect, tag);
        container->m_children = CVector::CreateEmpty();
        return container;
    }
    static int32_t LiveCount() { return s_live; }

    int32_t GetTag() const { return m_tag; }
    const FRect& OwnRect() const { return m_bounds; }
    // Every Invalidate flag word, in order.
    std::vector<uint32_t> invalidations;
    // The flags of the CloneTransformed that made this element, and whether
    // it was given a matrix (and which).
    uint32_t clonedWithFlags = 0xFFFFFFFF;
    bool clonedWithMatrix = false;
    CMatrix3x3 cloneMatrix;
    // What DeselectParts answers.
    bool partsSelected = false;
    // Answers kind 1 as a drawable class does (own bounds grown by
    // AddEffectBounds) instead of keeping the base's empty answer.
    bool drawable = false;
    // Stands in for a bitmap (a cached rendering).
    bool isImage = false;

    bool IsImage() const override { return isImage; }

    void GetBounds(int32_t kind, FRect& rect) override {
        if (kind == kOwnBounds) {
            rect = m_bounds;
        } else if (kind == kEffectBounds && drawable) {
            rect = m_bounds;
            AddEffectBounds(rect);
        } else {
            CDbElement::GetBounds(kind, rect);
        }
    }
    void Offset(double dx, double dy, uint32_t flags) override {
        m_bounds.left = float(m_bounds.left + dx);
        m_bounds.right = float(m_bounds.right + dx);
        m_bounds.top = float(m_bounds.top + dy);
        m_bounds.bottom = float(m_bounds.bottom + dy);
        CDbElement::Offset(dx, dy, flags);
    }
    void Invalidate(uint32_t flags) override {
        invalidations.push_back(flags);
        CDbElement::Invalidate(flags);
    }
    bool IsContainer() const override { return m_children != nullptr; }
    TRkPtr<IVector> GetChildren() const override { return m_children; }
    bool DeselectParts() override {
        const bool base = CDbElement::DeselectParts();
        return base || partsSelected;
    }
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override {
        TRkPtr<CFakeElement> copy = RkAdopt(new (std::nothrow) CFakeElement(m_bounds, m_tag));
        copy->CopyFrom(*this, matrix, flags);
        copy->isImage = isImage;
        copy->clonedWithFlags = flags;
        copy->clonedWithMatrix = matrix != nullptr;
        if (matrix) {
            copy->cloneMatrix = *matrix;
            matrix->TransformRectBounds(m_bounds, copy->m_bounds);
        }
        if (m_children)
            copy->m_children = m_children->Copy();
        return copy;
    }
    // Reaches the element state the tests look at.
    uint8_t& MaskFlagsField() { return m_maskFlags; }
    uint8_t& KeepMaskedImage() { return m_keepMaskedImage; }
    uint8_t& KeepImage() { return m_keepImage; }
    uint8_t& KeepOwnImage() { return m_keepOwnImage; }
    uint16_t& RenderKeyField() { return m_renderKey; }
    uint16_t* ThumbnailKeys() { return m_thumbnailKeys; }
    TRkPtr<CThumbnailHolder>* Thumbnails() { return m_thumbnails; }
    TRkPtr<CThumbnailHolder>* Thumbnails32() { return m_thumbnails32; }
    TRkPtr<CDbImage>& MaskedImageCache() { return m_maskedImageCache; }
    TRkPtr<CDbImage>& ImageCache() { return m_imageCache; }
    TRkPtr<CDbImage>& OwnImageCache() { return m_ownImageCache; }
    TRkPtr<CRkDict>& DictionaryField() { return m_dictionary; }
    const std::unordered_map<uint32_t, CDbElement*>& ChildIds() const { return m_childIds; }
    uint32_t NextChildId() const { return m_nextChildId; }
    uint8_t& SelectedField() { return m_selected; }
    uint8_t& EffectsEnabledField() { return m_effectsEnabled; }

    // A copy through the copy constructor, and assignment, as a bitmap and a
    // primitive use them.
    TRkPtr<CFakeElement> CopyConstructed() const { return RkAdopt(new (std::nothrow) CFakeElement(*this)); }
    void AssignFrom(const CFakeElement& source) { CDbElement::operator=(source); }

    ~CFakeElement() override { --s_live; }

private:
    CFakeElement(const FRect& bounds, int32_t tag) : m_bounds(bounds), m_tag(tag) { ++s_live; }
    CFakeElement(const CFakeElement& source)
        : IRkObject(), CDbElement(source), m_bounds(source.m_bounds), m_tag(source.m_tag) {
        ++s_live;
    }

    FRect m_bounds;
    int32_t m_tag;
    TRkPtr<IVector> m_children;
    static inline int32_t s_live = 0;
};

// An element class that keeps every base default, CloneTransformed
// included.
class CBareElement final : public CDbElement {
public:
    static TRkPtr<CBareElement> Create() { return RkAdopt(new (std::nothrow) CBareElement()); }
};

// A bitmap of one colour that moves and maps through a matrix as a bitmap
// element does, for tests of the cached renderings.
class CCacheImage final : public CDbImage {
public:
    static TRkPtr<CDbImage> Create(const IRect& rect, uint32_t colour) {
        return RkAdopt(new (std::nothrow) CCacheImage(rect, colour));
    }
    void GetBounds(int32_t kind, FRect& rect) override {
        if (kind == kOwnBounds || kind == kEffectBounds)
            UGeom::IntRectToFloat(rect, GetPixelBounds());
        else
            CDbElement::GetBounds(kind, rect);
    }
    void Offset(double dx, double dy, uint32_t flags) override {
        const IRect& b = GetPixelBounds();
        const IRect moved = {b.left + int32_t(dx), b.top + int32_t(dy), b.right + int32_t(dx), b.bottom + int32_t(dy)};
        ResetPixels(moved, m_colour);
        CDbElement::Offset(dx, dy, flags);
    }
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t) const override {
        FRect bounds;
        UGeom::IntRectToFloat(bounds, GetPixelBounds());
        if (matrix)
            matrix->TransformRectBounds(bounds, bounds);
        IRect rect;
        UGeom::FloatRectToIntRect(rect, bounds);
        return Create(rect, m_colour);
    }
    bool IsImage() const override { return true; }

private:
    CCacheImage(const IRect& rect, uint32_t colour) : CDbImage(rect, colour), m_colour(colour) {}
    uint32_t m_colour;
};

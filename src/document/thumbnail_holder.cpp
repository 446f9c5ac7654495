#include "document/thumbnail_holder.h"

#include <new>

#include "framework/files/memory_handle.h"

CThumbnailHolder::CThumbnailHolder(uint32_t colour, const FRect& rect) : m_rect(rect), m_colour(colour) {}

CThumbnailHolder::~CThumbnailHolder() = default;

TRkPtr<CThumbnailHolder> CThumbnailHolder::Create(uint32_t colour, const FRect& rect) {
    return RkAdopt(new (std::nothrow) CThumbnailHolder(colour, rect));
}

bool CThumbnailHolder::HasRect(const FRect& rect) const {
    return m_rect.left == rect.left && m_rect.top == rect.top && m_rect.right == rect.right &&
           m_rect.bottom == rect.bottom;
}

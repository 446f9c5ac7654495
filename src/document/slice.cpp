#include "document/slice.h"

#include <cmath>
#include <new>
#include <utility>

#include "framework/containers/unique_name.h"

CDbSliceURL::CDbSliceURL() : CDbURL(kSliceColor), m_uniqueName(::GetUniqueName(0)) {}

CDbSliceURL::~CDbSliceURL() = default;

TRkPtr<CDbSliceURL> CDbSliceURL::CreateFromRect(const FRect& rect) {
    TRkPtr<CDbSliceURL> slice = RkAdopt(new (std::nothrow) CDbSliceURL());
    slice->m_x = rect.left;
    slice->m_y = rect.top;
    slice->m_width = float(std::fabs(double(rect.right) - rect.left));
    slice->m_height = float(std::fabs(double(rect.bottom) - rect.top));
    return slice;
}

TRkPtr<CUniqueName> CDbSliceURL::GetUniqueName() const { return m_uniqueName; }

void CDbSliceURL::SetUniqueName(TRkPtr<CUniqueName> name) {
    m_uniqueName = name ? std::move(name) : ::GetUniqueName(0);
}

/*
 * Wraps a private, palette-sorted copy of an export record, and copies the frame list on the way
 * in and out so no caller shares it.
 */
#include "document/export_options_holder.h"

#include <new>

#include "framework/containers/vector.h"

TRkPtr<CDbExportOptionsHolder> CDbExportOptionsHolder::Create(const CDbExportOptions& options,
                                                              const IVector* frameList) {
    TRkPtr<CDbExportOptionsHolder> holder = RkAdopt(new (std::nothrow) CDbExportOptionsHolder());
    holder->m_options = options;
    holder->m_options.SortPalette();
    // Never keep the caller's vector: appending to it must not reach here.
    holder->m_options.frameList = frameList ? frameList->Copy() : nullptr;
    return holder;
}

void CDbExportOptionsHolder::GetOptions(CDbExportOptions& target) const {
    // The assignment shares the held list, so the copy has to follow it.
    target = m_options;
    if (m_options.frameList)
        target.frameList = m_options.frameList->Copy();
}

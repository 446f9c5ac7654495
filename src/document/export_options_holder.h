#pragma once

#include "document/export/export_options.h"
#include "framework/core/object.h"

class IVector;

// One export-options record behind a shareable, immutable object.
class IDbExportOptionsHolder : public virtual IRkObject {
public:
    // Copies the held record into target; target then holds a frame list of
    // its own (a new vector of the same frame records), or none.
    virtual void GetOptions(CDbExportOptions& target) const = 0;
    // The held record, for reading in place while the holder lives.
    virtual const CDbExportOptions* GetOptionsPtr() const = 0;
};

// The database keeps four of these as its export slots; masters and slices
// keep their own. The held record's palette is sorted and its frame list is
// always a vector of the holder's own, never the one it was made from.
class CDbExportOptionsHolder final : public CRkObject, public IDbExportOptionsHolder {
public:
    // A copy of options with its palette sorted, holding a copy of frameList
    // (callers pass options' own list) or none. Throws EOutOfMem.
    static TRkPtr<CDbExportOptionsHolder> Create(const CDbExportOptions& options, const IVector* frameList);

    void GetOptions(CDbExportOptions& target) const override;
    const CDbExportOptions* GetOptionsPtr() const override { return &m_options; }

private:
    CDbExportOptionsHolder() = default;

    CDbExportOptions m_options;
};

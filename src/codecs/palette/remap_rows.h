#pragma once

#include <algorithm>
#include <vector>

#include "codecs/palette/indexed_image.h"
#include "framework/containers/progress.h"

// The row loop every remap shares: for each row of the pixel rectangle the
// feeder's next source row (when wanted) and the image's own row, handed to
// visit(y, source, image, width), then the image row written back. Progress
// is asked for cancel before each row and advanced by two thirds of the
// width after it when advance is set. A failure marks the image dirty.
struct CDb8BitImage::RemapRows {
    template <class Visit>
    static void Run(CDb8BitImage& image, CProgressIndicator* progress, bool withSource, bool advance, Visit visit) {
        try {
            RunRows(image, progress, withSource, advance, visit);
        } catch (...) {
            image.m_dirty = true;
            throw;
        }
    }

private:
    template <class Visit>
    static void RunRows(CDb8BitImage& image, CProgressIndicator* progress, bool withSource, bool advance,
                        Visit visit) {
        const IRect rect = image.m_pixelRect;
        const int32_t width = rect.right - rect.left;
        if (width <= 0 || rect.bottom <= rect.top)
            return;
        IPixelEnumerator* source = nullptr;
        if (withSource && image.m_feeder)
            source = image.m_feeder->BeginTopDown(image.GetExportRect());
        std::vector<uint32_t> sourceRow(std::max<size_t>(size_t(width), source ? source->GetRowBytes() : 0),
                                        kBlankColor);
        std::vector<uint32_t> imageRow(static_cast<size_t>(width));
        CImageLineAccessor lines{TRkPtr<CDbImage>(&image)};
        for (int32_t y = rect.top; y < rect.bottom; ++y) {
            if (progress)
                progress->CheckCancel();
            if (withSource && (!source || source->ReadRow(sourceRow.data()) == 0))
                std::fill(sourceRow.begin(), sourceRow.end(), kBlankColor);
            lines.ReadLine(y, imageRow.data(), rect.left, width);
            visit(y, sourceRow.data(), imageRow.data(), width);
            lines.WriteLine(y, imageRow.data(), rect.left, width);
            if (progress && advance)
                progress->SetPosition(progress->GetPosition() + width * 2 / 3);
        }
    }
};

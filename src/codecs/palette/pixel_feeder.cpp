/*
 * Feeds the pixel rows of a rectangle one at a time, either out of a given image or out of a
 * document frame rendered in bands on demand. Starting an enumeration fixes the size and direction
 * and parks the row counter just outside the first row; each read then steps the counter, renders
 * a new band if the row has left the current one, and copies the row out. An enumeration must be
 * started before reading, and render mode also needs a document attached.
 */
#include "codecs/palette/pixel_feeder.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/render/render_params.h"
#include "document/root_elem.h"
#include "framework/core/errors.h"

namespace {

constexpr uint32_t kOutside = 0x00FFFFFF;
constexpr float kMaxSide = 32000.0f;

// Truncates the difference, not the two edges: 0.5 to 10.9 gives 10. A reversed span counts as
// empty, while NaN needs its own test because it would compare false and pass for 0.
int32_t WholeSpan(float from, float to) {
    const float span = std::trunc(to - from);
    if (std::isnan(span) || span > kMaxSide)
        throw EBadParam();
    return span > 0.0f ? int32_t(span) : 0;
}

}  // namespace

TRkPtr<CPixelFeeder> CPixelFeeder::Create(int32_t frame) {
    TRkPtr<CPixelFeeder> feeder = RkAdopt(new (std::nothrow) CPixelFeeder());
    feeder->m_frame = frame;
    return feeder;
}

TRkPtr<CPixelFeeder> CPixelFeeder::CreateForImage(TRkPtr<CDbImage> image) {
    if (!image)
        throw EBadParam();
    TRkPtr<CPixelFeeder> feeder = RkAdopt(new (std::nothrow) CPixelFeeder());
    feeder->m_imageMode = true;
    // The accessor takes the image first, since the move on the next line empties the parameter.
    feeder->m_accessor.SetImage(image);
    feeder->m_image = std::move(image);
    return feeder;
}

void CPixelFeeder::DropBand() noexcept {
    m_image = nullptr;
    m_accessor.SetImage(nullptr);
    m_bandValid = false;
}

void CPixelFeeder::SetDatabase(CDbDatabase* database) {
    if (database) {
        m_database = database;
        const TRkPtr<CDbRootElem> root = database->GetRoot();
        m_canvasColor = root ? root->GetCanvasColor() : 0;
        if (database->GetExportMatte().isSet)
            m_canvasColor = 0xFFFFFF;
        return;
    }
    m_database = nullptr;
    m_moreRows = false;
    // In image mode m_image is the caller's image, not a rendered band, so it survives the detach.
    if (!m_imageMode)
        DropBand();
}

void CPixelFeeder::SetFrame(int32_t frame) {
    if (frame == m_frame)
        return;
    m_frame = frame;
    m_moreRows = false;
    m_imageMode = false;
    DropBand();
}

void CPixelFeeder::Begin(const FRect& rect, bool topDown) {
    // Both spans are computed before any member changes, so a throw leaves the previous
    // enumeration intact.
    const int32_t rows = WholeSpan(rect.top, rect.bottom);
    const int32_t width = WholeSpan(rect.left, rect.right);
    m_rect = rect;
    m_rowCount = rows;
    m_width = width;
    m_topDown = topDown;
    m_moreRows = true;
    // ReadRow steps before it reads, so the start lies one row before the first: -1 going down,
    // the row count going up.
    m_row = topDown ? -1 : rows;
    if (m_imageMode || rows == 0)
        return;
    const int32_t band = std::min(kMaxBandRows, rows);
    const int32_t top = topDown ? 0 : rows - band;
    if (!m_bandValid || m_bandTop != top || m_bandBottom != top + band)
        RenderBand(top, top + band);
}

IPixelEnumerator* CPixelFeeder::BeginTopDown(const FRect& rect) {
    Begin(rect, true);
    return this;
}

IPixelEnumerator* CPixelFeeder::BeginBottomUp(const FRect& rect) {
    Begin(rect, false);
    return this;
}

void CPixelFeeder::Rewind() {
    // Before any Begin, m_rect is inverted, so this yields zero rows.
    Begin(m_rect, m_topDown);
}

// The band's image sits at the canvas origin plus the band's position, so
// the frame renders into it at document coordinates.
void CPixelFeeder::RenderBand(int32_t top, int32_t bottom) {
    m_bandTop = top;
    m_bandBottom = bottom;
    // Stays false until rendering returns. If it throws, the recorded range lets the next ReadRow
    // render the same band again.
    m_bandValid = false;
    if (!m_database)
        return;
    const TRkPtr<CDbRootElem> root = m_database->GetRoot();
    if (!root)
        return;
    const FRect& canvas = root->GetCanvasRect();
    // Floor, unlike a plain cast, also rounds negative positions down: -0.5 becomes -1, not 0.
    const int32_t left = int32_t(std::floor(canvas.left + m_rect.left));
    const int32_t rectTop = int32_t(std::floor(canvas.top + m_rect.top));
    const IRect bandRect{left, rectTop + top, left + m_width, rectTop + bottom};
    m_image = CDbImage::Create(bandRect, m_canvasColor);
    m_accessor.SetImage(m_image);
    CRenderParams params(bandRect, m_image, nullptr, nullptr, nullptr, 0, nullptr, 1, 255);
    root->RenderFrameForExport(params, m_frame);
    m_bandValid = true;
    ++m_bandsRendered;
}

void CPixelFeeder::ReadFromImage(int32_t line, int32_t start, uint32_t* destination) const {
    std::fill(destination, destination + m_width, kOutside);
    const IRect& bounds = m_image->GetPixelBounds();
    const int32_t height = bounds.bottom - bounds.top;
    const int32_t imageWidth = bounds.right - bounds.left;
    if (line < 0 || line >= height || start >= imageWidth || start + m_width <= 0)
        return;
    // With start -3, width 10 and an image 5 wide, skip is 3 and 5 pixels land at destination 3 to
    // 7; the rest keep the fill.
    const int32_t skip = start < 0 ? -start : 0;
    m_accessor.ReadLine(line, destination + skip, start + skip, std::min(m_width - skip, imageWidth - start - skip));
}

int32_t CPixelFeeder::ReadRow(uint32_t* destination) {
    if (!m_moreRows || (!m_database && !m_imageMode) || m_width == 0)
        return 0;
    if (m_imageMode) {
        m_row += m_topDown ? 1 : -1;
        if (m_row < 0 || m_row >= m_rowCount) {
            m_moreRows = false;
            return 0;
        }
        // Cleared while the last row is being delivered, so HasMoreRows is already false when the
        // caller receives it.
        if (m_topDown ? m_row == m_rowCount - 1 : m_row == 0)
            m_moreRows = false;
        ReadFromImage(int32_t(std::floor(m_rect.top)) + m_row, int32_t(std::floor(m_rect.left)), destination);
        return m_width;
    }
    const int32_t band = std::min(kMaxBandRows, m_rowCount);
    if (m_topDown) {
        if (++m_row >= m_rowCount)
            return 0;
        // Bands follow on from each other: 300 rows going down render as 0-128, 128-256 and
        // 256-300.
        if (m_row >= m_bandBottom || !m_bandValid) {
            const int32_t top = m_row >= m_bandBottom ? m_bandBottom : m_bandTop;
            RenderBand(top, std::min(top + band, m_rowCount));
        }
        if (m_row == m_rowCount - 1)
            m_moreRows = false;
    } else {
        if (--m_row < 0)
            return 0;
        // Going up, the short band comes last: 300 rows render as 172-300, 44-172 and 0-44.
        if (m_row < m_bandTop || !m_bandValid) {
            const int32_t bottom = m_row < m_bandTop ? m_bandTop : m_bandBottom;
            RenderBand(std::max(bottom - band, 0), bottom);
        }
        if (m_row == 0)
            m_moreRows = false;
    }
    // RenderBand returns without a band when the document has no root.
    if (!m_bandValid)
        return 0;
    ReadFromImage(m_row - m_bandTop, 0, destination);
    return m_width;
}

uint32_t CPixelFeeder::GetRowBytes() const {
    return uint32_t(m_width);
}

CPixelFeederDatabaseScope::CPixelFeederDatabaseScope(CPixelFeeder* feeder, CDbDatabase* database)
    : m_feeder(feeder), m_database(database) {
    if (m_feeder)
        m_feeder->SetDatabase(database);
}

CPixelFeederDatabaseScope::~CPixelFeederDatabaseScope() {
    // Runs before the members are destroyed, so the feeder forgets its uncounted pointer while
    // this scope still holds the document.
    if (m_feeder)
        m_feeder->SetDatabase(nullptr);
}

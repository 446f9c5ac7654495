/*
 * Meters the inflated object stream and measures it before any of it is parsed. The meter sits
 * between the buffered channel and the source: a request is trimmed by Allowed, passed on, and
 * what arrives is booked by Charge against the limit of this pass and the total of all passes. The
 * CDbObjectStream constructor skips through to the end to learn the size and closes the stream
 * again, so it has to be opened anew before reading.
 */
#include "reader/object_stream.h"

#include <algorithm>
#include <cstdint>

#include "framework/containers/dict.h"
#include "document/root_elem.h"
#include "framework/core/errors.h"
#include "platform/wide_format.h"

namespace {

[[noreturn]] void ThrowLimit(const char* what, int64_t limit) {
    char message[160];
    UWideFormat::FormatNarrow(message, sizeof message, "The document's %s passes the reading limit of %lld.",
                              what, static_cast<long long>(limit));
    throw EDatabaseError(message);
}

}  // namespace

void CDbStreamMeter::Open() {
    m_delivered = 0;
    m_source.Open();
}

int32_t CDbStreamMeter::Allowed(int32_t n) const noexcept {
    // One byte past the limit tells a stream that ends exactly there from
    // one that goes on.
    const int64_t room = int64_t(m_limit) - m_delivered + 1;
    // With a limit of 10 and 8 bytes delivered, room is 3 and a request for 100 becomes 3; if all
    // 3 arrive, Charge sees 11 and throws.
    return int32_t(std::min<int64_t>(n, std::max<int64_t>(room, 0)));
}

int32_t CDbStreamMeter::Charge(int32_t got, int32_t asked) {
    if (got < 0 || got > asked)
        throw EInternalError();
    m_delivered += got;
    // Open resets m_delivered but not this sum, which is what makes the total span the passes.
    m_total += got;
    if (m_delivered > m_limit)
        ThrowLimit("inflated object stream (bytes)", m_limit);
    if (m_total > m_totalLimit)
        ThrowLimit("object stream inflated over all passes (bytes)", m_totalLimit);
    return got;
}

int32_t CDbStreamMeter::Read(void* destination, int32_t n) {
    if (n < 0)
        throw EBadParam();
    const int32_t asked = Allowed(n);
    return Charge(m_source.Read(destination, asked), asked);
}

int32_t CDbStreamMeter::Skip(int32_t n) {
    if (n < 1)
        return 0;
    const int32_t asked = Allowed(n);
    return Charge(m_source.Skip(asked), asked);
}

// The base is handed the meter before the meter is built; it only keeps the
// reference until Open.
CDbObjectStream::CDbObjectStream(IInputChannel& source, const CDbTileMap& tiles, uint32_t optionFlags,
                                 const CDbReadLimits& limits)
    : CBufferedInputChannel(m_meter),
      // One below the int32 range, so the byte past the limit still counts.
      m_meter(source, std::clamp(limits.maxStreamBytes, 0, INT32_MAX - 1), limits.maxInflatedBytes),
      m_tiles(tiles),
      m_optionFlags(optionFlags),
      m_maxDepth(std::max(limits.maxDepth, 0)) {
    Open();
    try {
        // A skip that returns 0 marks the end; what the meter has delivered by then is the size.
        while (Skip(kInflateWindowSize) > 0) {
        }
        m_totalSize = m_meter.GetDelivered();
    } catch (...) {
        // A second failure while closing is swallowed so that the caller gets the first one.
        try {
            Close();
        } catch (...) {
        }
        throw;
    }
    Close();
}

CDbObjectStream::~CDbObjectStream() = default;

void CDbObjectStream::CheckDepth(int32_t extra) const {
    if (!CanEnter(extra))
        ThrowLimit("nesting of blocks (levels)", m_maxDepth);
}

CDbRootElem* CDbObjectStream::GetCurrentRoot() const noexcept { return m_currentRoot.Get(); }

void CDbObjectStream::SetCurrentRoot(TRkPtr<CDbRootElem> root) { m_currentRoot = std::move(root); }

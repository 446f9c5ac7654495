/*
 * Creates the counting stream by laying a CRkOutputStream over a fresh CBogusZelStream and
 * adopting the wrapper.
 */
#include "codecs/palette/bogus_stream.h"

#include <new>

#include "framework/files/zel_memory_streams.h"

TRkPtr<CBogusStream> CBogusStream::Create() {
    const TZelPtr<CBogusZelStream> host = CBogusZelStream::Create();
    return RkAdopt(new (std::nothrow) CBogusStream(CRkOutputStream::CreateFromStream(host.Get(), kUnknownFormat)));
}

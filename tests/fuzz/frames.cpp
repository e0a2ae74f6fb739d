// The socket's frame decoder on any stream of bytes, fed in pieces as a socket delivers
// them: every frame it gives is well formed and encodes back to the bytes it took.
#include "FuzzFile.h"
#include "LocalMessaging.h"

using namespace LocalMessaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte sets the size of the pieces.
    const size_t piece = size_t(data[0]) + 1;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QByteArray buffer;
    QByteArray taken;
    for (qsizetype at = 0; at < stream.size(); at += qsizetype(piece)) {
        buffer += stream.mid(at, qsizetype(piece));
        QList<Frame> frames;
        const bool ok = decode(buffer, frames);
        for (const Frame& frame : std::as_const(frames)) {
            kvfuzz::require(isWellFormed(frame));
            kvfuzz::require(frame.data.size() <= qsizetype(MaxFrameBytes));
            if (frame.kind == KindCopyData)
                copyDataPath(frame);
            taken += encode(frame);
        }
        if (!ok)
            break; // the connection is dropped here
        // Nothing is lost or made up: the frames and what waits are what came in.
        kvfuzz::require(taken + buffer == stream.left(at + qsizetype(piece)));
    }
    kvfuzz::require(stream.startsWith(taken));
    return 0;
}

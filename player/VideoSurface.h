#pragma once
// Where the player writes its pictures: the surface that the frame tick
// (CPlayer::UpdateSurface) is given. The player's own view of it, as the listener is
// its own view of its owner; the renderer's video surface implements it.

#include <cstdint>

class IVideoSurface {
public:
    // Whether the surface is made at exactly width x height: only a picture of its own
    // size is written into it.
    virtual bool IsReadyFor(int width, int height) const = 0;
    // Copies one NV12 picture of the surface's size: `size` bytes, the luma rows of
    // `pitch` bytes followed by the interleaved chroma rows of the same pitch. On the
    // frame thread.
    virtual void WritePicture(const void* nv12, int size, int pitch) = 0;
    // A stamp of what the surface holds, unique in the process: it changes whenever
    // the surface is made anew, released or written, so a writer that kept the stamp of
    // its own last write knows whether its picture is still there. 0 for nothing.
    virtual std::uint64_t Contents() const = 0;

protected:
    ~IVideoSurface() = default;
};

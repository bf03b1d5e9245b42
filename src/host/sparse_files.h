// Holes in local files: runs of zeros that a file system keeps without storing them. A file
// written out of an image leaves one for each long run of zeros, and a sparse local file is
// read for an image by its data alone, its holes taken as zeros without reading them.
#pragma once

#include <cstdint>

#include "host/files.h"

namespace tarvolix::host {

// How long a run of zeros must be for leaving it as a hole in `file` to save space: the
// file system's block size where it keeps holes, 0 where this host leaves none.
std::uint64_t holeSize(const File& file);
// Moves the write position `count` bytes on, leaving them unwritten: they read as zeros once
// something is written after them or the file is ended after them.
Status skipHole(const File& file, std::uint64_t count);
// Ends the file at its write position, so that a hole left at its end belongs to it.
Status endAtWritePosition(const File& file);

// From the read position of `file` on: `hole`, how many bytes are a hole (the position is
// moved past them), and `data`, how many bytes of data follow before the next hole or the
// end. Where the host or file system cannot tell, there is no hole and all is data
// (UINT64_MAX).
Status findData(const File& file, std::uint64_t& hole, std::uint64_t& data);

}  // namespace tarvolix::host

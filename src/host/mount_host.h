// Serving a folder of the image to the system as a mounted file system: plain callbacks for
// each request, answered by the tool's model; the binding (FUSE where the build has it)
// turns them into the system's calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/status.h"

namespace tarvolix::host {

// How a request failed, in words of the model; the binding gives each its system error.
enum class MountError {
  none,
  notFound,     // no entry of that name
  exists,       // the name is taken
  notEmpty,     // a folder to remove or to replace holds entries
  noSpace,      // the table is full (or the staging folder's disk)
  nameTooLong,  // a path longer than the image holds
  invalid,      // a name the image cannot hold
  tooBig,       // a file larger than the image holds
  notFolder,    // a file where a folder was named
  isFolder,     // a folder where a file was named
  readOnly,     // the mount is read-only
  noAttribute,  // no extended attribute of that name
  range,        // the caller's buffer is too small
  notSupported,
  io,  // the image or a staged file could not be read or written
};

// What the binding shows of an entry.
struct MountEntryInfo {
  bool folder = false;
  std::uint64_t size = 0;
  bool writable = false;      // has write permission
  std::uint64_t created = 0;  // FILETIMEs; 0: the mount's start
  std::uint64_t accessed = 0;
  std::uint64_t modified = 0;
};

// Hands one name of a folder to the binding; false when its buffer is full.
using MountListAdd = bool (*)(void* list, std::string_view name, const MountEntryInfo& info);

// Paths are the system's: local names separated by '/', beginning with '/'. A request the
// model does not serve is left null (the binding answers notSupported).
struct MountCallbacks {
  void* model = nullptr;
  MountError (*inspect)(void* model, std::string_view path, MountEntryInfo& info) = nullptr;
  MountError (*list)(void* model, std::string_view path, void* list, MountListAdd add) = nullptr;
  // Opens a file for reading, or for writing too; `handle` is the model's own.
  MountError (*open)(void* model, std::string_view path, bool write,
                     std::uint64_t& handle) = nullptr;
  MountError (*read)(void* model, std::uint64_t handle, std::uint64_t offset, std::uint8_t* into,
                     std::size_t count, std::size_t& got) = nullptr;
  MountError (*write)(void* model, std::uint64_t handle, std::uint64_t offset,
                      const std::uint8_t* bytes, std::size_t count) = nullptr;
  void (*release)(void* model, std::uint64_t handle) = nullptr;
  // Reads a file by its path, with no open before (a read-only mount opens none).
  MountError (*readFile)(void* model, std::string_view path, std::uint64_t offset,
                         std::uint8_t* into, std::size_t count, std::size_t& got) = nullptr;
  // Between requests: does a piece of the work the next one is likely to need (decoding
  // ahead of the last read); false when there is none left.
  bool (*idle)(void* model) = nullptr;
  // Makes the changes durable (an fsync of a file, a sync of the file system).
  MountError (*sync)(void* model) = nullptr;
  // Creates an empty file and opens it for writing.
  MountError (*create)(void* model, std::string_view path, std::uint64_t& handle) = nullptr;
  MountError (*resize)(void* model, std::string_view path, std::uint64_t size) = nullptr;
  MountError (*remove)(void* model, std::string_view path) = nullptr;
  MountError (*makeFolder)(void* model, std::string_view path) = nullptr;
  MountError (*removeFolder)(void* model, std::string_view path) = nullptr;
  // Moves an entry to another name, replacing what has it (never a non-empty folder).
  MountError (*rename)(void* model, std::string_view from, std::string_view to) = nullptr;
  // FILETIMEs; a null pointer leaves that stamp as it is.
  MountError (*setTimes)(void* model, std::string_view path, const std::uint64_t* accessed,
                         const std::uint64_t* modified) = nullptr;
  MountError (*setWritable)(void* model, std::string_view path, bool writable) = nullptr;
  // Extended attributes: their names (each followed by a NUL), and one's value.
  MountError (*attributeNames)(void* model, std::string_view path, std::string& names) = nullptr;
  MountError (*getAttribute)(void* model, std::string_view path, std::string_view name,
                             std::string& value) = nullptr;
  MountError (*setAttribute)(void* model, std::string_view path, std::string_view name,
                             std::string_view value) = nullptr;
};

struct MountOptions {
  std::string folder;  // where to mount, as given
  bool writable = false;
  std::string announce;  // written to standard error once the folder is mounted
};

// Whether this build can mount at all.
bool mountAvailable();

// Mounts and serves requests, one at a time, until the folder is unmounted or the process
// is asked to end (SIGINT, SIGTERM, SIGHUP: the folder is then unmounted); the process stays
// in the foreground. After each request it stays awake a little while for the next one,
// doing the idle work meanwhile. Returns done once unmounted, or why the folder could not be
// mounted (ENOSYS where the build cannot mount).
Status serveMount(const MountOptions& options, const MountCallbacks& callbacks);

}  // namespace tarvolix::host

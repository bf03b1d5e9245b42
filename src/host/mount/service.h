// Serving a folder of the image to the system as a mounted file system: the service a mount
// answers each request with, and the backend (FUSE where the build has it) that serves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/status.h"

namespace tarvolix::host {

// How a request failed, in words of the service; the backend gives each its system error.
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

// What the backend shows of an entry.
struct MountEntryInfo {
  bool folder = false;
  std::uint64_t size = 0;
  bool writable = false;      // has write permission
  std::uint64_t created = 0;  // FILETIMEs; 0: the mount's start
  std::uint64_t accessed = 0;
  std::uint64_t modified = 0;
};

// Where a listing goes, one name at a time.
class MountListing {
 public:
  // False when the backend's buffer is full: the listing stops there.
  virtual bool add(std::string_view name, const MountEntryInfo& info) = 0;

 protected:
  ~MountListing() = default;
};

// What a mounted folder answers. Paths are the system's: local names separated by '/',
// beginning with '/'. A request the service does not override is answered as a read-only
// file system answers it: reads "not supported", changes "read-only".
class MountService {
 public:
  virtual ~MountService() = default;

  virtual MountError inspect(std::string_view path, MountEntryInfo& info);
  virtual MountError list(std::string_view path, MountListing& listing);
  // Opens a file for reading, or for writing too; `handle` is the service's own.
  virtual MountError open(std::string_view path, bool write, std::uint64_t& handle);
  virtual MountError read(std::uint64_t handle, std::uint64_t offset, std::uint8_t* into,
                          std::size_t count, std::size_t& got);
  virtual void release(std::uint64_t handle);
  // Reads a file by its path, with no open before (a read-only mount opens none).
  virtual MountError readFile(std::string_view path, std::uint64_t offset, std::uint8_t* into,
                              std::size_t count, std::size_t& got);
  // Between requests: does a piece of the work the next one is likely to need (decoding
  // ahead of the last read); false when there is none left.
  virtual bool idle();
  // Makes the changes durable (an fsync of a file, a sync of the file system).
  virtual MountError sync();
  // A signal asks the mount to end (Ctrl+C, SIGTERM, SIGHUP): true to end now. A service
  // that would lose what a program is still writing may say why it waits and answer false;
  // `again` (a further signal) it may end all the same.
  virtual bool askedToEnd(bool again);
  // While it waits to end: after each request, whether it may end now.
  virtual bool mayEnd();

  virtual MountError write(std::uint64_t handle, std::uint64_t offset, const std::uint8_t* bytes,
                           std::size_t count);
  // Creates an empty file and opens it for writing.
  virtual MountError create(std::string_view path, std::uint64_t& handle);
  virtual MountError resize(std::string_view path, std::uint64_t size);
  virtual MountError remove(std::string_view path);
  virtual MountError makeFolder(std::string_view path);
  virtual MountError removeFolder(std::string_view path);
  // Moves an entry to another name, replacing what has it (never a non-empty folder).
  virtual MountError rename(std::string_view from, std::string_view to);
  // FILETIMEs; a null pointer leaves that stamp as it is.
  virtual MountError setTimes(std::string_view path, const std::uint64_t* accessed,
                              const std::uint64_t* modified);
  virtual MountError setWritable(std::string_view path, bool writable);
  // Extended attributes: their names (each followed by a NUL), and one's value.
  virtual MountError attributeNames(std::string_view path, std::string& names);
  virtual MountError getAttribute(std::string_view path, std::string_view name, std::string& value);
  virtual MountError setAttribute(std::string_view path, std::string_view name,
                                  std::string_view value);
};

struct MountOptions {
  std::string folder;  // where to mount, as given
  bool writable = false;
  std::string announce;  // written to standard error once the folder is mounted
};

// Whether this build can mount at all.
bool mountAvailable();

// Mounts and serves requests, one at a time, until the folder is unmounted or the process
// is asked to end (SIGINT, SIGTERM, SIGHUP, as askedToEnd agrees: the folder is then
// unmounted); the process stays in the foreground. After each request it stays awake a little while
// for the next one, doing the idle work meanwhile. Returns done once unmounted, or why the folder
// could not be mounted (ENOSYS where the build cannot mount). When it is the FUSE device that
// cannot be opened, not the folder, `device` gets the device's name and the reason is its own.
Status serveMount(const MountOptions& options, MountService& service,
                  std::string* device = nullptr);

}  // namespace tarvolix::host

// The answers of a mount service to the requests it does not override: those of a read-only
// file system, which reads nothing it was not given and refuses every change.
#include "host/mount/service.h"

namespace tarvolix::host {

// Fails without filling the entry, so doGetattr answers -ENOTSUP before it reaches fillStat.
MountError MountService::inspect(std::string_view, MountEntryInfo&) {
  return MountError::notSupported;
}

MountError MountService::list(std::string_view, MountListing&) {
  return MountError::notSupported;
}

MountError MountService::open(std::string_view, bool write, std::uint64_t&) {
  // The handle stays as it was; doOpen stores it only after a success.
  return write ? MountError::readOnly : MountError::notSupported;
}

MountError MountService::read(std::uint64_t, std::uint64_t, std::uint8_t*, std::size_t,
                              std::size_t& got) {
  got = 0;
  return MountError::notSupported;
}

// open and create above and below never succeed here, so there is no handle to give back.
void MountService::release(std::uint64_t) {}

// Called instead of read once the kernel sends no opens, so a service for read-only mounts has to
// override both.
MountError MountService::readFile(std::string_view, std::uint64_t, std::uint8_t*, std::size_t,
                                  std::size_t& got) {
  got = 0;
  return MountError::notSupported;
}

// False lets serveRequests leave the idle work, yield until 1 ms after the last request, then
// sleep in poll.
bool MountService::idle() {
  return false;
}

// Nothing changed, so nothing to make durable.
MountError MountService::sync() {
  return MountError::none;
}

bool MountService::askedToEnd(bool) {
  return true;
}

// Asked only after askedToEnd has answered false: a service overriding that one alone ends after
// the next request.
bool MountService::mayEnd() {
  return true;
}

MountError MountService::write(std::uint64_t, std::uint64_t, const std::uint8_t*, std::size_t) {
  return MountError::readOnly;
}

MountError MountService::create(std::string_view, std::uint64_t&) {
  return MountError::readOnly;
}

MountError MountService::resize(std::string_view, std::uint64_t) {
  return MountError::readOnly;
}

MountError MountService::remove(std::string_view) {
  return MountError::readOnly;
}

MountError MountService::makeFolder(std::string_view) {
  return MountError::readOnly;
}

MountError MountService::removeFolder(std::string_view) {
  return MountError::readOnly;
}

MountError MountService::rename(std::string_view, std::string_view) {
  return MountError::readOnly;
}

MountError MountService::setTimes(std::string_view, const std::uint64_t*, const std::uint64_t*) {
  return MountError::readOnly;
}

MountError MountService::setWritable(std::string_view, bool) {
  return MountError::readOnly;
}

MountError MountService::attributeNames(std::string_view, std::string& names) {
  // An empty list is a success, so doListxattr returns length 0; clearing drops whatever the
  // caller's string held.
  names.clear();
  return MountError::none;
}

MountError MountService::getAttribute(std::string_view, std::string_view, std::string&) {
  // Agrees with the empty list of names, and reaches the caller as -ENODATA.
  return MountError::noAttribute;
}

MountError MountService::setAttribute(std::string_view, std::string_view, std::string_view) {
  return MountError::readOnly;
}

}  // namespace tarvolix::host

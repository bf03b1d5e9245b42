// What a call of the host came to: done, or why not (the system's error number, or one of the
// host's own reasons) and the name it concerned. The host words none of it: the tool does.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

namespace tarvolix::host {

enum class StatusKind : std::uint8_t {
  ok,
  // The system refused: error() is the error number, on Windows the one the C runtime gives
  // the Win32 code.
  system,
  // Another process held the file open without sharing it, for the whole of a short wait
  // (a host whose files have no such holds never says so).
  fileInUse,
  // Another editing run held the image for the whole wait.
  imageBusy,
  // The image's name no longer leads to the file that was read.
  imageReplaced,
  // A pipe, device or other special file where an image was to be.
  notRegular,
  // Where the image's lock file goes, a file no run made (a link, a folder, a file with
  // contents), which is left as it is.
  lockNameTaken,
};

class [[nodiscard]] Status {
 public:
  // Done.
  Status() = default;
  // The status of a C library or system call's error number: done for 0. Implicit, so that a
  // host function returns an error number as it is.
  Status(int error) : kind_(error == 0 ? StatusKind::ok : StatusKind::system), error_(error) {}
  explicit Status(StatusKind kind) : kind_(kind) {}

  // True when the call failed, as for std::error_code.
  explicit operator bool() const { return kind_ != StatusKind::ok; }
  bool ok() const { return kind_ == StatusKind::ok; }
  StatusKind kind() const { return kind_; }
  // The system's error number, for StatusKind::system; 0 otherwise.
  int error() const { return kind_ == StatusKind::system ? error_ : 0; }
  // The error number to pass on where only a number can go (a byte sink, a file system's
  // reply): the system's own, EIO for the host's own reasons, 0 when done.
  int errorNumber() const {
    if (kind_ == StatusKind::ok) return 0;
    return kind_ == StatusKind::system ? error_ : EIO;
  }
  // Whether the system refused with the error number `error`.
  bool is(int error) const { return kind_ == StatusKind::system && error_ == error; }

  // The name the failure concerns, where the host knows one the caller does not.
  const std::string& name() const { return name_; }
  Status& concerning(std::string name) {
    name_ = std::move(name);
    return *this;
  }

 private:
  StatusKind kind_ = StatusKind::ok;
  int error_ = 0;
  std::string name_;
};

}  // namespace tarvolix::host

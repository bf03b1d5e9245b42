// The order of a file replacement, shared by every platform: begin, write, sync, close,
// commit, folder sync, with the new file removed whenever a step fails or the replacement is
// dropped.
#include "host/replacement_files.h"

namespace tarvolix::host {

namespace {

std::optional<Replacement::Failure> failed(Replacement::Step step, int error) {
  if (error == 0) return std::nullopt;
  return Replacement::Failure{step, error};
}

}  // namespace

std::optional<Replacement::Failure> Replacement::begin(OpenedImage& image) {
  return failed(Step::begin, beginReplacement(image, files_));
}

std::optional<Replacement::Failure> Replacement::beginCreateOrReplace(const std::string& name) {
  return failed(Step::begin, host::beginCreateOrReplace(name, files_));
}

std::optional<Replacement::Failure> Replacement::write(const std::uint8_t* bytes,
                                                       std::size_t count) {
  return failed(Step::write, writeFile(files_.file, bytes, count));
}

std::optional<Replacement::Failure> Replacement::commit() {
  std::optional<Failure> failure = failed(Step::sync, syncFile(files_.file));
  if (!failure) failure = failed(Step::close, closeFile(files_.file));
  if (!failure) failure = failed(Step::commit, commitReplacement(files_));
  if (!failure) failure = failed(Step::folderSync, syncReplacementFolder(files_));
  if (failure) abandon();
  return failure;
}

void Replacement::abandon() {
  abandonReplacement(files_);
}

}  // namespace tarvolix::host

// The mount's callbacks: each passes its request to the MountModel. A read-only mount
// leaves the changing ones out, which the binding then refuses as a read-only file system.
#include "tool/mount_model.h"

namespace tarvolix {

namespace {

using Error = host::MountError;

// The cast is unchecked: the pointer the binding hands back must be the one mountCallbacks stored
// in callbacks.model, which came from a MountModel.
MountModel& modelOf(void* model) {
  return *static_cast<MountModel*>(model);
}

}  // namespace

// Only the model's address is stored, so the model must outlive the last call made through the
// returned callbacks. The lambdas capture nothing and reach the model through their first
// argument.
host::MountCallbacks mountCallbacks(MountModel& model, bool writable) {
  host::MountCallbacks callbacks;
  callbacks.model = &model;
  callbacks.inspect = [](void* m, std::string_view path, host::MountEntryInfo& info) {
    return modelOf(m).inspect(path, info);
  };
  // The model calls add with the untouched list pointer once for each entry it shows, and stops
  // when add returns false.
  callbacks.list = [](void* m, std::string_view path, void* list, host::MountListAdd add) {
    return modelOf(m).list(path, list, add);
  };
  callbacks.open = [](void* m, std::string_view path, bool write, std::uint64_t& handle) {
    return modelOf(m).open(path, write, handle);
  };
  callbacks.read = [](void* m, std::uint64_t handle, std::uint64_t offset, std::uint8_t* into,
                      std::size_t count, std::size_t& got) {
    return modelOf(m).read(handle, offset, into, count, got);
  };
  callbacks.release = [](void* m, std::uint64_t handle) { modelOf(m).release(handle); };
  // This read goes by path instead of handle, so it needs no open before it and no release after
  // it.
  callbacks.readFile = [](void* m, std::string_view path, std::uint64_t offset, std::uint8_t* into,
                          std::size_t count, std::size_t& got) {
    return modelOf(m).readFile(path, offset, into, count, got);
  };
  callbacks.idle = [](void* m) { return modelOf(m).idle(); };
  callbacks.attributeNames = [](void* m, std::string_view path, std::string& names) {
    return modelOf(m).attributeNames(path, names);
  };
  callbacks.getAttribute = [](void* m, std::string_view path, std::string_view name,
                              std::string& value) {
    return modelOf(m).getAttribute(path, name, value);
  };
  // The fields below keep their default values on a read-only mount. sync is among them because
  // such a mount has nothing to save.
  if (!writable) return callbacks;
  callbacks.sync = [](void* m) { return modelOf(m).sync(); };
  callbacks.write = [](void* m, std::uint64_t handle, std::uint64_t offset,
                       const std::uint8_t* bytes, std::size_t count) {
    return modelOf(m).write(handle, offset, bytes, count);
  };
  callbacks.create = [](void* m, std::string_view path, std::uint64_t& handle) {
    return modelOf(m).create(path, handle);
  };
  callbacks.resize = [](void* m, std::string_view path, std::uint64_t size) {
    return modelOf(m).resize(path, size);
  };
  callbacks.remove = [](void* m, std::string_view path) { return modelOf(m).remove(path); };
  callbacks.makeFolder = [](void* m, std::string_view path) { return modelOf(m).makeFolder(path); };
  callbacks.removeFolder = [](void* m, std::string_view path) {
    return modelOf(m).removeFolder(path);
  };
  callbacks.rename = [](void* m, std::string_view from, std::string_view to) {
    return modelOf(m).rename(from, to);
  };
  // Either pointer may be null, which leaves that time as it is; the model makes the distinction,
  // so both go on unchanged.
  callbacks.setTimes = [](void* m, std::string_view path, const std::uint64_t* accessed,
                          const std::uint64_t* modified) {
    return modelOf(m).setTimes(path, accessed, modified);
  };
  // This writable is the wish for one file and hides the mount's own flag of the same name, which
  // was already settled by the early return above.
  callbacks.setWritable = [](void* m, std::string_view path, bool writable) {
    return modelOf(m).setWritable(path, writable);
  };
  callbacks.setAttribute = [](void* m, std::string_view path, std::string_view name,
                              std::string_view value) {
    return modelOf(m).setAttribute(path, name, value);
  };
  return callbacks;
}

}  // namespace tarvolix

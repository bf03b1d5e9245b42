// --test: reads the whole image as a save would and writes nothing: every record and size as
// the load checks them, the order the writer needs, the registry walked as -v walks it, and
// a cut-short end (which the run reports after what the command found). One line with the
// counts when the image is whole; else every problem found, status 2. A path held twice is
// named, the image still whole.
#include "image/held_twice.h"
#include "image/image_writer.h"
#include "tool/command_table.h"
#include "tool/image_file.h"
#include "tool/image_registry.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

// Counts what the registry holds as the walk goes.
struct RegistryCounts final : RegistryVisitor {
  std::size_t keys = 0;
  std::size_t values = 0;
  std::size_t databases = 0;

  void key(const RegistryRecord&, std::u16string_view, std::u16string_view) override { ++keys; }
  void valueBegins(const RegistryRecord&, std::u16string_view, const RegistryValueHead&) override {
    ++values;
  }
  void valueData(std::span<const std::uint8_t>) override {}
  void table(const RegistryRecord&, std::u16string_view,
             std::span<const std::uint8_t, kTableRecordBytes>) override {}
  void database(const RegistryRecord&) override { ++databases; }
};

}  // namespace

std::optional<Stop> testImage(CommandContext& context) {
  const EntryTable& table = context.image.table;
  Stop problems{2, {}};
  auto add = [&](const Stop& stop) {
    problems.messages.insert(problems.messages.end(), stop.messages.begin(), stop.messages.end());
  };
  if (auto error = checkTableOrder(table)) add(openedImageError(context.opened, *error));
  RegistryCounts registry;
  if (auto error = walkImageRegistry(context.opened, context.image, registry)) {
    Stop stop = openedImageError(context.opened, *error);
    // The registry running out where the image is cut is the cut, which the run reports.
    if (!(context.image.cutAt && messages::dataRanOut(stop))) add(stop);
  }
  if (!problems.messages.empty()) return problems;
  if (context.image.cutAt) return std::nullopt;
  std::size_t folders = 0;
  std::uint64_t bytes = 0;
  for (const Entry& entry : table) {
    if (entry.isFolder()) ++folders;
    if (entry.isFile()) bytes += static_cast<std::uint64_t>(entry.size);
  }
  // Each later entry of a path held twice, which no lookup reaches, with the first.
  for (const HeldTwice& held : pathsHeldTwice(table)) {
    context.notices.push_back(messages::message(MessageId::heldTwice,
                                                messages::pathName(table[held.later].path),
                                                messages::pathName(table[held.first].path)));
  }
  context.standardOutput.text += messages::imageWhole(
      folders, table.size() - folders, bytes, registry.keys, registry.values, registry.databases);
  return std::nullopt;
}

}  // namespace tarvolix

// --cat: one file's exact bytes to standard output, decoded from the image as they are
// written, for pipes.
#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/image_contents.h"
#include "tool/image_file.h"
#include "tool/messages.h"

namespace tarvolix {

namespace {

int drainToOutput(void* output, const std::uint8_t* bytes, std::size_t count) {
  auto& out = *static_cast<OutputText*>(output);
  out.text.append(reinterpret_cast<const char*>(bytes), count);
  out.flushIfLarge();
  return out.error;  // a closed pipe stops the copy; the run reports it
}

}  // namespace

std::optional<Stop> printFile(CommandContext& context) {
  std::optional<std::size_t> found = context.image.table.findFile(context.parameters.ceName);
  if (!found)
    return messages::stop(MessageId::fileNotFound, messages::pathName(context.parameters.ceName));
  const Entry& entry = context.image.table[*found];
  if (entry.size == 0) return std::nullopt;
  ImageContents contents(context.opened, context.image.header);
  context.standardOutput.bytes = true;
  if (auto error = contents.copyOf(entry, drainToOutput, &context.standardOutput)) {
    // A failed write to standard output is reported by the run, as for every listing.
    if (error->kind != ImageErrorKind::writeFailed) {
      return openedImageError(context.opened, *error);
    }
  }
  return std::nullopt;
}

}  // namespace tarvolix

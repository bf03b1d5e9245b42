// --reg [FILE]: the registry as a .reg file, to FILE (put in place only once complete, never
// over the image) or as the file's exact bytes to standard output, which a terminal is not
// given. The keys and values whose names a .reg file cannot hold are named, status 1.
#include "host/local_tree.h"
#include "host/new_file.h"
#include "host/paths.h"
#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/image_file.h"
#include "tool/image_registry.h"
#include "tool/messages.h"
#include "tool/reg_export.h"

namespace tarvolix {

namespace {

// The keys and values left out, each named as the listings name them, or nothing.
std::optional<Stop> leftOutNames(const RegWriter& writer) {
  if (writer.leftOut().empty()) return std::nullopt;
  Stop stop{1, {}};
  for (const std::u16string& path : writer.leftOut()) {
    stop.messages.push_back(messages::message(MessageId::regNameLeftOut, messages::pathName(path)));
  }
  if (writer.moreLeftOut() > 0)
    stop.messages.push_back(messages::counting(MessageId::regNamesLeftOut, writer.moreLeftOut()));
  return stop;
}

std::u16string rootOf(const CommandContext& context) {
  if (!context.parameters.regRoot.empty()) return context.parameters.regRoot;
  return defaultRegRoot(context.opened.name.wide());
}

std::optional<Stop> toStandardOutput(CommandContext& context) {
  // UTF-16 on a terminal shows as a character and a zero in turn, and is no file.
  if (context.controls == Controls::masked) return messages::stop(MessageId::regNotOnTerminal);
  OutputText& output = context.standardOutput;
  output.bytes = true;  // the file's bytes, without a text stream's line ends
  RegWriter writer(rootOf(context), [&output](std::string_view bytes) {
    output.text += bytes;
    output.flushIfLarge();
    return output.error == 0;
  });
  std::optional<ImageError> fault = walkImageRegistry(context.opened, context.image, writer);
  // What was written stays written, as -v leaves its lines; a failed write to standard output
  // is reported by the run, as for every listing.
  (void)writer.finish();
  if (fault) return openedImageError(context.opened, *fault);
  return leftOutNames(writer);
}

}  // namespace

std::optional<Stop> exportRegistry(CommandContext& context) {
  const host::LocalName& name = context.parameters.localName;
  if (name.empty()) return toStandardOutput(context);
  // A name Windows cannot give a file (NUL, x.reg.) would write elsewhere, or nowhere.
  if (host::localFoldersAreWindowsFolders() && !host::windowsCanHoldPath(name.wide())) {
    return messages::stop(MessageId::notALocalName, messages::localName(name));
  }
  // A new file that takes the name only once complete, never the image itself.
  if (host::leadsToFile(name, context.opened.identity)) {
    return messages::stop(MessageId::imageNotReplaced, messages::localName(name));
  }
  host::NewFile replacement;
  std::optional<host::NewFile::Failure> failure = replacement.beginReplacing(name);
  if (failure) return messages::fileError(2, messages::localName(name), failure->status);
  RegWriter writer(rootOf(context), [&replacement, &failure](std::string_view bytes) {
    failure = replacement.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return !failure;
  });
  std::optional<ImageError> fault = walkImageRegistry(context.opened, context.image, writer);
  if (fault && !failure) {
    replacement.abandon();
    return openedImageError(context.opened, *fault);
  }
  if (writer.finish() && !failure) failure = replacement.commit();
  if (failure) {
    replacement.abandon();
    return messages::fileError(2, messages::localName(name), failure->status);
  }
  return leftOutNames(writer);
}

}  // namespace tarvolix

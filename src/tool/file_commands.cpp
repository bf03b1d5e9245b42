// The file commands: -x copies a file out of the image, -c copies one in, -d deletes one
// and -e tests whether a file or folder exists.
#include <cerrno>
#include <cstdint>

#include "host/clock.h"
#include "host/console.h"
#include "host/files.h"
#include "host/local_tree.h"
#include "host/message_language.h"
#include "tool/command_line.h"
#include "tool/command_table.h"
#include "tool/image_contents.h"
#include "tool/image_file.h"
#include "tool/local_file_writer.h"
#include "tool/local_writing.h"
#include "tool/messages.h"
#include "tool/shown_text.h"

namespace tarvolix {

namespace {

// The local file of -x and -c: the last component of the path, as the host names files (on
// Windows its UTF-16 as typed, elsewhere its narrow form). Empty when that name could reach
// anything but a file of the current directory (".", "..", a folder separator, a drive or
// stream colon, an embedded NUL) or is longer than the host takes.
host::LocalName localFileName(std::u16string_view path) {
  std::u16string_view component = path.substr(path.rfind(u'\\') + 1);
  host::LocalName name = host::LocalName::fromWide(component);
  if (component == u"." || component == u".." || name.length() > host::longestLocalName() ||
      component.find_first_of(std::u16string_view(u"/:\0", 3)) != std::u16string_view::npos ||
      name.narrow().find_first_of(std::string_view("/:\0", 3)) != std::string::npos) {
    return {};
  }
  return name;
}

// The last component of an image path as typed, for a message about a local name made of it.
std::string lastComponentName(std::u16string_view path) {
  return messages::localName(host::LocalName::fromWide(path.substr(path.rfind(u'\\') + 1)));
}

// An image path in a message about the local name it cannot have, as --extract names it.
std::string notLocalPathName(std::u16string_view path) {
  return host::shownFromWide(
      shownText(path, host::standardErrorIsTerminal() ? Controls::masked : Controls::kept),
      host::StandardStream::error);
}

// Checks that a local file can be read and that an entry can hold it, and finds its size and
// which file it is. Its contents are read when the image is saved, from that file alone.
std::optional<Stop> checkLocalFile(const host::LocalName& name, std::int32_t& size,
                                   host::FileIdentity& identity) {
  host::File local;
  std::string shown = messages::localName(name);
  if (host::Status error = host::openRegularFileForReading(name, local)) {
    return error.kind() == host::StatusKind::fileInUse
               ? messages::stop(MessageId::fileInUse, shown)
               : messages::stop(MessageId::localOpenFailed, shown, error);
  }
  host::LocalFileInfo info;
  if (host::Status error = host::inspectOpenFile(local, info)) {
    return messages::stop(MessageId::localReadFailed, shown, error);
  }
  if (info.size > INT32_MAX) return messages::stop(MessageId::fileTooLarge, shown);
  size = static_cast<std::int32_t>(info.size);
  identity = info.identity;
  return std::nullopt;
}

}  // namespace

std::optional<Stop> extractFile(CommandContext& context) {
  const EntryTable& table = context.image.table;
  std::optional<std::size_t> found = table.findFile(context.parameters.ceName);
  if (!found)
    return messages::stop(MessageId::fileNotFound, messages::pathName(context.parameters.ceName));
  const Entry& entry = table[*found];

  // A name the local folder cannot hold as it is named is refused by the rule --extract
  // goes by, and in its words.
  std::u16string_view component = std::u16string_view(context.parameters.ceName)
                                      .substr(context.parameters.ceName.rfind(u'\\') + 1);
  if (host::localFoldersAreWindowsFolders() && !localFolderCanHold(component)) {
    return messages::stop(MessageId::notALocalName, notLocalPathName(context.parameters.ceName));
  }
  host::LocalName localName = localFileName(context.parameters.ceName);
  if (localName.empty()) {
    return messages::stop(MessageId::localCreateFailed,
                          lastComponentName(context.parameters.ceName), EINVAL);
  }
  std::string shown = messages::localName(localName);
  ImageContents contents(context.opened, context.image.header);
  LocalFileWritten written = writeLocalFile(LocalFileTarget::inCurrentFolder(localName), entry,
                                            context.opened.identity, contents);
  using Outcome = LocalFileWritten::Outcome;
  switch (written.outcome) {
    case Outcome::written:
      if (written.notKept.permissions) {
        context.notices.push_back(messages::counting(MessageId::permissionsNotKept, 1));
      }
      return std::nullopt;
    case Outcome::theImage:
      return messages::stop(MessageId::extractOntoImage, shown);
    case Outcome::aliasOfAnother:
      return messages::stop(MessageId::notALocalName, notLocalPathName(context.parameters.ceName));
    case Outcome::contentsFailed:
      return openedImageError(context.opened, *written.contentsFailure);
    case Outcome::notBegun:
    case Outcome::notWritten:
    case Outcome::notPlaced:
      break;
  }
  if (written.status.kind() == host::StatusKind::fileInUse)
    return messages::stop(MessageId::fileInUse, shown);
  // A failing flush of the folder leaves the new file in place, but its writing may not last.
  return written.outcome == Outcome::notWritten
             ? messages::stop(MessageId::localWriteFailed, shown, written.status)
             : messages::stop(MessageId::localCreateFailed, shown, written.status);
}

std::optional<Stop> copyFileIn(CommandContext& context) {
  const RunParameters& parameters = context.parameters;
  const std::u16string& ceName = parameters.ceName;
  EntryTable& table = context.image.table;
  std::string shown = messages::pathName(ceName);
  if (ceName.back() == u'\\') return messages::stop(MessageId::noFileName, shown);

  Placement placement = table.placementOf(ceName);
  std::optional<std::size_t> replaced = placement.sameName;
  if (replaced && table[*replaced].isFolder())
    return messages::stop(MessageId::folderOfThatName, shown);
  if (!placement.parent) return messages::stop(MessageId::parentNotFound, shown);
  if (!replaced && table.isFull()) {
    return messages::stop(MessageId::tooManyEntries, messages::localName(context.opened.name));
  }

  // A name Windows cannot hold is no local file to read (\\CON is the console, \\x.txt:s a
  // stream): said as -x says it, where the messages may say more than the Windows tool's.
  std::u16string_view component = std::u16string_view(ceName).substr(ceName.rfind(u'\\') + 1);
  if (host::messagesFollowLocale() && host::localFoldersAreWindowsFolders() &&
      !localFolderCanHold(component)) {
    return messages::stop(MessageId::notALocalName, notLocalPathName(ceName));
  }
  host::LocalName localName = localFileName(ceName);
  if (localName.empty())
    return messages::stop(MessageId::localOpenFailed, lastComponentName(ceName), EINVAL);
  std::int32_t size = 0;
  host::FileIdentity identity;
  if (auto stop = checkLocalFile(localName, size, identity)) return stop;

  if (!replaced) {
    Entry added;
    added.type = RecordCode::file;
    added.attributes =
        static_cast<std::uint32_t>(parameters.attributes.value_or(kDefaultAttributes));
    added.path = ceName;
    InsertResult inserted = table.insert(std::move(added));
    if (inserted.error) return messages::insertRefused(inserted, table, shown);
    replaced = inserted.index;
  } else if (parameters.attributes) {
    table.setAttributes(*replaced, static_cast<std::uint32_t>(*parameters.attributes));
  }
  FileTime now = host::currentFileTime();
  table.supplyContents(*replaced, context.localFiles.note(std::move(localName), identity), size,
                       {now, now, now});
  context.modified = true;
  return std::nullopt;
}

std::optional<Stop> deleteFile(CommandContext& context) {
  EntryTable& table = context.image.table;
  const std::u16string& path = context.parameters.ceName;
  std::optional<std::size_t> found = table.findFile(path);
  if (!found) {
    // A folder of that name is no file: say so, and which command removes it.
    bool folder = path.back() != u'\\' && table.findFolder(path + u'\\');
    std::string shown = messages::pathName(path);
    return folder ? messages::stop(MessageId::isAFolder, shown)
                  : messages::stop(MessageId::fileNotFound, shown);
  }
  table.erase(*found);
  context.modified = true;
  return std::nullopt;
}

std::optional<Stop> testExists(CommandContext& context) {
  return Stop{context.image.table.find(context.parameters.ceName) ? 0 : 1, {}};
}

}  // namespace tarvolix

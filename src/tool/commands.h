// The commands a run can perform on a loaded image: listings, file commands and folder
// commands. Each works on the model only; the run saves it when `modified` is set.
#pragma once

#include <optional>
#include <string>

#include "image/entry_table.h"
#include "image/image_file.h"
#include "image/stop.h"
#include "tool/command_line.h"

struct CommandContext {
  const RunParameters& parameters;
  Image& image;
  std::string& standardOutput;
  bool modified = false;  // set by a command that changed the table
};

// What the load must keep for the command: the listings and -e never read file contents,
// and -x reads only those of the file it copies out.
LoadOptions loadOptionsFor(const RunParameters& parameters);

// Runs the command that `parameters` names.
std::optional<Stop> runCommand(CommandContext& context);

std::optional<Stop> listBrief(CommandContext& context);       // -t
std::optional<Stop> listDetailed(CommandContext& context);    // -l
std::optional<Stop> listEverything(CommandContext& context);  // -v
std::optional<Stop> extractFile(CommandContext& context);     // -x
std::optional<Stop> copyFileIn(CommandContext& context);      // -c
std::optional<Stop> deleteFile(CommandContext& context);      // -d
std::optional<Stop> testExists(CommandContext& context);      // -e
std::optional<Stop> makeFolder(CommandContext& context);      // -m
std::optional<Stop> removeFolder(CommandContext& context);    // -r, -rf

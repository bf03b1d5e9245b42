// The message catalogs the Windows executable carries: each language of po/ compiled by msgfmt
// at build time (cmake/write_built_in_catalogs.cmake writes their bytes into a source of the
// build).
#pragma once

#include <string_view>
#include <vector>

namespace tarvolix::host {

struct BuiltInCatalog {
  std::string_view language;  // as po/ names it: "ja"
  std::string_view bytes;     // the .mo file
};

const std::vector<BuiltInCatalog>& builtInCatalogs();

}  // namespace tarvolix::host

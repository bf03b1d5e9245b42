// A compiled message catalog (the .mo form msgfmt writes) read from bytes held in memory: the
// Windows build carries its catalogs inside the executable and looks texts up here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarvolix::host {

class MessageCatalog {
 public:
  // An empty catalog, which translates nothing.
  MessageCatalog() = default;
  // The catalog in `bytes`, which must outlive it; a malformed one translates nothing.
  explicit MessageCatalog(std::string_view bytes);

  // The translation of `original`, or nothing where the catalog has none.
  std::string_view find(std::string_view original) const;
  std::size_t size() const { return pairs_.size(); }

 private:
  struct Pair {
    std::string_view original;
    std::string_view translation;
  };
  std::vector<Pair> pairs_;  // in the order of their originals, for a binary search
};

}  // namespace tarvolix::host

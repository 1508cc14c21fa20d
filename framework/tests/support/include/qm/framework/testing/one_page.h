// framework/testing/one_page.h — the smallest interface a test window can show: one page as
// the only asset, and a command handler that answers nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "qm/framework/assets.h"
#include "qm/framework/bridge.h"

namespace qm::framework::testing {

// Serves `page` (which must outlive it) as index.html and nothing else.
class OnePageAssets : public AssetSource {
 public:
  explicit OnePageAssets(std::string_view page) : page_(page) {}

  std::optional<Asset> find(std::string_view path) const override {
    if (path != "index.html")
      return std::nullopt;
    return Asset{{reinterpret_cast<const std::uint8_t*>(page_.data()), page_.size()},
                 mime_type_for(path)};
  }

 private:
  std::string_view page_;
};

class NoCommands : public CommandHandler {
 public:
  void call(BridgeCall, Reply) override {}
};

}  // namespace qm::framework::testing

#include "vips_support.h"

#include <mutex>

namespace qm::media {
namespace {

// The loaders of the six decodable formats, by their buffer variants; nothing else may parse
// file content.
constexpr const char* kAllowedLoaders[] = {
    "VipsForeignLoadJpegBuffer", "VipsForeignLoadPngBuffer",  "VipsForeignLoadNsgifBuffer",
    "VipsForeignLoadWebpBuffer", "VipsForeignLoadTiffBuffer",
};

bool start_vips() {
  if (VIPS_INIT("quivermarsh") != 0)
    return false;
  vips_block_untrusted_set(TRUE);
  vips_operation_block_set("VipsForeignLoad", TRUE);
  for (const char* loader : kAllowedLoaders)
    vips_operation_block_set(loader, FALSE);
  // Decoded file content must not outlive the call that decoded it.
  vips_cache_set_max(0);
  vips_cache_set_max_mem(0);
  vips_cache_set_max_files(0);
  return true;
}

}  // namespace

bool vips_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = start_vips(); });
  return ready;
}

std::string take_vips_error() {
  char* text = vips_error_buffer_copy();
  std::string out = text != nullptr ? text : "";
  g_free(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
    out.pop_back();
  return out;
}

}  // namespace qm::media

/*
 * Makes the WebKit data manager the web views share, keeping its data and cache in two per-program
 * folders. Both must be private before WebKit learns their paths; if either fails, nothing is
 * stored on disk.
 */
#include "qm/framework/website_data.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include <filesystem>

#include "qm/core/util/private_file.h"
#include "qm/framework/logging.h"

namespace qm::framework {
namespace {

namespace fs = std::filesystem;

fs::path program_folder(const char* user_folder) {
  const char* name = g_get_prgname();
  // The program name is null until something sets it, and a path cannot be built from null.
  return fs::path(user_folder) / (name != nullptr ? name : "quivermarsh");
}

Result<void, PrivateFileError> make_private(const fs::path& folder) {
  // An error here is dropped: the check of the folder itself decides the result.
  std::error_code ignored;
  fs::create_directories(folder.parent_path(), ignored);
  return ensure_private_folder(folder);
}

}  // namespace

WebsiteDataFolders default_website_data_folders() {
  return {program_folder(g_get_user_data_dir()), program_folder(g_get_user_cache_dir())};
}

WebKitWebsiteDataManager* private_website_data(const WebsiteDataFolders& folders) {
  for (const fs::path& folder : {folders.data, folders.cache}) {
    if (auto made = make_private(folder); !made.ok()) {
      log_warn("quivermarsh_lib::framework",
               "web views keep their data in memory only: " + made.error().text());
      return webkit_website_data_manager_new_ephemeral();
    }
  }
  // The caller owns the returned reference, as with the in-memory manager.
  return webkit_website_data_manager_new("base-data-directory", folders.data.c_str(),
                                         "base-cache-directory", folders.cache.c_str(), nullptr);
}

}  // namespace qm::framework

// framework/website_data.h — where the web views keep their storage, cookies and caches.
#pragma once

#include <filesystem>

typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace qm::framework {

// The folders the web engine would choose by itself (the user's data and cache folders, each
// with the program's name), so that what earlier runs stored is kept.
struct WebsiteDataFolders {
  std::filesystem::path data;
  std::filesystem::path cache;
};
WebsiteDataFolders default_website_data_folders();

// A new data manager over the two folders, each made 0700 whatever the umask (its parents are
// created when missing) before the web engine writes there. When either cannot be made private
// (a symbolic link planted at its path, say), the manager keeps everything in memory, writes
// nothing to disk, and a warning is logged. The caller owns the returned reference.
WebKitWebsiteDataManager* private_website_data(const WebsiteDataFolders& folders);

}  // namespace qm::framework

/*
 * Prepares save dialog requests and cleans the suggested name.
 */
#include "qm/app/files/save_dialog.h"

#include "qm/app/events/events.h"

namespace qm::app {

std::string safe_default_name(std::string name) {
  for (char& c : name)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      c = '_';
  return name;
}

framework::FileDialogRequest file_save_dialog_request(std::string title, std::string name) {
  framework::FileDialogRequest request;
  request.title = std::move(title);
  request.suggested_name = safe_default_name(std::move(name));
  request.parents = {{std::string(kPreviewWindow), true}, {std::string(kMainWindow), false}};
  return request;
}

}  // namespace qm::app

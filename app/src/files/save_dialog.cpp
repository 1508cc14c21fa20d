#include "qm/app/files/save_dialog.h"

#include "qm/app/events/events.h"

namespace qm::app {

framework::FileDialogRequest file_save_dialog_request(std::string title, std::string name) {
  framework::FileDialogRequest request;
  request.title = std::move(title);
  request.suggested_name = std::move(name);
  request.parents = {{std::string(kPreviewWindow), true}, {std::string(kMainWindow), false}};
  return request;
}

}  // namespace qm::app

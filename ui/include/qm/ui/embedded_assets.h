// ui/embedded_assets.h — the built web user interface, compiled into the program.
#pragma once

#include "qm/framework/assets.h"

namespace qm::ui {

// The files of the built interface ("index.html", "assets/..."), for the lifetime of the program.
const framework::AssetSource& embedded_assets();

}  // namespace qm::ui

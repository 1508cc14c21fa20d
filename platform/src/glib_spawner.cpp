#include <glib.h>

#include "qm/platform/spawner.h"

namespace qm::platform {

Result<void, std::string> GlibSpawner::spawn_detached(const SpawnRequest& request) {
  if (request.argv.empty() || request.argv.front().empty())
    return std::string("no program given");
  std::vector<gchar*> argv;
  argv.reserve(request.argv.size() + 1);
  for (const std::string& arg : request.argv)
    argv.push_back(const_cast<gchar*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::string cwd = request.working_directory ? request.working_directory->string() : "";
  const auto flags =
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL |
                               G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  GError* error = nullptr;
  const gboolean ok = g_spawn_async(request.working_directory ? cwd.c_str() : nullptr, argv.data(),
                                    nullptr, flags, nullptr, nullptr, nullptr, &error);
  if (!ok) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : "";
    g_clear_error(&error);
    return text;
  }
  return {};
}

}  // namespace qm::platform

/*
 * Starts a program through g_spawn_async and maps GLib's error to a SpawnError. The request's
 * strings are lent to GLib as a null-terminated array for the length of the call. The flags do not
 * ask to keep the child, so GLib detaches it and no pid comes back.
 */
#include <glib.h>

#include "qm/platform/spawner.h"

namespace qm::platform {
namespace {

SpawnError spawn_error_of(const GError* error) {
  // Codes are numbered per domain, so the switch means something only for G_SPAWN_ERROR.
  if (error == nullptr || error->domain != G_SPAWN_ERROR)
    return SpawnError::kFailed;
  switch (error->code) {
    case G_SPAWN_ERROR_NOENT:
    case G_SPAWN_ERROR_NOTDIR:
    case G_SPAWN_ERROR_NAMETOOLONG:
    case G_SPAWN_ERROR_LOOP:
      return SpawnError::kNotFound;
    case G_SPAWN_ERROR_ACCES:
    case G_SPAWN_ERROR_PERM:
    case G_SPAWN_ERROR_NOEXEC:
    case G_SPAWN_ERROR_ISDIR:
    case G_SPAWN_ERROR_LIBBAD:
    case G_SPAWN_ERROR_TXTBUSY:
      return SpawnError::kNotPermitted;
    case G_SPAWN_ERROR_CHDIR:
      return SpawnError::kNoWorkingFolder;
    default:
      return SpawnError::kFailed;
  }
}

}  // namespace

Result<void, SpawnError> GlibSpawner::spawn_detached(const SpawnRequest& request) {
  if (request.argv.empty() || request.argv.front().empty())
    return SpawnError::kNoProgram;
  std::vector<gchar*> argv;
  argv.reserve(request.argv.size() + 1);
  for (const std::string& arg : request.argv)
    argv.push_back(const_cast<gchar*>(arg.c_str()));
  argv.push_back(nullptr);
  // Keeps the path's text alive through the call. Without a folder GLib gets a null pointer, not
  // "", and the program inherits our working directory.
  const std::string cwd = request.working_directory ? request.working_directory->string() : "";
  const auto flags =
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL |
                               G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  GError* error = nullptr;
  const gboolean ok = g_spawn_async(request.working_directory ? cwd.c_str() : nullptr, argv.data(),
                                    nullptr, flags, nullptr, nullptr, nullptr, &error);
  if (!ok) {
    const SpawnError why = spawn_error_of(error);
    g_clear_error(&error);
    return why;
  }
  return {};
}

}  // namespace qm::platform

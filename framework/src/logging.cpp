#include "qm/framework/logging.h"

#include <sys/stat.h>

#include "qm/core/util/private_file.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace qm::framework {
namespace {

constexpr std::size_t kMaxLogBytes = 5 * 1024 * 1024;
constexpr std::size_t kKeptLogFiles = 3;

std::mutex mutex;
std::shared_ptr<spdlog::logger> sink_logger;

std::shared_ptr<spdlog::logger> logger() {
  std::lock_guard lock(mutex);
  if (!sink_logger) {
    sink_logger = std::make_shared<spdlog::logger>(
        "quivermarsh", std::make_shared<spdlog::sinks::stdout_sink_mt>());
    sink_logger->set_pattern("%Y-%m-%dT%H:%M:%S.%e %l %v");
    sink_logger->set_level(spdlog::level::info);
  }
  return sink_logger;
}

void write(spdlog::level::level_enum level, std::string_view target, std::string_view message) {
  try {
    logger()->log(level, "[{}] {}", target, message);
  } catch (...) {
    // A log record that cannot be written is dropped; logging never fails its caller.
  }
}

}  // namespace

bool init_logging(const std::filesystem::path& log_dir) {
  std::error_code ec;
  std::filesystem::create_directories(log_dir.parent_path(), ec);
  const std::filesystem::path file_path = log_dir / "quivermarsh.log";
  // The file is made before spdlog opens it, so that a link planted at its path is refused
  // rather than followed; rotation opens fresh files later, made private as they open.
  if (!ensure_private_folder(log_dir).ok() || !ensure_private_file(file_path).ok())
    return false;
  spdlog::file_event_handlers private_files;
  private_files.after_open = [](const spdlog::filename_t&, std::FILE* file) {
    (void)::fchmod(::fileno(file),
                   0600);  // a failure leaves the umask's mode, inside a 0700 folder
  };
  try {
    auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        file_path.string(), kMaxLogBytes, kKeptLogFiles, false, private_files);
    logger()->sinks().push_back(file);
    logger()->flush_on(spdlog::level::info);
    return true;
  } catch (...) {
    return false;
  }
}

void log_info(std::string_view target, std::string_view message) {
  write(spdlog::level::info, target, message);
}
void log_warn(std::string_view target, std::string_view message) {
  write(spdlog::level::warn, target, message);
}
void log_error(std::string_view target, std::string_view message) {
  write(spdlog::level::err, target, message);
}

}  // namespace qm::framework

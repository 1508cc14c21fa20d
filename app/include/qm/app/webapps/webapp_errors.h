// app/webapps/webapp_errors.h — why the web-app window or a view of it could not be made, and
// why an app could not be opened in it. The window's own refusals have fixed texts; a failure
// of the framework carries its text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qm::app {

// The answer to a call naming a web app that is no longer in the list.
inline constexpr std::string_view kWebAppGoneText = "这个 Web App 已经不存在了";

class SurfaceError {
 public:
  enum class Kind {
    kFramework,  // the framework's text
    kNoWindow,   // "Web App 窗口不存在"
    kNoPlace,    // "Web App 窗口不能放网页"
  };

  static SurfaceError framework(std::string text) { return {Kind::kFramework, std::move(text)}; }
  static SurfaceError no_window() { return {Kind::kNoWindow, {}}; }
  static SurfaceError no_place() { return {Kind::kNoPlace, {}}; }

  Kind kind() const { return kind_; }
  std::string text() const;

 private:
  SurfaceError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  std::string detail_;  // kFramework's text
};

class WebAppOpenError {
 public:
  enum class Kind {
    kGone,        // kWebAppGoneText
    kBadAddress,  // "这个 Web App 的网址不正确，请重新编辑"
    kNoWindow,    // "无法打开 Web App 窗口：" and the surface's text
    kNotLoaded,   // "无法载入网页：" and the surface's text
  };

  static WebAppOpenError gone() { return {Kind::kGone, std::nullopt}; }
  static WebAppOpenError bad_address() { return {Kind::kBadAddress, std::nullopt}; }
  static WebAppOpenError no_window(SurfaceError cause) {
    return {Kind::kNoWindow, std::move(cause)};
  }
  static WebAppOpenError not_loaded(SurfaceError cause) {
    return {Kind::kNotLoaded, std::move(cause)};
  }

  Kind kind() const { return kind_; }
  std::string text() const;

 private:
  WebAppOpenError(Kind kind, std::optional<SurfaceError> cause)
      : kind_(kind), cause_(std::move(cause)) {}

  Kind kind_;
  std::optional<SurfaceError> cause_;  // kNoWindow and kNotLoaded: the surface's refusal
};

}  // namespace qm::app

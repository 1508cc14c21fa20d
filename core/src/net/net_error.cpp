/*
 * Turns network error codes into fixed Chinese messages.
 */
#include "qm/core/net/net_error.h"

namespace qm::core::net {

std::string_view net_error_text(NetErrorCode code) {
  // Without a default label, compilers can warn when a new code has no message.
  switch (code) {
    case NetErrorCode::kSetup:
      return "HTTP 客户端无法初始化";
    case NetErrorCode::kBadRequest:
      return "请求地址不合法";
    case NetErrorCode::kBadHeader:
      return "请求头的值不合法";
    case NetErrorCode::kConnect:
      return "连接不上服务器";
    case NetErrorCode::kTls:
      return "安全连接失败";
    case NetErrorCode::kTimedOut:
      return "请求超时";
    case NetErrorCode::kTooLarge:
      return "响应过大";
    case NetErrorCode::kRedirectRefused:
      return "服务器要求转到别的地址，已拒绝";
    case NetErrorCode::kTooManyRedirects:
      return "重定向次数过多";
    case NetErrorCode::kTransfer:
      return "传输中断";
    case NetErrorCode::kSinkRefused:
      return "下载内容无法保存";
  }
  // A value outside the listed codes reads like kTransfer.
  return "传输中断";
}

// Only the code decides the message; the cause text is not included.
std::string_view NetError::text() const {
  return net_error_text(code);
}

}  // namespace qm::core::net

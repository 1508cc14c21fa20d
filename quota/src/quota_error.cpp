#include "qm/quota/quota_error.h"

namespace qm::quota {

std::string QuotaError::text() const {
  switch (kind_) {
    case Kind::kNetwork:
      return "连不上服务：" + message_;
    case Kind::kUpstream:
      return "服务返回错误 " + std::to_string(status_) + "：" + message_;
    case Kind::kDecoding:
      return "无法解析返回的数据：" + message_;
    case Kind::kMissing:
    case Kind::kRejected:
    case Kind::kExpired:
    case Kind::kAuthorization:
      break;
  }
  return message_;
}

std::string_view quota_error_kind_name(QuotaError::Kind kind) {
  switch (kind) {
    case QuotaError::Kind::kMissing:
      return "missing";
    case QuotaError::Kind::kRejected:
      return "rejected";
    case QuotaError::Kind::kExpired:
      return "expired";
    case QuotaError::Kind::kAuthorization:
      return "authorization";
    case QuotaError::Kind::kNetwork:
      return "network";
    case QuotaError::Kind::kUpstream:
      return "upstream";
    case QuotaError::Kind::kDecoding:
      return "decoding";
  }
  return "decoding";
}

}  // namespace qm::quota

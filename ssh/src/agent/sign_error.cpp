// ssh/src/agent/sign_error.cpp — fixed texts of sign refusals.
#include "qm/ssh/sign_error.h"

namespace qm::ssh {

std::string SignError::message() const {
  switch (kind_) {
    case Kind::kNotOffered:
      return "这把私钥没有提供给 Agent";
    case Kind::kRefused:
      return "用户拒绝或超时未确认";
    case Kind::kUnavailable:
    case Kind::kKey:
      return detail_;
  }
  return detail_;
}

}  // namespace qm::ssh

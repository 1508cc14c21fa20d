// bench/growth_exponent.h — how a time grows with the size of its work: the exponent k of
// time ~ size^k between two sizes (1 is linear).
#pragma once

#include <cmath>

namespace qm::bench {

// The exponent from the time at the smaller size to the time at the larger, the larger size
// `size_ratio` times the smaller.
inline double growth_exponent(double at_small, double at_large, double size_ratio) {
  return std::log(at_large / at_small) / std::log(size_ratio);
}

}  // namespace qm::bench

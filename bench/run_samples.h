// bench/run_samples.h — the time of every iteration of every repetition of a case, kept by name
// for the ratios a program prints after its cases: the ratios are of medians over all of them,
// so neither the last repetition nor one slow iteration stands for the case.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "checked_run.h"

namespace qm::bench {

// The median of the values; nothing when there are none.
inline std::optional<double> median_of(std::vector<double> values) {
  if (values.empty())
    return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class RunSamples {
 public:
  using Clock = std::chrono::steady_clock;

  void add(const std::string& name, double ms) { samples_[name].push_back(ms); }

  // Times one call of `body` and keeps it under the name; answers the milliseconds.
  template <class Body>
  double timed(const std::string& name, Body&& body) {
    const auto start = Clock::now();
    body();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    add(name, ms);
    return ms;
  }

  // The median of the name's samples; nothing when the case did not run.
  std::optional<double> median(const std::string& name) const {
    const auto found = samples_.find(name);
    if (found == samples_.end())
      return std::nullopt;
    return median_of(found->second);
  }

  // The least and the most of the name's samples; nothing when the case did not run.
  std::optional<double> least(const std::string& name) const { return extreme(name, false); }
  std::optional<double> most(const std::string& name) const { return extreme(name, true); }

  std::size_t count(const std::string& name) const {
    const auto found = samples_.find(name);
    return found == samples_.end() ? 0 : found->second.size();
  }

  // median(ours) / median(theirs), when both ran.
  std::optional<double> ratio(const std::string& ours, const std::string& theirs) const {
    const auto a = median(ours);
    const auto b = median(theirs);
    if (!a || !b || *b <= 0)
      return std::nullopt;
    return *a / *b;
  }

 private:
  std::optional<double> extreme(const std::string& name, bool most) const {
    const auto found = samples_.find(name);
    if (found == samples_.end() || found->second.empty())
      return std::nullopt;
    const auto [low, high] = std::minmax_element(found->second.begin(), found->second.end());
    return most ? *high : *low;
  }

  std::map<std::string, std::vector<double>> samples_;
};

}  // namespace qm::bench

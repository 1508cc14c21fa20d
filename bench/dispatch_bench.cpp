// Dispatch of a direct command: name matching, argument reading, running a trivial body and
// writing its result, as the bridge hands calls over (parsed payload, or JSON text).
#include <benchmark/benchmark.h>

#include <array>

#include "qm/app/program/headless_adapters.h"
#include "qm/app/table/program_commands.h"

namespace {

using namespace qm::app;

// Does no work of its own; DoNotOptimize makes both arguments count as used, so the compiler
// cannot drop them.
Nothing bench_copy(std::string text, std::optional<bool> flag) {
  benchmark::DoNotOptimize(text.data());
  benchmark::DoNotOptimize(flag);
  return {};
}

constexpr std::array kBenchCommands = {
    command<"copy_text", Mode::kDirect, &bench_copy, ArgParam<"text", arg_string>,
            ArgParam<"paused", arg_opt_bool>>(),
};

// Each iteration makes two lookups, so the reported time is that of the pair. The table is built
// before the loop and stays out of the figure.
void BM_FindCommand(benchmark::State& state) {
  const CommandTable table = program_commands();
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.find("webapp_forward"));
    benchmark::DoNotOptimize(table.find("sync_nowx"));
  }
}
BENCHMARK(BM_FindCommand);

// The payload gives "text", omits the optional "paused" and carries "other", which the command
// does not declare. The callback holds `answered` by reference, so every answer has to arrive
// before the function returns.
void BM_DispatchParsedPayload(benchmark::State& state) {
  HeadlessBackend backend(make_command_table<kBenchCommands>());
  const nlohmann::json payload = {{"text", "hello world"}, {"other", 1}};
  std::size_t answered = 0;
  for (auto _ : state) {
    backend.dispatcher().dispatch(Call{"copy_text", payload, {}, "main"},
                                  reply_to([&answered](BridgeAnswer) { ++answered; }));
  }
  benchmark::DoNotOptimize(answered);
}
BENCHMARK(BM_DispatchParsedPayload);

// Same command and same payload content as the parsed case, but handed over as JSON text, so the
// gap between the two figures shows what starting from text costs.
void BM_DispatchTextPayload(benchmark::State& state) {
  HeadlessBackend backend(make_command_table<kBenchCommands>());
  std::size_t answered = 0;
  for (auto _ : state) {
    backend.dispatcher().dispatch_text("copy_text", R"({"text":"hello world","other":1})", {},
                                       "main", reply_to([&answered](BridgeAnswer) { ++answered; }));
  }
  benchmark::DoNotOptimize(answered);
}
BENCHMARK(BM_DispatchTextPayload);

}  // namespace

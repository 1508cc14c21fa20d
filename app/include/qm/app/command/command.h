// app/command/command.h — how a command is declared once: its name, mode, parameters (each with
// its key and how it is obtained) and body. The wrapper that obtains the parameters in order,
// runs the body in its mode and answers follows from the declaration.
//
//   constexpr CommandEntry kLock = command<"lock", Mode::kTask, &vault_lock, AppParam,
//                                          StateParam<AppState, "state">>();
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "qm/app/command/answer.h"
#include "qm/app/command/app_handle.h"
#include "qm/app/command/arg_readers.h"
#include "qm/app/command/call.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/command/runtime.h"
#include "qm/app/command/state_registry.h"

namespace qm::app {

enum class Mode : std::uint8_t {
  // Runs on the thread that delivers the call; answered before dispatch returns.
  kDirect,
  // Runs as a task of the runtime.
  kTask,
  // A task whose body runs on the blocking pool, so that waiting holds no task thread.
  kPool,
};

// Everything a wrapper may draw parameters from.
struct CommandContext {
  AppHandle& app;
  StateRegistry& states;
  Runtime& runtime;
};

// A text usable as a template argument (command names, argument keys).
template <std::size_t N>
struct FixedString {
  char chars[N]{};
  constexpr FixedString(const char (&text)[N]) { std::copy_n(text, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

// Parameter: the application handle.
struct AppParam {
  using type = std::reference_wrapper<AppHandle>;
  static ArgResult<type> obtain(CommandContext& ctx, const Call&) { return std::ref(ctx.app); }
};

// A shared state that a command needs, registered under its type before the first call.
struct StateNeed {
  std::string_view type;   // the state's type, as start-up names it when it is missing
  std::string_view field;  // the key of the parameter that takes it
  bool (*registered)(const StateRegistry& states) = nullptr;
};

namespace detail {

// The name of T as the compiler spells it ("qm::app::AppState").
template <class T>
constexpr std::string_view type_name() {
  constexpr std::string_view signature = __PRETTY_FUNCTION__;
  constexpr std::string_view lead = "T = ";
  constexpr std::size_t begin = signature.find(lead) + lead.size();
  constexpr std::size_t end = signature.find_first_of(";]", begin);
  return signature.substr(begin, end - begin);
}

template <class T>
bool is_registered(const StateRegistry& states) {
  return states.find<T>() != nullptr;
}

}  // namespace detail

// Parameter: a shared state registered at start-up; the key names it in the failure text.
template <class T, FixedString Key>
struct StateParam {
  using type = std::reference_wrapper<T>;
  static constexpr StateNeed kNeed{detail::type_name<T>(), Key.view(), &detail::is_registered<T>};
  static ArgResult<type> obtain(CommandContext& ctx, const Call& call) {
    if (T* state = ctx.states.find<T>())
      return std::ref(*state);
    return ArgFailure{"state not managed for field `" + std::string(Key.view()) + "` on command `" +
                      call.name + "`. You must call `.manage()` before using this command"};
  }
};

// Parameter: the JSON argument under Key, read by Reader (one of arg_readers.h). The readers of
// secrets take their value out of the call's payload.
template <FixedString Key, auto Reader>
struct ArgParam {
  using type =
      typename decltype(Reader(std::declval<const ArgSource&>(), std::string_view()))::value_type;
  static ArgResult<type> obtain(CommandContext&, Call& call) {
    return Reader(ArgSource{call.name, call.payload}, Key.view());
  }
};

// Parameter: the registry of shared states itself, for a command that reaches a hub only when
// one is registered.
struct StatesParam {
  using type = std::reference_wrapper<const StateRegistry>;
  static ArgResult<type> obtain(CommandContext& ctx, const Call&) { return std::cref(ctx.states); }
};

// Parameter: the call's raw request (payload and headers).
struct RawRequestParam {
  using type = std::reference_wrapper<const Call>;
  static ArgResult<type> obtain(CommandContext&, const Call& call) { return std::cref(call); }
};

using CommandHandler = void (*)(CommandContext& ctx, Call&& call, Reply&& reply);

// One row of a command table.
struct CommandEntry {
  std::string_view name;
  Mode mode;
  CommandHandler handler;
  // The shared states its parameters take, in declaration order.
  std::span<const StateNeed> needs;
};

namespace detail {

template <class P>
concept TakesState = requires {
  P::kNeed;
};

// The states among the parameters, known when the table is compiled.
template <class... Params>
constexpr auto state_needs() {
  std::array<StateNeed, (std::size_t{0} + ... + (TakesState<Params> ? 1 : 0))> needs{};
  [[maybe_unused]] std::size_t at = 0;
  (
      [&] {
        if constexpr (TakesState<Params>)
          needs[at++] = Params::kNeed;
      }(),
      ...);
  return needs;
}

template <class... Params>
inline constexpr auto kStateNeeds = state_needs<Params...>();

template <class P>
bool obtain_one(CommandContext& ctx, Call& call, std::optional<typename P::type>& slot,
                std::optional<ArgFailure>& failure) {
  auto r = P::obtain(ctx, call);
  if (!r.ok()) {
    failure = std::move(r).error();
    return false;
  }
  slot.emplace(std::move(r).value());
  return true;
}

// Obtains the parameters in declaration order; the first failure stops the others being read.
template <class... Params>
std::optional<std::tuple<typename Params::type...>> obtain_all(CommandContext& ctx, Call& call,
                                                               Reply& reply) {
  std::tuple<std::optional<typename Params::type>...> slots;
  std::optional<ArgFailure> failure;
  const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (obtain_one<Params>(ctx, call, std::get<I>(slots), failure) && ...);
  }
  (std::index_sequence_for<Params...>{});
  if (!ok) {
    reply.answer(error_text_answer(failure->text));
    return std::nullopt;
  }
  return std::apply(
      [](auto&... s) { return std::tuple<typename Params::type...>(std::move(*s)...); }, slots);
}

template <auto Body, class Tuple>
void run_body(Tuple& params, Reply& reply) {
  reply.answer(make_answer(std::apply(Body, std::move(params))));
}

// Obtains the parameters and runs the body where it is called.
template <auto Body, class... Params>
void obtain_and_run(CommandContext& ctx, Call& call, Reply& reply) {
  if (auto params = obtain_all<Params...>(ctx, call, reply))
    run_body<Body>(*params, reply);
}

template <auto Body, Mode M, class... Params>
void handle(CommandContext& ctx, Call&& call, Reply&& reply) {
  if constexpr (M == Mode::kDirect) {
    obtain_and_run<Body, Params...>(ctx, call, reply);
  } else {
    // The job owns the call and its reply; if it ends abnormally the reply, released without an
    // answer, answers the call. Parameters may refer into the call (the raw request), which the
    // job keeps alive until its body has run. A pool command goes to the blocking pool at once,
    // so that its waiting never holds a task thread.
    Job job([&ctx, call = std::move(call), reply = std::move(reply)]() mutable {
      obtain_and_run<Body, Params...>(ctx, call, reply);
    });
    if constexpr (M == Mode::kTask)
      ctx.runtime.post_task(std::move(job));
    else
      ctx.runtime.post_blocking(std::move(job));
  }
}

}  // namespace detail

// Declares a command: its name, mode, body and parameters in declaration order. The body takes
// the parameters' values in that order and returns its result (for commands that never fail) or
// a Result<result, CmdError>.
template <FixedString Name, Mode M, auto Body, class... Params>
constexpr CommandEntry command() {
  return {Name.view(), M, &detail::handle<Body, M, Params...>, detail::kStateNeeds<Params...>};
}

}  // namespace qm::app

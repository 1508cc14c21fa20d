// Sealing and opening throughput of our envelope beside the bare libsodium call it wraps, so the
// cost of the envelope itself (nonce draw, layout, buffer) shows as the difference; and the
// chunk envelopes of files, sealed and opened in place through OpenSSL as the file store does.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <span>
#include <vector>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"

namespace {

using qm::core::Bytes;

const Bytes kAad = qm::core::aad_item("0190a0b0-0000-7000-8000-000000000001", "file", 1);

qm::core::Key32 bench_key() {
  std::array<std::uint8_t, 32> bytes{};
  bytes.fill(0x42);
  return qm::core::Key32(bytes);
}

void BM_EnvelopeSeal(benchmark::State& state) {
  const auto key = bench_key();
  const Bytes plain(static_cast<std::size_t>(state.range(0)), 0x5a);
  for (auto _ : state) {
    auto sealed = qm::core::envelope_seal(key, kAad, plain);
    benchmark::DoNotOptimize(sealed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_EnvelopeOpen(benchmark::State& state) {
  const auto key = bench_key();
  const Bytes plain(static_cast<std::size_t>(state.range(0)), 0x5a);
  const Bytes sealed = *qm::core::envelope_seal(key, kAad, plain);
  for (auto _ : state) {
    auto opened = qm::core::envelope_open(key, kAad, sealed);
    benchmark::DoNotOptimize(opened);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The bare cipher with a fixed nonce into a buffer of the same size our envelope allocates.
void BM_BareXChaChaEncrypt(benchmark::State& state) {
  if (sodium_init() < 0)
    state.SkipWithError("libsodium failed to initialise");
  const auto key = bench_key();
  const Bytes plain(static_cast<std::size_t>(state.range(0)), 0x5a);
  std::array<std::uint8_t, 24> nonce{};
  for (auto _ : state) {
    Bytes out(plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data(), &written, plain.data(), plain.size(),
                                               kAad.data(), kAad.size(), nullptr, nonce.data(),
                                               key.view().data());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// A chunk's envelope sealed in place, again and again in the same buffer.
void BM_ChunkSealInPlace(benchmark::State& state) {
  const auto key = bench_key();
  Bytes envelope(static_cast<std::size_t>(state.range(0)) + qm::core::kEnvelopeOverhead, 0x5a);
  for (auto _ : state) {
    const auto sealed = qm::core::chunk_envelope_seal_in_place(key, kAad, envelope);
    if (!sealed.ok())
      state.SkipWithError("sealing failed");
    benchmark::DoNotOptimize(envelope.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// A chunk's envelope opened in place; each iteration opens a fresh copy of the sealed bytes,
// whose copying is timed too.
void BM_ChunkOpenInPlace(benchmark::State& state) {
  const auto key = bench_key();
  const Bytes plain(static_cast<std::size_t>(state.range(0)), 0x5a);
  const Bytes sealed = *qm::core::chunk_envelope_seal(key, kAad, plain);
  Bytes work(sealed.size());
  for (auto _ : state) {
    std::copy(sealed.begin(), sealed.end(), work.begin());
    const std::span<std::uint8_t> body(work.data() + qm::core::kEnvelopeHeadSize, plain.size());
    const qm::core::EnvelopeParts parts{
        std::span<const std::uint8_t, qm::core::kEnvelopeHeadSize>(work.data(),
                                                                   qm::core::kEnvelopeHeadSize),
        body,
        std::span<const std::uint8_t, qm::core::kEnvelopeTagSize>(
            work.data() + work.size() - qm::core::kEnvelopeTagSize, qm::core::kEnvelopeTagSize)};
    if (!qm::core::chunk_envelope_open_in_place(key, kAad, parts).ok())
      state.SkipWithError("opening failed");
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_EnvelopeSeal)->Arg(1 << 10)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(BM_BareXChaChaEncrypt)->Arg(1 << 10)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(BM_EnvelopeOpen)->Arg(1 << 10)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(BM_ChunkSealInPlace)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(BM_ChunkOpenInPlace)->Arg(64 << 10)->Arg(4 << 20);

}  // namespace

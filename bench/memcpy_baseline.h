// The baseline every processing and file benchmark is measured against: a
// memcpy of the frame's bytes timed in the same iteration as the operation,
// so that the ratio holds whatever else the machine is doing.
//   memcpy_pct  memcpy time / operation time x 100
//   x_memcpy    operation time / memcpy time
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

struct MemcpyBaseline {
  std::vector<uint16_t> from, to;  // memcpy's source and (touched) destination
  size_t bytes() const { return from.size() * 2; }
  double copy_seconds() {
    auto s = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), bytes());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - s).count();
  }
};

// Runs op once per iteration beside the memcpy; prepare runs untimed before
// each. op returns false on failure.
template <typename Prepare, typename Op>
void side_by_side(benchmark::State& state, MemcpyBaseline& base, Prepare&& prepare, Op&& op) {
  double copy_total = 0, op_total = 0;
  for (auto _ : state) {
    prepare();
    copy_total += base.copy_seconds();
    auto s = std::chrono::steady_clock::now();
    if (!op()) state.SkipWithError("the operation failed");
    benchmark::ClobberMemory();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - s).count();
    op_total += t;
    state.SetIterationTime(t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * base.bytes()));
  state.counters["memcpy_pct"] = op_total > 0 ? 100.0 * copy_total / op_total : 0;
  state.counters["x_memcpy"] = copy_total > 0 ? op_total / copy_total : 0;
}

}  // namespace bench

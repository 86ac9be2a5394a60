// Readings of the stand-in host's call log: the calls of one operation,
// which fallible call failed, and which polygons region collection visited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hostsim/hostsim.h"

namespace test_support {

// A pointer as the call log records it.
inline intptr_t P(const void* pointer) { return reinterpret_cast<intptr_t>(pointer); }

// Recorded calls of one operation.
inline std::vector<hostsim::Call> CallsOf(hostsim::Op op) {
  std::vector<hostsim::Call> found;
  for (const hostsim::Call& call : hostsim::Calls())
    if (call.op == op) found.push_back(call);
  return found;
}

// Operations as names joined by spaces, for failure messages.
inline std::string OpsText(const std::vector<hostsim::Op>& ops) {
  std::string text;
  for (hostsim::Op op : ops) text += (text.empty() ? "" : " ") + std::string(hostsim::OpName(op));
  return text;
}

// One fallible call of the log: its place in the log, and whether the fault
// schedule (FailAt(n, fromThenOn)) made it fail.
struct FallibleCall {
  size_t logIndex;
  hostsim::Op op;
  bool failed;
};

inline std::vector<FallibleCall> FallibleCalls(const std::vector<hostsim::Call>& calls,
                                               uint64_t failAt, bool fromThenOn) {
  std::vector<FallibleCall> found;
  uint64_t n = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (!hostsim::IsFallible(calls[i].op)) continue;
    ++n;
    const bool failed = failAt != 0 && (n == failAt || (fromThenOn && n > failAt));
    found.push_back({i, calls[i].op, failed});
  }
  return found;
}

// The polygon arguments of AdjacencyPolygonInfo, in call order: the order in
// which region collection visits polygons.
inline std::vector<int32_t> VisitOrder() {
  std::vector<int32_t> order;
  for (const hostsim::Call& call : hostsim::Calls())
    if (call.op == hostsim::Op::AdjacencyPolygonInfo) order.push_back(int32_t(call.args[1]));
  return order;
}

// The polygons region collection visited in calls[from, to), region by
// region: each region's visits come before the one ObjectGlobalMatrix call
// of its plane fit.
inline std::vector<std::vector<int32_t>> RegionsVisited(
    const std::vector<hostsim::Call>& calls = hostsim::Calls(), size_t from = 0,
    size_t to = SIZE_MAX) {
  std::vector<std::vector<int32_t>> regions;
  std::vector<int32_t> current;
  for (size_t i = from; i < calls.size() && i < to; ++i) {
    if (calls[i].op == hostsim::Op::AdjacencyPolygonInfo) current.push_back(int32_t(calls[i].args[1]));
    if (calls[i].op == hostsim::Op::ObjectGlobalMatrix) {
      regions.push_back(current);
      current.clear();
    }
  }
  return regions;
}

}  // namespace test_support

/*
 * Reads, restores and describes the x87 control word and MXCSR, and watches them across calls into
 * a module. Between start and stop, crossingHook saves the state at IntoModule and compares it
 * with the current one at the matching OutOfModule. A difference is recorded with the half and the
 * step, and the saved state is loaded back; take hands over the records.
 */
#include "fp_watch.h"

#include <cstdio>

#include "crossing_watch.h"

namespace validate {
namespace {

constexpr uint32_t kMxcsrFlags = 0x3F;  // sticky: set by ordinary arithmetic

std::string hex(uint32_t v, int digits) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%0*X", digits, v);
  return s;
}

std::string x87Meaning(uint16_t before, uint16_t after) {
  static const char* kRounding[] = {"to nearest", "down", "up", "toward zero"};
  static const char* kPrecision[] = {"single", "reserved", "double", "extended"};
  std::string out;
  auto add = [&](const std::string& s) { out += (out.empty() ? "" : ", ") + s; };
  // Changed bits choose what is named, and the new value indexes the tables. For 0x037F becoming
  // 0x0F7F only bits 10 and 11 differ, and 0x0F7F >> 10 is 3, so the text is "rounding toward
  // zero".
  if ((before ^ after) & 0x0C00) add(std::string("rounding ") + kRounding[(after >> 10) & 3]);
  if ((before ^ after) & 0x0300) add(std::string("precision ") + kPrecision[(after >> 8) & 3]);
  if ((before ^ after) & 0x003F) add("exception masks " + hex(after & 0x3F, 2));
  return out;
}

std::string mxcsrMeaning(uint32_t before, uint32_t after) {
  static const char* kRounding[] = {"to nearest", "down", "up", "toward zero"};
  std::string out;
  auto add = [&](const std::string& s) { out += (out.empty() ? "" : ", ") + s; };
  const uint32_t changed = before ^ after;
  if (changed & 0x8000) add(after & 0x8000 ? "flush-to-zero set" : "flush-to-zero cleared");
  if (changed & 0x0040) add(after & 0x0040 ? "denormals-are-zero set" : "denormals-are-zero cleared");
  if (changed & 0x6000) add(std::string("rounding ") + kRounding[(after >> 13) & 3]);
  // MXCSR holds its exception masks in bits 7 to 12; shifting by 7 makes them the low six bits, so
  // 0x1F80 prints as 0x3F.
  if (changed & 0x1F80) add("exception masks " + hex((after >> 7) & 0x3F, 2));
  return out;
}

}  // namespace

FpState readFpState() {
  // On other processors the defaults are returned, so two readings compare equal and no change is
  // recorded.
  FpState s;
#if defined(__i386__) || defined(__x86_64__)
  uint16_t cw;
  uint32_t csr;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  __asm__ volatile("stmxcsr %0" : "=m"(csr));
  s.x87 = cw;
  s.mxcsr = csr & ~kMxcsrFlags;
#endif
  return s;
}

void loadFpState(const FpState& state) {
#if defined(__i386__) || defined(__x86_64__)
  uint16_t cw = state.x87;
  uint32_t csr;
  __asm__ volatile("stmxcsr %0" : "=m"(csr));
  // readFpState strips the sticky flags, so the current ones are merged in; loading the saved
  // value alone would clear flags already raised.
  csr = (csr & kMxcsrFlags) | state.mxcsr;
  __asm__ volatile("fldcw %0" : : "m"(cw));
  __asm__ volatile("ldmxcsr %0" : : "m"(csr));
#else
  (void)state;
#endif
}

std::string describeFpChange(const FpState& before, const FpState& after) {
  std::string out;
  if (before.x87 != after.x87)
    out += "x87 control word " + hex(before.x87, 4) + " became " + hex(after.x87, 4) + " (" +
           x87Meaning(before.x87, after.x87) + ")";
  if (before.mxcsr != after.mxcsr)
    out += std::string(out.empty() ? "" : "; ") + "MXCSR " + hex(before.mxcsr, 4) + " became " +
           hex(after.mxcsr, 4) + " (" + mxcsrMeaning(before.mxcsr, after.mxcsr) + ")";
  return out;
}

namespace fp_watch {
namespace {

// One thread drives the module while watching; calls nest through the
// module's callbacks into the host.
constexpr int kMaxDepth = 64;
struct Entered {
  FpState state;
  host::Half half;
};
Entered g_entered[kMaxDepth];
int g_depth = 0;
uint64_t g_compared = 0;
std::string g_step;
std::vector<LeftChanged> g_left;

void crossingHook(host::Crossing crossing) {
  if (crossing == host::Crossing::IntoModule) {
    // Calls nested deeper than 64 are not saved, yet the depth still counts them, so that each
    // exit is matched with its own entry. Their exits return before comparing.
    if (g_depth < kMaxDepth) {
      const host::HalfLink* link = host::CalledHalf::get();
      g_entered[g_depth] = {readFpState(), link ? link->half : host::Half::Dsp};
    }
    ++g_depth;
  } else if (crossing == host::Crossing::OutOfModule && g_depth > 0) {
    --g_depth;
    if (g_depth >= kMaxDepth) return;
    ++g_compared;
    const Entered& e = g_entered[g_depth];
    const FpState now = readFpState();
    if (now == e.state) return;
    // At most 256 records are held until take empties the list; later changes are still undone,
    // just not recorded.
    if (g_left.size() < 256) g_left.push_back({e.state, now, e.half, g_step});
    loadFpState(e.state);
  }
}

}  // namespace

void start() {
  // An exit from a call entered before start finds depth 0 and is ignored. g_step is not reset
  // here.
  g_depth = 0;
  g_compared = 0;
  g_left.clear();
  crossing_watch::add(&crossingHook);
}

void stop() { crossing_watch::remove(&crossingHook); }

void setStep(const std::string& step) { g_step = step; }

std::vector<LeftChanged> take() {
  std::vector<LeftChanged> out;
  out.swap(g_left);
  return out;
}

uint64_t compared() { return g_compared; }

}  // namespace fp_watch
}  // namespace validate

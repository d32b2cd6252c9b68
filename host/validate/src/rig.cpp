/*
 * Runs one or more instances of a plugin in a single patch and audits what they do to their
 * buffers, statuses and sleep state. Each block goes through the same cycle: beforeBlock prepares
 * and marks the buffers of every instance, the patch runs, and afterBlock compares the buffers
 * with what was noted. Statuses and sleep requests arrive during the run through observer
 * callbacks, which merely store them for the audits. The per-instance tables m_watch, m_sent and
 * m_slept link the three stages. Findings get the current context and stimulus from fail and warn.
 */
#include "rig.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "plugin_interface/first_interface.h"

namespace validate {

bool hasBits(float v, uint32_t bits) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b == bits;
}

void fillBits(float* from, float* to, uint32_t bits) {
  for (float* p = from; p < to; ++p) std::memcpy(p, &bits, 4);
}

namespace {
// Scrambles 32 bits deterministically. Each step can be undone (a shifted xor or a multiplication
// by an odd number), so different inputs give different outputs.
uint32_t mix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  return h ^ (h >> 16);
}
}  // namespace

// Word i of the pattern, computed from seed and position alone, so that the audit can recompute it
// without keeping a copy. The three fields do not overlap: bit 31, bits 23 to 30, bits 0 to 22.
// With the exponent held to 111 to 142 the word is always a finite, normal float. For example h =
// 0 gives 2^-16 and h = 1 gives -2^-16.
uint32_t guardWord(uint32_t seed, int32_t i) {
  const uint32_t h = mix(seed ^ (static_cast<uint32_t>(i) * 0x9E3779B1u));
  const uint32_t sign = (h & 1u) << 31;
  const uint32_t exponent = 111u + ((h >> 1) & 31u);  // 2^-16 to 2^15
  return sign | (exponent << 23) | (h >> 9);
}

// Mixes in the block number, so a pattern left from the block before does not pass for the current
// one, and instance and pin, so that buffers differ from each other.
uint32_t guardSeed(uint32_t block, int instance, int32_t pin) {
  return mix(block * 0x27D4EB2Fu ^ mix(static_cast<uint32_t>(instance) * 0x165667B1u + static_cast<uint32_t>(pin)));
}

// Positions count from the start of the filled range, not of the buffer; auditGuard subtracts
// count to arrive at the same index.
void fillGuard(float* from, float* to, uint32_t seed) {
  for (float* p = from; p < to; ++p) {
    const uint32_t bits = guardWord(seed, static_cast<int32_t>(p - from));
    std::memcpy(p, &bits, 4);
  }
}

// Adds the instances to the patch and sizes a table entry per instance and pin. At least one
// instance is required, because the first one supplies the pin count; they share one file, so that
// count serves for the rest.
Rig::Rig(std::shared_ptr<host::PluginFile> file, float rate, int32_t block, int instances,
         Findings& findings, RigOptions options, host::HostAnswers answers)
    : m_patch(rate, block), m_findings(findings), m_options(std::move(options)) {
  for (int k = 0; k < instances; ++k)
    m_instances.push_back(&m_patch.add(file, "instance " + std::to_string(k + 1), answers));
  const size_t pins = m_instances.front()->pins().size();
  m_watch.assign(instances, std::vector<Watch>(pins));
  // -1 marks a pin without a recorder channel. Outputs get theirs in the loop below, inputs keep
  // -1.
  m_channels.assign(instances, std::vector<int32_t>(pins, -1));
  for (int k = 0; k < instances; ++k)
    for (const auto& p : m_instances[k]->pins())
      if (p.direction == DR_OUT) m_channels[k][p.index] = m_patch.recorder().add(*m_instances[k], p.index, false, true);
  m_announcements.assign(instances, std::vector<std::vector<Announcement>>(pins));
  m_sent.assign(instances, {});
  // Up to 64 statuses per block can be stored without allocating in the middle of the run; clear()
  // in runBlock keeps that capacity.
  for (auto& sent : m_sent) sent.reserve(64);
  m_slept.assign(instances, false);
  m_sleeping_before.assign(instances, false);
  // Comes last, since the callbacks index tables that have to be sized first.
  m_patch.setObserver(this);
}

// A rig whose clock never advanced has rendered nothing and is not counted.
Rig::~Rig() {
  if (m_patch.clock() > 0) m_findings.noteRender(silent());
}

// Silent here means that each output kept the exact bits of its own first sample. A steady 0.5 is
// silent, a change from 0.0 to -0.0 is not. A module without outputs, or with empty recordings,
// counts as silent too.
bool Rig::silent() const {
  for (size_t k = 0; k < m_instances.size(); ++k)
    for (int32_t c : m_channels[k]) {
      if (c < 0) continue;
      const auto& all = m_patch.recorder().channel(c).all;
      for (float v : all)
        if (std::memcmp(&v, &all.front(), sizeof v) != 0) return false;
    }
  return true;
}

// Inputs have no channel and give an empty vector, static so that the returned reference stays
// valid. An instance or pin out of range throws through at().
const std::vector<float>& Rig::recording(int k, int32_t pin) const {
  static const std::vector<float> none;
  const int32_t c = m_channels.at(k).at(pin);
  return c < 0 ? none : m_patch.recorder().channel(c).all;
}

int Rig::indexOf(const host::Instance& instance) const {
  for (size_t k = 0; k < m_instances.size(); ++k)
    if (m_instances[k] == &instance) return static_cast<int>(k);
  return -1;
}

// Only stores the status: it is called while the patch is at work, and the audit follows in
// afterBlock. Statuses of an instance that is not this rig's are dropped.
void Rig::onStatusSent(const host::Instance& instance, int32_t pin, int32_t status, uint32_t stamp,
                       uint32_t clock) {
  const int k = indexOf(instance);
  if (k >= 0) m_sent[k].push_back(SentStatus{pin, status, stamp, clock});
}

void Rig::onSleepAsked(const host::Instance& instance, uint32_t) {
  const int k = indexOf(instance);
  if (k >= 0) m_slept[k] = true;
}

// Copes with numbers outside the pin table, as auditStatuses passes on whatever pin the module
// named.
std::string Rig::pinName(int32_t pin) const {
  const auto& p = pins();
  if (pin < 0 || static_cast<size_t>(pin) >= p.size()) return "pin " + std::to_string(pin);
  return "\"" + p[pin].label + "\" (pin " + std::to_string(pin) + ")";
}

void Rig::open() { m_patch.open(); }

std::string Rig::stimulus(int64_t around) const {
  return m_has_scenario ? m_scenario.name + ": " + describeScenario(pins(), m_scenario, around) : std::string();
}

// The stimulus is set before the values are applied, so findings from then on name this scenario.
// applyChangesAll does not set it.
void Rig::applyInitialAll(const Scenario& scenario) {
  setStimulus(scenario);
  for (auto* m : m_instances) applyInitial(*m, scenario);
}

void Rig::applyChangesAll(const Scenario& scenario) {
  for (auto* m : m_instances) applyChanges(*m, scenario);
}

// Returns the reference so that the caller can chain pin, sample and expected values onto it; warn
// works alike.
FindingRef Rig::fail(const std::string& key, const std::string& message, int64_t around) {
  FindingRef r = m_findings.fail(key, message);
  r.context(m_context).stimulus(stimulus(around));
  return r;
}

FindingRef Rig::warn(const std::string& key, const std::string& message, int64_t around) {
  FindingRef r = m_findings.warn(key, message);
  r.context(m_context).stimulus(stimulus(around));
  return r;
}

// Full blocks first, then the rest: 150 samples at a block size of 64 run as 64, 64 and 22.
void Rig::run(uint64_t samples) {
  while (samples > 0) {
    const int32_t n = static_cast<int32_t>(std::min<uint64_t>(samples, m_patch.blockSize()));
    runBlock(n);
    samples -= static_cast<uint64_t>(n);
  }
}

void Rig::runRandomBlocks(uint64_t samples, Random& random) {
  while (samples > 0) {
    // Adding 1 prevents a block of 0 samples, which would make no progress in this loop. The next
    // line trims the last block to what remains.
    int32_t n = 1 + random.below(m_patch.blockSize());
    n = static_cast<int32_t>(std::min<uint64_t>(samples, static_cast<uint64_t>(n)));
    runBlock(n);
    samples -= static_cast<uint64_t>(n);
  }
}

// Notes the state that afterBlock compares against. Beyond the count samples of this call, the
// rest of the buffer and the guard zone after it are filled with the pattern, so a short call is
// watched as closely as a full one.
void Rig::beforeBlock(int k, int32_t count) {
  host::Instance& inst = *m_instances[k];
  const auto& pins = inst.pins();
  const int32_t capacity = inst.blockSize() + host::kGuardSamples;
  m_sleeping_before[k] = inst.sleeping();
  // The host fills inputs from pure signals, so filling them here first gives
  // the values the module must find unchanged after the block.
  inst.fillInputs(m_patch.clock(), count);
  for (const auto& p : pins) {
    if (p.datatype != DT_FSAMPLE) continue;
    Watch& w = m_watch[k][p.index];
    float* b = inst.mutableBuffer(p.index);
    // Cleared for every sample buffer first, so that a mark from an earlier block does not lead to
    // an audit now.
    w.sentinel = false;
    if (m_options.watch_buffers) {
      // Saving must come before fillGuard overwrites the same range; auditGuard puts these samples
      // back.
      w.saved_tail.assign(b + count, b + capacity);
      w.guard_seed = guardSeed(m_blocks, k, p.index);
      fillGuard(b + count, b + capacity, w.guard_seed);
    }
    if (p.direction == DR_IN) {
      w.input.assign(b, b + count);
    } else if (m_options.nan_sentinel && !inst.sleeping() && inst.lastStatus(p.index) == PS_STREAMING) {
      fillBits(b, b + count, kUnwrittenBits);
      w.sentinel = true;
    }
  }
}

// Passes zero and normal numbers, and denormals too where the options allow them. A matching
// allowance turns the failure into a warning that names its source.
void Rig::checkOutputValue(int k, int32_t pin, float v, uint32_t clock) {
  const int c = std::fpclassify(v);
  if (c != FP_NAN && c != FP_INFINITE && (c != FP_SUBNORMAL || m_options.denormals_allowed)) return;
  const std::string what = c == FP_NAN ? "NaN" : c == FP_INFINITE ? "infinity" : "a denormal";
  std::ostringstream s;
  s << m_context << ": " << what << " on output " << pinName(pin) << " of instance " << k + 1
    << " at sample " << clock << " for finite inputs";
  const Allowance* allowed =
      m_options.options ? m_options.options->allowsNonFinite(m_options.module_name, pins()[pin].label) : nullptr;
  // The key holds pin and kind of value but neither instance nor clock, so the same trouble in
  // another instance or at a later sample carries the same key.
  const std::string key = "nonfinite:" + std::to_string(pin) + what + m_options.finding_key;
  const Value found = Value::of(v);
  if (allowed)
    warn(key, s.str() + " (allowed" + (allowed->reason.empty() ? "" : ": " + allowed->reason) + ")", clock)
        .pin(pin, pins()[pin].label).sample(clock).expected("a finite, normal value").actual(found)
        .allowedBy(allowed->source + " " + allowed->text());
  else
    fail(key, s.str(), clock).pin(pin, pins()[pin].label).sample(clock).expected("a finite, normal value").actual(found);
}

// Returns, per pin, whether a status came in. That and the list of announcements are kept up even
// when audit_statuses is off, hence the work before the continue.
std::vector<bool> Rig::auditStatuses(int k) {
  const auto& pins = m_instances[k]->pins();
  std::vector<bool> status_sent(pins.size(), false);
  for (const SentStatus& sent : m_sent[k]) {
    const uint32_t stamp = sent.stamp;
    const bool valid = sent.pin >= 0 && static_cast<size_t>(sent.pin) < pins.size();
    if (valid) status_sent[sent.pin] = true;
    if (valid && pins[sent.pin].direction == DR_OUT)
      m_announcements[k][sent.pin].push_back({stamp, sent.status, sent.clock});
    if (!m_options.audit_statuses) continue;
    std::ostringstream s;
    if (!valid) {
      s << m_context << ": status " << sent.status << " sent for pin " << sent.pin
        << ", which does not exist, at clock " << sent.clock;
      fail("status-unknown-pin", s.str(), sent.clock).sample(sent.clock).expected("a pin of the module")
          .actual("pin " + std::to_string(sent.pin));
    } else if (pins[sent.pin].direction != DR_OUT) {
      s << m_context << ": status " << sent.status << " sent for input " << pinName(sent.pin)
        << " at clock " << sent.clock << "; statuses are for outputs only";
      fail("status-input", s.str(), sent.clock).pin(sent.pin, pins[sent.pin].label).sample(sent.clock)
          .expected("no status for an input").actual(sent.status);
    }
    // Not part of the chain above, so one status can earn several findings, such as an unknown
    // value sent for an input.
    if (sent.status < PS_QUIET || sent.status > PS_STREAMING) {
      std::ostringstream t;
      t << m_context << ": unknown status " << sent.status << " sent for " << pinName(sent.pin)
        << " at clock " << sent.clock;
      fail("status-unknown", t.str(), sent.clock).pin(sent.pin, valid ? pins[sent.pin].label : std::string())
          .sample(sent.clock).expected("0 (quiet), 1 (changed once) or 2 (streaming)").actual(sent.status);
    }
    // The signed view of the difference survives the clock's wrap: stamp 5 at clock 4294967290 is
    // 11 samples ahead and passes, stamp 90 at clock 100 gives -10 and fails.
    if (static_cast<int32_t>(stamp - sent.clock) < 0) {
      std::ostringstream t;
      t << m_context << ": status for " << pinName(sent.pin) << " stamped " << stamp
        << ", earlier than the current clock " << sent.clock;
      fail("status-early", t.str(), sent.clock).pin(sent.pin, valid ? pins[sent.pin].label : std::string())
          .sample(sent.clock).expected("a stamp of at least " + std::to_string(sent.clock)).actual(stamp);
    }
  }
  return status_sent;
}

// Reports the first altered word and stops, but restores the tail in either case.
void Rig::auditGuard(int k, const host::PinInfo& p, int32_t count, uint32_t block_clock) {
  host::Instance& inst = *m_instances[k];
  const int32_t capacity = inst.blockSize() + host::kGuardSamples;
  Watch& w = m_watch[k][p.index];
  float* b = inst.mutableBuffer(p.index);
  for (int32_t i = count; i < capacity; ++i) {
    if (hasBits(b[i], guardWord(w.guard_seed, i - count))) continue;
    std::ostringstream s;
    // Separates writing past the whole buffer from writing past this call. With a 64-sample buffer
    // and a call of 22, sample 30 is the latter and sample 64 the former.
    if (i >= inst.blockSize())
      s << m_context << ": instance " << k + 1 << " wrote into the guard zone after the buffer of "
        << pinName(p.index) << " (sample " << i << " of a " << inst.blockSize()
        << "-sample buffer, call of " << count << " samples at clock " << block_clock << ")";
    else
      s << m_context << ": instance " << k + 1 << " wrote sample " << i << " of "
        << pinName(p.index) << " in a call of " << count << " samples at clock " << block_clock;
    fail("guard:" + std::to_string(p.index), s.str(), block_clock).pin(p.index, p.label)
        .sample(block_clock + static_cast<uint32_t>(i)).expected("the guard pattern untouched").actual(b[i]);
    break;
  }
  // The samples past the block go back as they were, for the next block's reads.
  std::copy(w.saved_tail.begin(), w.saved_tail.end(), b + count);
}

// Compares bytes, so an untouched NaN counts as kept and a flipped sign of zero as a change. The
// first difference ends the search.
void Rig::auditInputKept(int k, const host::PinInfo& p, int32_t count, uint32_t block_clock) {
  const Watch& w = m_watch[k][p.index];
  const float* b = m_instances[k]->mutableBuffer(p.index);
  for (int32_t i = 0; i < count; ++i) {
    if (std::memcmp(&b[i], &w.input[i], 4) == 0) continue;
    std::ostringstream s;
    s << m_context << ": instance " << k + 1 << " changed its input " << pinName(p.index)
      << " at sample " << block_clock + i << " (" << w.input[i] << " became " << b[i] << ")";
    fail("input:" + std::to_string(p.index), s.str(), block_clock + i).pin(p.index, p.label)
        .sample(block_clock + static_cast<uint32_t>(i)).expected(w.input[i]).actual(b[i]);
    break;
  }
}

// Counts every sample still holding the sentinel but raises a single finding, with the total and
// the first position.
void Rig::auditUnwritten(int k, const host::PinInfo& p, int32_t count, uint32_t block_clock) {
  const float* b = m_instances[k]->mutableBuffer(p.index);
  int32_t left = 0, first = -1;
  for (int32_t i = 0; i < count; ++i)
    if (hasBits(b[i], kUnwrittenBits)) {
      if (first < 0) first = i;
      ++left;
    }
  if (!left) return;
  std::ostringstream s;
  s << m_context << ": instance " << k + 1 << " left " << left << " of " << count
    << " samples of " << pinName(p.index)
    << " unwritten while announcing it streaming (first at clock " << block_clock + first << ")";
  fail("unwritten:" + std::to_string(p.index), s.str(), block_clock + first).pin(p.index, p.label)
      .sample(block_clock + static_cast<uint32_t>(first)).expected("every sample written")
      .actual(std::to_string(left) + " of " + std::to_string(count) + " samples unwritten");
}

void Rig::auditFinite(int k, const host::PinInfo& p, int32_t count, uint32_t block_clock) {
  if (p.datatype == DT_FSAMPLE) {
    const float* b = m_instances[k]->mutableBuffer(p.index);
    // A sample still holding the sentinel is the unwritten audit's.
    for (int32_t i = 0; i < count; ++i)
      if (!hasBits(b[i], kUnwrittenBits)) checkOutputValue(k, p.index, b[i], block_clock + i);
  } else {
    // Outputs of other types have their values read from the recorder. The channel is valid
    // because afterBlock calls this for outputs only.
    const float* v = m_patch.recorder().lastBlock(m_channels[k][p.index]);
    for (int32_t i = 0; i < count; ++i) checkOutputValue(k, p.index, v[i], block_clock + i);
  }
}

// Raises a finding for each output still streaming, with the pin in its key.
void Rig::auditSleep(int k, uint32_t block_clock) {
  const host::Instance& inst = *m_instances[k];
  for (const auto& p : inst.pins()) {
    if (p.direction != DR_OUT || inst.lastStatus(p.index) != PS_STREAMING) continue;
    std::ostringstream s;
    s << m_context << ": instance " << k + 1 << " asked to sleep in the block at clock " << block_clock
      << " while " << pinName(p.index) << " is announced streaming";
    fail("sleep-streaming:" + std::to_string(p.index), s.str(), block_clock).pin(p.index, p.label)
        .sample(block_clock).expected("no sleep while streaming").actual("asked to sleep");
  }
}

// The audits run in a fixed order, pin by pin, so that the findings of a
// block come in the same order on every run.
void Rig::afterBlock(int k, int32_t count) {
  host::Instance& inst = *m_instances[k];
  // The patch has already moved its clock past the block, so the start is found by going back
  // count samples.
  const uint32_t block_clock = m_patch.clock() - static_cast<uint32_t>(count);
  // Runs before the pin loop, which needs to know the pins that got a status.
  const std::vector<bool> status_sent = auditStatuses(k);
  const bool slept = m_slept[k];
  for (const auto& p : inst.pins()) {
    if (p.datatype == DT_FSAMPLE) {
      if (m_options.watch_buffers) auditGuard(k, p, count, block_clock);
      if (m_options.watch_buffers && p.direction == DR_IN && !inst.isConnected(p.index))
        auditInputKept(k, p, count, block_clock);
      // A status sent in this block, or a request to sleep, may have ended the streaming that
      // justified the sentinel, so the audit stands aside.
      if (m_watch[k][p.index].sentinel && !status_sent[p.index] && !slept) auditUnwritten(k, p, count, block_clock);
      if (p.direction == DR_OUT && m_options.check_finite) auditFinite(k, p, count, block_clock);
    } else if (p.direction == DR_OUT && m_options.check_finite && p.datatype == DT_FLOAT) {
      auditFinite(k, p, count, block_clock);
    }
  }
  // Only the step from awake to asleep is audited; an instance that slept before the block is
  // passed over.
  if (m_options.audit_sleep && inst.sleeping() && !m_sleeping_before[k]) auditSleep(k, block_clock);
}

// All instances are prepared before the patch runs, since it processes them together. The sent
// statuses are cleared after the audits, not before the run, which keeps those that arrived
// between blocks.
void Rig::runBlock(int32_t count) {
  for (size_t k = 0; k < m_instances.size(); ++k) {
    m_slept[k] = false;
    beforeBlock(static_cast<int>(k), count);
  }
  m_patch.runBlock(count);
  // Statuses sent since the last block (at open, too) are this block's.
  for (size_t k = 0; k < m_instances.size(); ++k) {
    afterBlock(static_cast<int>(k), count);
    m_sent[k].clear();
  }
  ++m_blocks;
}

}  // namespace validate

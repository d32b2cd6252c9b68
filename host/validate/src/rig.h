// A patch of one or more instances of the file's module, run block by block
// with the host's buffers watched: guard zones after every buffer, input
// buffers compared with what the host wrote, a NaN sentinel in outputs the
// module announced streaming, and the module's status traffic audited.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "findings.h"
#include "host/engine_observer.h"
#include "host/patch.h"
#include "scenario.h"

namespace validate {

// Each check turns on the watches that are its subject, so that one fault
// fails the check about it rather than every check.
struct RigOptions {
  bool watch_buffers = false;   // guard zones untouched, input buffers unchanged
  bool nan_sentinel = false;    // find samples of streaming outputs left unwritten
  bool check_finite = false;    // outputs must be finite and normal (inputs are)
  bool denormals_allowed = false;  // with check_finite: only NaN and infinities fail
  std::string finding_key;      // sets this render's findings apart from others' of one kind
  bool audit_statuses = false;  // stamps no earlier than the clock, outputs only
  bool audit_sleep = false;     // no sleep while an output is announced streaming
  std::string module_name;     // for the allowances of non-finite outputs
  const ValidateOptions* options = nullptr;
};

struct Announcement {
  uint32_t stamp;   // sample from which the status holds
  int32_t status;
  uint32_t clock;   // sample clock when the module sent it
};

class Rig : private host::EngineObserver {
 public:
  Rig(std::shared_ptr<host::PluginFile> file, float rate, int32_t block, int instances,
      Findings& findings, RigOptions options, host::HostAnswers answers = {});
  // Counts the render for the check's line, silent or not.
  ~Rig() override;
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;
  // Whether every output of every instance held one value throughout.
  bool silent() const;

  host::Patch& patch() { return m_patch; }
  host::Instance& at(int k) { return *m_instances.at(k); }
  int size() const { return static_cast<int>(m_instances.size()); }
  const std::vector<host::PinInfo>& pins() const { return m_instances.front()->pins(); }
  // Text put before every finding, eg: "rate 48000, block 7".
  void setContext(std::string context) { m_context = std::move(context); }
  const std::string& context() const { return m_context; }
  // The stimulus of this render, described in every finding; set by apply().
  void setStimulus(const Scenario& scenario) { m_scenario = scenario; m_has_scenario = true; }
  std::string stimulus(int64_t around = -1) const;
  // Applies the scenario's initial settings to every instance (before open)
  // and remembers it for the findings.
  void applyInitialAll(const Scenario& scenario);
  void applyChangesAll(const Scenario& scenario);
  // A finding of this render: context and stimulus filled in.
  FindingRef fail(const std::string& key, const std::string& message, int64_t around = -1);
  FindingRef warn(const std::string& key, const std::string& message, int64_t around = -1);

  void open();
  void runBlock(int32_t count);
  void run(uint64_t samples);
  // Blocks of random sizes from 1 to the block size.
  void runRandomBlocks(uint64_t samples, Random& random);

  // Every output's samples (value pins: the value at each sample).
  const std::vector<float>& recording(int k, int32_t pin) const;
  const std::vector<Announcement>& announcements(int k, int32_t pin) const {
    return m_announcements.at(k).at(pin);
  }
  std::string pinName(int32_t pin) const;

 private:
  void beforeBlock(int k, int32_t count);
  void afterBlock(int k, int32_t count);
  // The audits of one instance's block: the statuses it sent (returns the
  // pins that got one), and for one pin its guard zone, an unconnected
  // input left as it was, a streaming output written whole, finite outputs.
  std::vector<bool> auditStatuses(int k);
  void auditGuard(int k, const host::PinInfo& p, int32_t count, uint32_t block_clock);
  void auditInputKept(int k, const host::PinInfo& p, int32_t count, uint32_t block_clock);
  void auditUnwritten(int k, const host::PinInfo& p, int32_t count, uint32_t block_clock);
  void auditFinite(int k, const host::PinInfo& p, int32_t count, uint32_t block_clock);
  // Asked to sleep while an output is announced streaming.
  void auditSleep(int k, uint32_t block_clock);
  void onStatusSent(const host::Instance& instance, int32_t pin, int32_t status, uint32_t stamp,
                    uint32_t clock) override;
  void onSleepAsked(const host::Instance& instance, uint32_t clock) override;
  int indexOf(const host::Instance& instance) const;
  void checkOutputValue(int k, int32_t pin, float v, uint32_t clock);

  host::Patch m_patch;
  Findings& m_findings;
  RigOptions m_options;
  std::string m_context;
  Scenario m_scenario;
  bool m_has_scenario = false;
  std::vector<host::Instance*> m_instances;
  // Per instance and pin: saved samples past the block, input snapshot,
  // whether the sentinel went in.
  struct Watch {
    std::vector<float> saved_tail;
    std::vector<float> input;
    uint32_t guard_seed = 0;  // this block's guard pattern
    bool sentinel = false;
  };
  std::vector<std::vector<Watch>> m_watch;
  std::vector<std::vector<int32_t>> m_channels;  // recorder channel per instance and pin, or -1
  struct SentStatus {
    int32_t pin;
    int32_t status;
    uint32_t stamp;
    uint32_t clock;
  };
  std::vector<std::vector<SentStatus>> m_sent;  // this block's, per instance
  std::vector<bool> m_slept;                    // asked to sleep in this block
  std::vector<std::vector<std::vector<Announcement>>> m_announcements;
  std::vector<bool> m_sleeping_before;
  uint32_t m_blocks = 0;  // blocks run, for the guard patterns
};

// Streaming outputs before process: a NaN no module computes by chance.
constexpr uint32_t kUnwrittenBits = 0x7FC0BEEFu;
bool hasBits(float v, uint32_t bits);
// Fills with the pattern without passing it through a float register.
void fillBits(float* from, float* to, uint32_t bits);
// The guard zone's word i for one buffer in one block: a normal float of
// random sign and mantissa between 2^-16 and 2^16. Each buffer and block
// has a sequence of its own, so that a module that writes arithmetic on an
// input's guard (in[i] * g past the block) leaves no output guard intact,
// as a single pattern (a NaN times g gives the NaN back) would.
uint32_t guardWord(uint32_t seed, int32_t i);
uint32_t guardSeed(uint32_t block, int instance, int32_t pin);
void fillGuard(float* from, float* to, uint32_t seed);

}  // namespace validate

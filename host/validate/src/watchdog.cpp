/*
 * Runs one check, in this process or in a child, and returns its result with the facts it noted. A
 * child sends steps, facts and the result as lines of text over a pipe; the parent reads them back
 * and makes up a failed result when none arrived. On both ways guarded runs the check, turning an
 * exception or a slow call into a failure. The channel, the facts pointer and the last step are
 * globals for one check at a time, so two checks must not overlap in a process.
 */
#include "watchdog.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "fault_origin.h"
#include "findings.h"
#include "report_json.h"
#include "time_watch.h"
#include "watchdog_child.h"

namespace validate {
namespace {

int g_channel = -1;                           // child's end of the result pipe
std::map<std::string, std::string>* g_facts;  // when not isolated
std::string g_last_step;

// Does nothing without a channel, so noteProgress and noteFact work in either mode. Lines go
// straight to write without a buffer: what was sent before a crash still reaches the parent.
void writeLine(char kind, const std::string& text) {
  if (g_channel < 0) return;
  std::string line(1, kind);
  line += ' ';
  // The reader splits at newlines, so one inside the text would start a false line.
  for (char c : text) line += (c == '\n') ? ' ' : c;
  line += '\n';
  const char* p = line.data();
  size_t left = line.size();
  // write may take only part of the line or be interrupted by a signal; any other error drops the
  // rest, as there is nowhere to report it.
  while (left > 0) {
    const ssize_t n = write(g_channel, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// A result for a check that did not give one.
CheckResult died(const std::string& name, const std::string& kind, const std::string& message,
                 const std::string& step) {
  CheckResult r;
  r.name = name;
  r.status = Status::Failed;
  r.message = message;
  Finding f;
  f.kind = kind;
  f.message = message;
  f.context = step;
  r.findings.push_back(f);
  if (!step.empty()) r.notes.push_back("during: " + step);
  return r;
}

// A share of the check's time limit that no single call may take: one
// call of seconds is a fault even when the check ends in time.
constexpr double kCallShareOfLimit = 1.0 / 100;
constexpr double kShortestCallLimit = 0.25;
double g_call_limit = 120.0 * kCallShareOfLimit;

// Passed to time_watch as a function, so the step is read when a slow call is found and not when
// timing starts.
const std::string& lastStep() { return g_last_step; }

std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

void failSlowCall(CheckResult& r, const time_watch::SlowCall& slow) {
  Finding f;
  f.kind = "slow-call";
  f.message = std::string("a call into the ") + (slow.half == host::Half::Gui ? "GUI" : "DSP") + " half took " +
              seconds(slow.seconds) + ", more than the " + seconds(time_watch::limit()) +
              " one call may take (a hundredth of the check's time limit)" +
              (slow.step.empty() ? std::string() : ", during: " + slow.step);
  f.context = slow.step;
  f.expected = Value::text_of("at most " + seconds(time_watch::limit()));
  f.actual = Value::text_of(seconds(slow.seconds));
  // A check that had already failed keeps its own message; the slow call then shows only as its
  // first finding.
  if (r.status != Status::Failed) r.message = f.message;
  r.status = Status::Failed;
  r.findings.insert(r.findings.begin(), f);
}

// Timing is stopped after a caught exception too, and a slow call is added to whichever result
// came out, even a passed one.
CheckResult guarded(const std::string& name, const std::function<CheckResult()>& check) {
  time_watch::start(g_call_limit, &lastStep);
  CheckResult r;
  try {
    r = check();
  } catch (const std::exception& e) {
    r = died(name, "error", e.what(), g_last_step);
  }
  time_watch::stop();
  time_watch::SlowCall slow;
  if (time_watch::tooSlow(&slow)) failSlowCall(r, slow);
  return r;
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// The last lines of a text, without its trailing newlines: for "a\nb\nc\n" and 2, end is 5, the
// search steps back to the newlines at 3 and then 1, and the result is "b\nc". A text with fewer
// lines comes back from its start.
std::string tail(const std::string& text, size_t lines) {
  size_t pos = text.size();
  while (pos > 0 && (text[pos - 1] == '\n')) --pos;
  size_t end = pos;
  for (size_t n = 0; n < lines && pos > 0; ++n) {
    pos = text.rfind('\n', pos - 1);
    if (pos == std::string::npos) {
      pos = 0;
      break;
    }
  }
  return text.substr(pos == 0 ? 0 : pos + 1, end - (pos == 0 ? 0 : pos + 1));
}


// What the child wrote on the result pipe, one line per kind: C the
// validator itself faulted, P a step, I a fact, R the result.
struct ChildReport {
  std::optional<CheckResult> result;
  std::map<std::string, std::string> facts;
  std::string last_step;
  bool validator_fault = false;
};

ChildReport readChildReport(const std::string& from_child) {
  ChildReport report;
  size_t pos = 0;
  while (pos < from_child.size()) {
    size_t nl = from_child.find('\n', pos);
    // A last line without its newline was cut off when the child died, and is dropped.
    if (nl == std::string::npos) break;
    const std::string line = from_child.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.size() < 2) continue;
    const std::string text = line.substr(2);
    if (line[0] == 'C') {
      report.validator_fault = true;
    } else if (line[0] == 'P') {
      report.last_step = text;
    } else if (line[0] == 'I') {
      // Split at the first tab, so a value may hold tabs but a key may not.
      const size_t tab = text.find('\t');
      if (tab != std::string::npos) report.facts[text.substr(0, tab)] = text.substr(tab + 1);
    } else if (line[0] == 'R') {
      try {
        // A result that cannot be read leaves report.result empty, and runInChild then treats the
        // child as one that sent none.
        report.result = resultFromJson(nlohmann::json::parse(text));
      } catch (const std::exception&) {
      }
    }
  }
  return report;
}

CheckResult interruptedResult(const std::string& name, const std::string& last_step) {
  CheckResult r;
  r.name = name;
  r.status = Status::Skipped;
  r.message = "not finished: the run was interrupted";
  if (!last_step.empty()) r.notes.push_back("during: " + last_step);
  return r;
}

// Names the cause by the first that fits: timeout, crash, then exit code. A validator fault counts
// only together with a crash text. The last step received tells where the check was.
CheckResult resultOfSilentChild(const std::string& name, const ChildOutcome& child, const ChildReport& report,
                                double timeout_seconds) {
  CheckResult r;
  if (child.timed_out) {
    r = died(name, "timeout",
             "did not finish within " + secondsText(timeout_seconds) + " s, the time --timeout gives each check (hang?)",
             report.last_step);
  } else if (!child.crash.empty() && report.validator_fault) {
    r = died(name, "validator-fault", validatorFaultMessage(child.crash), report.last_step);
  } else if (!child.crash.empty()) {
    r = died(name, "crash", child.crash, report.last_step);
  } else {
    r = died(name, "exit",
             "the check's process ended with exit code " + std::to_string(child.exit_code) + " without a result",
             report.last_step);
  }
  const std::string said = tail(child.child_output, 6);
  if (!said.empty()) r.notes.push_back("the module's process said: " + said);
  return r;
}

// A module may not print: a check that passed while it did is only a warning.
void noteConsoleOutput(CheckResult& r, const std::string& child_output) {
  // The note is added whatever the status, but only a passed check changes, so a failure or an
  // earlier warning keeps its message.
  r.notes.push_back("output during the check: " + tail(child_output, 3));
  if (r.status != Status::Passed) return;
  r.status = Status::Warned;
  r.message = "printed to the console during the check";
  Finding f;
  f.status = Status::Warned;
  f.kind = "console";
  f.message = r.message;
  f.actual = Value::text_of(tail(child_output, 3));
  r.findings.push_back(f);
}

Isolated runInChild(const std::string& name, const std::function<CheckResult()>& check, double timeout_seconds,
                    const std::vector<std::string>& child_arguments) {
  const ChildOutcome child = runChild(name, check, child_arguments, timeout_seconds);
  ChildReport report = readChildReport(child.from_child);
  Isolated out;
  // Facts are kept even when the child crashed or timed out later; loadFile relies on this to tell
  // the module's name and pins.
  out.facts = std::move(report.facts);
  // Tested first, so an interrupted check counts as unfinished even if its result had arrived.
  if (child.interrupted) {
    out.interrupted = true;
    out.result = interruptedResult(name, report.last_step);
  } else if (!report.result) {
    out.result = resultOfSilentChild(name, child, report, timeout_seconds);
  } else {
    out.result = std::move(*report.result);
    if (!child.child_output.empty()) noteConsoleOutput(out.result, child.child_output);
  }
  fillDetails(out.result);
  return out;
}

// Without a child nothing ends a check that hangs, and a crash takes this process with it. g_facts
// points into the local result, so it is cleared before that is returned.
Isolated runInThisProcess(const std::string& name, const std::function<CheckResult()>& check) {
  Isolated out;
  g_facts = &out.facts;
  g_last_step.clear();
  out.result = guarded(name, check);
  g_facts = nullptr;
  return out;
}
}  // namespace

void setCallTimeLimit(double check_seconds) {
  // A hundredth of the check's limit, but no less than the floor: 120 s gives 1.2 s, while 10 s
  // would give 0.1 s and is raised to 0.25 s.
  g_call_limit = std::max(kShortestCallLimit, check_seconds * kCallShareOfLimit);
}

void noteProgress(const std::string& step) {
  // Kept here for slow calls and exceptions, and sent on because a crash would lose this copy.
  g_last_step = step;
  writeLine('P', step);
}

void noteFact(const std::string& key, const std::string& value) {
  if (g_facts) (*g_facts)[key] = value;
  writeLine('I', key + "\t" + value);
}

// Takes over the channel and closes it at the end. The result goes last, on one line, since dump
// without an indent escapes newlines inside strings.
void reportFromChild(int channel, const std::string& name, const std::function<CheckResult()>& check) {
  g_channel = channel;
  g_last_step.clear();
  const CheckResult r = guarded(name, check);
  writeLine('R', resultToJson(r).dump());
  close(g_channel);
  g_channel = -1;
}

Isolated runIsolated(const std::string& name, const std::function<CheckResult()>& check,
                     bool isolate, double timeout_seconds, const std::vector<std::string>& child_arguments) {
  const auto started = std::chrono::steady_clock::now();
  // Set before the check starts, because guarded reads the limit when it begins timing.
  setCallTimeLimit(timeout_seconds);
  Isolated out = isolate ? runInChild(name, check, timeout_seconds, child_arguments) : runInThisProcess(name, check);
  // Covers the whole run, including the start and end of a child, and replaces any time the result
  // carried.
  out.result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return out;
}

}  // namespace validate

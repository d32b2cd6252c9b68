// The patch: its instances, their connections and signal order, the sample
// clock, the transport and the block loop with its fast path of direct
// calls. It reaches a module only through its instance's driver.
#include "host/patch.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>

#include "host/host_error.h"
#include "host/sem_instance.h"
#include "host/sep_instance.h"

namespace host {

Patch::Patch(float sample_rate, int32_t block_size)
    : m_sample_rate(sample_rate), m_block_size(block_size) {
  if (block_size < 1) throw HostError("block size must be at least 1");
  m_transport.setSampleRate(sample_rate);
}

Patch::~Patch() {
  for (Instance* i : m_order) i->attachSlot(nullptr);
  // Close downstream instances first, the reverse of signal order.
  for (auto it = m_order.rbegin(); it != m_order.rend(); ++it)
    for (auto& owned : m_instances)
      if (owned.get() == *it) owned.reset();
  m_instances.clear();
}

Instance& Patch::add(std::shared_ptr<PluginFile> file, std::string name, HostAnswers answers) {
  if (m_open) throw HostError("instances are added before the patch opens");
  std::unique_ptr<Instance> instance;
  if (file->interface() == Interface::First)
    instance = std::make_unique<SemInstance>(*this, file, std::move(name), answers);
  else
    instance = std::make_unique<SepInstance>(*this, file, std::move(name), answers);
  instance->setSampleRate(m_sample_rate);
  instance->setBlockSize(m_block_size);
  m_instances.push_back(std::move(instance));
  return *m_instances.back();
}

Instance& Patch::add(const std::string& path, std::string name, HostAnswers answers) {
  return add(PluginFile::open(path), std::move(name), answers);
}

void Patch::connect(Instance& from, int32_t output, Instance& to, int32_t input) {
  if (m_open) throw HostError("connections are made before the patch opens");
  const auto& out = from.pins().at(static_cast<size_t>(output));
  const auto& in = to.pins().at(static_cast<size_t>(input));
  const std::string where = from.name() + "." + out.label + " -> " + to.name() + "." + in.label;
  if (out.direction != DR_OUT) throw HostError(where + ": " + out.label + " is not an output");
  if (in.direction != DR_IN) throw HostError(where + ": " + in.label + " is not an input");
  if (out.datatype != in.datatype)
    throw HostError(where + ": cannot connect " + datatypeName(out.datatype) + " to " +
                    datatypeName(in.datatype));
  auto& in_state = to.m_pin_state.at(static_cast<size_t>(input));
  if (in_state.upstream) throw HostError(where + ": the input is connected already");
  in_state.upstream = &from;
  in_state.upstream_pin = output;
  from.m_pin_state.at(static_cast<size_t>(output)).downstream.emplace_back(&to, input);
}

void Patch::connect(Instance& from, const std::string& output, Instance& to, const std::string& input) {
  connect(from, from.pin(output), to, to.pin(input));
}

// Kahn's order, taking at each step the earliest-added instance whose
// feeders have all run: linear in instances and connections.
void Patch::computeOrder() {
  const size_t n = m_instances.size();
  std::unordered_map<const Instance*, size_t> index;
  for (size_t k = 0; k < n; ++k) index.emplace(m_instances[k].get(), k);
  std::vector<size_t> waiting(n, 0);
  std::vector<std::vector<size_t>> feeds(n);
  for (size_t k = 0; k < n; ++k) {
    for (const auto& state : m_instances[k]->m_pin_state) {
      if (!state.upstream) continue;
      feeds[index.at(state.upstream)].push_back(k);
      ++waiting[k];
    }
  }
  std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> ready;
  for (size_t k = 0; k < n; ++k)
    if (waiting[k] == 0) ready.push(k);
  m_order.clear();
  while (!ready.empty()) {
    const size_t k = ready.top();
    ready.pop();
    m_order.push_back(m_instances[k].get());
    for (size_t next : feeds[k])
      if (--waiting[next] == 0) ready.push(next);
  }
  if (m_order.size() != n) {
    std::string names;
    for (size_t k = 0; k < n; ++k)
      if (waiting[k] != 0) names += (names.empty() ? "" : ", ") + m_instances[k]->name();
    m_order.clear();
    throw HostError("the connections form a cycle without delay among: " + names);
  }
}

void Patch::open() {
  if (m_open) throw HostError("the patch is open already");
  m_transport.setSampleRate(m_sample_rate);
  computeOrder();
  for (auto* i : m_order) {
    i->setSampleRate(m_sample_rate);
    i->setBlockSize(m_block_size);
  }
  for (auto* i : m_order) i->linkBuffers();
  for (auto* i : m_order) i->open();
  for (auto* i : m_order) i->initialStatuses();
  m_recorder.prepare(m_block_size);
  m_slots.assign(m_order.size(), RunSlot{});
  for (size_t k = 0; k < m_order.size(); ++k) {
    m_slots[k].instance = m_order[k];
    m_order[k]->attachSlot(&m_slots[k]);
    m_order[k]->refreshSlot();
  }
  m_open = true;
}

void Patch::runBlock(int32_t count) {
  if (!m_open) throw HostError("open the patch before running it");
  if (count < 1 || count > m_block_size)
    throw HostError("a block runs 1 to " + std::to_string(m_block_size) + " samples");
  for (RunSlot& slot : m_slots) {
    if (slot.direct) {
      slot.called_back = false;
      {
        const CallInto into(*slot.link);
        slot.process(slot.module, 0, count);
      }
      if (slot.called_back) slot.instance->afterDirectCall(count);
      continue;
    }
    Instance* i = slot.instance;
    if (i->fillsInputs()) i->fillInputs(m_clock, count);
    i->runBlock(m_clock, count);
    i->refreshSlot();
  }
  m_recorder.takeBlock(m_clock, count);
  m_clock += static_cast<uint32_t>(count);
}

void Patch::run(uint64_t samples) {
  while (samples > 0) {
    const int32_t n = static_cast<int32_t>(std::min<uint64_t>(samples, static_cast<uint64_t>(m_block_size)));
    runBlock(n);
    samples -= static_cast<uint64_t>(n);
  }
}

const std::vector<float>& Patch::recording(Instance& instance, int32_t pin) const {
  for (int32_t c = 0; c < m_recorder.size(); ++c) {
    const auto& ch = m_recorder.channel(c);
    if (ch.instance == &instance && ch.pin == pin && !ch.gui && ch.keep_all) return ch.all;
  }
  throw HostError(instance.name() + ": pin " + std::to_string(pin) + " is not recorded");
}

}  // namespace host

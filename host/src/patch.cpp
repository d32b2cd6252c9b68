#include "host/patch.h"

#include <algorithm>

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

void Patch::computeOrder() {
  m_order.clear();
  std::vector<Instance*> pending;
  for (auto& i : m_instances) pending.push_back(i.get());
  while (!pending.empty()) {
    bool progressed = false;
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      Instance* candidate = *it;
      bool ready = true;
      for (const auto& state : candidate->m_pin_state)
        if (state.upstream && std::find(m_order.begin(), m_order.end(), state.upstream) == m_order.end())
          ready = false;
      if (ready) {
        m_order.push_back(candidate);
        pending.erase(it);
        progressed = true;
        break;
      }
    }
    if (!progressed) {
      std::string names;
      for (auto* i : pending) names += (names.empty() ? "" : ", ") + i->name();
      throw HostError("the connections form a cycle without delay among: " + names);
    }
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
  m_open = true;
}

void Patch::runBlock(int32_t count) {
  if (!m_open) throw HostError("open the patch before running it");
  if (count < 1 || count > m_block_size)
    throw HostError("a block runs 1 to " + std::to_string(m_block_size) + " samples");
  for (auto* i : m_order) {
    i->fillInputs(m_clock, count);
    i->runBlock(m_clock, count);
  }
  for (auto& r : m_recordings) {
    const auto& pin = r.instance->pins().at(static_cast<size_t>(r.pin));
    if (pin.datatype == DT_FSAMPLE) {
      const float* b = r.instance->buffer(r.pin);
      r.samples.insert(r.samples.end(), b, b + count);
    } else {
      r.samples.insert(r.samples.end(), static_cast<size_t>(count),
                       static_cast<float>(r.instance->variableValue(r.pin)));
    }
  }
  m_clock += static_cast<uint32_t>(count);
}

void Patch::run(uint64_t samples) {
  while (samples > 0) {
    const int32_t n = static_cast<int32_t>(std::min<uint64_t>(samples, static_cast<uint64_t>(m_block_size)));
    runBlock(n);
    samples -= static_cast<uint64_t>(n);
  }
}

void Patch::record(Instance& instance, int32_t pin) {
  instance.pins().at(static_cast<size_t>(pin));
  m_recordings.push_back(Recording{&instance, pin, {}});
}

const std::vector<float>& Patch::recording(Instance& instance, int32_t pin) const {
  for (const auto& r : m_recordings)
    if (r.instance == &instance && r.pin == pin) return r.samples;
  throw HostError(instance.name() + ": pin " + std::to_string(pin) + " is not recorded");
}

}  // namespace host

// The patch: its instances, their connections and the routes of their
// statuses (status_route.h), signal order, the sample clock, the transport,
// the timeline and the block loop with its fast path of direct calls. It
// reaches a module only through its instance's driver, and an instance's
// parts only through their public feeds.
#include "host/patch.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>

#include "host/host_error.h"
#include "host/sem_instance.h"
#include "host/sep_instance.h"

namespace host {

// A block size below 1 is refused here because runBlock() accepts only counts from 1 up to this
// size, so such a patch could never run.
Patch::Patch(float sample_rate, int32_t block_size) {
  if (block_size < 1) throw HostError("block size must be at least 1");
  m_context.sample_rate = sample_rate;
  m_context.block_size = block_size;
  m_context.transport.setSampleRate(sample_rate);
}

Patch::~Patch() {
  // Each instance gives up its RunSlot before any of them is destroyed, so nothing that happens
  // while they close can reach a slot.
  for (Instance* i : m_order) i->attachSlot(nullptr);
  // Close downstream instances first, the reverse of signal order.
  for (auto it = m_order.rbegin(); it != m_order.rend(); ++it)
    for (auto& owned : m_instances)
      if (owned.get() == *it) owned.reset();
  // Destroys whatever the loop above did not reach. m_order is filled only by computeOrder(), so a
  // patch that was never opened, or was refused for a cycle, still holds its instances here.
  m_instances.clear();
}

// The file's interface picks the driver class. m_instances holds pointers, so the returned
// reference stays good when later instances are added. The order of adding matters: computeOrder()
// uses it to choose between instances that are ready together.
Instance& Patch::add(std::shared_ptr<PluginFile> file, std::string name, HostAnswers answers) {
  if (m_open) throw HostError("instances are added before the patch opens");
  std::unique_ptr<Instance> instance;
  if (file->interface() == Interface::First)
    instance = std::make_unique<SemInstance>(m_context, file, std::move(name), answers);
  else
    instance = std::make_unique<SepInstance>(m_context, file, std::move(name), answers);
  instance->setSampleRate(m_context.sample_rate);
  instance->setBlockSize(m_context.block_size);
  m_instances.push_back(std::move(instance));
  return *m_instances.back();
}

Instance& Patch::add(const std::string& path, std::string name, HostAnswers answers) {
  return add(PluginFile::open(path), std::move(name), answers);
}

// Every check comes before the first change, so a refused connection leaves both instances as they
// were. A pin index outside the list, negative ones included, throws from at().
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
  // An input has one feeder at most, while an output may feed many inputs.
  if (to.inputs().connected(input)) throw HostError(where + ": the input is connected already");
  to.inputs().connect(input, from.pinTable(), output);
  // The first connection of an output makes its route and later ones share it: an output feeding
  // three inputs has one route with three entries. computeOrder() finds the connections through
  // these routes, so an input connected without an entry here would be missing from the signal
  // order.
  StatusRoute* route = from.outputs().route(output);
  if (!route) {
    route = &m_routes.make();
    from.outputs().routeThrough(output, *route);
  }
  route->add(to.inputs(), input);
}

void Patch::connect(Instance& from, const std::string& output, Instance& to, const std::string& input) {
  connect(from, from.pin(output), to, to.pin(input));
}

// Kahn's order, taking at each step the earliest-added instance whose
// feeders have all run: linear in instances and connections, which are
// the routes of the outputs' statuses.
void Patch::computeOrder() {
  const size_t n = m_instances.size();
  // A route names its targets by their input feed; this map leads from the feed back to the
  // instance's place in m_instances.
  std::unordered_map<const InputFeed*, size_t> index;
  for (size_t k = 0; k < n; ++k) index.emplace(&m_instances[k]->inputs(), k);
  std::vector<size_t> waiting(n, 0);
  std::vector<std::vector<size_t>> feeds(n);
  for (size_t k = 0; k < n; ++k) {
    Instance& from = *m_instances[k];
    for (int32_t pin = 0; pin < static_cast<int32_t>(from.pins().size()); ++pin) {
      const StatusRoute* route = from.outputs().route(pin);
      if (!route) continue;
      route->forEachInput([&](const StatusRoute::Input& input) {
        const size_t to = index.at(input.first);
        feeds[k].push_back(to);
        // Counted once per connection, not per pair of instances. Two cables from one instance to
        // another add 2 here and two entries in feeds, so both come off when the feeder is taken
        // and the target becomes ready once.
        ++waiting[to];
      });
    }
  }
  // std::greater puts the smallest index on top, which is the earliest added. With instances 0, 1
  // and 2 and one connection from 2 to 0, ready starts as 1 and 2, and the order becomes 1, 2, 0.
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
  // Instances still waiting are on a cycle or fed from one, so the message can also name some that
  // are merely downstream.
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
  m_context.transport.setSampleRate(m_context.sample_rate);
  computeOrder();
  for (auto* i : m_order) {
    i->setSampleRate(m_context.sample_rate);
    i->setBlockSize(m_context.block_size);
  }
  // Each step runs over all instances before the next begins. Linking comes after the block sizes
  // because PinTable::setBlockSize() gives each pin a fresh buffer and points the pin back at it.
  for (auto* i : m_order) i->linkBuffers();
  for (auto* i : m_order) i->open();
  // Statuses travel along the routes into other instances, so they wait until all of them are
  // open.
  for (auto* i : m_order) i->initialStatuses();
  m_recorder.prepare(m_context.block_size);
  // Sized in full before any address is handed out: the instances keep pointers into m_slots, and
  // growing it later would move the slots.
  m_slots.assign(m_order.size(), RunSlot{});
  for (size_t k = 0; k < m_order.size(); ++k) {
    m_slots[k].instance = m_order[k];
    m_order[k]->attachSlot(&m_slots[k]);
    m_order[k]->refreshSlot();
  }
  // Set last, so that a throw in any step above leaves the patch refusing to run.
  m_open = true;
}

void Patch::runBlock(int32_t count) {
  if (!m_open) throw HostError("open the patch before running it");
  if (count < 1 || count > m_context.block_size)
    throw HostError("a block runs 1 to " + std::to_string(m_context.block_size) + " samples");
  // The slots stand in signal order, so a feeder has processed this block before the instances
  // that read its output.
  for (RunSlot& slot : m_slots) {
    if (slot.direct) {
      // Cleared before the call, so that a true value afterwards belongs to this call; only then
      // does the instance need its follow-up work.
      slot.called_back = false;
      {
        const CallInto into(*slot.link);
        slot.process(slot.module, 0, count);
      }
      if (slot.called_back) slot.instance->afterDirectCall(count);
      continue;
    }
    Instance* i = slot.instance;
    if (i->fillsInputs()) i->fillInputs(m_context.clock, count);
    i->runBlock(m_context.clock, count);
    i->refreshSlot();
  }
  m_recorder.takeBlock(m_context.clock, count);
  // The clock moves only after all instances and the recorder have handled the block, so they
  // share the clock of its first sample.
  m_context.clock += static_cast<uint32_t>(count);
}

// The one loop that ends blocks early: at the timeline's changes and the
// transport's jumps back, so that each falls between process calls.
void Patch::run(uint64_t samples, const BlockDone& block_done) {
  while (samples > 0) {
    if (!m_open) throw HostError("open the patch before running it");
    const uint32_t clock = m_context.clock;
    m_timeline.applyDue(clock);
    // The block is the smallest of four limits. With 600 samples asked, a block size of 256, a
    // change 100 samples ahead and no other change or jump, the blocks are 100, 256 and 244. The
    // limit by block size also makes the narrowing to int32_t below lossless.
    uint64_t count = std::min<uint64_t>(samples, static_cast<uint64_t>(m_context.block_size));
    count = std::min<uint64_t>(count, m_timeline.samplesBeforeNext(clock));
    count = std::min<uint64_t>(count, m_context.transport.samplesBeforeJump(clock));
    runBlock(static_cast<int32_t>(count));
    if (block_done) block_done(static_cast<int32_t>(count));
    samples -= count;
  }
}

// Only a DSP pin's channel that keeps all its samples matches; the result refers to the channel's
// own vector and is not a copy.
const std::vector<float>& Patch::recording(Instance& instance, int32_t pin) const {
  for (int32_t c = 0; c < m_recorder.size(); ++c) {
    const auto& ch = m_recorder.channel(c);
    if (ch.instance == &instance && ch.pin == pin && !ch.gui && ch.keep_all) return ch.all;
  }
  throw HostError(instance.name() + ": pin " + std::to_string(pin) + " is not recorded");
}

}  // namespace host

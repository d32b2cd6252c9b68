// A patch: instances, connections output -> input with the routes their
// statuses take, one sample clock, one transport. Instances run in signal
// order, block by block.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/engine_context.h"
#include "host/instance.h"
#include "host/recorder.h"
#include "host/status_route.h"
#include "host/timeline.h"
#include "host/transport.h"

namespace host {

class EngineObserver;

class Patch {
 public:
  explicit Patch(float sample_rate = 44100.0f, int32_t block_size = 1024);
  ~Patch();

  // Creates an instance of the file's module (either interface).
  Instance& add(std::shared_ptr<PluginFile> file, std::string name = "", HostAnswers answers = {});
  Instance& add(const std::string& path, std::string name = "", HostAnswers answers = {});
  // Before open: shares the output's samples with the input (sample pins)
  // or passes its value (other datatypes); the output's statuses take the
  // patch's route to the input, at the clock they are sent for.
  void connect(Instance& from, int32_t output, Instance& to, int32_t input);
  void connect(Instance& from, const std::string& output, Instance& to, const std::string& input);

  // Sets rate and block size on every instance, opens them in signal order,
  // then delivers the status of every input at the current clock.
  void open();
  // Runs this many samples in blocks of the block size, each ended early at
  // the timeline's next change and where the transport loops back; at each
  // block's start the timeline makes what is due. After each block,
  // block_done (if any) is told its length.
  using BlockDone = std::function<void(int32_t count)>;
  void run(uint64_t samples, const BlockDone& block_done = {});
  // Runs one block of count samples (1 to the block size); the timeline
  // waits for run().
  void runBlock(int32_t count);

  uint32_t clock() const { return m_context.clock; }
  float sampleRate() const { return m_context.sample_rate; }
  int32_t blockSize() const { return m_context.block_size; }
  Transport& transport() { return m_context.transport; }
  // Where changes are timed; run() makes them.
  Timeline& timeline() { return m_timeline; }
  // Folder against which relative file names resolve.
  void setFileFolder(std::string folder) { m_context.file_folder = std::move(folder); }
  const std::string& fileFolder() const { return m_context.file_folder; }
  const std::vector<std::unique_ptr<Instance>>& instances() const { return m_instances; }
  // Signal order (valid after open).
  const std::vector<Instance*>& order() const { return m_order; }

  // Every instance added from now on logs its host calls, up to the limit.
  void logCalls(size_t limit = CallLog::kDefaultLimit) {
    m_context.log_calls = true;
    m_context.log_limit = limit;
  }
  bool logsCalls() const { return m_context.log_calls; }
  size_t callLogLimit() const { return m_context.log_limit; }
  // Told of statuses and sleep as they happen; null: nobody.
  void setObserver(EngineObserver* observer) { m_context.observer = observer; }
  EngineObserver* observer() const { return m_context.observer; }

  // Recording of a pin, one value per sample (see Recorder). record()
  // keeps the whole render for recording().
  void record(Instance& instance, int32_t pin) { m_recorder.add(instance, pin, false, true); }
  const std::vector<float>& recording(Instance& instance, int32_t pin) const;
  Recorder& recorder() { return m_recorder; }
  const Recorder& recorder() const { return m_recorder; }

 private:
  void computeOrder();

  // What the instances see of the patch; the patch alone moves it.
  EngineContext m_context;
  Timeline m_timeline{m_context.transport};
  bool m_open = false;
  // Made before the instances, so that it outlives every output side that
  // hands it statuses.
  StatusRoutes m_routes;
  std::vector<std::unique_ptr<Instance>> m_instances;
  std::vector<Instance*> m_order;
  std::vector<RunSlot> m_slots;  // in signal order, once open
  Recorder m_recorder;
};

}  // namespace host

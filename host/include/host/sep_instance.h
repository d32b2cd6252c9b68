// The driver of a second-interface instance (SEP_MODULE): the input feed's
// events are posted into the module's queue ahead of each block, and the
// module splits the block itself.
// The module keeps a sample clock of its own; after it slept, the host
// brings that clock to its own with DISP_RESYNC before the next block.
#pragma once

#include "host/instance.h"
#include "plugin_interface/second_interface.h"

namespace host {

class SepInstance : public Instance {
 public:
  SepInstance(EngineContext& context, std::shared_ptr<PluginFile> file, std::string name,
              HostAnswers answers);
  ~SepInstance() override;

  std::string moduleName() const override { return m_module_name; }
  std::string moduleId() const override { return m_module_id; }

  void open() override;
  void runBlock(uint32_t block_clock, int32_t count) override;
  bool isAlive() const override { return m_record != nullptr; }
  void close() override;
  void sendEventNow(int32_t type, int32_t value1, int32_t value2, intptr_t ptr) override;
  void processNow(int32_t start, int32_t count) override;

  SEP_MODULE* record() const { return m_record; }
  int32_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                   float f = 0.0f) override;
  const void* dspRecord() const override { return m_record; }
  void closeDsp() override { close(); }

  void refreshSlot() override;

 protected:
  intptr_t answer(Half half, int32_t opcode, int32_t index, int32_t value, void* ptr,
                  float f) override;

 private:
  void post(const PendingEvent& e);

  SEP_MODULE* m_record = nullptr;
  HalfLink m_link;
  std::string m_module_name;
  std::string m_module_id;
};

}  // namespace host

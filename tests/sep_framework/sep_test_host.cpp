/*
 * Loads a plug-in library, creates instances through its exported main and plays the host for
 * them. The plug-in calls back with its record's address, which a process-wide map turns into the
 * owning instance; that instance logs the call and answers it from its clocks and buffers. An
 * instance is opened before it processes, and processing advances the host clock by the samples
 * run. The library has to stay loaded for as long as an instance made from it lives.
 */
#include "sep_test_host.h"

#include <cstring>
#include <map>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace sep_test {

namespace {
// The callback gets only the record's address; this finds its instance.
std::map<const void*, SepTestInstance*>& instances() {
  // Built on first use, so it exists whenever the first instance registers itself.
  static std::map<const void*, SepTestInstance*> map;
  return map;
}
}  // namespace

SepPluginFile::SepPluginFile(const std::string& path) {
#if defined(_WIN32)
  HMODULE library = LoadLibraryA(path.c_str());
  m_library = library;
  // Through void*: FARPROC's declared type is not the entry's.
  if (library)
    m_main = reinterpret_cast<MainEntry>(reinterpret_cast<void*>(GetProcAddress(library, "main")));
#else
  // RTLD_NOW makes an unresolved symbol fail the load here instead of at a later call. RTLD_LOCAL
  // keeps the exported main out of the lookup for other libraries.
  m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_library) m_main = reinterpret_cast<MainEntry>(dlsym(m_library, "main"));
#endif
}

SepPluginFile::~SepPluginFile() {
  if (!m_library) return;
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(m_library));
#else
  dlclose(m_library);
#endif
}

SEP_MODULE* SepPluginFile::create(HostCallback host) const {
  return m_main ? m_main(host) : nullptr;
}

SepTestInstance::SepTestInstance(const SepPluginFile& file, int32_t pin_count,
                                 int32_t block_size, float sample_rate)
    : m_pin_count(pin_count),
      m_block_size(block_size),
      m_sample_rate(sample_rate),
      m_buffers(static_cast<size_t>(pin_count > 0 ? pin_count : 0),
                std::vector<float>(static_cast<size_t>(block_size), 0.0f)) {
  // The record is known only once create returns, so host calls made during creation find no map
  // entry, are answered 0 and are not logged.
  m_record = file.create(&callback);
  if (m_record) instances()[m_record] = this;
}

SepTestInstance::~SepTestInstance() {
  if (m_record) close();
}

int32_t SepTestInstance::close() {
  if (!m_record) return 0;
  // The map entry outlives this call, so host calls made while closing are still answered and
  // logged. The null record afterwards makes a second close return 0.
  const int32_t result = dispatch(sep::DISP_CLOSE);
  instances().erase(m_record);
  m_record = nullptr;
  return result;
}

int32_t SepTestInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr,
                                  float f) {
  // Needs a live record: creation must have succeeded and close must not have run.
  return m_record->dispatcher(m_record, opcode, index, value, ptr, f);
}

void SepTestInstance::open() {
  dispatch(sep::DISP_SET_SAMPLE_RATE, 0, 0, nullptr, m_sample_rate);
  dispatch(sep::DISP_SET_BLOCK_SIZE, 0, m_block_size);
  for (int32_t pin = 0; pin < m_pin_count; ++pin) {
    SEPinProperties properties;
    std::memset(&properties, 0, sizeof properties);
    // A 0 ends the walk, so the host may announce more pins than the plug-in describes.
    if (!dispatch(sep::DISP_GET_PIN_PROPERTIES, pin, 0, &properties)) break;
    if (properties.datatype == DT_FSAMPLE && properties.variable_ptr) {
      float* address = buffer(pin).data();
      // Writes the buffer's address into the plug-in's own pointer variable. It holds only while
      // the buffer is not resized.
      std::memcpy(properties.variable_ptr, &address, sizeof address);
    }
  }
  m_buffer_clock = m_host_clock;
  dispatch(sep::DISP_OPEN);
}

void SepTestInstance::postEvent(uint32_t time_stamp, int32_t type, int32_t value1,
                                int32_t value2, intptr_t ptr_field) {
  // The event lives on the stack and ends with this call.
  SepPostedEvent e{time_stamp, type, value1, value2, ptr_field};
  dispatch(sep::DISP_POST_EVENT, 0, 0, &e);
}

void SepTestInstance::process(int32_t count, int32_t start) {
  // The buffer clock belongs to element 0. With the host clock at 1000 and start 16 it is 984, so
  // element 16 falls on 1000.
  m_buffer_clock = m_host_clock - static_cast<uint32_t>(start);
  m_record->process(m_record, start, count);
  // Advanced after the call, so the plug-in sees the block's starting clock throughout.
  m_host_clock += static_cast<uint32_t>(count);
}

std::vector<HostCall> SepTestInstance::callsWith(int32_t opcode) const {
  std::vector<HostCall> found;
  for (const HostCall& call : m_calls)
    if (call.opcode == opcode) found.push_back(call);
  return found;
}

intptr_t SE_CALL SepTestInstance::callback(void* record, int32_t opcode, int32_t index,
                                           int32_t value, void* ptr, float f) {
  auto found = instances().find(record);
  if (found == instances().end()) return 0;
  return found->second->answer(opcode, index, value, ptr, f);
}

intptr_t SepTestInstance::answer(int32_t opcode, int32_t index, int32_t value, void* ptr,
                                 float f) {
  // Logged before the answer is chosen, so opcodes this host does not handle are recorded too.
  m_calls.push_back(HostCall{opcode, index, value, reinterpret_cast<intptr_t>(ptr), f});
  switch (opcode) {
    case sep::HOST_SAMPLE_CLOCK:
      return static_cast<intptr_t>(m_host_clock);
    case sep::HOST_PIN_COUNT:
      return m_pin_count;
    case sep::HOST_PIN_BUFFER:
      if (index < 0 || index >= m_pin_count) return 0;
      return reinterpret_cast<intptr_t>(buffer(index).data());
    case sep::HOST_BUFFER_CLOCK:
      return static_cast<intptr_t>(m_buffer_clock);
    default:
      return 0;
  }
}

}  // namespace sep_test

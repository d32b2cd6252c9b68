// The file's exports.
#include <cstdio>
#include <cstring>

#include "float_to_bool.h"
#include "se_sdk2/plugin_entry.h"

namespace {
constexpr const char* kName = "QV_Truthgate";
constexpr const char* kAbout =
    "QV_Truthgate - float to boolean converter, version 1.0\n"
    "by Vonquel\n"
    "Bool Out is on whenever Float In is not zero. Works on the user-interface side.";

// Room for "vonquel ", the name, a space and the zero.
constexpr size_t kIdCapacity = 64;
char g_id[kIdCapacity];

// The identifier as every query builds it.
void formatId(char (&text)[kIdCapacity]) { std::snprintf(text, kIdCapacity, "vonquel %s ", kName); }

// Hosts query on more than one thread, and a query reads the library's
// buffer while another may be in it: the buffer holds the text from load on,
// and a query writes it only when it does not hold it.
void keepId() {
  char text[kIdCapacity];
  formatId(text);
  if (std::strcmp(g_id, text) != 0) std::memcpy(g_id, text, sizeof text);
}

const bool g_id_at_load = (formatId(g_id), true);
}  // namespace

SE_EXPORT SE_ENTRY int32_t SE_CALL getModuleProperties(int32_t index,
                                                       ModuleProperties* properties) {
  if (index != 0 || !properties) return 0;
  keepId();
  properties->name = kName;
  properties->id = g_id;
  properties->about = kAbout;
  properties->flags = 0x100;  // the GUI half does work of its own
  properties->sdk_version = 2080;
  return 1;
}

SE_EXPORT SE_ENTRY void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host,
                                            int32_t host_handle) {
  return makeHalves<float_to_bool::ConverterDsp, float_to_bool::ConverterGui>(index, type, host,
                                                                              host_handle);
}

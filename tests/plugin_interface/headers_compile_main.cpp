// The program of the headers' compile test (see CMakeLists.txt): building it
// compiled every header of plugin_interface/ alone; it names them.
#include <cstdio>

int main() {
  std::printf("compiled alone as C++: %s\n", CXX_HEADERS);
  std::printf("compiled alone as C: %s\n", C_HEADERS);
  return 0;
}

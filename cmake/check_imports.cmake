# cmake -D FILE=<plug-in.dll> -D OBJDUMP=<objdump> -P check_imports.cmake
#
# A Windows plug-in must load in a host with nothing else installed and must
# leave nothing behind when it is unloaded: it may import KERNEL32 and the C
# runtime only, and none of the thread support that the C++ runtime's
# throwing new, exceptions and static thread library bring in (their
# thread-local slot and heap blocks outlive every unload). A file that
# breaks the rule is removed, so that the next build makes it again.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${OBJDUMP}" -p "${FILE}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${FILE}")
endif()

set(allowed_libraries kernel32.dll msvcrt.dll)
set(thread_support TlsAlloc TlsFree TlsSetValue CreateThread SuspendThread ResumeThread
    _beginthread _beginthreadex _endthreadex)

set(libraries "")
set(found_thread_support "")
string(REPLACE "\n" ";" lines "${dump}")
foreach(line IN LISTS lines)
  if(line MATCHES "DLL Name: (.+)$")
    string(STRIP "${CMAKE_MATCH_1}" library)
    string(TOLOWER "${library}" library_lower)
    if(NOT library_lower IN_LIST allowed_libraries)
      list(APPEND libraries "${library}")
    endif()
  elseif(line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +([A-Za-z_][A-Za-z0-9_]*)$")
    if(CMAKE_MATCH_1 IN_LIST thread_support)
      list(APPEND found_thread_support "${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()

if(NOT dump MATCHES "DLL Name:")
  message(FATAL_ERROR "${FILE}: objdump shows no import table; is it a Windows file?")
endif()
set(problems "")
if(libraries)
  list(JOIN libraries ", " names)
  string(APPEND problems "\n  it imports ${names}: a plug-in may import KERNEL32 and msvcrt only "
                         "(link the runtime statically, as add_plugin does, and call nothing else)")
endif()
if(found_thread_support)
  list(JOIN found_thread_support ", " names)
  string(APPEND problems "\n  it imports ${names}, the C++ runtime's thread support: allocate with "
                         "new (std::nothrow) only, throw nothing, and keep std::thread, std::mutex, "
                         "thread_local and the standard containers' throwing allocations out of it")
endif()
if(problems)
  file(REMOVE "${FILE}")
  message(FATAL_ERROR "${FILE} is no plug-in a host can load and unload cleanly:${problems}")
endif()

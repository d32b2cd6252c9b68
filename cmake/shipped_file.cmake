# shipped_file(<target>)
# Turns a plug-in target into a file users install, when collection.json
# lists its file name (every other plug-in, such as the tests' builds or a
# module developer's built with the installed kit, is left as it is):
# - the same bytes from any folder: no link time stamp, an image base drawn
#   from the file name alone (the linker's own choice hashes the output
#   path), the source and build folders mapped away in the debug
#   information;
# - its debug information (-g for its own sources and for the project's
#   libraries it is made of, the sources named under /se-modules from any
#   folder) kept in <build>/symbols/<file>.debug, and the file itself
#   stripped, with a debug link naming that file (and its checksum) for
#   debuggers and addr2line;
# - the collection it belongs to: on Windows a version resource (the
#   module's own version from its about text as file version, the
#   collection's as product version, the module's name and description), on
#   Linux an ELF note.
# Every shipped target also joins the target shipped_files.
include_guard(GLOBAL)

set(SHIPPED_FILE_DIR "${CMAKE_CURRENT_LIST_DIR}/shipped_file")
set(SHIPPED_FILE_COLLECTION "${CMAKE_CURRENT_LIST_DIR}/../collection.json")

# "2.0" or "V1.1.2" -> "2,0,0,0" and "1,1,2,0", the resource's four words.
function(_shipped_file_version_words version out)
  string(REPLACE "." ";" words "${version}")
  list(LENGTH words count)
  while(count LESS 4)
    list(APPEND words 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(SUBLIST words 0 4 words)
  string(JOIN "," joined ${words})
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# The module's own version: the first number such as 2.0 or 1.1.2 in the
# first two lines of the about text (kAbout) among the target's sources.
function(_shipped_file_module_version target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|h)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}")
    file(READ "${source}" text)
    if(text MATCHES "kAbout =[ \n]*(\"[^\n]*\n[ ]*\"[^\n]*)")
      if(CMAKE_MATCH_1 MATCHES "([0-9]+(\\.[0-9]+)+)")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The project's own libraries a shipped file is made of (its framework, the
# platform layer's objects, the libraries they link) get the file's debug
# information too, once each: called at the end of the configure, when
# every library has been linked.
function(_shipped_file_debug_info target)
  get_property(debug_options GLOBAL PROPERTY SHIPPED_FILE_DEBUG_OPTIONS)
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending part)
    if(NOT TARGET "${part}")
      continue()
    endif()
    get_target_property(aliased ${part} ALIASED_TARGET)
    if(aliased)
      set(part ${aliased})
    endif()
    if(part IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${part})
    get_target_property(imported ${part} IMPORTED)
    get_target_property(type ${part} TYPE)
    if(imported OR type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(done ${part} SHIPPED_FILE_DEBUG_INFO)
    if(NOT part STREQUAL target AND NOT done)
      target_compile_options(${part} PRIVATE ${debug_options})
      set_property(TARGET ${part} PROPERTY SHIPPED_FILE_DEBUG_INFO TRUE)
    endif()
    get_target_property(libraries ${part} LINK_LIBRARIES)
    get_target_property(sources ${part} SOURCES)
    foreach(item ${libraries})
      list(APPEND pending "${item}")
    endforeach()
    foreach(source ${sources})
      if(source MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
        list(APPEND pending "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endwhile()
endfunction()

function(shipped_file target)
  if(NOT EXISTS "${SHIPPED_FILE_COLLECTION}")
    return()  # the installed kit, building a module developer's plug-in
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  get_target_property(suffix ${target} SUFFIX)
  set(file "${name}${suffix}")
  file(READ "${SHIPPED_FILE_COLLECTION}" collection)
  string(JSON description ERROR_VARIABLE not_listed GET "${collection}" files "${file}")
  if(not_listed)
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${SHIPPED_FILE_COLLECTION}")
  string(JSON collection_name GET "${collection}" name)
  string(JSON collection_version GET "${collection}" version)
  set(module_name "${name}")
  _shipped_file_module_version(${target} module_version)
  if(module_version STREQUAL "")
    message(WARNING "${file}: its about text (kAbout) names no version such as 2.0 in its first two lines; "
                    "the file version falls back to the collection's")
    set(module_version "${collection_version}")
  endif()

  # Debug information names the sources under /se-modules wherever they
  # were built (gdb: set substitute-path /se-modules <source folder>).
  set_property(GLOBAL PROPERTY SHIPPED_FILE_DEBUG_OPTIONS -g
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=/${collection_name}"
    "-ffile-prefix-map=${CMAKE_BINARY_DIR}=/${collection_name}/build")
  get_property(debug_options GLOBAL PROPERTY SHIPPED_FILE_DEBUG_OPTIONS)
  target_compile_options(${target} PRIVATE ${debug_options})
  # A deferred call's arguments are read when it runs: the target's name
  # goes in as text now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _shipped_file_debug_info [[${target}]])")
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_shipped")
  if(WIN32)
    string(SHA256 hash "${file}")
    string(SUBSTRING "${hash}" 0 3 slot)
    math(EXPR base "0x62000000 + ((0x${slot} % 0xC00) << 16)" OUTPUT_FORMAT HEXADECIMAL)
    target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp "-Wl,--image-base=${base}")
    _shipped_file_version_words("${module_version}" module_version_words)
    _shipped_file_version_words("${collection_version}" collection_version_words)
    configure_file("${SHIPPED_FILE_DIR}/version.rc.in" "${generated}/version.rc" @ONLY)
    add_custom_command(OUTPUT "${generated}/version.o"
      COMMAND ${CMAKE_RC_COMPILER} --input-format=rc --output-format=coff
              -i "${generated}/version.rc" -o "${generated}/version.o"
      DEPENDS "${generated}/version.rc" VERBATIM)
    target_sources(${target} PRIVATE "${generated}/version.o")
  else()
    configure_file("${SHIPPED_FILE_DIR}/collection_note.cpp.in" "${generated}/collection_note.cpp" @ONLY)
    target_sources(${target} PRIVATE "${generated}/collection_note.cpp")
  endif()

  # objcopy writes a PE file's time stamp anew, the current time unless
  # SOURCE_DATE_EPOCH says otherwise: 0, as the linker left it.
  set(symbols "${CMAKE_BINARY_DIR}/symbols")
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${symbols}"
    COMMAND ${objcopy} --only-keep-debug "$<TARGET_FILE:${target}>" "${symbols}/${file}.debug"
    COMMAND ${objcopy} --strip-all "--add-gnu-debuglink=${symbols}/${file}.debug" "$<TARGET_FILE:${target}>"
    VERBATIM)

  if(NOT TARGET shipped_files)
    add_custom_target(shipped_files)
  endif()
  add_dependencies(shipped_files ${target})
endfunction()

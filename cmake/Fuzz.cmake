# libFuzzer targets. The main build uses g++, so the fuzz targets compile
# their sources with clang's fuzzing runtime when clang is installed; each
# runs for a few seconds under CTest (see README.md for longer runs).
#
# Every source is compiled for fuzzing once, however many targets list it,
# through the compiler cache: a source's flags are those of its folder
# (plexar_fuzz_flags), never of the target that lists it. The objects are
# made by plexar_fuzz_build, called once after every folder has declared
# its targets. As in the main build, sources compile in unity batches (a
# source marked SKIP_UNITY_BUILD_INCLUSION by its library compiles alone):
# a batch holds sources of one folder that the same targets list, so a
# target that links one of them lists all of them.
option(PLEXAR_FUZZ "Build the fuzz targets with clang when available" ON)

set(PLEXAR_FUZZ_USABLE FALSE)
if(PLEXAR_FUZZ)
  find_program(PLEXAR_CLANGXX NAMES clang++ clang++-14)
  if(PLEXAR_CLANGXX)
    set(probe ${CMAKE_BINARY_DIR}/fuzz-probe.cpp)
    file(WRITE ${probe}
         "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n")
    execute_process(
      COMMAND ${PLEXAR_CLANGXX} -fsanitize=fuzzer,address ${probe} -o ${probe}.out
      RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
    if(probe_result EQUAL 0)
      set(PLEXAR_FUZZ_USABLE TRUE)
    endif()
  endif()
  if(PLEXAR_FUZZ_USABLE)
    message(STATUS "Fuzz targets: built with ${PLEXAR_CLANGXX}")
  else()
    message(STATUS "Fuzz targets: SKIPPED (clang++ with libFuzzer not found; install clang and libclang-rt-dev)")
  endif()
endif()

# plexar_fuzz_flags(<compile flags...>)
#
# The flags every fuzzing compile of a source of the current folder (and
# the folders below it that name none of their own) gets, as the folder's
# library is built in the main build (for example -DXML_UNICODE).
function(plexar_fuzz_flags)
  if(NOT PLEXAR_FUZZ_USABLE)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY PLEXAR_FUZZ_FLAG_FOLDERS ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY "PLEXAR_FUZZ_FLAGS ${CMAKE_CURRENT_SOURCE_DIR}" ${ARGN})
endfunction()

# plexar_fuzzer(<name> MAIN <source> [SOURCES <sources...>] [ARCHIVE <sources...>]
#               [ALONE <sources...>] [LIBS <link flags...>] [SEEDS <folders...>])
#
# Builds <name> in the current binary folder and adds the CTest test <name>,
# which fuzzes for five seconds from the seeds it finds at run time. A seed
# folder is a folder under ../shared/corpus, or an absolute path (such as a
# folder of testdata/). New inputs go to a folder of the build; the seed
# folders only seed. Every source but MAIN goes into a static library of the
# target, so the linker takes only what the target reaches. SOURCES and
# ARCHIVE both compile in batches, and one source reached brings its batch:
# each source of a batch must link with the target's LIBS and the rest it
# lists. ALONE lists sources the target may never reach and leaves out (or
# stands in for) what they would need: each is an object of its own.
function(plexar_fuzzer name)
  if(NOT PLEXAR_FUZZ_USABLE)
    return()
  endif()
  cmake_parse_arguments(ARG "" "MAIN" "SOURCES;ARCHIVE;ALONE;LIBS;SEEDS;DEFINES;FLAGS" ${ARGN})
  if(ARG_DEFINES OR ARG_FLAGS OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "plexar_fuzzer(${name}): compile flags belong to the sources' folder "
                        "(plexar_fuzz_flags), so that each source is compiled once")
  endif()
  set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set_property(GLOBAL APPEND PROPERTY PLEXAR_FUZZERS ${name})
  set_property(GLOBAL PROPERTY PLEXAR_FUZZER_${name}_OUTPUT ${fuzzer})
  set_property(GLOBAL PROPERTY PLEXAR_FUZZER_${name}_MAIN ${ARG_MAIN})
  set_property(GLOBAL PROPERTY PLEXAR_FUZZER_${name}_SOURCES ${ARG_SOURCES} ${ARG_ARCHIVE}
                                                        ${ARG_ALONE})
  set_property(GLOBAL PROPERTY PLEXAR_FUZZER_${name}_ALONE ${ARG_ALONE})
  set_property(GLOBAL PROPERTY PLEXAR_FUZZER_${name}_LIBS ${ARG_LIBS})

  set(seeds)
  foreach(seed IN LISTS ARG_SEEDS)
    if(IS_ABSOLUTE ${seed})
      list(APPEND seeds ${seed})
    else()
      list(APPEND seeds ${CMAKE_SOURCE_DIR}/../shared/corpus/${seed})
    endif()
  endforeach()
  add_test(NAME ${name}
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-fuzzer ${fuzzer} ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus ${seeds})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endfunction()

# The flags of a source's folder: those of the deepest folder above it that
# names any.
function(plexar_fuzz_source_flags src out)
  get_property(folders GLOBAL PROPERTY PLEXAR_FUZZ_FLAG_FOLDERS)
  set(best "")
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${src}" 0 ${length} head)
    string(LENGTH "${best}" best_length)
    if(head STREQUAL "${folder}/" AND length GREATER best_length)
      set(best ${folder})
    endif()
  endforeach()
  set(flags)
  if(best)
    get_property(flags GLOBAL PROPERTY "PLEXAR_FUZZ_FLAGS ${best}")
  endif()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

set(PLEXAR_FUZZ_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of the fuzz targets' compiles")

# Makes the rules of every declared fuzz target: one object per batch of
# sources (shared by the targets that list them), an archive and a link per
# target.
function(plexar_fuzz_build)
  if(NOT PLEXAR_FUZZ_USABLE)
    return()
  endif()
  # Line tables are all a sanitizer's report needs.
  set(base_flags -std=c++20 -O1 -gline-tables-only -fno-omit-frame-pointer
      -fsanitize=address,undefined -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR})
  set(objects_dir ${CMAKE_BINARY_DIR}/fuzz-objects)
  set(link_flags)
  if(PLEXAR_LINKER)
    set(link_flags -fuse-ld=${PLEXAR_LINKER})
  endif()

  # The standard headers most sources read, precompiled once for every
  # fuzzing compile (without a time stamp, so the compiler cache keeps it).
  # The headers' text goes into the file: one the cache hands to another
  # checkout must not need the header it was made from.
  set(pch_header ${objects_dir}/standard.h)
  set(pch ${pch_header}.pch)
  set(pch_text "")
  foreach(header algorithm atomic cstdint cstring filesystem functional map memory mutex set
                 sstream string string_view vector)
    string(APPEND pch_text "#include <${header}>\n")
  endforeach()
  file(WRITE ${pch_header}.new "${pch_text}")
  file(COPY_FILE ${pch_header}.new ${pch_header} ONLY_IF_DIFFERENT)
  add_custom_command(
    OUTPUT ${pch}
    COMMAND ${PLEXAR_COMPILER_LAUNCHER} ${PLEXAR_CLANGXX} ${base_flags} -fsanitize=fuzzer-no-link
            -Xclang -fno-pch-timestamp -Xclang -fmodules-embed-all-files -x c++-header
            ${pch_header} -o ${pch}
    DEPENDS ${pch_header}
    COMMENT "Precompiling the standard headers for fuzzing"
    VERBATIM)

  # Which targets list each source (the mains aside), and which sources a
  # target listed one by one.
  get_property(fuzzers GLOBAL PROPERTY PLEXAR_FUZZERS)
  set(all_sources)
  set(listed_alone)
  foreach(name IN LISTS fuzzers)
    get_property(sources GLOBAL PROPERTY PLEXAR_FUZZER_${name}_SOURCES)
    get_property(alone_sources GLOBAL PROPERTY PLEXAR_FUZZER_${name}_ALONE)
    list(REMOVE_DUPLICATES sources)
    foreach(src IN LISTS sources)
      set_property(GLOBAL APPEND PROPERTY "PLEXAR_FUZZ_USERS ${src}" ${name})
    endforeach()
    list(APPEND all_sources ${sources})
    list(APPEND listed_alone ${alone_sources})
  endforeach()
  list(REMOVE_DUPLICATES all_sources)
  list(SORT all_sources)

  # Sources of one folder that the same targets list share batches; one a
  # target lists ALONE, or its library compiles alone, compiles alone.
  set(groups)
  set(alone)
  foreach(src IN LISTS all_sources)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    string(REGEX REPLACE "/.*" "" library ${rel})
    get_source_file_property(skip ${src} DIRECTORY ${CMAKE_SOURCE_DIR}/${library}
                             SKIP_UNITY_BUILD_INCLUSION)
    if(skip OR src IN_LIST listed_alone)
      list(APPEND alone ${src})
      continue()
    endif()
    get_filename_component(dir ${rel} DIRECTORY)
    get_property(users GLOBAL PROPERTY "PLEXAR_FUZZ_USERS ${src}")
    string(MD5 key "${dir}|${users}")
    string(SUBSTRING ${key} 0 10 key)
    string(MAKE_C_IDENTIFIER "${dir}" dir_id)
    set(group ${dir_id}_${key})
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
    endif()
    set_property(GLOBAL APPEND PROPERTY "PLEXAR_FUZZ_GROUP ${group}" ${src})
  endforeach()

  # compile(<object> <source compiled> <a source of the folder> <what>)
  macro(plexar_fuzz_compile obj compiled folder_source what)
    plexar_fuzz_source_flags(${folder_source} folder_flags)
    get_filename_component(obj_dir ${obj} DIRECTORY)
    file(MAKE_DIRECTORY ${obj_dir})
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${PLEXAR_COMPILER_LAUNCHER} ${PLEXAR_CLANGXX} ${base_flags} ${folder_flags}
              -fsanitize=fuzzer-no-link -include-pch ${pch} -MD -MF ${obj}.d -c ${compiled} -o ${obj}
      DEPENDS ${compiled} ${pch}
      DEPFILE ${obj}.d
      COMMENT "Compiling ${what} for fuzzing"
      VERBATIM)
  endmacro()

  foreach(src IN LISTS alone)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    set(obj ${objects_dir}/${rel}.o)
    plexar_fuzz_compile(${obj} ${src} ${src} ${rel})
    set_property(GLOBAL PROPERTY "PLEXAR_FUZZ_OBJECT ${src}" ${obj})
  endforeach()
  foreach(group IN LISTS groups)
    get_property(members GLOBAL PROPERTY "PLEXAR_FUZZ_GROUP ${group}")
    list(LENGTH members count)
    set(batch 0)
    set(first 0)
    while(first LESS count)
      set(text "/* generated by CMake: sources compiled together for fuzzing */\n")
      set(batch_members)
      set(index ${first})
      math(EXPR end "${first} + ${PLEXAR_FUZZ_UNITY_BATCH_SIZE}")
      while(index LESS end AND index LESS count)
        list(GET members ${index} src)
        list(APPEND batch_members ${src})
        # Named from the root, so that another checkout's batch is the same
        # text and the compiler cache serves it.
        file(RELATIVE_PATH src_rel ${CMAKE_SOURCE_DIR} ${src})
        string(MD5 unique "${src_rel}")
        string(APPEND text "#undef PLEXAR_UNITY_ID\n#define PLEXAR_UNITY_ID fuzz_${unique}\n"
                           "#include \"${src_rel}\"\n")
        math(EXPR index "${index} + 1")
      endwhile()
      set(unity ${objects_dir}/unity/${group}_${batch}.cpp)
      file(WRITE ${unity}.new "${text}")
      file(COPY_FILE ${unity}.new ${unity} ONLY_IF_DIFFERENT)
      list(GET batch_members 0 head)
      file(RELATIVE_PATH head_rel ${CMAKE_SOURCE_DIR} ${head})
      get_filename_component(head_dir ${head_rel} DIRECTORY)
      list(LENGTH batch_members batch_count)
      plexar_fuzz_compile(${unity}.o ${unity} ${head} "${batch_count} sources of ${head_dir}")
      foreach(src IN LISTS batch_members)
        set_property(GLOBAL PROPERTY "PLEXAR_FUZZ_OBJECT ${src}" ${unity}.o)
      endforeach()
      math(EXPR batch "${batch} + 1")
      set(first ${index})
    endwhile()
  endforeach()

  foreach(name IN LISTS fuzzers)
    get_property(fuzzer GLOBAL PROPERTY PLEXAR_FUZZER_${name}_OUTPUT)
    get_property(main GLOBAL PROPERTY PLEXAR_FUZZER_${name}_MAIN)
    get_property(sources GLOBAL PROPERTY PLEXAR_FUZZER_${name}_SOURCES)
    get_property(libs GLOBAL PROPERTY PLEXAR_FUZZER_${name}_LIBS)
    file(RELATIVE_PATH main_rel ${CMAKE_SOURCE_DIR} ${main})
    set(main_object ${objects_dir}/${main_rel}.o)
    # A main two targets share is compiled once.
    get_property(made GLOBAL PROPERTY "PLEXAR_FUZZ_OBJECT ${main}" SET)
    if(NOT made)
      plexar_fuzz_compile(${main_object} ${main} ${main} ${main_rel})
      set_property(GLOBAL PROPERTY "PLEXAR_FUZZ_OBJECT ${main}" ${main_object})
    endif()
    set(objects)
    foreach(src IN LISTS sources)
      get_property(obj GLOBAL PROPERTY "PLEXAR_FUZZ_OBJECT ${src}")
      list(APPEND objects ${obj})
    endforeach()
    list(REMOVE_DUPLICATES objects)
    # The sources go into an archive, so only what the target reaches is
    # linked and a source may use services the target never calls.
    set(archive ${fuzzer}-objects/lib${name}.a)
    add_custom_command(
      OUTPUT ${archive}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${fuzzer}-objects
      COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
      COMMAND ${CMAKE_AR} qcs ${archive} ${objects}
      DEPENDS ${objects}
      COMMENT "Archiving the sources of ${name}"
      VERBATIM)
    add_custom_command(
      OUTPUT ${fuzzer}
      COMMAND ${PLEXAR_CLANGXX} ${base_flags} ${link_flags} -fsanitize=fuzzer ${main_object}
              ${archive} ${libs} -o ${fuzzer}
      DEPENDS ${main_object} ${archive}
      COMMENT "Linking ${name}"
      VERBATIM)
    add_custom_target(${name}_target ALL DEPENDS ${fuzzer})
  endforeach()
endfunction()

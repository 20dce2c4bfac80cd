# libFuzzer targets. The main build uses g++, so the fuzz targets compile
# their sources with clang's fuzzing runtime when clang is installed; each
# runs for a few seconds under CTest (see README.md for longer runs).
#
# Every source is compiled for fuzzing once, however many targets list it,
# through the compiler cache: a source's flags are those of its folder
# (plexar_fuzz_flags), never of the target that lists it. The objects are
# made by plexar_fuzz_build, called once after every folder has declared
# its targets.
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

# plexar_fuzzer(<name> MAIN <source> SOURCES <sources...> [ARCHIVE <sources...>]
#               [LIBS <link flags...>] [SEEDS <folders...>])
#
# Builds <name> in the current binary folder and adds the CTest test <name>,
# which fuzzes for five seconds from the seeds it finds at run time. A seed
# folder is a folder under ../shared/corpus, or an absolute path (such as a
# folder of testdata/). New inputs go to a folder of the build; the seed
# folders only seed. SOURCES and ARCHIVE are alike: every source but MAIN
# goes into a static library of the target, so whole libraries can be listed
# and the linker takes only what the target reaches.
function(plexar_fuzzer name)
  if(NOT PLEXAR_FUZZ_USABLE)
    return()
  endif()
  cmake_parse_arguments(ARG "" "MAIN" "SOURCES;ARCHIVE;LIBS;SEEDS;DEFINES;FLAGS" ${ARGN})
  if(ARG_DEFINES OR ARG_FLAGS OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "plexar_fuzzer(${name}): compile flags belong to the sources' folder "
                        "(plexar_fuzz_flags), so that each source is compiled once")
  endif()
  set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set_property(GLOBAL APPEND PROPERTY PLEXAR_FUZZERS ${name})
  set_property(GLOBAL PROPERTY PLEXAR_FUZZER_${name}_OUTPUT ${fuzzer})
  set_property(GLOBAL PROPERTY PLEXAR_FUZZER_${name}_MAIN ${ARG_MAIN})
  set_property(GLOBAL PROPERTY PLEXAR_FUZZER_${name}_SOURCES ${ARG_SOURCES} ${ARG_ARCHIVE})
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

# Makes the rules of every declared fuzz target: one object per source
# (shared by the targets that list it), an archive and a link per target.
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
  get_property(fuzzers GLOBAL PROPERTY PLEXAR_FUZZERS)
  foreach(name IN LISTS fuzzers)
    get_property(fuzzer GLOBAL PROPERTY PLEXAR_FUZZER_${name}_OUTPUT)
    get_property(main GLOBAL PROPERTY PLEXAR_FUZZER_${name}_MAIN)
    get_property(sources GLOBAL PROPERTY PLEXAR_FUZZER_${name}_SOURCES)
    get_property(libs GLOBAL PROPERTY PLEXAR_FUZZER_${name}_LIBS)
    list(REMOVE_DUPLICATES sources)
    set(objects)
    set(main_object)
    foreach(src IN LISTS sources main)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
      set(obj ${objects_dir}/${rel}.o)
      get_property(made GLOBAL PROPERTY "PLEXAR_FUZZ_OBJECT ${rel}" SET)
      if(NOT made)
        set_property(GLOBAL PROPERTY "PLEXAR_FUZZ_OBJECT ${rel}" TRUE)
        plexar_fuzz_source_flags(${src} folder_flags)
        get_filename_component(obj_dir ${obj} DIRECTORY)
        file(MAKE_DIRECTORY ${obj_dir})
        add_custom_command(
          OUTPUT ${obj}
          COMMAND ${PLEXAR_COMPILER_LAUNCHER} ${PLEXAR_CLANGXX} ${base_flags} ${folder_flags}
                  -fsanitize=fuzzer-no-link -include-pch ${pch} -MD -MF ${obj}.d -c ${src} -o ${obj}
          DEPENDS ${src} ${pch}
          DEPFILE ${obj}.d
          COMMENT "Compiling ${rel} for fuzzing"
          VERBATIM)
      endif()
      if(src STREQUAL main)
        set(main_object ${obj})
      else()
        list(APPEND objects ${obj})
      endif()
    endforeach()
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

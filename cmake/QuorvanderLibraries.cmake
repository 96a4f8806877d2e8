# The libraries of the programs: one per folder of src/, each with its own
# sources and the folders it depends on. A library's headers are reached as
# "folder/name.h" through the one include root src/, so the compiler finds
# any folder's headers; tests/tools/library_includes_test.py checks that
# every #include of a folder's header is covered by a declared dependency
# here, and that the dependencies have no cycle.
#
#   quorvander_library(NAME SOURCES file.cpp... [PUBLIC lib...] [PRIVATE lib...])
#
# makes quorvander_NAME of src/NAME/file.cpp...; a dependency on another
# folder is named by the folder (store), anything else as CMake names it
# (Threads::Threads). PUBLIC: the library's own headers include it.
# QUORVANDER_LIBRARIES lists the libraries made, in order.
get_filename_component(QUORVANDER_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
set(QUORVANDER_LIBRARIES "")

function(quorvander_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE")
  list(TRANSFORM arg_SOURCES PREPEND ${QUORVANDER_ROOT}/src/${name}/)
  set(target quorvander_${name})
  add_library(${target} STATIC ${arg_SOURCES})
  target_include_directories(${target} PUBLIC ${QUORVANDER_ROOT}/src)
  target_compile_definitions(${target} PUBLIC _FILE_OFFSET_BITS=64)
  foreach(scope PUBLIC PRIVATE)
    foreach(dependency ${arg_${scope}})
      if(IS_DIRECTORY ${QUORVANDER_ROOT}/src/${dependency})
        set(dependency quorvander_${dependency})
      endif()
      target_link_libraries(${target} ${scope} ${dependency})
    endforeach()
  endforeach()
  set(QUORVANDER_LIBRARIES ${QUORVANDER_LIBRARIES} ${target} PARENT_SCOPE)
endfunction()

quorvander_library(port
  SOURCES arguments.cpp files.cpp interrupts.cpp log_file.cpp pages.cpp processors.cpp replacement.cpp
          shown_name.cpp wide_path.cpp
  PRIVATE Threads::Threads)
if(WIN32)
  # CommandLineToArgvW: the parameters as the wide command line has them;
  # NtQueryInformationFile: a file's number without a look at its volume.
  target_link_libraries(quorvander_port PRIVATE shell32 ntdll advapi32)
endif()
quorvander_library(numtext SOURCES line_text.cpp numtext.cpp)
quorvander_library(store SOURCES arena.cpp bst.cpp btree.cpp store_batch.cpp PUBLIC port)
quorvander_library(report
  SOURCES flush.cpp forest_stats.cpp log_record.cpp memory_report.cpp run_report.cpp
  PUBLIC store port
  PRIVATE numtext)
quorvander_library(scan
  SOURCES block_reader.cpp progress.cpp scan.cpp
  PUBLIC store port
  PRIVATE numtext)
quorvander_library(sort
  SOURCES mkqsort.cpp sortphase.cpp wordlist_loader.cpp
  PUBLIC report store port
  PRIVATE numtext)
quorvander_library(pipeline
  SOURCES console_flusher.cpp parallel_release.cpp phases.cpp pipeline.cpp reader.cpp sequencer.cpp stages.cpp
  PUBLIC scan sort report store Threads::Threads
  PRIVATE port)
# The command line and the advice of Quorvander; its main() is the program's.
quorvander_library(driver
  SOURCES advice.cpp cli.cpp failure_report.cpp scan_step.cpp
  PUBLIC report scan store
  PRIVATE pipeline numtext port)
# The merge of word lists: it shares nothing with Quorvander but the format
# of the list and the opening of files by path.
quorvander_library(merge SOURCES merge.cpp PRIVATE port)

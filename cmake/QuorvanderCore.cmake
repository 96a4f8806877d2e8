# The program's library: every source under src/ but main and the merge
# tool's folder. The program, the unit tests, the fuzz harnesses and the
# benchmarks all link it.
get_filename_component(QUORVANDER_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
file(GLOB QUORVANDER_CORE_SOURCES CONFIGURE_DEPENDS ${QUORVANDER_ROOT}/src/*/*.cpp)
list(REMOVE_ITEM QUORVANDER_CORE_SOURCES ${QUORVANDER_ROOT}/src/driver/main.cpp)
list(FILTER QUORVANDER_CORE_SOURCES EXCLUDE REGEX "/src/merge/")
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
add_library(quorvander_core STATIC ${QUORVANDER_CORE_SOURCES})
target_include_directories(quorvander_core PUBLIC ${QUORVANDER_ROOT}/src)
target_compile_definitions(quorvander_core PUBLIC _FILE_OFFSET_BITS=64)
target_link_libraries(quorvander_core PUBLIC Threads::Threads)
if(WIN32)
  # CommandLineToArgvW: the parameters as the wide command line has them.
  target_link_libraries(quorvander_core PUBLIC shell32)
endif()

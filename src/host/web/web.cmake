# The web page: the program, the machine and the browser host compiled with
# emscripten into build/web/ (index.html, page.js, rows.js, page.css,
# torbanix.js and .wasm), and the kernel alone for the page's Web Workers
# (row_worker.js, torbanix-rows.js and .wasm); nothing is fetched from
# anywhere else at run time. Included by the top-level CMakeLists.txt when the
# toolchain is emscripten.
#
# No libpng and no threads here: the page records nothing and has no render
# command; its workers are plain Web Workers with a kernel each
# (src/web_rows/), which need no shared memory.

file(GLOB TORBANIX_WEB_SOURCES CONFIGURE_DEPENDS
  src/app/*.cpp src/cli/*.cpp src/fractal/*.cpp src/video/*.cpp src/schemes/*.cpp
  src/screens/*.cpp src/export/*.cpp src/pc/*.cpp src/sys/*.cpp
  src/host/common/*.cpp src/host/web/*.cpp src/web_rows/*.cpp src/main_web.cpp)
# The x87 kernel needs the 80-bit long double, which the browser lacks.
list(FILTER TORBANIX_WEB_SOURCES EXCLUDE REGEX "/fractal/kernel_x87[^/]*$")
# Pictures as PNG are for recordings and the render command, not the page;
# the loaders of the window host's and the terminal sound's modules are theirs;
# the page's rows come from its workers (src/web_rows/), not from threads; the
# workers' kernel is a program of its own (below).
list(FILTER TORBANIX_WEB_SOURCES EXCLUDE REGEX
     "/sys/png_writer\\.cpp$|/host/common/(window|sound)_module\\.cpp$|/host/common/module_loader\\.cpp$")
list(FILTER TORBANIX_WEB_SOURCES EXCLUDE REGEX "/web_rows/row_worker\\.cpp$")

set(TORBANIX_WEB_DIR ${PROJECT_SOURCE_DIR}/src/host/web)
# The portable kernel's WebAssembly SIMD tier (kernel_portable_wasm.hpp);
# OFF builds the scalar kernel only, to measure one against the other.
option(TORBANIX_WEB_SIMD "Build the page with WebAssembly SIMD" ON)
if(TORBANIX_WEB_SIMD)
  add_compile_options(-msimd128)
endif()
set_source_files_properties(src/cli/version.cpp PROPERTIES
  COMPILE_DEFINITIONS "TORBANIX_VERSION=\"${PROJECT_VERSION}\"")

add_executable(torbanix ${TORBANIX_WEB_SOURCES})
target_include_directories(torbanix PRIVATE src)
set_target_properties(torbanix PROPERTIES SUFFIX ".js")
# C++ exceptions carry the program's exits (ProgramExit); Asyncify lets its
# waits and key reads yield to the browser.
target_compile_options(torbanix PRIVATE -fexceptions)
# Only the portable kernel exists here.
target_compile_definitions(torbanix PRIVATE TORBANIX_HAVE_X87_KERNEL=0)
target_link_options(torbanix PRIVATE
  -fexceptions
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=['FS']
  -sFORCE_FILESYSTEM=1
  -lidbfs.js)

# The kernel of the page's workers: torbanix-rows.js (a factory,
# TorbanixRows, for page/row_worker.js) and torbanix-rows.wasm.
file(GLOB TORBANIX_ROWS_SOURCES CONFIGURE_DEPENDS src/fractal/kernel*.cpp)
list(FILTER TORBANIX_ROWS_SOURCES EXCLUDE REGEX "/fractal/kernel_x87[^/]*$")
add_executable(torbanix_rows ${TORBANIX_ROWS_SOURCES} src/web_rows/row_worker.cpp)
target_include_directories(torbanix_rows PRIVATE src)
set_target_properties(torbanix_rows PROPERTIES OUTPUT_NAME torbanix-rows SUFFIX ".js")
target_compile_definitions(torbanix_rows PRIVATE TORBANIX_HAVE_X87_KERNEL=0)
target_link_options(torbanix_rows PRIVATE
  -sMODULARIZE=1
  -sEXPORT_NAME=TorbanixRows
  -sENVIRONMENT=worker
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=['cwrap','HEAP16']
  -sEXPORTED_FUNCTIONS=['_row_worker_row'])

# The explorer's page (explore.html): its exact arithmetic and colours,
# torbanix-explore.js and .wasm (src/explore/web/), beside the same row
# workers. Built from the program's sources, of which the linker keeps only
# what the explorer uses.
set(TORBANIX_EXPLORE_WEB_SOURCES ${TORBANIX_WEB_SOURCES} src/explore/view.cpp src/render/scheme_colours.cpp
    src/explore/web/explore_wasm.cpp)
list(FILTER TORBANIX_EXPLORE_WEB_SOURCES EXCLUDE REGEX "/main_web\\.cpp$|/host/web/|/web_rows/")
add_executable(torbanix_explore ${TORBANIX_EXPLORE_WEB_SOURCES})
target_include_directories(torbanix_explore PRIVATE src)
set_target_properties(torbanix_explore PROPERTIES OUTPUT_NAME torbanix-explore SUFFIX ".js")
target_compile_definitions(torbanix_explore PRIVATE TORBANIX_HAVE_X87_KERNEL=0)
target_compile_options(torbanix_explore PRIVATE -fexceptions)
target_link_options(torbanix_explore PRIVATE
  -fexceptions
  -sMODULARIZE=1
  -sEXPORT_NAME=TorbanixExplore
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=['cwrap','HEAPU8','HEAP16','HEAPF64','UTF8ToString']
  -sEXPORTED_FUNCTIONS=['_malloc','_free','_explore_numbers','_explore_keep_inside','_explore_limit_text','_explore_drawn','_explore_colours_alone','_explore_colour_picture','_explore_decimal'])
set(TORBANIX_EXPLORE_PAGE_FILES explore.html explore.js explore_png.js)
# The stress cases of the page's kernel in node (tests/stress/tests.cmake
# compares its results with MPFR and the x87).
if(TORBANIX_WEB_SIMD)
  add_executable(kernel_stress_web ${TORBANIX_ROWS_SOURCES}
                 ${PROJECT_SOURCE_DIR}/tests/stress/kernel_stress_web.cpp)
  target_include_directories(kernel_stress_web PRIVATE src tests)
  target_compile_definitions(kernel_stress_web PRIVATE TORBANIX_HAVE_X87_KERNEL=0)
  set_target_properties(kernel_stress_web PROPERTIES SUFFIX ".js")
  target_link_options(kernel_stress_web PRIVATE
    -sENVIRONMENT=node
    -sNODERAWFS=1
    -sWASM_ASYNC_COMPILATION=0
    -sEXIT_RUNTIME=1
    -sALLOW_MEMORY_GROWTH=1)
endif()

# The page's own files beside the program.
set(TORBANIX_PAGE_FILES)
foreach(page_file index.html page.js rows.js row_worker.js page.css ${TORBANIX_EXPLORE_PAGE_FILES})
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${page_file}
    COMMAND ${CMAKE_COMMAND} -E copy ${TORBANIX_WEB_DIR}/page/${page_file}
            ${CMAKE_CURRENT_BINARY_DIR}/${page_file}
    DEPENDS ${TORBANIX_WEB_DIR}/page/${page_file})
  list(APPEND TORBANIX_PAGE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${page_file})
endforeach()
add_custom_target(torbanix_page ALL DEPENDS ${TORBANIX_PAGE_FILES})

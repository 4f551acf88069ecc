# The portable kernel's vector tiers one expression at a time
# (portable_ops.hpp), for the unit tests and the stress command.
if(NOT TARGET torbanix_portable_ops)
  set(PORTABLE_OPS_DIR ${CMAKE_CURRENT_LIST_DIR})
  add_library(torbanix_portable_ops STATIC ${PORTABLE_OPS_DIR}/portable_ops.cpp
              ${PORTABLE_OPS_DIR}/portable_batches_avx2.cpp
              ${PORTABLE_OPS_DIR}/portable_batches_avx512.cpp
              ${PORTABLE_OPS_DIR}/portable_batches_neon.cpp)
  if(TORBANIX_HAVE_AVX2_KERNEL)
    set_source_files_properties(${PORTABLE_OPS_DIR}/portable_batches_avx2.cpp
                                PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
    set_source_files_properties(${PORTABLE_OPS_DIR}/portable_batches_avx512.cpp
                                PROPERTIES COMPILE_OPTIONS "-mavx512f;-mfma")
  endif()
  target_include_directories(torbanix_portable_ops PUBLIC ${PORTABLE_OPS_DIR}/..)
  target_link_libraries(torbanix_portable_ops PUBLIC torbanix_core)
endif()

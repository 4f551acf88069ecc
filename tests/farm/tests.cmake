# Farms for real: the film split by a real Slurm cluster of one node (the
# daemons started and stopped by the test; it fails, saying why, where they
# cannot start), and the README's GNU parallel recipe run with Debian's
# parallel.
add_test(NAME farm_slurm_film
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/slurm_film_test.sh $<TARGET_FILE:torbanix>
                 ${PROJECT_SOURCE_DIR})
set_tests_properties(farm_slurm_film PROPERTIES LABELS farm TIMEOUT 300)
add_test(NAME farm_gnu_parallel
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/parallel_test.sh $<TARGET_FILE:torbanix>)
set_tests_properties(farm_gnu_parallel PROPERTIES LABELS farm TIMEOUT 300)
# The shards' benchmark, tiny, so that it keeps working (its figures come
# from the optimised build: bench/README.md).
add_test(NAME farm_bench_film_shards
         COMMAND bash ${PROJECT_SOURCE_DIR}/bench/film_shards.sh $<TARGET_FILE:torbanix> 4 8 32x24 32)
set_tests_properties(farm_bench_film_shards PROPERTIES LABELS farm TIMEOUT 300)

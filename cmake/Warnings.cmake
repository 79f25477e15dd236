# One interface target carries the warning flags; every target of ours links it.
add_library(sondavo_warnings INTERFACE)
target_compile_options(sondavo_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wno-missing-field-initializers>
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    $<$<CXX_COMPILER_ID:Clang>:-Wshadow-uncaptured-local>
    $<$<CXX_COMPILER_ID:MSVC>:/W4 /permissive->)

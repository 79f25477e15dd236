find_package(Qt6 6.2 REQUIRED COMPONENTS Core Gui Widgets Multimedia Test)
# The file manager is asked over D-Bus where Qt has it (not on Windows).
if(NOT WIN32)
    find_package(Qt6 QUIET OPTIONAL_COMPONENTS DBus)
endif()
find_package(PkgConfig REQUIRED)

# Codec libraries: linked privately by sondavo_codecs only.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbisenc vorbis vorbisfile ogg)
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
pkg_check_modules(LAME IMPORTED_TARGET lame)
if(NOT LAME_FOUND)
    # Older LAME packages ship no pkg-config file.
    find_path(LAME_INCLUDE_DIR lame/lame.h REQUIRED)
    find_library(LAME_LIBRARY mp3lame REQUIRED)
    add_library(PkgConfig::LAME INTERFACE IMPORTED)
    set_target_properties(PkgConfig::LAME PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${LAME_INCLUDE_DIR}"
        INTERFACE_LINK_LIBRARIES "${LAME_LIBRARY}")
endif()

if(BUILD_TESTING)
    find_package(GTest REQUIRED)
endif()
if(SONDAVO_BENCH)
    find_package(benchmark QUIET)
endif()

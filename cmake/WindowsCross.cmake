# The Windows x64 build, cross-compiled with MinGW-w64 by scripts/build-windows.sh.
#
# Debian's framework takes zlib, libpng and libjpeg from the system instead of its bundled
# copies, and links none of them on Windows: zlib comes from the MinGW sysroot, libpng and
# libjpeg from static builds in VELMORA_WINDOWS_PREFIX made by the build script.

find_library(VELMORA_WINDOWS_ZLIB NAMES libz.a REQUIRED)
find_library(VELMORA_WINDOWS_PNG NAMES libpng16.a libpng.a REQUIRED)
find_library(VELMORA_WINDOWS_JPEG NAMES libjpeg.a REQUIRED)
find_path(VELMORA_WINDOWS_IMAGE_INCLUDES NAMES png.h jpegint.h REQUIRED)

target_include_directories(juce_graphics INTERFACE
    ${CMAKE_CURRENT_LIST_DIR}/mingw        # ahead of libjpeg's own jpeglib.h
    ${VELMORA_WINDOWS_IMAGE_INCLUDES})
target_link_libraries(juce_graphics INTERFACE
    ${VELMORA_WINDOWS_PNG} ${VELMORA_WINDOWS_JPEG} ${VELMORA_WINDOWS_ZLIB})
# The framework's module support also asks for a bare "z"; with -static it is the same archive.
target_link_libraries(juce_core INTERFACE ${VELMORA_WINDOWS_ZLIB})

# Libraries that link the framework outside an app or plug-in target ask for its Linux image
# libraries by this name; on Windows they come with juce_graphics, so the name stands for nothing.
if(NOT TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    add_library(juce::pkgconfig_JUCE_IMG_LINUX_DEPS INTERFACE IMPORTED)
endif()

# FST's headers sit in the build machine's system include folder, which the cross compiler
# must not search as a whole: a copy of them alone is made reachable.
find_path(VELMORA_FST_INCLUDES pluginterfaces/fst/fst.h
    PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY ${VELMORA_FST_INCLUDES}/pluginterfaces/fst DESTINATION ${CMAKE_BINARY_DIR}/fst-include/pluginterfaces)
include_directories(AFTER SYSTEM ${CMAKE_BINARY_DIR}/fst-include)

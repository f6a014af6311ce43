# find_package(Kalmora CONFIG): the Kalmora door kit as the target Kalmora::kit, the
# static libkalmora with its headers (#include <kalmora/kalmora.h>, C++20). It links
# the system's ncursesw, libtelnet, zlib and libutil.
include("${CMAKE_CURRENT_LIST_DIR}/KalmoraTargets.cmake")

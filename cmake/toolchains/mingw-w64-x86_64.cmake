# Cross build for 64-bit Windows with Debian's mingw-w64. The posix-threads
# compilers are the ones Qt needs (std::thread, std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kvt_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kvt_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kvt_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kvt_mingw}-windres)
set(CMAKE_AR ${kvt_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${kvt_mingw}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${kvt_mingw}-strip CACHE FILEPATH "")

# Libraries and headers come from the target root only; programs (moc, rcc)
# from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${kvt_mingw} ${KVT_CROSS_QT_PREFIX})
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

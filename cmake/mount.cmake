# The mount's sources, in the host (src/host/mount: the service and its backends) and in the
# tool (src/tool/mount: the model that answers it), listed here once for every build.
#
# The mount needs FUSE 3 (Debian's libfuse3-dev, macFUSE on macOS), found with pkg-config;
# without it --mount says that this build cannot mount. Windows has no mount.
set(TARVOLIX_MOUNT OFF)
if(NOT WIN32)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(FUSE3 IMPORTED_TARGET fuse3)
  endif()
  if(FUSE3_FOUND)
    set(TARVOLIX_MOUNT ON)
  endif()
endif()

target_sources(tarvolix_tool PRIVATE src/tool/mount/messages.cpp)
if(TARVOLIX_MOUNT)
  target_sources(tarvolix_host PRIVATE
    src/host/mount/service.cpp
    src/host/mount/files_posix.cpp
    src/host/mount/fuse_serve.cpp
    src/host/mount/fuse_entries.cpp
    src/host/mount/fuse_attributes.cpp
  )
  # Storing in the kernel's cache speaks the Linux kernel's own protocol.
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_sources(tarvolix_host PRIVATE src/host/mount/cache_warming_linux.cpp)
  else()
    target_sources(tarvolix_host PRIVATE src/host/mount/cache_warming_unavailable.cpp)
  endif()
  find_package(Threads REQUIRED)
  target_link_libraries(tarvolix_host PUBLIC PkgConfig::FUSE3 Threads::Threads)
  target_sources(tarvolix_tool PRIVATE
    src/tool/mount/command.cpp
    src/tool/mount/image_cache.cpp
    src/tool/mount/index.cpp
    src/tool/mount/model.cpp
    src/tool/mount/names.cpp
    src/tool/mount/staging.cpp
  )
else()
  target_sources(tarvolix_host PRIVATE src/host/mount/no_backend.cpp)
  target_sources(tarvolix_tool PRIVATE src/tool/mount/command_unavailable.cpp)
endif()

# marksend_upload_libraries: libssh (SFTP) and libcurl (FTP, FTPS, and HTTP(S)
# for --check-url), one interface target for both systems. On Linux they come
# from Debian's packages (libssh-dev, libcurl4-openssl-dev); the Windows cross
# build takes the static builds under MARKSEND_WINDOWS_DEPS with the Windows
# libraries they call, so the programs still need no DLL beside them. A build
# on Windows without that prefix (MSYS2) finds them as on Linux.
# Whoever links the target gets MARKSEND_HAVE_LIBSSH and MARKSEND_HAVE_CURL
# for each library found; a build without one says it cannot do its part.
add_library(marksend_upload_libraries INTERFACE)

if(WIN32 AND MARKSEND_WINDOWS_DEPS)
  set(_upload_libs_dir "${MARKSEND_WINDOWS_DEPS}/lib")
  # Static libraries only, searched in the dependencies' prefix alone.
  foreach(_lib ssh mbedtls mbedx509 mbedcrypto curl z)
    find_library(MARKSEND_WINDOWS_${_lib}_LIBRARY NAMES lib${_lib}.a PATHS "${_upload_libs_dir}" NO_DEFAULT_PATH)
  endforeach()
  set(_ssh_parts ssh mbedtls mbedx509 mbedcrypto z)
  set(_curl_parts curl z)
  set(MARKSEND_UPLOAD_SSH_FOUND ON)
  foreach(_lib IN LISTS _ssh_parts)
    if(NOT MARKSEND_WINDOWS_${_lib}_LIBRARY)
      set(MARKSEND_UPLOAD_SSH_FOUND OFF)
    endif()
  endforeach()
  set(MARKSEND_UPLOAD_CURL_FOUND ON)
  foreach(_lib IN LISTS _curl_parts)
    if(NOT MARKSEND_WINDOWS_${_lib}_LIBRARY)
      set(MARKSEND_UPLOAD_CURL_FOUND OFF)
    endif()
  endforeach()
  target_include_directories(marksend_upload_libraries INTERFACE "${MARKSEND_WINDOWS_DEPS}/include")
  # In link order: a static library before those it calls.
  if(MARKSEND_UPLOAD_SSH_FOUND)
    target_link_libraries(marksend_upload_libraries INTERFACE ${MARKSEND_WINDOWS_ssh_LIBRARY}
      ${MARKSEND_WINDOWS_mbedtls_LIBRARY} ${MARKSEND_WINDOWS_mbedx509_LIBRARY}
      ${MARKSEND_WINDOWS_mbedcrypto_LIBRARY})
    target_compile_definitions(marksend_upload_libraries INTERFACE LIBSSH_STATIC MARKSEND_HAVE_LIBSSH)
  endif()
  if(MARKSEND_UPLOAD_CURL_FOUND)
    target_link_libraries(marksend_upload_libraries INTERFACE ${MARKSEND_WINDOWS_curl_LIBRARY})
    target_compile_definitions(marksend_upload_libraries INTERFACE CURL_STATICLIB MARKSEND_HAVE_CURL)
  endif()
  if(MARKSEND_UPLOAD_SSH_FOUND OR MARKSEND_UPLOAD_CURL_FOUND)
    # zlib and the Windows libraries (sockets, Schannel, the certificate
    # store, random numbers), all of them Windows' own DLLs.
    target_link_libraries(marksend_upload_libraries INTERFACE ${MARKSEND_WINDOWS_z_LIBRARY}
      ws2_32 crypt32 secur32 bcrypt iphlpapi advapi32 shell32 Threads::Threads)
  endif()
else()
  find_package(PkgConfig)
  if(PkgConfig_FOUND)
    pkg_check_modules(LIBSSH IMPORTED_TARGET libssh)
  endif()
  set(MARKSEND_UPLOAD_SSH_FOUND ${LIBSSH_FOUND})
  if(MARKSEND_UPLOAD_SSH_FOUND)
    target_link_libraries(marksend_upload_libraries INTERFACE PkgConfig::LIBSSH)
    target_compile_definitions(marksend_upload_libraries INTERFACE MARKSEND_HAVE_LIBSSH)
  endif()
  find_package(CURL)
  set(MARKSEND_UPLOAD_CURL_FOUND ${CURL_FOUND})
  if(MARKSEND_UPLOAD_CURL_FOUND)
    target_link_libraries(marksend_upload_libraries INTERFACE CURL::libcurl)
    target_compile_definitions(marksend_upload_libraries INTERFACE MARKSEND_HAVE_CURL)
  endif()
endif()

if(NOT MARKSEND_UPLOAD_SSH_FOUND)
  message(STATUS "libssh not found (Debian: libssh-dev): built without SFTP")
endif()
if(NOT MARKSEND_UPLOAD_CURL_FOUND)
  message(STATUS "libcurl not found (Debian: libcurl4-openssl-dev): built without FTP(S) and --check-url")
endif()

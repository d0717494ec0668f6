# SPDX-License-Identifier: GPL-3.0-or-later
# The project's version is the one place a release's number is written; the
# newest entry of debian/changelog, which gives the package its version, must
# carry the same, so that --version, the manual pages and the package agree.
#
# Included from CMakeLists.txt: checks ${PROJECT_SOURCE_DIR}/debian/changelog
# against PROJECT_VERSION. As a script, for the tests:
#   cmake -DCHANGELOG=FILE -DVERSION=X.Y.Z -P changelog_version.cmake

function(cd64_check_changelog_version changelog version)
  file(STRINGS ${changelog} first_line LIMIT_COUNT 1)
  if(NOT first_line MATCHES "^cd64 \\(([^)]+)\\) ")
    message(FATAL_ERROR "${changelog} does not begin with an entry \"cd64 (VERSION) ...\"")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL version)
    message(FATAL_ERROR
      "${changelog}'s newest entry is ${CMAKE_MATCH_1}, the project's version is ${version}: "
      "add an entry for ${version} that says what users see change")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  cd64_check_changelog_version(${CHANGELOG} ${VERSION})
else()
  cd64_check_changelog_version(${PROJECT_SOURCE_DIR}/debian/changelog ${PROJECT_VERSION})
  # A new entry is checked at the next build, as an edit of CMakeLists.txt is.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/debian/changelog)
endif()

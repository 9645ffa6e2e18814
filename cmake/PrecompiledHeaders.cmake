# Precompiled headers: the standard library, nlohmann/json, Qt and GoogleTest headers that nearly every
# file includes are compiled once per library, and once per group of test programs built with the
# same flags, instead of once per file. Off by default (ccache does not cache compilations that use
# them); scripts/test turns them on, which roughly halves the compile time of a clean build. A header a
# file forgets to include can hide behind them: the default build without them still finds that.
option(VERADON_PRECOMPILED_HEADERS "Precompile the common standard, JSON, Qt and GoogleTest headers" OFF)

set(VERADON_PCH_STANDARD
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstddef> <cstdint> <cstdlib> <cstring>
  <deque> <exception> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span>
  <sstream> <stdexcept> <stop_token> <string> <string_view> <system_error> <thread> <unordered_map>
  <unordered_set> <utility> <variant> <vector>)
set(VERADON_PCH_JSON <nlohmann/json.hpp>)
set(VERADON_PCH_QT
  <QtCore/QCoreApplication> <QtCore/QObject> <QtCore/QPointer> <QtCore/QString> <QtCore/QStringList>
  <QtCore/QTimer> <QtCore/QVariant> <QtCore/QVariantList> <QtCore/QVariantMap>)
set(VERADON_PCH_QUICK <QtGui/QGuiApplication> <QtQml/QQmlEngine> <QtQuick/QQuickItem> <QtQuick/QQuickWindow>)
set(VERADON_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

# GCC 12 reports its well-known false -Warray-bounds, -Wrestrict and -Wstringop-* warnings in inlined
# standard string code from a precompiled header, where it stays silent for the same headers read as
# text. Those warnings are left to the default build, which still treats them as errors.
function(veradon_quiet_precompiled_header_warnings target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE
      -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

# veradon_precompile_headers(<target> [QT] [QUICK] [TEST]): precompiles the standard and JSON headers
# for the target, with Qt's core (QT), Qt Quick's (QUICK) and GoogleTest's (TEST) headers when asked.
function(veradon_precompile_headers target)
  if(NOT VERADON_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(P "QT;QUICK;TEST" "" "" ${ARGN})
  set(headers ${VERADON_PCH_STANDARD} ${VERADON_PCH_JSON})
  if(P_QT OR P_QUICK)
    list(APPEND headers ${VERADON_PCH_QT})
  endif()
  if(P_QUICK)
    list(APPEND headers ${VERADON_PCH_QUICK})
  endif()
  if(P_TEST)
    list(APPEND headers ${VERADON_PCH_TEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  veradon_quiet_precompiled_header_warnings(${target})
endfunction()

# veradon_share_precompiled_headers(<target> <group> [QT] [QUICK] [TEST]): the first target of a group
# precompiles the headers, the others reuse them. The targets of one group must be compiled with the
# same flags (a header precompiled with other flags is ignored, and the build just gets slower).
function(veradon_share_precompiled_headers target group)
  if(NOT VERADON_PRECOMPILED_HEADERS)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY VERADON_PCH_OWNER_${group})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    veradon_quiet_precompiled_header_warnings(${target})
  else()
    veradon_precompile_headers(${target} ${ARGN})
    set_property(GLOBAL PROPERTY VERADON_PCH_OWNER_${group} ${target})
  endif()
endfunction()

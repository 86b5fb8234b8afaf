# Sources per compiler run: a larger batch reads the shared headers fewer times but rebuilds more
# when one source changes.
set(KV_LIBRARY_UNITY_BATCH 24 CACHE STRING "Library sources per unity batch")
set(KV_TEST_UNITY_BATCH 16 CACHE STRING "Test sources per unity batch")

# kv_library(<name> [NO_UNITY] [UNITY_BATCH <n>] [DEPS <targets>...])
#   One library per source folder: every .cpp/.h directly in the calling folder, compiled in
#   batches of twenty-four (fewer compiler runs over the same Qt headers). Sources defining the same
#   file-scope name go into different batches; NO_UNITY compiles each source alone. (UNITY is
#   still accepted: it is the default.) UNITY_BATCH takes fewer sources per batch for a folder
#   whose sources are heavy: a batch of twenty-four of them would be the longest compiler run of
#   the whole build, which the other cores wait for at its end, while smaller batches cost little
#   more in all (the shared headers are a small part of such a batch).
function(kv_library name)
  cmake_parse_arguments(ARG "UNITY;NO_UNITY" "UNITY_BATCH" "DEPS" ${ARGN})
  if(NOT ARG_UNITY_BATCH)
    set(ARG_UNITY_BATCH ${KV_LIBRARY_UNITY_BATCH})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER sources INCLUDE REGEX "\\.(cpp|h)$")
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(NOT cpp_sources)
    # A folder whose first sources have not landed yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  if(KV_SHARED_LIBS)
    add_library(${name} SHARED ${sources})
    # Installed programs find them through their run path (see the top-level CMakeLists).
    install(TARGETS ${name} LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}/kavaro")
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(NOT ARG_NO_UNITY)
    # Deferred to the end of the folder's CMakeLists, so that sources given properties of
    # their own there are left out of the batches.
    # The arguments are expanded now (a deferred call would expand them at its own time),
    # each in brackets so that a checkout path with spaces stays one argument.
    set(args "")
    foreach(source ${cpp_sources})
      string(APPEND args " [==[${source}]==]")
    endforeach()
    cmake_language(EVAL CODE "cmake_language(DEFER CALL kv_unity_sources ${name} ${ARG_UNITY_BATCH}${args})")
  endif()
  if(KV_PCH)
    target_precompile_headers(${name} REUSE_FROM kv_pch_library)
  endif()
  kv_moc_only_if_needed(${name} ${sources})
endfunction()

# kv_unity_sources(<target> <batch size> <sources>...)
#   Compiles the given sources of <target> in batches through generated files that include each
#   source by its path relative to the source root. CMake's own unity files name absolute paths,
#   so a clone in another folder would miss the compiler cache for every batch; these files are
#   the same in every clone. Sources are taken in the given order; one with compile definitions,
#   options or SKIP_UNITY_BUILD_INCLUSION of its own is compiled alone. A target may be given
#   several calls (a folder batching some of its sources together before kv_library's deferred
#   call takes the rest): a source already in a batch stays there, and each call numbers its
#   files on from the last one. Each file is thus written once per configure, and only when its
#   content changed: a file written twice with different contents would be compiled again, and
#   everything linking it relinked, after every configure.
function(kv_unity_sources target batch)
  set(sources "")
  foreach(source ${ARGN})
    get_source_file_property(defs "${source}" COMPILE_DEFINITIONS)
    get_source_file_property(opts "${source}" COMPILE_OPTIONS)
    get_source_file_property(skip "${source}" SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(batched "${source}" TARGET_DIRECTORY ${target} KV_UNITY_BATCHED)
    if(NOT defs AND NOT opts AND NOT skip AND NOT batched)
      list(APPEND sources "${source}")
    endif()
  endforeach()
  list(LENGTH sources count)
  if(count EQUAL 0)
    return()
  endif()
  set_source_files_properties(${sources} TARGET_DIRECTORY ${target}
                              PROPERTIES HEADER_FILE_ONLY ON KV_UNITY_BATCHED ON)
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}")
  # GCC takes an included source for a header and warns of every class there using a type of
  # the source's anonymous namespace, which is fine in a source of its own.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  # Each source goes into the first batch with room that defines none of its file-scope names
  # (so that two sources with a helper of the same name never meet), else into a new batch.
  # A constant named in the house style (kName) that another source of the batch defines too is
  # no reason for a batch of its own: the generated file renames it for that one source through
  # a macro (each batch reads the shared headers once more, several seconds of compile time).
  # A header first read under such a macro and naming the constant too fails to compile, so a
  # renaming that reaches too far shows at once.
  set(batches 0)
  foreach(source ${sources})
    kv_file_scope_names("${source}" names)
    set(chosen -1)
    set(clashing "")
    set(renames "")
    set(no 0)
    while(no LESS batches AND chosen EQUAL -1)
      list(LENGTH batch_${no}_sources size)
      if(size LESS batch)
        # An alias ("name=type") clashes with anything else of its name, but not with the same
        # alias of the same type.
        set(clash OFF)
        set(candidate_renames "")
        foreach(name IN LISTS names)
          set(name_clash OFF)
          string(FIND "${name}" "=" alias_at)
          if(alias_at GREATER -1)
            string(SUBSTRING "${name}" 0 ${alias_at} bare)
            if(bare IN_LIST batch_${no}_names OR
               (bare IN_LIST batch_${no}_alias_names AND NOT name IN_LIST batch_${no}_aliases))
              set(name_clash ON)
            endif()
          elseif(name IN_LIST batch_${no}_names OR name IN_LIST batch_${no}_alias_names)
            if(name MATCHES "^k[A-Z][A-Za-z0-9_]*$" AND NOT name IN_LIST batch_${no}_alias_names)
              list(APPEND candidate_renames "${name}")
            else()
              set(name_clash ON)
            endif()
          endif()
          if(name_clash)
            set(clash ON)
            if(clashing STREQUAL "")
              set(clashing "${name}")
            endif()
            break()
          endif()
        endforeach()
        if(NOT clash)
          set(chosen ${no})
          set(renames "${candidate_renames}")
        endif()
      endif()
      math(EXPR no "${no} + 1")
    endwhile()
    if(chosen EQUAL -1)
      if(NOT clashing STREQUAL "")
        # Each such batch reads the shared headers once more: a helper name of its own (or a
        # shared helper) saves that.
        file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${source}")
        message(STATUS "${target}: ${rel} opens another batch ('${clashing}' is defined by another source too)")
      endif()
      set(chosen ${batches})
      math(EXPR batches "${batches} + 1")
    endif()
    list(LENGTH batch_${chosen}_sources position)
    list(APPEND batch_${chosen}_sources "${source}")
    set(batch_${chosen}_renames_${position} "${renames}")
    foreach(name IN LISTS names)
      string(FIND "${name}" "=" alias_at)
      if(alias_at GREATER -1)
        string(SUBSTRING "${name}" 0 ${alias_at} bare)
        list(APPEND batch_${chosen}_aliases "${name}")
        list(APPEND batch_${chosen}_alias_names "${bare}")
      elseif(NOT name IN_LIST renames)
        list(APPEND batch_${chosen}_names "${name}")
      endif()
    endforeach()
  endforeach()
  get_target_property(first ${target} KV_UNITY_FILES)
  if(NOT first)
    set(first 0)
  endif()
  math(EXPR last "${batches} - 1")
  foreach(no RANGE ${last})
    set(content "")
    set(position 0)
    foreach(source IN LISTS batch_${no}_sources)
      file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${source}")
      foreach(name IN LISTS batch_${no}_renames_${position})
        string(APPEND content "#define ${name} ${name}_unity${position}\n")
      endforeach()
      string(APPEND content "#include \"${rel}\"\n")
      foreach(name IN LISTS batch_${no}_renames_${position})
        string(APPEND content "#undef ${name}\n")
      endforeach()
      math(EXPR position "${position} + 1")
    endforeach()
    math(EXPR file_no "${first} + ${no}")
    set(unity_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/${target}_${file_no}.cpp")
    file(CONFIGURE OUTPUT "${unity_file}" CONTENT "// Generated: one compiler run for several sources.\n${content}")
    target_sources(${target} PRIVATE "${unity_file}")
  endforeach()
  math(EXPR files "${first} + ${batches}")
  set_property(TARGET ${target} PROPERTY KV_UNITY_FILES ${files})
endfunction()

# kv_file_scope_names(<source> <variable>)
#   The names a source defines at file scope, as far as lines starting in the first column show
#   them: types, aliases, constants and functions. Good enough to keep apart sources that would
#   clash in one batch; a clash it misses shows as a redefinition error.
function(kv_file_scope_names source out)
  set(identifier "[A-Za-z_][A-Za-z0-9_]*")
  # UTF-8: otherwise a non-ASCII character ends a line, and the rest of it looks like a definition.
  file(STRINGS "${source}" lines ENCODING UTF-8 REGEX "^[A-Za-z_]")
  set(names "")
  foreach(line IN LISTS lines)
    set(name "")
    if(line MATCHES "^(struct|class|union|enum class|enum struct|enum) +(${identifier}(::${identifier})*)")
      # A nested class defined outside its class ("struct Outer::Inner") by its full name.
      set(name "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^using +(${identifier}) *= *([^;]*[^; ]|)")
      # The same alias of the same type may be declared twice; only different ones clash. The
      # type ends before the semicolon: with it, the name would be a list of two, the second
      # one empty, and that empty name met every other such alias.
      set(name "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
    elseif(line MATCHES "^((static|inline|thread_local) +)*(constexpr|const) [^=({]*[ *&](${identifier}) *(\\[[^=]*)?(=|\\{)")
      set(name "${CMAKE_MATCH_4}")
    elseif(line MATCHES "^[A-Za-z_][A-Za-z0-9_:<>,*& ]* [*&]?(${identifier})\\(")
      set(name "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^using +(${identifier}(::${identifier})*)::(${identifier}) *(;.*)?$")
      # A using-declaration clashes with a definition of its name elsewhere, not with the same
      # declaration in another source.
      set(name "${CMAKE_MATCH_3}=using ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(using|namespace|return|template|extern|friend|public|private|protected|TEST|Q_)")
    elseif(line MATCHES "^(typedef .*[ *&]|[A-Za-z_][A-Za-z0-9_:<>,*& ]* [*&]?)(${identifier}) *(\\[.*)?(=.*|\\{.*|[\\;].*)?$")
      # A variable (file(STRINGS) ends the line at its semicolon) or a type alias.
      set(name "${CMAKE_MATCH_2}")
    endif()
    if(name AND NOT name STREQUAL "main")
      list(APPEND names "${name}")
    endif()
  endforeach()
  # The test helpers a source includes by a path of its own folder tree: their names are met
  # by whatever shares the batch, though a second source including the same helper meets
  # nothing new (its include guard), hence an alias naming the helper.
  if(NOT ARGN STREQUAL "HEADER")
    # A helper's names inside a namespace of its own meet the batch only where the including
    # source opens that namespace (using namespace).
    file(STRINGS "${source}" opened REGEX "^using namespace [A-Za-z_]")
    list(TRANSFORM opened REPLACE "^using namespace ([A-Za-z_][A-Za-z0-9_:]*).*" "\\1")
    file(STRINGS "${source}" includes REGEX "^#include \"[^\"]+\\.h\"")
    get_filename_component(folder "${source}" DIRECTORY)
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${include}")
      if(EXISTS "${folder}/${included}")
        get_filename_component(header "${folder}/${included}" REALPATH)
        set(header_open ON)
        file(STRINGS "${header}" namespaces REGEX "^namespace [A-Za-z_]")
        if(namespaces)
          set(header_open OFF)
          list(TRANSFORM namespaces REPLACE "^namespace ([A-Za-z_][A-Za-z0-9_:]*).*" "\\1")
          foreach(namespace IN LISTS namespaces)
            if(namespace IN_LIST opened)
              set(header_open ON)
            endif()
          endforeach()
        endif()
        if(header MATCHES "/tests/" AND header_open)
          kv_file_scope_names("${header}" header_names HEADER)
          foreach(name IN LISTS header_names)
            if(NOT name MATCHES "=")
              list(APPEND names "${name}=header ${header}")
            endif()
          endforeach()
        endif()
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# How ctest runs the test programs: 0 runs each test case in a process of its own (ctest -R
# then picks single cases); N runs each program as N processes sharing its cases out.
set(KV_TEST_SHARDS 0 CACHE STRING "Processes per test program; 0: one per test case")

# kv_test(<name> [DEPS <targets>...] [GUI] [NO_UNITY] [SHARES <n>])
#   One test program per test folder: every .cpp directly in the calling folder, with the
#   shared main that gives each run a temporary HOME and XDG folders. SHARES: where ctest runs
#   each program as processes sharing its cases out, this one takes n times as many, so that a
#   program whose cases take far longer than the others' still ends with them.
function(kv_test name)
  cmake_parse_arguments(ARG "GUI;NO_UNITY" "SHARES" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE kv_testmain_gui ${ARG_DEPS})
  else()
    target_link_libraries(${name} PRIVATE kv_testmain ${ARG_DEPS})
  endif()
  # Paths relative to the source root, where the tests run: no absolute path of the checkout
  # ends up in the compiled code, so a fresh clone elsewhere reuses the compiler cache.
  file(RELATIVE_PATH test_dir "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  file(RELATIVE_PATH resources_dir "${CMAKE_SOURCE_DIR}" "${KV_RESOURCES_DIR}")
  target_compile_definitions(${name} PRIVATE
    KV_TEST_DATA_DIR="${test_dir}" KV_RESOURCES_DIR="${resources_dir}")
  if(KV_PCH)
    if(ARG_GUI)
      target_precompile_headers(${name} REUSE_FROM kv_pch_test_gui)
    else()
      target_precompile_headers(${name} REUSE_FROM kv_pch_test)
    endif()
  endif()
  # Test code is thin glue around the libraries: optimising it costs far more compile time
  # than it saves at run time, and so do its debug records (a failing case names its file and
  # line itself; sanitizer reports point into the libraries, which keep theirs). The shared
  # precompiled headers are built the same way.
  target_compile_options(${name} PRIVATE ${KV_DRIVER_OPTIONS})
  kv_moc_only_if_needed(${name} ${sources})
  # Test sources are compiled in batches too: each spends most of its compile time in the same
  # test and Qt headers.
  if(NOT ARG_NO_UNITY)
    set(cpp_sources ${sources})
    list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
    set(args "")
    foreach(source ${cpp_sources})
      string(APPEND args " [==[${source}]==]")
    endforeach()
    cmake_language(EVAL CODE "cmake_language(DEFER CALL kv_unity_sources ${name} ${KV_TEST_UNITY_BATCH}${args})")
  endif()
  if(KV_TEST_SHARDS GREATER 0)
    # A few processes per program, each running its share of the cases: starting a sanitized
    # Qt program costs about a second of processor time, more than most cases take.
    set(shares ${KV_TEST_SHARDS})
    if(ARG_SHARES)
      math(EXPR shares "${KV_TEST_SHARDS} * ${ARG_SHARES}")
    endif()
    foreach(shard RANGE 1 ${shares})
      math(EXPR index "${shard} - 1")
      add_test(NAME ${name}/${shard}of${shares} COMMAND ${name} --gtest_brief=1
               WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
      set_tests_properties(${name}/${shard}of${shares} PROPERTIES ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shares};GTEST_SHARD_INDEX=${index}")
    endforeach()
  else()
    # One variable only: the discovery script splits a list of several into stray properties.
    # The shared test main sets the locale, the keychain store and the resources folder.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# kv_test_at_ratio2(<program> [NAME <test>] [PLATFORM <qpa>] [ENVIRONMENT <var=value>...]
#                   CASES <gtest patterns>...)
#   The program's cases whose outcome can differ at device pixel ratio 2 (what they draw and the
#   pictures they show, sizes and places, what is hit where, fonts and what fits) again on a display
#   scaled by 2, as the ctest entry <program>_scale2 (or NAME). Only the cases named run there:
#   logic through a window (typing, keys, model changes, a click that only tests what it does) runs
#   alike at either ratio and runs once, at ratio 1. A new case runs at ratio 2 when its suite is
#   named (name a suite where all of it draws or lays out) or it is named itself.
function(kv_test_at_ratio2 program)
  cmake_parse_arguments(ARG "" "NAME;PLATFORM" "ENVIRONMENT;CASES" ${ARGN})
  if(NOT TARGET ${program})
    return()
  endif()
  if(NOT ARG_CASES)
    message(FATAL_ERROR "kv_test_at_ratio2(${program}): no CASES named")
  endif()
  if(NOT ARG_NAME)
    set(ARG_NAME ${program}_scale2)
  endif()
  if(NOT ARG_PLATFORM)
    set(ARG_PLATFORM offscreen)
  endif()
  string(JOIN : filter ${ARG_CASES})
  add_test(NAME ${ARG_NAME} COMMAND ${program} "--gtest_filter=${filter}" --gtest_brief=1
           WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
  set(environment "QT_QPA_PLATFORM=${ARG_PLATFORM}" QT_SCALE_FACTOR=2 LC_ALL=C.UTF-8
      "KAVARO_RESOURCES=${KV_RESOURCES_DIR}" ${ARG_ENVIRONMENT})
  set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "${environment}")
endfunction()

# kv_bench(<name> [DEPS <targets>...])
#   One benchmark program per benchmark folder.
function(kv_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_DEPS})
  # Benchmarks run in the source root, as the tests do: paths relative to it keep the checkout's
  # absolute path out of the compiled code, so a clone elsewhere reuses the compiler cache.
  file(RELATIVE_PATH resources_dir "${CMAKE_SOURCE_DIR}" "${KV_RESOURCES_DIR}")
  target_compile_definitions(${name} PRIVATE KV_RESOURCES_DIR="${resources_dir}")
  kv_moc_only_if_needed(${name} ${sources})
  if(KV_SANITIZE)
    # A sanitized build only checks that the benchmarks compile and link (they are measured in
    # an optimised build): compiled quickly, in batches, like the tests.
    target_compile_options(${name} PRIVATE ${KV_DRIVER_OPTIONS})
    # The test programs' precompiled header, compiled the same way: it halves their compile time.
    if(KV_PCH AND TARGET kv_pch_test)
      target_precompile_headers(${name} REUSE_FROM kv_pch_test)
    endif()
    set(args "")
    foreach(source ${sources})
      string(APPEND args " [==[${source}]==]")
    endforeach()
    cmake_language(EVAL CODE "cmake_language(DEFER CALL kv_unity_sources ${name} 24${args})")
  endif()
endfunction()

# kv_batch_library_sources(<target> <sources>...)
#   For a library made with add_library of its own (beside a program entry kept out of it): its
#   sources compiled in batches with the libraries' precompiled header, as kv_library does.
function(kv_batch_library_sources target)
  set(args "")
  foreach(source ${ARGN})
    if(source MATCHES "\\.cpp$")
      string(APPEND args " [==[${source}]==]")
    endif()
  endforeach()
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL kv_unity_sources ${target} ${KV_LIBRARY_UNITY_BATCH}${args})")
  if(KV_PCH)
    target_precompile_headers(${target} REUSE_FROM kv_pch_library)
  endif()
endfunction()

# Adds each listed subfolder that exists, in the given order.
function(kv_add_existing_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# kv_moc_only_if_needed(<target> <sources>...)
#   Turns the meta-object compiler off for a target none of whose sources declares a QObject
#   class: it then needs no scanning step and no moc compilation unit of its own.
function(kv_moc_only_if_needed target)
  foreach(source ${ARGN})
    file(STRINGS "${source}" hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
    if(hits)
      return()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# The precompiled headers, built once for every library and once for each kind of test
# program instead of once per target (each costs as much as compiling a large source, and
# about 160 MB on disk). A user must be compiled with the same options as its donor: the
# libraries are position independent and optimised like the build type, the test programs
# are executables (position independent executables) compiled without optimisation.
if(KV_PCH)
  # Some libraries bring -pthread (it defines _REENTRANT); a header precompiled without it is
  # refused by their users and everything that links them. Every source gets it.
  add_compile_options(-pthread)
  set(kv_pch_folder "${CMAKE_BINARY_DIR}/kv_pch")
  file(CONFIGURE OUTPUT "${kv_pch_folder}/library.cpp" CONTENT "// Generated: carries the libraries' precompiled header.\n")
  add_library(kv_pch_library STATIC "${kv_pch_folder}/library.cpp")
  target_link_libraries(kv_pch_library PRIVATE Qt6::Core)
  target_precompile_headers(kv_pch_library PRIVATE <QtCore/QString> <QtCore/QByteArray>
                            <QtCore/QVariant> <QtCore/QList> <memory> <string> <vector>)
  set_target_properties(kv_pch_library PROPERTIES AUTOMOC OFF)
  if(KV_BUILD_TESTS)
    file(CONFIGURE OUTPUT "${kv_pch_folder}/test.cpp" CONTENT "// Generated: carries the test programs' precompiled header.\nint main() { return 0; }\n")
    set(kv_pch_test_headers <gtest/gtest.h> <QtCore/QString> <QtCore/QByteArray> <QtCore/QVariant>
        <QtCore/QList> <QtCore/QDir> <QtCore/QFile> <QtCore/QTemporaryDir> <memory> <string> <vector>)
    add_executable(kv_pch_test "${kv_pch_folder}/test.cpp")
    target_link_libraries(kv_pch_test PRIVATE GTest::gtest GTest::gmock Qt6::Core)
    target_precompile_headers(kv_pch_test PRIVATE ${kv_pch_test_headers})
    add_executable(kv_pch_test_gui "${kv_pch_folder}/test.cpp")
    target_link_libraries(kv_pch_test_gui PRIVATE GTest::gtest GTest::gmock Qt6::Core Qt6::Gui Qt6::Widgets)
    target_precompile_headers(kv_pch_test_gui PRIVATE ${kv_pch_test_headers} <QtGui/QImage>
                              <QtGui/QPainter> <QtWidgets/QWidget> <QtWidgets/QApplication>)
    foreach(donor kv_pch_test kv_pch_test_gui)
      target_compile_options(${donor} PRIVATE ${KV_DRIVER_OPTIONS})
      set_target_properties(${donor} PROPERTIES AUTOMOC OFF)
    endforeach()
  endif()
  # Clang stamps a precompiled header with the times of the headers it read and refuses it once
  # any of them is touched, as a package update does to the system's headers: the compiler
  # cache then hands out headers that no longer compile. Their contents are checked by the
  # cache already, so the stamp only breaks builds.
  # Users name the header with the driver's -include, which loads the compiled header lying
  # beside it, rather than with -Xclang options: the compiler cache takes the path of -include
  # relative to the clone, but keeps one behind -Xclang whole, so no other clone would hit.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
  endif()
  # The header's bytes name this clone's folders; the launcher writes a digest of what it is
  # made of beside it, which the compiler cache hashes instead (CCACHE_PCH_EXTSUM), so that a
  # clone elsewhere reuses the compiled files.
  if(CCACHE_PROGRAM)
    set(kv_pch_cache "${CCACHE_PROGRAM}")
  else()
    set(kv_pch_cache "-")
  endif()
  foreach(donor kv_pch_library kv_pch_test kv_pch_test_gui)
    if(TARGET ${donor})
      if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${donor} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
      endif()
      set_target_properties(${donor} PROPERTIES CXX_COMPILER_LAUNCHER
        "${CMAKE_SOURCE_DIR}/cmake/kv_pch_launcher.sh;${CMAKE_SOURCE_DIR};${CMAKE_BINARY_DIR};${kv_pch_cache}")
    endif()
  endforeach()
endif()

# The mold linker when it is installed: linking the sanitized test programs with the default
# linker costs more than compiling many of their sources.
find_program(KV_MOLD mold)
if(KV_MOLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=mold KV_LINKER_MOLD)
  if(KV_LINKER_MOLD)
    add_link_options(-fuse-ld=mold)
    # One thread per link: the build runs many links and compiles side by side, and mold's
    # threads then only compete for the same cores (three times the processor time of one
    # thread for a test program). Without forking, the link's time is counted where it runs.
    set(KV_LINK_THREADS 1 CACHE STRING "Threads of each mold link")
    add_link_options(-Wl,--no-fork,--threads=${KV_LINK_THREADS})
  endif()
endif()

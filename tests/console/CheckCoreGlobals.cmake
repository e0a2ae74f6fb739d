# Fails when a header of the console core declares a mutable global (an `extern` of an
# object that is not const): the core's state belongs to the objects that own it
# (TConsoleApp, TConsoleCore), reached through them.
#   cmake -DCORE_DIR=... -P this
cmake_policy(SET CMP0007 NEW)
file(GLOB headers ${CORE_DIR}/*.h)
if(NOT headers MATCHES "ConsoleCore\\.h")
  message(FATAL_ERROR "the core's headers were not found in ${CORE_DIR}")
endif()
set(found "")
foreach(header ${headers})
  file(READ ${header} text)
  # Semicolons and brackets would split or join the lines as CMake lists.
  string(REGEX REPLACE "[][;]" " " text "${text}")
  string(REGEX MATCHALL "(^|\n)[ \t]*extern[ \t][^\n]*" externs "${text}")
  foreach(line ${externs})
    string(STRIP "${line}" line)
    if(NOT line MATCHES "^[ \t]*extern[ \t]+(\"C\"[ \t]+)?(const|constexpr)[ \t]")
      get_filename_component(file ${header} NAME)
      list(APPEND found "${file}: ${line}")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "the console core declares mutable globals:\n  ${text}")
endif()
list(LENGTH headers count)
message(STATUS "${count} core headers declare no mutable global")

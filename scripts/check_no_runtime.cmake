# Fails when the logic library's object files call into the C or C++ runtime
# library beyond the few routines every freestanding target provides.
# SYMBOL_PREFIX is what the target puts before every C and C++ name (32-bit
# Windows: an underscore), taken off before the names are judged.
execute_process(COMMAND ${NM} --undefined-only --format=posix ${ARCHIVE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${ARCHIVE}")
endif()
set(allowed memcpy memmove memset memcmp __cxa_pure_virtual _GLOBAL_OFFSET_TABLE_
            __stack_chk_fail __stack_chk_guard)
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^${SYMBOL_PREFIX}([^ :]+) U")
    set(symbol ${CMAKE_MATCH_1})
    if(symbol MATCHES "^_ZN7korvane|^_ZNK7korvane")
      continue()  # the logic's own functions, defined in another object file
    endif()
    list(FIND allowed ${symbol} index)
    if(index EQUAL -1)
      list(APPEND found ${symbol})
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES found)
if(found)
  message(FATAL_ERROR "The logic library calls the runtime library: ${found}")
endif()
message(STATUS "The logic library calls no runtime library routine.")

# keltra_jni_slots(JNI_H STRUCT NAMES_FILE [SLOTS_FILE])
#
# Reads the function table STRUCT of the jni.h at JNI_H ("JNINativeInterface"
# in Android's, "JNINativeInterface_" in a JDK's) and writes, in table order:
# to NAMES_FILE a C initialiser list of every slot's name, the four reserved
# slots first; to SLOTS_FILE, if given, one JNI_SLOT(name) line per function.
# Taken from the header itself, so that they always match the table in use.
function(keltra_jni_slots jni_h struct names_file)
  file(READ "${jni_h}" _text)
  string(FIND "${_text}" "struct ${struct} {" _start)
  if(_start EQUAL -1)
    message(FATAL_ERROR "no struct ${struct} in ${jni_h}")
  endif()
  string(SUBSTRING "${_text}" ${_start} -1 _table)
  string(FIND "${_table}" "\n};" _end)
  string(SUBSTRING "${_table}" 0 ${_end} _table)
  string(REGEX MATCHALL "\\((JNICALL )?\\*[A-Za-z0-9_]+\\)" _slots "${_table}")
  set(_names "\"reserved0\", \"reserved1\", \"reserved2\", \"reserved3\",\n")
  set(_installs "")
  foreach(_slot IN LISTS _slots)
    string(REGEX REPLACE "\\((JNICALL )?\\*([A-Za-z0-9_]+)\\)" "\\2" _name "${_slot}")
    string(APPEND _names "\"${_name}\",\n")
    string(APPEND _installs "JNI_SLOT(${_name})\n")
  endforeach()
  file(CONFIGURE OUTPUT "${names_file}" CONTENT "${_names}")
  if(ARGC GREATER 3)
    file(CONFIGURE OUTPUT "${ARGV3}" CONTENT "${_installs}")
  endif()
endfunction()

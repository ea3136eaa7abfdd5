# keltra_java_launcher(SCRIPT MAIN_CLASS JARS... ) writes an executable
# shell script that runs MAIN_CLASS with JARS on the class path and the
# build's native libraries (the library, the liblog control, the bench floor)
# on java.library.path, passing its own arguments on.
function(keltra_java_launcher script main_class)
  set(_cp "")
  foreach(_jar_target IN LISTS ARGN)
    get_target_property(_jar ${_jar_target} JAR_FILE)
    list(APPEND _cp "${_jar}")
  endforeach()
  list(JOIN _cp ":" _cp)
  set(_libpath "${PROJECT_BINARY_DIR}/jni:${PROJECT_BINARY_DIR}/standins/hostlog:${PROJECT_BINARY_DIR}/bench")
  file(WRITE ${script} "#!/bin/sh
exec '${Java_JAVA_EXECUTABLE}' -Djava.library.path='${_libpath}' \\
  -cp '${_cp}' ${main_class} \"\$@\"
")
  file(CHMOD ${script}
      PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

# The build's native libraries the JVM loads: the library, the liblog
# control, the stand-in service (for its delivery report) and the bench floor.
set(KELTRA_JAVA_LIBRARY_PATH
    "${PROJECT_BINARY_DIR}/jni:${PROJECT_BINARY_DIR}/standins/hostlog:${PROJECT_BINARY_DIR}/standins/osmet_system:${PROJECT_BINARY_DIR}/bench")

# keltra_java_classpath(VAR JAR_TARGETS...) sets VAR to the class path of the
# jars that add_jar made for JAR_TARGETS.
function(keltra_java_classpath var)
  set(_cp "")
  foreach(_jar_target IN LISTS ARGN)
    get_target_property(_jar ${_jar_target} JAR_FILE)
    list(APPEND _cp "${_jar}")
  endforeach()
  list(JOIN _cp ":" _cp)
  set(${var} "${_cp}" PARENT_SCOPE)
endfunction()

# keltra_java_launcher(SCRIPT MAIN_CLASS JAR_TARGETS...) writes an executable
# shell script that runs MAIN_CLASS with those jars on the class path and the
# build's native libraries on java.library.path, passing its arguments on;
# the system property keltra.flp_doors names the build's flp-doors, the
# door policy the Java tools check their files through (common/doors).
# With KELTRA_ARTCHECK=1 in the environment the JVM runs with -Xcheck:jni and
# the artcheck agent checking the library (and the bench floor) in its strict
# mode, as every project run does; KELTRA_ARTCHECK=art runs it with ART's
# verdict only, KELTRA_ARTCHECK=xcheck runs -Xcheck:jni without the agent.
function(keltra_java_launcher script main_class)
  keltra_java_classpath(_cp ${ARGN})
  set(_doors "")
  if(TARGET flp-doors)
    set(_doors "-Dkeltra.flp_doors='$<TARGET_FILE:flp-doors>' ")
  endif()
  file(GENERATE OUTPUT ${script}
      CONTENT "#!/bin/sh
# The JVM's option variables are given as options and unset: the JVM
# would say \"Picked up ...\" on standard error before the tool can check
# where that goes (2>>track.csv).
set -f
set -- \${JAVA_TOOL_OPTIONS:-} \${JDK_JAVA_OPTIONS:-} -Djava.library.path='${KELTRA_JAVA_LIBRARY_PATH}' ${_doors}\${_JAVA_OPTIONS:-} -cp '${_cp}' ${main_class} \"\$@\"
set +f
unset JAVA_TOOL_OPTIONS JDK_JAVA_OPTIONS _JAVA_OPTIONS
case \"\${KELTRA_ARTCHECK:-0}\" in
  1) set -- -Xcheck:jni '${KELTRA_ARTCHECK_OPTION}=strict,libkeltra_diag_jni.so,libkeltra_jni_floor.so' \"\$@\" ;;
  art) set -- -Xcheck:jni '${KELTRA_ARTCHECK_OPTION}=libkeltra_diag_jni.so,libkeltra_jni_floor.so' \"\$@\" ;;
  xcheck) set -- -Xcheck:jni \"\$@\" ;;
esac
# A file name is bytes, and the JVM reads them in the locale's character
# set: in ASCII (LC_ALL=C) it cannot name a track called café.csv at all.
# Its messages are English in any locale: it runs in UTF-8.
case \$(locale charmap 2>/dev/null) in
  UTF-8) ;;
  *) LC_ALL=C.UTF-8; export LC_ALL ;;
esac
# The JVM reserves its heap and class space before the tool runs, and
# under a ulimit -v too small for that it prints a page of its own: said in
# one line instead.
if [ \"\$(ulimit -v)\" != unlimited ] && ! '${Java_JAVA_EXECUTABLE}' -XX:ErrorFile=/dev/null -version >/dev/null 2>&1; then
  echo \"\$(basename \"\$0\"): the JVM cannot start within the address space ulimit -v allows (\$(ulimit -v) KB)\" >&2
  exit 2
fi
exec '${Java_JAVA_EXECUTABLE}' \"\$@\"
"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

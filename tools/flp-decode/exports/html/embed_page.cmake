# Writes OUT, a C++ source holding the HTML report's script (SCRIPT) and
# style (STYLE) as strings, so that the page it writes needs no file beside
# the tool. Run at build time: cmake -DSCRIPT=.. -DSTYLE=.. -DOUT=.. -P embed_page.cmake
set(_delimiter "flp_page")
set(_text "// Made by embed_page.cmake from html_report.js and html_report.css: edit those.\n")
foreach(_pair IN ITEMS "kHtmlReportScript;${SCRIPT}" "kHtmlReportStyle;${STYLE}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _file)
  file(READ "${_file}" _content)
  string(FIND "${_content}" ")${_delimiter}\"" _clash)
  string(TOLOWER "${_content}" _lower)
  string(FIND "${_lower}" "</script" _closes)
  string(FIND "${_lower}" "</style" _closes_style)
  if(NOT _clash EQUAL -1 OR NOT _closes EQUAL -1 OR NOT _closes_style EQUAL -1)
    message(FATAL_ERROR "${_file} holds )${_delimiter}\", </script or </style, which would end it early")
  endif()
  string(APPEND _text "extern const char ${_name}[];\nconst char ${_name}[] = R\"${_delimiter}(${_content})${_delimiter}\";\n")
endforeach()
file(WRITE "${OUT}" "${_text}")

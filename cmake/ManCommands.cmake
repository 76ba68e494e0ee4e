# cmake -DTOOL=divarado -DOUT=file.h2m -P ManCommands.cmake: each command's help as a section of
# the man page, for help2man's --include.
set(text "[COMMANDS]\n")
foreach(command info decode encode caps formats demo)
    execute_process(COMMAND ${TOOL} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${TOOL} ${command} --help failed")
    endif()
    # Backslashes, and lines that roff would take for requests, stay text.
    string(REPLACE "\\" "\\e" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    string(APPEND text ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUT} "${text}")

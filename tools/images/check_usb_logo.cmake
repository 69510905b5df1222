# Fails unless SOURCE holds, word for word, the USB picture constant that TOOL prints.
execute_process(COMMAND ${TOOL} --usb-logo OUTPUT_VARIABLE expected RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} --usb-logo failed")
endif()
file(READ ${SOURCE} source)
string(FIND "${source}" "${expected}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} does not hold the USB picture the tool draws; "
                      "replace it with the output of: tavrin-images --usb-logo")
endif()

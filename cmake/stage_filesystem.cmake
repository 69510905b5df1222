# Copies the shipped file system into the build's start directory.
# Shipped data (pictures, fonts, translations, templates) is refreshed when it changed; files a
# user edits through the transmitter (models, tx.ini, datalog.bin) are only created, never
# replaced.

set(FOLDERS models template layout modelico media language)
foreach(folder ${FOLDERS})
  file(MAKE_DIRECTORY ${DEST}/${folder})
endforeach()

function(stage_tree root)
  if(NOT IS_DIRECTORY ${root})
    return()
  endif()
  file(GLOB_RECURSE shipped RELATIVE ${root} ${root}/*)
  foreach(rel ${shipped})
    if(rel MATCHES "(^|/)\\.keep$")
      continue()
    endif()
    set(src ${root}/${rel})
    set(dst ${DEST}/${rel})
    if(rel MATCHES "^models/" OR rel STREQUAL "tx.ini" OR rel STREQUAL "datalog.bin")
      if(NOT EXISTS ${dst})
        configure_file(${src} ${dst} COPYONLY)
      endif()
    else()
      configure_file(${src} ${dst} COPYONLY)
    endif()
  endforeach()
endfunction()

stage_tree(${SOURCE})
if(GENERATED)
  stage_tree(${GENERATED})
endif()

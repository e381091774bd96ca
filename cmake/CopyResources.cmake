# Copies every sub-folder of SOURCE into DESTINATION, the Resources folder
# one plug-in format carries (cmake -DSOURCE=... -DDESTINATION=... -P). Files
# that are already there with the same time stamp are left alone; files an
# earlier copy left that SOURCE no longer holds are removed, so the bundle
# holds what the source tree holds. GearListSources stays out: the gear
# lists reach a format only encrypted, with the user's key (scripts/install).
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE} ${SOURCE}/*)
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${SOURCE}/${folder} OR folder STREQUAL "GearListSources")
    continue()
  endif()
  file(COPY ${SOURCE}/${folder} DESTINATION ${DESTINATION})
  file(GLOB_RECURSE copied RELATIVE ${DESTINATION}/${folder} ${DESTINATION}/${folder}/*)
  foreach(file IN LISTS copied)
    if(NOT EXISTS ${SOURCE}/${folder}/${file})
      file(REMOVE ${DESTINATION}/${folder}/${file})
    endif()
  endforeach()
endforeach()
